#include "Runtime/File/FileAccessor.h"

#include "Runtime/File/FileSystemHandler.h"

FileAccessor::~FileAccessor()
{
    if (m_Opened && m_Entry.AccessorHandler() != nullptr)
        m_Entry.AccessorHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileSystemEntry& entry, int mode, int options)
{
    m_Entry = entry;
    m_Entry.SetOpenFileData(nullptr);
    m_Opened = true;
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->Open(m_Entry, mode, options);
}

bool FileAccessor::Open(const char* path, int mode, int options)
{
    FileSystemEntry entry(path);
    return Open(entry, mode, options);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t* outRead)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Read(m_Entry, size, buffer, outRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t* outWritten)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Write(m_Entry, size, data, outWritten);
}

bool FileAccessor::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->ReadAt(m_Entry, position, size, buffer, outRead);
}

bool FileAccessor::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->WriteAt(m_Entry, position, size, data, outWritten);
}

bool FileAccessor::Seek(int64_t offset, int origin)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::GetPosition()
{
    return m_Entry.AccessorHandler() != nullptr ? m_Entry.AccessorHandler()->GetPosition(m_Entry) : 0;
}

uint64_t FileAccessor::GetSize()
{
    return m_Entry.AccessorHandler() != nullptr ? m_Entry.AccessorHandler()->GetSize(m_Entry) : 0;
}

bool FileAccessor::SetSize(uint64_t size)
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->SetSize(m_Entry, size);
}

bool FileAccessor::Flush()
{
    return m_Entry.AccessorHandler() != nullptr && m_Entry.AccessorHandler()->Flush(m_Entry);
}

bool FileAccessor::Close()
{
    if (!m_Opened)
        return true;
    if (m_Entry.AccessorHandler() == nullptr)
        return false;
    return m_Entry.AccessorHandler()->Close(m_Entry);
}
