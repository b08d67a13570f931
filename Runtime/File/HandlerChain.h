#pragma once
// Several handlers sharing one path space: the player data archive is asked first and the local
// disk second. Members are asked from the last appended to the first; a member that opens a file
// takes the entry over, so reads and writes of an open file never pass through the chain.

#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/Utilities/dynamic_array.h"

class HandlerChain : public FileSystemHandler
{
public:
    HandlerChain();
    // Frees the list, not the members.
    ~HandlerChain() override = default;

    // Members are not owned.
    void Append(FileSystemHandler* handler) { m_Members.push_back(handler); }
    size_t GetMemberCount() const { return m_Members.size(); }

    bool Open(FileSystemEntry& entry, int mode, int options) override;
    bool ReadAt(FileSystemEntry&, uint64_t, uint64_t, void*, uint64_t*) override { return false; }
    bool Read(FileSystemEntry&, uint64_t, void*, uint64_t*) override { return false; }
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry&) override { return true; }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry&) override { return 0; }
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Chain"; }
    bool GetParentPath(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFileFlag2(FileSystemEntry& entry) override;
    bool IsSymLink(FileSystemEntry& entry) override;
    int64_t GetModificationTime(FileSystemEntry& entry) override;
    bool IsLocked(FileSystemEntry& entry) override;
    bool SetFileFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value) override;
    bool CreateAsFile(FileSystemEntry& entry) override;
    bool CreateAsDirectory(FileSystemEntry& entry) override;
    bool Delete(FileSystemEntry& entry, bool recursive) override;
    bool DeleteTree(FileSystemEntry& entry) override { return Delete(entry, true); }
    bool ResolvePath(FileSystemEntry& entry, FileSystemEntry& out) override;
    bool Lock(FileSystemEntry& entry, int operation) override;
    bool CopyFile(FileSystemEntry& from, FileSystemEntry& to) override;
    bool MoveFile(FileSystemEntry& from, FileSystemEntry& to) override;
    bool ExistsWithOptions(FileSystemEntry& entry, int options) override;
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize) override;
    bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

private:
    // The member that has the entry (asked for Exists from the last member to the first), or null.
    FileSystemHandler* MemberHolding(FileSystemEntry& entry);
    template<class F>
    bool AnyMember(F ask)
    {
        for (size_t i = m_Members.size(); i-- > 0;)
            if (ask(m_Members[i]))
                return true;
        return false;
    }

    dynamic_array<FileSystemHandler*> m_Members;
};
