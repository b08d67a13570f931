#include "Runtime/File/AssetBundleFileSystem.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/StaticInit.h"

static AssetBundleFileSystem* g_AssetBundleFileSystem = nullptr;

AssetBundleFileSystem::AssetBundleFileSystem(MemLabelId label, const char* rootPath) : m_Root(rootPath), m_Label(label)
{
}

AssetBundleFileSystem::~AssetBundleFileSystem()
{
    if (m_Registered && GetFileSystem() != nullptr)
        GetFileSystem()->UnmountHandler(this);
    delete m_Archive;
}

void AssetBundleFileSystem::RegisterHandler()
{
    if (m_Registered || GetFileSystem() == nullptr)
        return;
    GetFileSystem()->MountHandler(this);
    m_Registered = true;
}

void AssetBundleFileSystem::UnregisterIfUnused()
{
    if (!m_Registered || !m_Redirects.empty() || m_Archive == nullptr || m_Archive->HasReaders())
        return;
    if (GetFileSystem() != nullptr)
        GetFileSystem()->UnmountHandler(this);
    m_Registered = false;
}

bool AssetBundleFileSystem::MountReader(ArchiveStorageReader* reader)
{
    RegisterHandler();
    if (m_Archive == nullptr)
        m_Archive = new ArchiveFileSystem(m_Label, m_Root.c_str());
    bool added = m_Archive->AddReader(reader);
    if (!added)
        UnregisterIfUnused();
    return added;
}

void AssetBundleFileSystem::UnmountReader(ArchiveStorageReader* reader)
{
    if (m_Archive == nullptr)
        return;
    m_Archive->RemoveReader(reader);
    UnregisterIfUnused();
}

void AssetBundleFileSystem::AddRedirect(const std::string& name, const std::string& targetPath)
{
    RegisterHandler();
    m_Redirects[name] = targetPath;
}

void AssetBundleFileSystem::RemoveRedirect(const std::string& name)
{
    m_Redirects.erase(name);
    UnregisterIfUnused();
}

bool AssetBundleFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

core::string AssetBundleFileSystem::ToAbsolute(const char* path)
{
    if (IsAbsolute(path))
        return core::string(path);
    std::string root = m_Root;
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    std::string p = path != nullptr ? path : "";
    size_t start = p.find_first_not_of('/');
    p = start == std::string::npos ? std::string() : p.substr(start);
    return core::string((root + "/" + p).c_str());
}

std::string AssetBundleFileSystem::NameOf(const char* path) const
{
    if (path == nullptr)
        return std::string();
    if (std::strncmp(path, m_Root.c_str(), m_Root.size()) != 0)
        return path;
    const char* rest = path + m_Root.size();
    while (*rest == '/')
        ++rest;
    return rest;
}

void AssetBundleFileSystem::AttachEntry(FileSystemEntry& entry)
{
    auto it = m_Redirects.find(NameOf(entry.Path()));
    if (it != m_Redirects.end())
    {
        // The entry becomes the target's. A target that does not fit the entry binds to no handler
        // rather than to a shortened path.
        entry.SetPath(it->second.c_str());
        return;
    }
    if (m_Archive != nullptr)
        m_Archive->AttachEntry(entry);
    else if (GetFileSystem() != nullptr)
        GetFileSystem()->GetLocalFileSystem().AttachEntry(entry);
}

bool AssetBundleFileSystem::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize)
{
    auto it = m_Redirects.find(NameOf(entry.Path()));
    if (it != m_Redirects.end())
    {
        FileSystemEntry target(it->second.c_str());
        return target.Handler() != nullptr && target.Handler()->GetFileLocation(target, outPath, outOffset, outSize);
    }
    return m_Archive != nullptr && m_Archive->GetFileLocation(entry, outPath, outOffset, outSize);
}

AssetBundleFileSystem* GetAssetBundleFileSystem()
{
    if (g_AssetBundleFileSystem == nullptr)
        g_AssetBundleFileSystem = new AssetBundleFileSystem(kMemFile, kAssetBundleRootPath);
    return g_AssetBundleFileSystem;
}

void RegisterAssetBundleFileSystemStaticInit()
{
    static StaticInitRecord s_Record;
    StaticInitCallbacks::Add(&s_Record, nullptr, [](void*) {
        delete g_AssetBundleFileSystem;
        g_AssetBundleFileSystem = nullptr;
    }, 0, nullptr);
}
