#include "Runtime/File/FileAdapter.h"

#include "Runtime/Allocator/MemoryMacros.h"

static IFile* AdapterOpenFile(FileSystemEntry& entry)
{
    return static_cast<IFile*>(entry.GetOpenFileData());
}

bool IFileAdapter::Open(FileSystemEntry& entry, int, int)
{
    if (m_File == nullptr || !m_File->IsValid())
        return false;
    entry.SetOpenFileData(m_File);
    return true;
}

bool IFileAdapter::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->Read(position, size, buffer, outRead);
}

bool IFileAdapter::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->ReadNext(size, buffer, outRead);
}

bool IFileAdapter::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->Write(position, size, data, outWritten);
}

bool IFileAdapter::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->WriteNext(size, data, outWritten);
}

bool IFileAdapter::Close(FileSystemEntry& entry)
{
    bool result = true;
    if (m_OwnsFile && m_File != nullptr)
    {
        result = m_File->Close();
        VIVOV_DELETE(m_File, m_Label);
    }
    m_File = nullptr;
    entry.SetOpenFileData(nullptr);
    entry.SetHandlers(nullptr, nullptr);
    MemLabelId label = m_Label;
    VIVOV_DELETE(this, label);
    return result;
}

bool IFileAdapter::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->Seek(offset, origin);
}

uint64_t IFileAdapter::GetPosition(FileSystemEntry& entry)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr ? f->Position() : 0;
}

bool IFileAdapter::SetSize(FileSystemEntry& entry, uint64_t size)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->SetLength(size);
}

uint64_t IFileAdapter::GetSize(FileSystemEntry& entry)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr ? f->Size() : 0;
}

bool IFileAdapter::Flush(FileSystemEntry& entry)
{
    IFile* f = AdapterOpenFile(entry);
    return f != nullptr && f->Flush();
}

FileSystemEntry MakeFileEntryForFile(MemLabelId label, IFile* file, bool ownsFile)
{
    FileSystemEntry entry;
    entry.SetHandlers(nullptr, VIVOV_NEW(IFileAdapter, label, file, label, ownsFile));
    return entry;
}
