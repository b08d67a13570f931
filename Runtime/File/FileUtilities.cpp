#include "Runtime/File/FileUtilities.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/PlatformFolders.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

static core::string MapPath(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->MapPath(path.c_str()) : path;
}

// ---- File ---------------------------------------------------------------------------------------

void File::Drop()
{
    if (m_Accessor != nullptr)
        VIVOV_DELETE(m_Accessor, kMemResource);
    if (m_Entry != nullptr)
    {
        // A lock taken through the entry keeps its own descriptor.
        if (m_Entry->GetOpenFileData() != nullptr && m_Entry->AccessorHandler() != nullptr)
            m_Entry->AccessorHandler()->Close(*m_Entry);
        VIVOV_DELETE(m_Entry, kMemResource);
    }
    m_Accessor = nullptr;
    m_Entry = nullptr;
}

bool File::Open(const core::string& path, int mode, int flags)
{
    FileSystemEntry entry(MapPath(path).c_str());
    Drop();
    m_Position = 0;
    m_Entry = VIVOV_NEW(FileSystemEntry, kMemResource, entry);
    m_Accessor = VIVOV_NEW(FileAccessor, kMemResource);

    const int attempts = (flags & kFileFlagRetryWhileBusy) ? 5 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            Thread::Sleep(0.2);
        if (m_Accessor->Open(*m_Entry, mode, 0))
            return true;
    }
    Close();
    return false;
}

bool File::Close()
{
    bool failed = false;
    if (m_Accessor != nullptr && !m_Accessor->Close())
    {
        core::string message("Closing file ");
        message.append(m_Entry != nullptr ? m_Entry->Path() : "");
        ErrorString(message.c_str());
        failed = true;
    }
    Drop();
    return !failed;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    if (m_Accessor == nullptr)
        return 0;
    uint64_t read = 0;
    if (!m_Accessor->ReadAt(position, size, buffer, &read))
        read = 0;
    m_Position = position + read;
    return read;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    return Read(m_Position, buffer, size);
}

bool File::Write(const void* buffer, uint64_t size)
{
    if (m_Accessor == nullptr)
        return false;
    uint64_t written = 0;
    bool ok = m_Accessor->WriteAt(m_Position, size, buffer, &written);
    m_Position += written;
    return ok && written == size;
}

uint64_t File::GetFileLength() const
{
    return m_Entry != nullptr ? m_Entry->GetSize() : 0;
}

bool File::Lock(int operation)
{
    return m_Entry != nullptr && m_Entry->Lock(operation);
}

const char* File::GetPath() const
{
    return m_Entry != nullptr ? m_Entry->Path() : "";
}

// ---- free functions -----------------------------------------------------------------------------

bool IsFileCreated(const core::string& path)
{
    FileSystemEntry entry(MapPath(path).c_str());
    return entry.Exists() && !entry.IsDirectory();
}

bool IsDirectoryCreated(const core::string& path)
{
    FileSystemEntry entry(MapPath(path).c_str());
    return entry.Exists() && entry.IsDirectory();
}

bool PathExists(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr && fs->IsPathRecognized(MapPath(path).c_str());
}

uint64_t GetFileLength(const core::string& path)
{
    FileSystemEntry entry(MapPath(path).c_str());
    return entry.GetSize();
}

bool CreateDirectory(const core::string& path)
{
    FileSystemEntry entry(MapPath(path).c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (entry.CreateAsDirectory())
        return true;
    if (entry.GetErrorCode() == kFileSystemErrorAlreadyExists && entry.IsDirectory())
        return true;
    FileSystem* fs = GetFileSystem();
    core::string errorText = fs != nullptr ? fs->GetLastErrorText() : core::string();
    PrintConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", path.c_str(), errorText.c_str(), GetCurrentDirectory().c_str());
    return false;
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (path.empty())
        return false;
    if (IsDirectoryCreated(path))
        return true;
    core::string parent = GetParentPath(path);
    if (!parent.empty() && parent != path && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectory(path);
}

bool DeleteFileOrDirectory(const core::string& path)
{
    FileSystemEntry entry(MapPath(path).c_str());
    return entry.Delete(true);
}

bool ReadStringFromFile(core::string* outData, const core::string& path)
{
    const uint64_t length = GetFileLength(path);
    File file;
    if (!file.Open(path, kFileModeRead))
        return false;
    if (length == static_cast<uint64_t>(-1))
        return false;
    outData->resize(length);
    uint64_t read = 0;
    if (length > 0)
        read = file.Read(0, outData->begin(), length);
    file.Close();
    if (read != length)
    {
        outData->clear();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, uint64_t size, const core::string& path)
{
    static std::atomic<uint32_t> sTempCounter{0};
    const core::string target = MapPath(path);
    // Beside the target (same device, so the rename is atomic) and unique to this writer.
    const core::string temporary = FormatString("%s.%d.%u.tmp", target.c_str(), static_cast<int>(getpid()), sTempCounter.fetch_add(1));

    FileSystemEntry tempEntry(temporary.c_str());
    bool ok;
    {
        FileAccessor accessor;
        if (!accessor.Open(tempEntry, kFileModeWrite, 0))
            return false;
        uint64_t written = 0;
        ok = size == 0 || (accessor.Write(size, data, &written) && written == size);
        ok = ok && accessor.Flush();
        // A failed close may have lost what was written.
        ok = accessor.Close() && ok;
    }
    bool writeInPlace = false;
    if (ok)
    {
        FileSystemEntry targetEntry(target.c_str());
        FileSystemHandler* handler = tempEntry.Handler();
        ok = handler != nullptr && handler == targetEntry.Handler() && handler->MoveFile(tempEntry, targetEntry);
        // A handler that cannot rename at all (an in-memory one) only offers writing in place.
        writeInPlace = !ok && tempEntry.GetErrorCode() == kFileSystemErrorNotSupported;
    }
    if (!ok)
        tempEntry.Delete(false);
    if (writeInPlace)
    {
        FileAccessor accessor;
        if (!accessor.Open(target.c_str(), kFileModeWrite, 0))
            return false;
        uint64_t written = 0;
        ok = size == 0 || (accessor.Write(size, data, &written) && written == size);
        ok = accessor.Close() && ok;
    }
    return ok;
}

namespace
{
// The writer's process id when name is "<target>.<pid>.<n>.tmp" (pid and n decimal), else -1.
long InterruptedWriteOwner(const char* name)
{
    const size_t length = std::strlen(name);
    if (length < 8 || std::strcmp(name + length - 4, ".tmp") != 0)
        return -1;
    size_t end = length - 4; // the counter ends here
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    if (start == end || start == 0 || name[start - 1] != '.')
        return -1;
    end = start - 1; // the pid ends here
    start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
        --start;
    if (start == end || start < 2 || name[start - 1] != '.' || end - start > 9)
        return -1;
    return std::strtol(name + start, nullptr, 10);
}

bool ProcessRuns(long pid)
{
    if (pid <= 0)
        return false;
    if (pid == static_cast<long>(getpid()))
        return true;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveInterruptedWriteFilesIn(const std::string& folder, int depth)
{
    // Saves lie a few folders deep at most; the limit also stops a link cycle.
    if (depth > 16)
        return 0;
    DIR* d = ::opendir(folder.c_str());
    if (d == nullptr)
        return 0;
    int removed = 0;
    while (dirent* e = ::readdir(d))
    {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        const std::string path = folder + "/" + e->d_name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            removed += RemoveInterruptedWriteFilesIn(path, depth + 1);
        else if (S_ISREG(st.st_mode))
        {
            const long owner = InterruptedWriteOwner(e->d_name);
            if (owner > 0 && !ProcessRuns(owner) && ::unlink(path.c_str()) == 0)
            {
                PrintConsole("Removed '%s', left by an interrupted save.\n", path.c_str());
                ++removed;
            }
        }
    }
    ::closedir(d);
    return removed;
}
} // namespace

int RemoveInterruptedWriteFiles(const core::string& folder)
{
    if (folder.empty())
        return 0;
    std::string path(folder.c_str(), folder.size());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return RemoveInterruptedWriteFilesIn(path, 0);
}

bool ReadFromFile(const core::string& path, void* buffer, uint64_t position, uint64_t size)
{
    FileAccessor accessor;
    if (!accessor.Open(path.c_str(), kFileModeRead, 0))
        return false;
    uint64_t read = 0;
    bool ok = accessor.ReadAt(position, size, buffer, &read);
    accessor.Close();
    return ok;
}

bool SetFileFlags(const core::string& path, uint32_t mask, uint32_t flags)
{
    FileSystemEntry entry(MapPath(path).c_str());
    return entry.SetFileFlags(mask, flags);
}

bool IsFileOrDirectoryInUse(const core::string& path)
{
    FileSystemEntry entry(path.c_str());
    return entry.IsLocked();
}

static core::string StripPrefix(const char* entryPath, const core::string& prefix)
{
    core::string result(entryPath);
    if (!prefix.empty() && result.starts_with(prefix.view()))
    {
        result.erase(0, prefix.size());
        size_t slashes = 0;
        while (slashes < result.size() && result[slashes] == '/')
            ++slashes;
        result.erase(0, slashes);
    }
    return result;
}

bool GetFolderContentsAtPath(const core::string& path, int enumerationFlags, std::set<core::string>& outPaths, int naming,
                             const core::string& basePath)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr)
        return false;
    FileEnumerationList list;
    const core::string mapped = MapPath(path);
    fs->Enumerate(mapped.c_str(), list, (enumerationFlags & kEnumerateRecursive) != 0, enumerationFlags & ~kEnumerateRecursive);
    const core::string current = GetCurrentDirectory();
    for (size_t i = 0; i < list.size(); ++i)
    {
        const char* entryPath = list[i].path;
        if (naming == kFolderContentsRelativeToCurrentDirectory)
            outPaths.insert(StripPrefix(entryPath, current));
        else if (naming == kFolderContentsRelativeToBase)
            outPaths.insert(StripPrefix(entryPath, basePath));
        else
            outPaths.insert(core::string(entryPath));
    }
    return true;
}

core::string GetCurrentDirectory()
{
    return FileSystem::GetCurrentDirectory();
}

void SetCurrentDirectory(const core::string& path)
{
    FileSystem::SetCurrentDirectory(path.c_str());
}

// ---- special folders ----------------------------------------------------------------------------

core::string GetDataFolder()
{
    FileSystem* fs = GetFileSystem();
    core::string contents = fs != nullptr ? fs->GetApplicationContentsFolder() : core::string();
    return AppendPathName(contents, core::string("Data"));
}

core::string GetStreamingAssetsFolder()
{
    return AppendPathName(GetDataFolder(), core::string("Raw"));
}

core::string GetSharedFolder()
{
    return core::string("Shared");
}

static core::string EnsurePlatformFolder(const char* folder)
{
    if (folder == nullptr || folder[0] == 0)
        return core::string();
    core::string path(folder);
    if (IsDirectoryCreated(path))
        return path;
    return CreateDirectoryRecursive(path) ? path : core::string();
}

core::string GetPersistentDataFolder()
{
    return EnsurePlatformFolder(GetDocumentsFolder());
}

core::string GetTemporaryCacheFolder()
{
    return EnsurePlatformFolder(GetCachesFolder());
}
