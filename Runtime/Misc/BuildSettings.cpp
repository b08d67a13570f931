#include "Runtime/Misc/BuildSettings.h"

#include <algorithm>
#include <cstdlib>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/VersionStrings.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

BuildSettings::BuildSettings(MemLabelId label)
    : GlobalGameManager(label)
    , m_GraphicsAPIs(kMemDynamicArray)
{
}

void BuildSettings::AwakeAfterLoad(int32_t)
{
    levelNames.resize(scenes.size());
    for (size_t i = 0; i < levelNames.size(); ++i)
        levelNames[i] = FormatString("level%d", static_cast<int>(i));
}

core::string BuildSettings::GetLevelName(int buildIndex) const
{
    if (buildIndex < 0 || static_cast<size_t>(buildIndex) >= levelNames.size())
        return core::string();
    return levelNames[buildIndex];
}

static bool EqualsIgnoringCase(const core::string& a, const core::string& b)
{
    return a.size() == b.size() && StrNICmp(a.c_str(), b.c_str(), a.size()) == 0;
}

int BuildSettings::GetSceneIndex(const core::string& nameOrPath) const
{
    if (nameOrPath.find('/') == core::string::npos)
    {
        for (size_t i = 0; i < scenes.size(); ++i)
        {
            const core::string& path = scenes[i];
            size_t slash = path.rfind('/');
            core::string name = slash == core::string::npos ? path : path.substr(slash + 1);
            size_t dot = name.rfind('.');
            if (dot != core::string::npos)
                name = name.substr(0, dot);
            if (EqualsIgnoringCase(name, nameOrPath))
                return static_cast<int>(i);
        }
        return -1;
    }
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoringCase(scenes[i], nameOrPath))
            return static_cast<int>(i);
    for (size_t i = 0; i < scenes.size(); ++i)
        if (EqualsIgnoringCase(StripAssetsFolder(scenes[i]), nameOrPath))
            return static_cast<int>(i);
    return -1;
}

bool StartsWithPath(const core::string& pathText, const char* folderText)
{
    core::string path(pathText);
    core::string folder(folderText != nullptr ? folderText : "");
    if (!folder.empty() && folder.back() == '/')
        folder.resize(folder.size() - 1);
    if (!path.empty() && path.back() == '/')
        path.resize(path.size() - 1);
    if (path.size() < folder.size())
        return false;
    if (folder.empty())
        return true;
    if (StrNICmp(path.c_str(), folder.c_str(), folder.size()) != 0)
        return false;
    if (path.size() == folder.size())
        return true;
    return path[folder.size()] == '/' || folder.back() == '/';
}

core::string BuildSettings::StripAssetsFolder(const core::string& path)
{
    if (!StartsWithPath(path, "Assets/"))
        return path;
    size_t slash = path.find('/');
    return slash == core::string::npos ? core::string() : path.substr(slash + 1);
}

core::string BuildSettings::GetFullScenePath(const core::string& path)
{
    core::string result(path);
    if (!StartsWithPath(path, "Assets/"))
        result = core::string("Assets/") + result;
    if (!EndsWithCaseInsensitive(path.c_str(), path.size(), ".vivov", 6))
        result.append(".vivov");
    return result;
}

static bool ClassHashLess(const RuntimeClassHashEntry& a, const RuntimeClassHashEntry& b)
{
    if (a.persistentTypeID != b.persistentTypeID)
        return a.persistentTypeID < b.persistentTypeID;
    if (a.hash.u64[0] != b.hash.u64[0])
        return a.hash.u64[0] < b.hash.u64[0];
    return a.hash.u64[1] < b.hash.u64[1];
}

void BuildSettings::ResolveRuntimeClassHashes()
{
    // Classes are ordered by persistent type ID: unique per class, and the same order in every run.
    for (RuntimeClassHashEntry& entry : runtimeClassHashes)
    {
        if (entry.persistentTypeID == -1)
            entry.type = nullptr;
        else
        {
            const TypeRecord* type = GetTypeRegistry().FindTypeByPersistentTypeID(entry.persistentTypeID);
            entry.type = type != nullptr ? type : GetTypeRegistry().GetOrCreatePlaceholder(entry.persistentTypeID);
        }
    }
    std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), ClassHashLess);
}

Hash128 BuildSettings::GetRuntimeClassHash(const TypeRecord* type) const
{
    RuntimeClassHashEntry key;
    key.persistentTypeID = type != nullptr ? type->persistentTypeID : -1;
    auto it = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), key, ClassHashLess);
    if (it != runtimeClassHashes.end() && it->persistentTypeID == key.persistentTypeID)
        return it->hash;
    return Hash128();
}

static bool ScriptKeyLess(const Hash128& a, const Hash128& b)
{
    return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
}

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptKey) const
{
    auto it = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), scriptKey,
                               [](const std::pair<Hash128, Hash128>& e, const Hash128& k) { return ScriptKeyLess(e.first, k); });
    if (it != scriptHashes.end() && it->first == scriptKey)
        return it->second;
    return Hash128();
}

void BuildSettings::CheckVersionAfterRead()
{
    const EngineVersion stored = ParseEngineVersion(m_Version.c_str());
    static const EngineVersion oldest = ParseEngineVersion("5.0.0a1");
    if (EngineVersionLess(stored, oldest))
    {
        DebugStringToFile("Incompatible build settings.", "", 211, kError);
        std::exit(1);
    }
}

BuildSettings* GetBuildSettingsPtr()
{
    return static_cast<BuildSettings*>(GetManagerPtrFromContext(ManagerContext::kBuildSettings));
}

BuildSettings& GetBuildSettingsRef()
{
    return *GetBuildSettingsPtr();
}

void BindBuildSettingsClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<BuildSettings>;
    binding.size = sizeof(BuildSettings);
    BindNativeClass(NativeType::BuildSettings, binding);
    RegisterObjectTransfer<BuildSettings>();
}
