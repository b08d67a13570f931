#include "Runtime/File/FileSystemEntry.h"

#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

FileSystemEntry::FileSystemEntry()
{
    m_Path[0] = 0;
}

FileSystemEntry::FileSystemEntry(const char* path)
{
    m_Path[0] = 0;
    SetPath(path);
}

FileSystemEntry::FileSystemEntry(const FileSystemEntry& other)
{
    m_Path[0] = 0;
    CopyFrom(other);
}

FileSystemEntry& FileSystemEntry::operator=(const FileSystemEntry& other)
{
    if (this != &other)
    {
        Detach();
        CopyFrom(other);
    }
    return *this;
}

FileSystemEntry::~FileSystemEntry()
{
    Detach();
}

void FileSystemEntry::Detach()
{
    if (m_Handler != nullptr)
        m_Handler->DetachEntry(*this);
}

void FileSystemEntry::CopyFrom(const FileSystemEntry& other)
{
    std::memcpy(m_Path, other.m_Path, sizeof(m_Path));
    m_Handler = other.m_Handler;
    m_AccessorHandler = other.m_AccessorHandler;
    m_Reserved = nullptr;
    m_OpenFileData = nullptr;
    m_ErrorCode = 0;
    if (m_Handler != nullptr)
        m_Handler->AttachEntry(*this);
}

void FileSystemEntry::Reset()
{
    m_Path[0] = 0;
    m_Handler = nullptr;
    m_AccessorHandler = nullptr;
    m_Reserved = nullptr;
    m_OpenFileData = nullptr;
    m_ErrorCode = 0;
}

void FileSystemEntry::SetPath(const char* path)
{
    Detach();
    Reset();
    if (path == nullptr)
        path = "";
    size_t length = std::strlen(path);
    size_t copied = length < kMaxPathBuffer - 1 ? length : kMaxPathBuffer - 1;
    std::memcpy(m_Path, path, copied);
    m_Path[copied] = 0;
    for (size_t i = 0; i < copied; ++i)
        if (m_Path[i] == '\\')
            m_Path[i] = '/';
    if (copied != length)
        return; // a shortened path names another file: leave it unbound
    if (FileSystem* fs = GetFileSystem())
        if (FileSystemHandler* handler = fs->GetHandler(path))
            handler->AttachEntry(*this);
}

bool FileSystemEntry::Exists() const
{
    return m_Handler != nullptr && m_Handler->Exists(const_cast<FileSystemEntry&>(*this));
}

bool FileSystemEntry::IsDirectory() const
{
    return m_Handler != nullptr && m_Handler->IsDirectory(const_cast<FileSystemEntry&>(*this));
}

bool FileSystemEntry::CreateAsDirectory()
{
    return m_Handler != nullptr && m_Handler->CreateAsDirectory(*this);
}

bool FileSystemEntry::CreateAsFile()
{
    return m_Handler != nullptr && m_Handler->CreateAsFile(*this);
}

bool FileSystemEntry::Delete(bool recursive)
{
    return m_Handler != nullptr && m_Handler->Delete(*this, recursive);
}

bool FileSystemEntry::SetFileFlags(uint32_t mask, uint32_t value)
{
    return m_Handler != nullptr && m_Handler->SetFileFlags(*this, mask, value);
}

uint64_t FileSystemEntry::GetSize() const
{
    return m_AccessorHandler != nullptr ? m_AccessorHandler->GetSize(const_cast<FileSystemEntry&>(*this)) : 0;
}

bool FileSystemEntry::IsLocked() const
{
    return m_Handler != nullptr && m_Handler->IsLocked(const_cast<FileSystemEntry&>(*this));
}

bool FileSystemEntry::GetFileLocation(char* outPath, size_t outPathSize, uint64_t* outOffset, uint64_t* outSize) const
{
    if (m_Handler == nullptr)
        return false;
    core::string path;
    if (!m_Handler->GetFileLocation(const_cast<FileSystemEntry&>(*this), path, outOffset, outSize))
        return false;
    if (outPath != nullptr && outPathSize > 0)
    {
        size_t n = path.size() < outPathSize - 1 ? path.size() : outPathSize - 1;
        std::memcpy(outPath, path.c_str(), n);
        outPath[n] = 0;
    }
    return true;
}

bool FileSystemEntry::Lock(int operation, FileAccessor* accessor)
{
    if (m_Handler == nullptr || !m_Handler->Lock(*this, operation))
        return false;
    if (accessor != nullptr)
    {
        accessor->m_Entry = *this;
        accessor->m_Entry.SetOpenFileData(m_OpenFileData);
    }
    return true;
}

// ---- copy and move ------------------------------------------------------------------------------

static const char* LastComponentOf(const char* path)
{
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

static bool StreamCopy(FileSystemEntry& from, FileSystemEntry& to)
{
    FileAccessor source;
    FileAccessor destination;
    if (!source.Open(from, kFileModeRead, 0) || !destination.Open(to, kFileModeWrite, 0))
        return false;
    const uint64_t size = source.GetSize();
    if (size == 0)
        return destination.Close();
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
    // A destination whose close fails may not hold what was written.
    return destination.Close() && ok;
}

bool FileSystemEntry::Copy(FileSystemEntry& to, int flags)
{
    if (m_Handler == nullptr || to.m_Handler == nullptr)
        return false;
    if (flags & kFileCopyReplaceDestination)
        to.m_Handler->Delete(to, true);

    if (IsDirectory())
    {
        FileEnumerationList children;
        m_Handler->Enumerate(m_Path, children, false, nullptr, 0);
        to.CreateAsDirectory();
        for (size_t i = 0; i < children.size(); ++i)
        {
            core::string target(to.Path());
            target.append("/");
            target.append(LastComponentOf(children[i].path));
            FileSystemEntry child(children[i].path);
            FileSystemEntry childTarget(target.c_str());
            if (!child.Copy(childTarget, flags))
                return false;
        }
        return true;
    }

    // Restoring after a failed move: what is still in place stays, what is missing comes back.
    if ((flags & kFileCopyRestoreMissing) && to.Exists())
        return true;

    if (SameHandlers(to))
        return m_Handler->CopyFile(*this, to);
    return StreamCopy(*this, to);
}

static void LogMoveError(const char* format, const char* a, const char* b, const char* c = nullptr)
{
    core::string message = c != nullptr ? FormatString(format, a, b, c) : FormatString(format, a, b);
    DebugStringToFile(message.c_str(), "", __LINE__, kError);
}

static const char kCleanupFailed[] = "Unable to cleanup copied data after failed file move operation from '%s' to '%s'.";
static const char kRollbackFailed[] =
    "Error while rolling data back after failed file move operation from '%s' to '%s'. Backup is located at '%s'";

bool FileSystemEntry::MoveByCopy(FileSystemEntry& to, int flags)
{
    if (!Copy(to, flags))
    {
        if (to.m_Handler == nullptr || !to.m_Handler->Delete(to, true))
            LogMoveError(kCleanupFailed, m_Path, to.Path());
        return false;
    }

    if (IsDirectory())
    {
        // Rename the copied folder aside first, so that a deletion that stops half-way leaves
        // nothing under the old name that looks complete.
        FileSystemEntry temporary(AddExtension(core::string(m_Path), core::string("tmp")).c_str());
        FileSystemEntry* victim = this;
        if (SameHandlers(temporary))
        {
            if (m_Handler->MoveFile(*this, temporary))
                victim = &temporary;
            else if (m_ErrorCode != kFileSystemErrorCrossDevice && m_ErrorCode != kFileSystemErrorNotSupported)
            {
                if (to.m_Handler == nullptr || !to.m_Handler->Delete(to, true))
                    LogMoveError(kCleanupFailed, m_Path, to.Path());
                return false;
            }
        }
        else
        {
            m_ErrorCode = kFileSystemErrorCrossDevice;
        }
        if (victim->m_Handler != nullptr && victim->m_Handler->Delete(*victim, true))
            return true;
        m_ErrorCode = victim->m_ErrorCode;
        // Bring back whatever the deletion already removed, contents included.
        FileSystemEntry restoreTarget(m_Path);
        if (!to.Copy(restoreTarget, kFileCopyRestoreMissing))
            LogMoveError(kRollbackFailed, m_Path, to.Path(), to.Path());
        return false;
    }

    if (m_Handler != nullptr && m_Handler->Delete(*this, false))
        return true;
    if (to.m_Handler == nullptr || !to.m_Handler->Delete(to, false))
        LogMoveError(kCleanupFailed, m_Path, to.Path());
    return false;
}

bool FileSystemEntry::Move(FileSystemEntry& to, int flags)
{
    if (m_Handler == nullptr || to.m_Handler == nullptr)
        return false;
    if (SameHandlers(to))
    {
        if (m_Handler->MoveFile(*this, to))
            return true;
        if (m_ErrorCode != kFileSystemErrorCrossDevice && m_ErrorCode != kFileSystemErrorNotSupported)
            return false;
    }
    else
    {
        m_ErrorCode = kFileSystemErrorCrossDevice;
    }

    FileSystemEntry backup;
    bool haveBackup = false;
    if ((flags & 3) == kFileMoveKeepBackup && to.Exists())
    {
        backup.SetPath(AddExtension(core::string(to.Path()), core::string("bak")).c_str());
        if (!backup.SameHandlers(to) || backup.m_Handler == nullptr)
        {
            to.m_ErrorCode = kFileSystemErrorCrossDevice;
            return false;
        }
        if (!to.m_Handler->MoveFile(to, backup))
            return false;
        backup.SetFileFlags(11, 3);
        haveBackup = true;
    }

    if (MoveByCopy(to, flags))
    {
        if (haveBackup && !backup.Delete(true))
            LogMoveError("Unable to delete backup after file move operation from '%s' to '%s'.", m_Path, to.Path());
        return true;
    }

    if (haveBackup)
    {
        if (backup.SameHandlers(to))
        {
            if (backup.m_Handler->MoveFile(backup, to))
                return false;
        }
        else
        {
            backup.m_ErrorCode = kFileSystemErrorCrossDevice;
        }
        LogMoveError(kRollbackFailed, m_Path, to.Path(), backup.Path());
    }
    return false;
}
