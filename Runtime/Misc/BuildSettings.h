#pragma once
// What the build decided about this player: the scenes in build order (with their level file
// names), the preloaded plug-ins, the XR devices, the build tags and identity, feature flags, the
// engine version that wrote the data, the compatibility hashes of native classes and scripts, and the
// graphics APIs in order of preference. Loaded from "globalgamemanagers" into manager slot 10.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/Hash128Transfer.h"
#include "serialization/TransferBase.h"

// The identity of a build or a product: four 32-bit words, stored as "GUID".
struct VivovGUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    bool operator==(const VivovGUID& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
    static const char* GetTypeString() { return CommonName(kCommonString_GUID); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }
};

// One native class's compatibility hash. The class is stored by its persistent type ID (-1: none).
struct RuntimeClassHashEntry
{
    const TypeRecord* type = nullptr;
    int32_t persistentTypeID = -1;
    Hash128 hash;
};

template<>
struct SerializeTraits<RuntimeClassHashEntry>
{
    static const char* GetTypeString() { return CommonName(kCommonString_pair); }
    template<class TransferFunction>
    static void Transfer(RuntimeClassHashEntry& entry, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsTypeTreeBuild)
            transfer.TransferBasicNode(&entry.persistentTypeID, "first", CommonName(kCommonString_Type), 4, 0);
        else if constexpr (TransferFunction::kIsConvertingRead)
            transfer.TransferBasic(entry.persistentTypeID, "first", CommonName(kCommonString_Type));
        else
            transfer.Transfer(entry.persistentTypeID, "first");
        transfer.Transfer(entry.hash, "second");
    }
};

// Pairs kept in their own order and stored as a "map".
template<class T>
struct StoredPairList : std::vector<T>
{
};
namespace TransferDetail
{
template<class T>
struct ContainerTraits<StoredPairList<T> >
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = false;
    typedef T value_type;
    typedef T element_type;
    static const char* TypeName() { return CommonName(kCommonString_map); }
    static void Resize(StoredPairList<T>& c, size_t n) { c.resize(n); }
};
} // namespace TransferDetail

class BuildSettings : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(BuildSettings, GlobalGameManager, BuildSettings)
public:
    explicit BuildSettings(MemLabelId label);
    ~BuildSettings() override = default;

    // Rebuilds the level file names ("level<i>" for scene i).
    void AwakeAfterLoad(int32_t mode) override;

    // Empty for an index outside the scenes.
    core::string GetLevelName(int buildIndex) const;
    // The build index of a scene by name (no "/": file name without extension) or path (with or
    // without the "Assets/" folder); -1 when none matches. Comparisons ignore ASCII case.
    int GetSceneIndex(const core::string& nameOrPath) const;
    // Completed with the "Assets/" folder and the ".vivov" extension where missing.
    static core::string GetFullScenePath(const core::string& path);
    static core::string StripAssetsFolder(const core::string& path);
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }

    // The zero hash when there is no entry.
    Hash128 GetRuntimeClassHash(const TypeRecord* type) const;
    Hash128 GetScriptHash(const Hash128& scriptKey) const;

    // Resolves the stored persistent type IDs and sorts the class hashes (after every read).
    void ResolveRuntimeClassHashes();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    std::vector<core::string> scenes;
    std::vector<core::string> levelNames;
    std::vector<core::string> preloadedPlugins;
    std::vector<core::string> enabledVRDevices;
    std::vector<core::string> buildTags;
    VivovGUID buildGUID;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool enableDynamicBatching = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    core::string m_Version = core::string("1.6.0");
    // Written by the build and carried along; this player never uses it.
    core::string m_AuthToken;
    StoredPairList<RuntimeClassHashEntry> runtimeClassHashes;
    StoredPairList<std::pair<Hash128, Hash128> > scriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;

private:
    // Ends the process when the data was written by an engine older than 5.0.0a1.
    void CheckVersionAfterRead();
};

// The folder-prefix test of scene and bundle paths ("/" separates; ASCII case ignored).
bool StartsWithPath(const core::string& path, const char* folder);

// The manager in context slot 10; null before the global managers are loaded.
BuildSettings* GetBuildSettingsPtr();
BuildSettings& GetBuildSettingsRef();

// Binds the class's factory and registers its transfers. Call before RegisterAllClasses.
void BindBuildSettingsClass();

template<class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(scenes, "scenes");
    transfer.Transfer(preloadedPlugins, "preloadedPlugins");
    transfer.Transfer(enabledVRDevices, "enabledVRDevices");
    transfer.Transfer(buildTags, "buildTags");
    transfer.Transfer(buildGUID, "buildGUID");
    transfer.Transfer(hasShadows, "hasShadows");
    transfer.Transfer(hasSoftShadows, "hasSoftShadows");
    transfer.Transfer(hasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(enableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(isDebugBuild, "isDebugBuild");
    transfer.Transfer(usesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(hasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    if constexpr (TransferFunction::kIsReading)
        CheckVersionAfterRead();
    transfer.Transfer(runtimeClassHashes, "runtimeClassHashes");
    if constexpr (TransferFunction::kIsReading)
        ResolveRuntimeClassHashes();
    transfer.Transfer(scriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
}
