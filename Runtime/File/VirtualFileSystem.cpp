#include "Runtime/File/VirtualFileSystem.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"

static FileSystem* gFileSystem = nullptr;
// The current directory lives beside the front: it is set before and cleared after its use.
static char gCurrentDirectory[FileSystemEntry::kMaxPathBuffer] = {};

FileSystem::FileSystem() : m_Mounted(kMemFile)
{
    m_Root = &m_Local;
}

FileSystem::~FileSystem() = default;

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
