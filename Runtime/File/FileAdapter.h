#pragma once
// File objects without a path of their own (above all memory files) opened through the ordinary
// FileAccessor: MakeFileEntryForFile makes an entry whose accessor handler is a small adapter that
// forwards to the file object.

#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/File/FileSystemHandler.h"

// A file object: reads and writes at a position or at its own current position.
class IFile
{
public:
    virtual ~IFile() = default;
    virtual bool IsValid() = 0;
    virtual bool Close() = 0;
    virtual bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool ReadNext(uint64_t size, void* buffer, uint64_t* outRead) = 0;
    virtual bool Write(uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) = 0;
    virtual bool WriteNext(uint64_t size, const void* data, uint64_t* outWritten) = 0;
    // Origins of FileSeekOrigin; from the end the target is size + offset, as on disk.
    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual uint64_t Position() = 0;
    virtual bool SetLength(uint64_t length) = 0;
    virtual uint64_t Size() = 0;
    virtual bool Flush() { return true; }
};

// Serves one open-close cycle of one entry; Close ends the adapter (and the file when it owns it).
class IFileAdapter final : public FileAccessorHandler
{
public:
    IFileAdapter(IFile* file, MemLabelId label, bool ownsFile) : m_File(file), m_Label(label), m_OwnsFile(ownsFile) {}

    bool Open(FileSystemEntry& entry, int mode, int options) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry& entry, uint64_t size) override;
    uint64_t GetSize(FileSystemEntry& entry) override;
    bool Flush(FileSystemEntry& entry) override;

    IFile* GetFile() const { return m_File; }

private:
    IFile* m_File;
    MemLabelId m_Label;
    bool m_OwnsFile;
};

// An entry with an empty path and no path handler whose accessor handler is a new adapter for the
// file. An owned file is destroyed (under the label) when the accessor opened on the entry closes.
FileSystemEntry MakeFileEntryForFile(MemLabelId label, IFile* file, bool ownsFile);
