#include "Runtime/File/FileSystemEntry.h"

#include <cstring>
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/VirtualFileSystem.h"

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
