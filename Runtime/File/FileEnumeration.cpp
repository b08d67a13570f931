#include "Runtime/File/FileEnumeration.h"

#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

FileEnumerationRecord& FileEnumerationList::push_back()
{
    if (m_Size % kBlockSize == 0 && m_Size / kBlockSize == m_Blocks.size())
    {
        void* block = MallocWithLabel(sizeof(FileEnumerationRecord) * kBlockSize, kMemDynamicArray, 16, "", __LINE__);
        m_Blocks.push_back(static_cast<FileEnumerationRecord*>(block));
    }
    FileEnumerationRecord& record = (*this)[m_Size];
    std::memset(&record, 0, sizeof(record));
    ++m_Size;
    return record;
}

void FileEnumerationList::clear()
{
    for (FileEnumerationRecord* block : m_Blocks)
        VIVOV_FREE(kMemDynamicArray, block);
    m_Blocks.clear_dealloc();
    m_Size = 0;
}

bool FileEnumerationList::PassesFilter(const char* name, bool isDirectory, int flags)
{
    const bool hidden = name[0] == '.';
    if (isDirectory)
    {
        if (hidden && (flags & kEnumerateSkipHiddenDirectories))
            return false;
        if (!hidden && (flags & kEnumerateSkipVisibleDirectories))
            return false;
    }
    else
    {
        if (hidden && (flags & kEnumerateSkipHiddenFiles))
            return false;
        if (!hidden && (flags & kEnumerateSkipVisibleFiles))
            return false;
    }
    const size_t length = std::strlen(name);
    if (flags & kEnumerateSkipIgnoredNames)
    {
        if (hidden || StrICmp(name, "cvs") == 0 || (length > 0 && name[length - 1] == '~'))
            return false;
    }
    if ((flags & kEnumerateSkipTemporaryFiles) && !isDirectory && EndsWithCaseInsensitive(name, length, ".tmp", 4))
        return false;
    return true;
}
