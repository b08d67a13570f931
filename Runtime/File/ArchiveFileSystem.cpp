#include "Runtime/File/ArchiveFileSystem.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/AssetBundleFileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"

namespace
{
bool ArchiveEqualsIgnoreCase(const char* a, const char* b)
{
    for (; *a != 0 && *b != 0; ++a, ++b)
    {
        char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
    }
    return *a == *b;
}

bool ArchiveEndsWithIgnoreCase(const std::string& s, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && ArchiveEqualsIgnoreCase(s.c_str() + s.size() - n, suffix);
}

std::string ArchiveKeyName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

bool ArchiveEnumerationKeeps(const char* name, bool isDirectory, int flags)
{
    if (flags == 0)
        return true;
    if (!isDirectory && (flags & 0x08))
        return false;
    if (isDirectory && (flags & 0x10))
        return false;
    std::string n(name);
    if ((flags & 0x20) && (n.empty() ? false : (n[0] == '.' || ArchiveEqualsIgnoreCase(name, "cvs") || n.back() == '~')))
        return false;
    if ((flags & 0x40) && !isDirectory && ArchiveEndsWithIgnoreCase(n, ".tmp"))
        return false;
    return true;
}

std::string ArchiveParentDirectory(const std::string& path)
{
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/')
        --end;
    size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (end == 0 || slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// ---- open nodes ---------------------------------------------------------------------------------

ArchiveReadFile::ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node)
    : m_Reader(reader), m_NodeOffset(node.offset), m_NodeSize(node.size)
{
    if (m_Reader != nullptr)
        m_Reader->AddReference();
}

bool ArchiveReadFile::Close()
{
    if (m_Reader != nullptr)
    {
        m_Reader->ReleaseFile();
        m_Reader->Release();
        m_Reader = nullptr;
    }
    return true;
}

bool ArchiveReadFile::Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (outRead != nullptr)
        *outRead = 0;
    if (m_Reader == nullptr || position > m_NodeSize)
        return false;
    const uint64_t n = std::min(size, m_NodeSize - position);
    if (n == 0)
    {
        m_Position = position;
        return true;
    }
    // A node that claims bytes past the end of the data stream fails its reads there.
    if (m_NodeOffset + position < m_NodeOffset)
        return false;
    uint64_t got = 0;
    if (!m_Reader->Read(m_NodeOffset + position, n, buffer, &got))
    {
        m_Position = position;
        return false;
    }
    m_Position = position + got;
    if (outRead != nullptr)
        *outRead = got;
    return true;
}

bool ArchiveReadFile::Seek(int64_t offset, int origin)
{
    const int64_t size = static_cast<int64_t>(m_NodeSize);
    int64_t target;
    switch (origin)
    {
        case kFileSeekBegin: target = offset; break;
        case kFileSeekCurrent: target = static_cast<int64_t>(m_Position) + offset; break;
        case kFileSeekEnd: target = size + offset; break;
        default: return false;
    }
    if (target < 0 || target > size)
        return false;
    m_Position = static_cast<uint64_t>(target);
    return true;
}

// ---- the handler --------------------------------------------------------------------------------

ArchiveFileSystem::ArchiveFileSystem(MemLabelId label, const char* rootPath) : m_Root(rootPath != nullptr ? rootPath : ""), m_Label(label)
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
}

ArchiveFileSystem::~ArchiveFileSystem()
{
    for (auto& archive : m_Archives)
        archive.second->Release();
}

bool ArchiveFileSystem::MountArchive(const char* archivePath, const char* mountPrefix)
{
    ArchiveStorageReader* reader = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    if (OpenArchiveStorageFromPath(reader, archivePath) != kArchiveReadOk)
    {
        reader->Release();
        return false;
    }
    reader->SetMountPrefix(mountPrefix != nullptr ? mountPrefix : "");
    bool added;
    {
        Mutex::AutoLock lock(m_Mutex);
        added = m_Archives.emplace(archivePath, reader).second;
        if (added)
        {
            reader->SetArchiveDirectoryPath(ArchiveParentDirectory(archivePath));
            AddArchiveNodes(reader);
        }
    }
    // The reader's file lock is taken outside ours: opening an archive's file takes the reader's
    // lock and then, through the handler chain, ours; the reverse order here could deadlock.
    reader->ReleaseFile();
    if (!added)
        reader->Release();
    return added;
}

void ArchiveFileSystem::AddArchiveNodes(ArchiveStorageReader* reader)
{
    m_Mounted.push_back(reader);
    const std::vector<ArchiveNode>& nodes = reader->GetNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        m_Nodes[reader->GetMountPrefix() + nodes[i].path] = NodeRef(reader, i);
}

bool ArchiveFileSystem::AddReader(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    AddArchiveNodes(reader);
    return true;
}

bool ArchiveFileSystem::RemoveReader(ArchiveStorageReader* reader)
{
    Mutex::AutoLock lock(m_Mutex);
    auto it = std::find(m_Mounted.begin(), m_Mounted.end(), reader);
    if (it == m_Mounted.end())
        return true;
    m_Mounted.erase(it);
    // Only the keys this reader still owns go: a node another archive supplies under the same key
    // stays reachable.
    for (auto n = m_Nodes.begin(); n != m_Nodes.end();)
        n = n->second.first == reader ? m_Nodes.erase(n) : std::next(n);
    return true;
}

bool ArchiveFileSystem::HasReaders()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Mounted.empty();
}

bool ArchiveFileSystem::StartsWithFolder(const char* path, const std::string& folder) const
{
    if (path == nullptr || folder.empty())
        return false;
    const size_t n = folder.size();
    if (std::strncmp(path, folder.c_str(), n) != 0)
        return false;
    // A folder claims itself and what lies below it, not a sibling whose name merely starts alike.
    return path[n] == 0 || path[n] == '/' || folder.back() == '/';
}

std::string ArchiveFileSystem::StripMountPath(const char* path, ArchiveStorageReader** outReader)
{
    if (outReader != nullptr)
        *outReader = nullptr;
    const char* rest = path;
    if (StartsWithFolder(path, m_Root))
    {
        rest = path + m_Root.size();
    }
    else
    {
        for (ArchiveStorageReader* r : m_Mounted)
        {
            if (StartsWithFolder(path, r->GetArchiveDirectoryPath()))
            {
                rest = path + r->GetArchiveDirectoryPath().size();
                if (outReader != nullptr)
                    *outReader = r;
                break;
            }
        }
    }
    if (*rest == '/')
        ++rest;
    return std::string(rest);
}

bool ArchiveFileSystem::ResolveNode(const char* path, NodeRef* out)
{
    if (path == nullptr)
        return false;
    auto it = m_Nodes.find(StripMountPath(path));
    if (it == m_Nodes.end())
        return false;
    *out = it->second;
    return true;
}

bool ArchiveFileSystem::Open(FileSystemEntry& entry, int mode, int)
{
    if (mode != kFileModeRead)
        return false;
    ArchiveStorageReader* reader;
    ArchiveNode node;
    {
        Mutex::AutoLock lock(m_Mutex);
        NodeRef ref;
        if (!ResolveNode(entry.Path(), &ref))
            return false;
        reader = ref.first;
        node = reader->GetNodes()[ref.second];
        reader->AddReference();
    }
    // A node whose archive cannot be opened any more is refused here rather than failing every
    // read later.
    if (!reader->AcquireFile(true))
    {
        reader->Release();
        entry.SetErrorCode(kFileSystemErrorOther);
        return false;
    }
    ArchiveReadFile* file = VIVOV_NEW(ArchiveReadFile, m_Label, reader, node);
    reader->Release();
    entry.SetHandlers(this, this);
    entry.SetOpenFileData(file);
    entry.SetErrorCode(kFileSystemErrorNone);
    return true;
}

static ArchiveReadFile* OpenArchiveNode(FileSystemEntry& entry)
{
    return static_cast<ArchiveReadFile*>(entry.GetOpenFileData());
}

bool ArchiveFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    return f != nullptr && f->Read(position, size, buffer, outRead);
}

bool ArchiveFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    return f != nullptr && f->ReadNext(size, buffer, outRead);
}

bool ArchiveFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    return f != nullptr && f->Write(position, size, data, outWritten);
}

bool ArchiveFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    return f != nullptr && f->WriteNext(size, data, outWritten);
}

bool ArchiveFileSystem::Close(FileSystemEntry& entry)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    if (f == nullptr)
        return false;
    VIVOV_DELETE(f, m_Label);
    entry.SetErrorCode(kFileSystemErrorNone);
    entry.SetOpenFileData(nullptr);
    return true;
}

bool ArchiveFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    return f != nullptr && f->Seek(offset, origin);
}

uint64_t ArchiveFileSystem::GetPosition(FileSystemEntry& entry)
{
    ArchiveReadFile* f = OpenArchiveNode(entry);
    return f != nullptr ? f->Position() : 0;
}

uint64_t ArchiveFileSystem::GetSize(FileSystemEntry& entry)
{
    if (ArchiveReadFile* f = OpenArchiveNode(entry))
        return f->Size();
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    if (!ResolveNode(entry.Path(), &ref))
        return 0;
    return ref.first->GetNodes()[ref.second].size;
}

bool ArchiveFileSystem::HandlesPath(const char* path)
{
    if (StartsWithFolder(path, m_Root))
        return true;
    Mutex::AutoLock lock(m_Mutex);
    for (ArchiveStorageReader* r : m_Mounted)
        if (StartsWithFolder(path, r->GetArchiveDirectoryPath()))
            return true;
    return false;
}

core::string ArchiveFileSystem::ToAbsolute(const char* path)
{
    std::string p = path != nullptr ? path : "";
    while (!p.empty() && p[0] == '/')
        p.erase(0, 1);
    return core::string((m_Root + "/" + p).c_str());
}

bool ArchiveFileSystem::GetParentPath(const char* path, core::string& out)
{
    std::string parent = ArchiveParentDirectory(path != nullptr ? path : "");
    out = parent.c_str();
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    return ResolveNode(parent.c_str(), &ref);
}

bool ArchiveFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    return ResolveNode(entry.Path(), &ref) && (ref.first->GetNodes()[ref.second].flags & kArchiveNodeDirectory) != 0;
}

bool ArchiveFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    NodeRef ref;
    return ResolveNode(entry.Path(), &ref);
}

bool ArchiveFileSystem::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize)
{
    ArchiveStorageReader* reader;
    ArchiveNode node;
    {
        Mutex::AutoLock lock(m_Mutex);
        NodeRef ref;
        if (!ResolveNode(entry.Path(), &ref))
            return false;
        reader = ref.first;
        node = reader->GetNodes()[ref.second];
    }
    uint64_t position = 0, size = 0;
    if (!reader->GetNodeFileLocation(node, outPath, &position, &size))
        return false;
    if (outOffset != nullptr)
        *outOffset = position;
    if (outSize != nullptr)
        *outSize = size;
    return true;
}

bool ArchiveFileSystem::Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags)
{
    if (path == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    ArchiveStorageReader* matched = nullptr;
    std::string rest = StripMountPath(path, &matched);
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    const bool absolute = IsAbsolute(path);
    auto it = m_Nodes.begin();
    if (!rest.empty())
    {
        it = m_Nodes.find(rest);
        if (it == m_Nodes.end())
            return false;
        ++it;
    }
    const size_t childStart = rest.empty() ? 0 : rest.size() + 1;
    for (; it != m_Nodes.end(); ++it)
    {
        const std::string& key = it->first;
        if (!rest.empty() && (key.compare(0, rest.size(), rest) != 0))
            break;
        if (!rest.empty() && (key.size() <= rest.size() || key[rest.size()] != '/'))
            continue;
        if (!recursive && key.find('/', childStart) != std::string::npos)
            continue;
        const ArchiveNode& node = it->second.first->GetNodes()[it->second.second];
        const bool isDirectory = (node.flags & kArchiveNodeDirectory) != 0;
        if (!ArchiveEnumerationKeeps(ArchiveKeyName(key).c_str(), isDirectory, flags & ~kEnumerateSizeOnly))
            continue;
        if (flags & kEnumerateSizeOnly)
        {
            if (totalSize != nullptr && !isDirectory)
                *totalSize += node.size;
            continue;
        }
        std::string listed = absolute ? it->second.first->GetArchiveDirectoryPath() + "/" + key : key;
        // A path that does not fit the record is left out rather than cut to another name.
        if (listed.size() >= FileSystemEntry::kMaxPathBuffer)
            continue;
        FileEnumerationRecord& record = list.push_back();
        std::memcpy(record.path, listed.c_str(), listed.size() + 1);
        record.isDirectory = isDirectory;
        record.modificationTime = 0;
        record.isHidden = ArchiveKeyName(key).c_str()[0] == '.';
    }
    return true;
}

PlayerDataArchiveHandler* CreatePlayerDataArchiveFileSystem(const char* dataFolder)
{
    return new ArchiveFileSystem(kMemFile, dataFolder);
}

void RegisterArchiveFileSystems()
{
    SetPlayerDataArchiveFactory(&CreatePlayerDataArchiveFileSystem);
    SetMemoryFileSystemFactory(&CreateMemoryFileSystem);
    RegisterAssetBundleFileSystemStaticInit();
}
