#pragma once
// Assets reached by name: the built-in resources of the engine's own resources file, and the
// project's resource table (lower-case resource path -> assets, with each asset's dependencies).

#include <cstdint>
#include <map>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"
#include "serialization/TransferBase.h"

// The stored form of the resource table: a "map" of (path, asset) pairs in key order, read into and
// written from the multimap (equal paths may occur several times, which a map cannot hold).
struct ResourceContainerEntries : std::vector<std::pair<core::string, PPtr<Object> > >
{
};
namespace TransferDetail
{
template<>
struct ContainerTraits<ResourceContainerEntries>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = false;
    typedef std::pair<core::string, PPtr<Object> > value_type;
    typedef value_type element_type;
    static const char* TypeName() { return CommonName(kCommonString_map); }
    static void Resize(ResourceContainerEntries& c, size_t n) { c.resize(n); }
};
} // namespace TransferDetail

class BuiltinResourceManager
{
public:
    struct Entry
    {
        const char* name;
        const TypeRecord* type;
        int64_t localIdentifier;
        int32_t instanceID;
    };

    // Registers the fixed list (graphics start).
    void InitializeBuiltinResources();
    Object* GetResource(const TypeRecord* type, const char* name);
    void UnloadResource(const TypeRecord* type, const char* name);
    void UnloadAllResources();
    bool IsOpen() const { return m_Open; }
    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

private:
    const Entry* Find(const TypeRecord* type, const char* name) const;

    dynamic_array<Entry> m_Entries{kMemResource};
    core::string m_FilePath;
    bool m_Open = false;
};

BuiltinResourceManager& GetBuiltinResourceManager();
bool AreBuiltinResourcesInitialized();
// Its start-up record (created at start, destroyed at shutdown).
void RegisterBuiltinResourceManagerStaticInit();

struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object> > m_Dependencies;

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Align();
    }
};

class ResourceManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(ResourceManager, GlobalGameManager, ResourceManager)
public:
    typedef std::multimap<core::string, PPtr<Object> > Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;

    explicit ResourceManager(MemLabelId label) : GlobalGameManager(label) {}
    ~ResourceManager() override = default;
    // The resource table names assets; it is not one of them.
    bool IsSkippedByUnusedAssetScan() const override { return true; }

    Range GetAllResources() const { return Range(m_Container.begin(), m_Container.end()); }
    // Entries whose key equals the path lower-cased (ASCII A-Z only).
    Range FindResources(const core::string& path) const;
    // The dependency closure without loading; the start ID first, each ID once.
    void CollectDependencies(int32_t instanceID, dynamic_array<int32_t>& out) const;
    // Loads the dependency closure (scripts first).
    void PreloadDependencies(int32_t instanceID);
    // Sorts the dependency records by the instance ID of their object (after every read).
    void SortDependencies();

    Container m_Container;
    dynamic_array<ResourceManager_Dependency> m_DependentAssets{kMemResource};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        ResourceContainerEntries entries;
        if (transfer.IsWriting())
            entries.assign(m_Container.begin(), m_Container.end());
        transfer.Transfer(entries, "m_Container");
        if (transfer.IsReading())
        {
            m_Container.clear();
            for (const auto& entry : entries)
                m_Container.insert(entry);
        }
        transfer.Transfer(m_DependentAssets, "m_DependentAssets");
        transfer.Align();
        if (transfer.IsReading())
            SortDependencies();
    }

private:
    const ResourceManager_Dependency* FindDependency(int32_t instanceID) const;
};

ResourceManager* GetResourceManagerPtr();
// Binds the class's factory and transfer. Call before RegisterAllClasses.
void BindResourceManagerClass();
