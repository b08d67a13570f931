#include "Runtime/File/VirtualFileSystem.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/HandlerChain.h"
#include "Runtime/Logging/LogAssert.h"

static FileSystem* gFileSystem = nullptr;
// The current directory lives beside the front: it is set before and cleared after its use.
static char gCurrentDirectory[FileSystemEntry::kMaxPathBuffer] = {};

static PlayerDataArchiveFactory gArchiveFactory = nullptr;
static MemoryFileSystemFactory gMemoryFactory = nullptr;

void SetPlayerDataArchiveFactory(PlayerDataArchiveFactory factory)
{
    gArchiveFactory = factory;
}

void SetMemoryFileSystemFactory(MemoryFileSystemFactory factory)
{
    gMemoryFactory = factory;
}

FileSystem::FileSystem() : m_Mounted(kMemFile)
{
    m_Root = &m_Local;
    if (gMemoryFactory != nullptr)
        m_Memory = gMemoryFactory("mem:/");
}

FileSystem::~FileSystem()
{
    // Memory handler, archive handler (its archive entries are bound through the chain), the chain,
    // then the local handler (a member).
    delete m_Memory;
    delete m_Archive;
    delete m_Chain;
}

bool FileSystem::InstallPlayerDataArchive(const char* dataFolder, const char* archivePath)
{
    FileSystemEntry archive(archivePath);
    if (archive.Handler() == nullptr || !archive.Exists())
        return false;
    PrintConsole("Loading player data from %s\n", archivePath);
    PlayerDataArchiveHandler* handler;
    {
        ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
        if (m_Archive == nullptr && gArchiveFactory != nullptr)
        {
            m_Archive = gArchiveFactory(dataFolder);
            if (m_Archive != nullptr)
            {
                m_Chain = new HandlerChain();
                m_Chain->Append(&m_Local);
                m_Chain->Append(m_Archive);
                m_Root = m_Chain;
            }
        }
        handler = m_Archive;
    }
    if (handler == nullptr || !handler->MountArchive(archivePath, nullptr))
    {
        PrintConsole("Failed to install Player data archive: %s!\n", archivePath);
        return false;
    }
    return true;
}

FileSystemHandler* FileSystem::AcquireMemoryFileSystem()
{
    std::lock_guard<std::mutex> lock(m_MemoryMutex);
    if (m_Memory == nullptr)
        return nullptr;
    if (m_MemoryUsers++ == 0)
        MountHandler(m_Memory);
    return m_Memory;
}

void FileSystem::ReleaseMemoryFileSystem()
{
    std::lock_guard<std::mutex> lock(m_MemoryMutex);
    if (m_Memory == nullptr || m_MemoryUsers == 0)
        return;
    if (m_MemoryUsers-- == 1)
        UnmountHandler(m_Memory);
}

FileSystemHandler* FileSystem::GetHandler(const char* path)
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->HandlesPath(path))
            return m_Mounted[i];
    return m_Root;
}

bool FileSystem::MountHandler(FileSystemHandler* handler)
{
    if (handler == nullptr)
        return false;
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    for (FileSystemHandler* h : m_Mounted)
        if (h == handler)
            return false;
    m_Mounted.push_back(handler);
    return true;
}

bool FileSystem::UnmountHandler(FileSystemHandler* handler)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_Lock);
    for (size_t i = 0; i < m_Mounted.size(); ++i)
    {
        if (m_Mounted[i] == handler)
        {
            m_Mounted.erase(m_Mounted.begin() + i);
            return true;
        }
    }
    return false;
}

core::string FileSystem::ToAbsolutePath(const char* path)
{
    {
        ReadWriteSpinLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
        {
            if (m_Mounted[i]->IsAbsolute(path))
                return core::string(path);
            if (m_Mounted[i]->ConvertsToAbsolute(path))
                return m_Mounted[i]->ToAbsolute(path);
        }
    }
    return m_Local.ToAbsolute(path);
}

bool FileSystem::IsAbsolutePath(const char* path)
{
    {
        ReadWriteSpinLock::AutoReadLock lock(m_Lock);
        for (size_t i = m_Mounted.size(); i-- > 0;)
            if (m_Mounted[i]->IsAbsolute(path))
                return true;
    }
    return m_Local.IsAbsolute(path);
}

bool FileSystem::IsPathRecognized(const char* path)
{
    ReadWriteSpinLock::AutoReadLock lock(m_Lock);
    for (size_t i = m_Mounted.size(); i-- > 0;)
        if (m_Mounted[i]->HandlesPath(path))
            return true;
    return m_Root->HandlesPath(path);
}

core::string FileSystem::SetCurrentDirectory(const char* path)
{
    core::string previous(gCurrentDirectory);
    if (path == nullptr)
        path = "";
    size_t n = std::strlen(path);
    if (n > sizeof(gCurrentDirectory) - 1)
        n = sizeof(gCurrentDirectory) - 1;
    std::memcpy(gCurrentDirectory, path, n);
    gCurrentDirectory[n] = 0;
    return previous;
}

core::string FileSystem::GetCurrentDirectory()
{
    return core::string(gCurrentDirectory);
}

bool FileSystem::DeletePath(const char* path, bool recursive)
{
    FileSystemEntry entry(path);
    return entry.Delete(recursive);
}

bool FileSystem::Enumerate(const char* path, FileEnumerationList& list, bool recursive, int flags)
{
    FileSystemHandler* handler = GetHandler(path);
    return handler != nullptr && handler->Enumerate(path, list, recursive, nullptr, flags);
}

void CreateFileSystem()
{
    if (gFileSystem == nullptr)
        gFileSystem = VIVOV_NEW(FileSystem, kMemFile);
}

void DestroyFileSystem()
{
    VIVOV_DELETE(gFileSystem, kMemFile);
    gFileSystem = nullptr;
}

FileSystem* GetFileSystem()
{
    return gFileSystem;
}
