#include "Runtime/File/LocalFileSystemPosix.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

static core::string gApplicationPath;

// ---- helpers ------------------------------------------------------------------------------------

int32_t LocalFileSystemPosix::MapErrno(int error)
{
    switch (error)
    {
        case 0: return kFileSystemErrorNone;
        case EACCES:
        case EPERM: return kFileSystemErrorAccessDenied;
        case ENOENT: return kFileSystemErrorNotFound;
        case EEXIST: return kFileSystemErrorAlreadyExists;
        case EXDEV: return kFileSystemErrorCrossDevice;
        default: return kFileSystemErrorOther;
    }
}

template<typename F>
static auto RetryInterrupted(F call) -> decltype(call())
{
    decltype(call()) result;
    do
    {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// A rename is durable only once the folder holding the new name is on disk: without this a power
// cut may bring the old file back, or lose both names. A folder that cannot be synced (a file system
// without support) keeps the rename as done.
static void SyncParentFolder(const core::string& path)
{
    const std::string text(path.c_str(), path.size());
    const size_t slash = text.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : text.substr(0, slash);
    const int fd = RetryInterrupted([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return;
    RetryInterrupted([&] { return ::fsync(fd); });
    ::close(fd);
}

static int* DescriptorCell(const FileSystemEntry& entry) { return static_cast<int*>(entry.GetOpenFileData()); }

static int Descriptor(const FileSystemEntry& entry)
{
    int* cell = DescriptorCell(entry);
    return cell != nullptr ? *cell : -1;
}

static bool StatPath(const char* path, struct stat* st) { return RetryInterrupted([&] { return ::stat(path, st); }) == 0; }
static bool LinkStatPath(const char* path, struct stat* st) { return RetryInterrupted([&] { return ::lstat(path, st); }) == 0; }

// ---- file access --------------------------------------------------------------------------------

bool LocalFileSystemPosix::Open(FileSystemEntry& entry, int mode, int /*options*/)
{
    int flags;
    switch (mode)
    {
        case kFileModeWrite: flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case kFileModeReadWrite: flags = O_RDWR; break;
        case kFileModeAppend: flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: flags = O_RDONLY; break;
    }
    const char* path = entry.Path();
    int fd = RetryInterrupted([&] { return ::open(path, flags | O_CLOEXEC, 0666); });
    // Only a missing file is created: any other failure (too many open files, a forbidden folder)
    // must not end in truncating a file that exists.
    if (fd < 0 && mode == kFileModeReadWrite && errno == ENOENT)
        fd = RetryInterrupted([&] { return ::open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666); });
    int error = fd < 0 ? errno : 0;
    if (fd >= 0 && mode == kFileModeAppend)
        ::lseek(fd, 0, SEEK_END);

    int* cell = static_cast<int*>(MallocWithLabel(sizeof(int), kMemFile, 16, "", __LINE__));
    *cell = fd;
    entry.SetOpenFileData(cell);
    entry.SetHandlers(this, this);
    entry.SetErrorCode(MapErrno(error));
    return fd >= 0;
}

bool LocalFileSystemPosix::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    // Keep reading until the size arrived or the file ended: one call returns at most about 2 GiB.
    uint64_t total = 0;
    int error = 0;
    while (total < size)
    {
        ssize_t n = RetryInterrupted([&] { return ::read(fd, static_cast<char*>(buffer) + total, size - total); });
        if (n <= 0)
        {
            error = n < 0 ? errno : 0;
            break;
        }
        total += static_cast<uint64_t>(n);
    }
    if (outRead != nullptr)
        *outRead = total;
    if (total > 0)
        return true;
    entry.SetErrorCode(MapErrno(error));
    return false;
}

bool LocalFileSystemPosix::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    // Keep writing until everything is out: a write that stops early (a full device, a signal) is a
    // failure, never a success with fewer bytes.
    uint64_t total = 0;
    int error = 0;
    while (total < size)
    {
        ssize_t n = RetryInterrupted([&] { return ::write(fd, static_cast<const char*>(data) + total, size - total); });
        if (n <= 0)
        {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        total += static_cast<uint64_t>(n);
    }
    if (outWritten != nullptr)
        *outWritten = total;
    if (total < size)
    {
        entry.SetErrorCode(MapErrno(error));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    if (!Seek(entry, static_cast<int64_t>(position), kFileSeekBegin))
    {
        if (outRead != nullptr)
            *outRead = 0;
        return false;
    }
    return Read(entry, size, buffer, outRead);
}

bool LocalFileSystemPosix::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    if (!Seek(entry, static_cast<int64_t>(position), kFileSeekBegin))
    {
        if (outWritten != nullptr)
            *outWritten = 0;
        return false;
    }
    return Write(entry, size, data, outWritten);
}

bool LocalFileSystemPosix::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : (origin == kFileSeekEnd ? SEEK_END : SEEK_SET);
    off_t result = ::lseek(fd, static_cast<off_t>(offset), whence);
    if (result < 0)
        entry.SetErrorCode(MapErrno(errno));
    return result >= 0;
}

uint64_t LocalFileSystemPosix::GetPosition(FileSystemEntry& entry)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return 0;
    off_t result = ::lseek(fd, 0, SEEK_CUR);
    return result < 0 ? ~0ull : static_cast<uint64_t>(result);
}

bool LocalFileSystemPosix::Close(FileSystemEntry& entry)
{
    int* cell = DescriptorCell(entry);
    if (cell == nullptr)
        return true;
    int fd = *cell;
    VIVOV_FREE(kMemFile, cell);
    entry.SetOpenFileData(nullptr);
    if (fd < 0)
        return true;
    // close is not repeated after an interruption: the descriptor is released either way.
    int result = ::close(fd);
    int32_t code = result == 0 ? 0 : MapErrno(errno);
    entry.SetErrorCode(code);
    return code == 0;
}

bool LocalFileSystemPosix::Flush(FileSystemEntry& entry)
{
    int fd = Descriptor(entry);
    if (fd < 0)
        return false;
    if (RetryInterrupted([&] { return ::fsync(fd); }) != 0)
    {
        entry.SetErrorCode(MapErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::SetSize(FileSystemEntry& entry, uint64_t size)
{
    // The open file itself when there is one: its name may have changed since it was opened.
    const int fd = Descriptor(entry);
    const char* path = entry.Path();
    const int result = fd >= 0 ? RetryInterrupted([&] { return ::ftruncate(fd, static_cast<off_t>(size)); })
                               : RetryInterrupted([&] { return ::truncate(path, static_cast<off_t>(size)); });
    if (result != 0)
    {
        entry.SetErrorCode(MapErrno(errno));
        return false;
    }
    return true;
}

uint64_t LocalFileSystemPosix::GetSize(FileSystemEntry& entry)
{
    struct stat st;
    return StatPath(entry.Path(), &st) ? static_cast<uint64_t>(st.st_size) : 0;
}

// ---- path questions -----------------------------------------------------------------------------

const core::string& LocalFileSystemPosix::GetHomeFolder()
{
    if (!m_HomeFolderKnown)
    {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != 0)
        {
            m_HomeFolder = home;
        }
        else
        {
            struct passwd pw;
            struct passwd* result = nullptr;
            char buffer[4096];
            if (getpwuid_r(getuid(), &pw, buffer, sizeof(buffer), &result) == 0 && result != nullptr && pw.pw_dir != nullptr)
                m_HomeFolder = pw.pw_dir;
        }
        m_HomeFolderKnown = true;
    }
    return m_HomeFolder;
}

core::string LocalFileSystemPosix::ToAbsolute(const char* path)
{
    if (path == nullptr)
        return core::string();
    if (IsAbsolute(path))
        return core::string(path);
    // "~" alone or "~/..." is the home folder; "~name" is someone else's, which is not guessed.
    if (path[0] == '~' && (path[1] == 0 || path[1] == '/'))
    {
        core::string result(GetHomeFolder());
        result.append(path + 1);
        return result;
    }
    core::string current = FileSystem::GetCurrentDirectory();
    if (current.empty())
        return core::string(path);
    return AppendPathName(current, core::string(path));
}

bool LocalFileSystemPosix::GetParentPath(const char* path, core::string& out)
{
    core::string copy(path != nullptr ? path : "");
    for (size_t i = 0; i < copy.size(); ++i)
        if (copy[i] == '\\')
            copy[i] = '/';
    size_t end = copy.size();
    while (end > 0 && copy[end - 1] == '/')
        --end;
    copy.resize(end);
    size_t slash = copy.rfind('/');
    if (slash == core::string::npos)
        return false;
    out = copy.substr(0, slash);
    return true;
}

const char* LocalFileSystemPosix::GetLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

bool LocalFileSystemPosix::IsDirectory(FileSystemEntry& entry)
{
    struct stat st;
    return StatPath(entry.Path(), &st) && S_ISDIR(st.st_mode);
}

bool LocalFileSystemPosix::IsSymLink(FileSystemEntry& entry)
{
    struct stat st;
    return LinkStatPath(entry.Path(), &st) && S_ISLNK(st.st_mode);
}

bool LocalFileSystemPosix::IsReadOnly(FileSystemEntry& entry)
{
    struct stat st;
    return LinkStatPath(entry.Path(), &st) && (st.st_mode & S_IWUSR) == 0;
}

int64_t LocalFileSystemPosix::GetModificationTime(FileSystemEntry& entry)
{
    struct stat st;
    if (!StatPath(entry.Path(), &st))
        return 0;
    return SecondsSince1970ToTicks(static_cast<int64_t>(st.st_mtime));
}

bool LocalFileSystemPosix::Exists(FileSystemEntry& entry)
{
    const char* path = entry.Path();
    return RetryInterrupted([&] { return ::access(path, F_OK); }) == 0;
}

bool LocalFileSystemPosix::ExistsWithOptions(FileSystemEntry& entry, int options)
{
    if (options & 1)
        return false;
    return Exists(entry);
}

// ---- changing the file system -------------------------------------------------------------------

bool LocalFileSystemPosix::CreateAsFile(FileSystemEntry& entry)
{
    if (Exists(entry))
        return false;
    const char* path = entry.Path();
    // O_EXCL: a file that appears meanwhile is not truncated.
    int fd = RetryInterrupted([&] { return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd < 0)
    {
        entry.SetErrorCode(MapErrno(errno));
        return false;
    }
    return ::close(fd) == 0;
}

bool LocalFileSystemPosix::CreateAsDirectory(FileSystemEntry& entry)
{
    const char* path = entry.Path();
    int result = RetryInterrupted([&] { return ::mkdir(path, 0755); });
    entry.SetErrorCode(result == 0 ? 0 : MapErrno(errno));
    return result == 0;
}

bool LocalFileSystemPosix::Delete(FileSystemEntry& entry, bool recursive)
{
    const char* path = entry.Path();
    int result;
    if (IsDirectory(entry))
    {
        const bool link = IsSymLink(entry);
        if (recursive && !link)
        {
            FileEnumerationList children;
            Enumerate(path, children, false, nullptr, 0);
            for (size_t i = 0; i < children.size(); ++i)
            {
                FileSystemEntry child(children[i].path);
                child.Delete(true);
            }
        }
        result = link ? RetryInterrupted([&] { return ::unlink(path); }) : RetryInterrupted([&] { return ::rmdir(path); });
    }
    else
    {
        result = RetryInterrupted([&] { return ::unlink(path); });
    }
    entry.SetErrorCode(result == 0 ? 0 : MapErrno(errno));
    return result == 0;
}

bool LocalFileSystemPosix::SetReadOnly(FileSystemEntry& entry, bool readOnly)
{
    struct stat st;
    if (!LinkStatPath(entry.Path(), &st))
        return false;
    mode_t mode = readOnly ? (st.st_mode & 0xff6d) : (st.st_mode | 0x80);
    const char* path = entry.Path();
    return RetryInterrupted([&] { return ::chmod(path, mode & 07777); }) == 0;
}

bool LocalFileSystemPosix::Touch(FileSystemEntry& entry)
{
    const char* path = entry.Path();
    return RetryInterrupted([&] { return ::utimes(path, nullptr); }) == 0;
}

bool LocalFileSystemPosix::ResolvePath(FileSystemEntry& entry, FileSystemEntry& out)
{
    char resolved[PATH_MAX];
    if (::realpath(entry.Path(), resolved) == nullptr)
    {
        entry.SetErrorCode(MapErrno(errno));
        return false;
    }
    out.SetPath(resolved);
    return true;
}

bool LocalFileSystemPosix::MoveFile(FileSystemEntry& from, FileSystemEntry& to)
{
    core::string source = ToAbsolute(from.Path());
    core::string destination = ToAbsolute(to.Path());
    int result = RetryInterrupted([&] { return ::rename(source.c_str(), destination.c_str()); });
    int32_t code = result == 0 ? 0 : MapErrno(errno);
    from.SetErrorCode(code);
    if (code == 0)
        SyncParentFolder(destination);
    return code == 0;
}

bool LocalFileSystemPosix::CopyFile(FileSystemEntry& from, FileSystemEntry& to)
{
    FileAccessor source;
    FileAccessor destination;
    if (!source.Open(from.Path(), kFileModeRead) || !destination.Open(to.Path(), kFileModeWrite))
        return false;
    uint64_t size = source.GetSize();
    if (size > 0)
    {
        const uint64_t bufferSize = size < 65536 ? size : 65536;
        void* buffer = MallocWithLabel(bufferSize, kMemFile, 16, "", __LINE__);
        uint64_t copied = 0;
        bool ok = true;
        while (ok && copied < size)
        {
            uint64_t read = 0, written = 0;
            ok = source.Read(bufferSize, buffer, &read) && destination.Write(read, buffer, &written) && written == read;
            copied += written;
        }
        VIVOV_FREE(kMemFile, buffer);
        if (!ok)
            return false;
    }
    // A file whose close fails may not hold what was written.
    if (!destination.Close())
        return false;

    struct stat st;
    if (!StatPath(from.Path(), &st))
    {
        from.SetErrorCode(MapErrno(errno));
        return false;
    }
    const char* path = to.Path();
    if (RetryInterrupted([&] { return ::chmod(path, st.st_mode & 07777); }) != 0)
    {
        to.SetErrorCode(MapErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Lock(FileSystemEntry& entry, int operation)
{
    if (operation != kFileLockRelease)
    {
        if (entry.GetOpenFileData() == nullptr && !Open(entry, kFileModeReadWrite, 1))
        {
            Close(entry);
            return false;
        }
        int fd = Descriptor(entry);
        if (fd >= 0 && RetryInterrupted([&] { return ::flock(fd, operation | LOCK_NB); }) == 0)
            return true;
        Close(entry);
        return false;
    }
    if (entry.GetOpenFileData() == nullptr)
        return false;
    int fd = Descriptor(entry);
    if (fd < 0 || RetryInterrupted([&] { return ::flock(fd, LOCK_UN); }) != 0)
        return false;
    return Close(entry);
}

bool LocalFileSystemPosix::IsLocked(FileSystemEntry& entry)
{
    if (IsDirectory(entry) && Exists(entry))
    {
        FileEnumerationList children;
        Enumerate(entry.Path(), children, false, nullptr, 0);
        for (size_t i = 0; i < children.size(); ++i)
        {
            FileSystemEntry child(children[i].path);
            if (child.IsLocked())
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;
    FileSystemEntry probe(entry);
    if (!Open(probe, kFileModeRead, 0))
    {
        Close(probe);
        return true;
    }
    int fd = Descriptor(probe);
    bool refused = RetryInterrupted([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0;
    if (!refused)
        ::flock(fd, LOCK_UN);
    Close(probe);
    return refused;
}

bool LocalFileSystemPosix::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize)
{
    if (!Exists(entry))
        return false;
    outPath = entry.Path();
    if (outOffset != nullptr)
        *outOffset = 0;
    if (outSize != nullptr)
        *outSize = entry.Handler() != nullptr ? entry.Handler()->GetSize(entry) : 0;
    return true;
}

bool LocalFileSystemPosix::Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags)
{
    DIR* dir = ::opendir(path);
    if (dir == nullptr)
        return false;
    core::string working(path);
    if (working.empty() || working.back() != '/')
        working.append("/");
    const size_t base = working.size();

    bool ok = true;
    while (struct dirent* d = ::readdir(dir))
    {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        char name[1025];
        std::strncpy(name, d->d_name, 1024);
        name[1024] = 0;
        working.resize(base);
        working.append(name);

        struct stat st;
        const bool haveStatus = StatPath(working.c_str(), &st);
        const bool isDirectory = haveStatus && S_ISDIR(st.st_mode);
        if (!FileEnumerationList::PassesFilter(name, isDirectory, flags))
            continue;
        struct stat linkStatus;
        const bool isLink = LinkStatPath(working.c_str(), &linkStatus) && S_ISLNK(linkStatus.st_mode);

        // A path that does not fit a record would name another file: it is neither listed nor
        // entered (so nothing acts on a shortened path), though its size still counts.
        const bool fits = working.size() < sizeof(FileEnumerationRecord::path);
        if (!fits && !(flags & kEnumerateSizeOnly))
            continue;
        if (flags & kEnumerateSizeOnly)
        {
            if (!isDirectory && haveStatus && totalSize != nullptr)
                *totalSize += static_cast<uint64_t>(st.st_size);
        }
        else
        {
            FileEnumerationRecord& record = list.push_back();
            std::memcpy(record.path, working.c_str(), working.size());
            record.path[working.size()] = 0;
            record.isDirectory = isDirectory;
            record.isSymbolicLink = isLink;
            record.isHidden = name[0] == '.';
            record.modificationTime = haveStatus ? SecondsSince1970ToTicks(static_cast<int64_t>(st.st_mtime)) : 0;
        }
        // Linked folders are listed but not entered: a link back to a parent would never end.
        if (recursive && isDirectory && !isLink)
        {
            core::string child(working);
            if (!Enumerate(child.c_str(), list, recursive, totalSize, flags))
            {
                ok = false;
                break;
            }
        }
    }
    ::closedir(dir);
    return ok;
}

// ---- application folders ------------------------------------------------------------------------

void LocalFileSystemPosix::SetApplicationPath(const char* path)
{
    gApplicationPath = path != nullptr ? path : "";
}

core::string LocalFileSystemPosix::GetApplicationPath()
{
    return gApplicationPath;
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    core::string path = GetApplicationPath();
    size_t slash = path.rfind('/');
    if (slash == core::string::npos)
        return core::string();
    return path.substr(0, slash);
}

core::string LocalFileSystemPosix::GetManagedDataPath()
{
    return AppendPathName(GetDataPath(), core::string("Managed"));
}

core::string LocalFileSystemPosix::GetUserConfigPath()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return core::string();
    core::string path = AppendPathName(core::string(home), core::string(".config/vivov3d"));
    struct stat st;
    if (!StatPath(path.c_str(), &st) || !S_ISDIR(st.st_mode))
    {
        PrintConsole("Creating user config folder: %s\n", path.c_str());
        core::string parent = AppendPathName(core::string(home), core::string(".config"));
        ::mkdir(parent.c_str(), 0700);
        ::mkdir(path.c_str(), 0700);
    }
    return path;
}

core::string LocalFileSystemPosix::GetCachesPath()
{
    core::string user = GetUserDataPath();
    if (user.empty())
        return core::string();
    core::string path = AppendPathName(user, core::string("Caches"));
    struct stat st;
    if (!StatPath(path.c_str(), &st))
        ::mkdir(path.c_str(), 0755);
    return path;
}

core::string LocalFileSystemPosix::GetDataPath()
{
    return AppendPathName(GetApplicationContentsPath(), core::string("Data"));
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, uint64_t* outBytes)
{
    struct statvfs st;
    if (::statvfs(path, &st) != 0)
    {
        PrintConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    if (outBytes != nullptr)
        *outBytes = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
    return true;
}
