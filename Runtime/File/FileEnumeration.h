#pragma once
// Records of a folder enumeration. The list keeps them in blocks of 32 that never move, so a
// record's address stays valid while the list grows.

#include <cstddef>
#include <cstdint>
#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/Utilities/dynamic_array.h"

// Enumeration flags.
enum FileEnumerationFlags : int
{
    kEnumerateSkipHiddenFiles = 2,
    kEnumerateSkipHiddenDirectories = 4,
    kEnumerateSkipVisibleFiles = 8,
    kEnumerateSkipVisibleDirectories = 16,
    kEnumerateSkipIgnoredNames = 32,   // names starting with ".", "cvs" in any case, names ending with "~"
    kEnumerateSkipTemporaryFiles = 64, // files ending with ".tmp" in any case
    kEnumerateSizeOnly = 128,          // no records: add the size of every file passed to the total
};

struct FileEnumerationRecord
{
    char path[FileSystemEntry::kMaxPathBuffer];
    void* reserved[4];
    int64_t modificationTime; // 100-nanosecond ticks since the start of the year 1
    bool isDirectory;
    bool isSymbolicLink;
    bool isHidden; // the name starts with "."
};

class FileEnumerationList
{
public:
    static constexpr size_t kBlockSize = 32;

    FileEnumerationList() : m_Blocks(kMemDynamicArray) {}
    ~FileEnumerationList() { clear(); }
    FileEnumerationList(const FileEnumerationList&) = delete;
    FileEnumerationList& operator=(const FileEnumerationList&) = delete;

    // A new zeroed record at the end.
    FileEnumerationRecord& push_back();
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    FileEnumerationRecord& operator[](size_t i) { return m_Blocks[i / kBlockSize][i % kBlockSize]; }
    const FileEnumerationRecord& operator[](size_t i) const { return m_Blocks[i / kBlockSize][i % kBlockSize]; }
    void clear();

    // Whether the flags keep an entry with this name.
    static bool PassesFilter(const char* name, bool isDirectory, int flags);

private:
    dynamic_array<FileEnumerationRecord*> m_Blocks;
    size_t m_Size = 0;
};
