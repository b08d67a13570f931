#include "Runtime/File/HandlerChain.h"

HandlerChain::HandlerChain() : m_Members(kMemFile)
{
}

FileSystemHandler* HandlerChain::MemberHolding(FileSystemEntry& entry)
{
    for (size_t i = m_Members.size(); i-- > 0;)
        if (m_Members[i]->Exists(entry))
            return m_Members[i];
    return nullptr;
}

bool HandlerChain::Open(FileSystemEntry& entry, int mode, int options)
{
    // A member's successful Open binds the entry to that member.
    return AnyMember([&](FileSystemHandler* h) { return h->Open(entry, mode, options); });
}

uint64_t HandlerChain::GetSize(FileSystemEntry& entry)
{
    FileSystemHandler* member = MemberHolding(entry);
    return member != nullptr ? member->GetSize(entry) : 0;
}

bool HandlerChain::HandlesPath(const char* path)
{
    return AnyMember([&](FileSystemHandler* h) { return h->HandlesPath(path); });
}

core::string HandlerChain::ToAbsolute(const char* path)
{
    for (size_t i = m_Members.size(); i-- > 0;)
    {
        core::string result = m_Members[i]->ToAbsolute(path);
        if (path == nullptr || result != path)
            return result;
    }
    return core::string(path != nullptr ? path : "");
}

bool HandlerChain::IsAbsolute(const char* path)
{
    return AnyMember([&](FileSystemHandler* h) { return h->IsAbsolute(path); });
}

bool HandlerChain::GetParentPath(const char* path, core::string& out)
{
    return AnyMember([&](FileSystemHandler* h) { return h->GetParentPath(path, out); });
}

const char* HandlerChain::GetLastPathComponent(const char* path)
{
    for (size_t i = m_Members.size(); i-- > 0;)
        if (const char* result = m_Members[i]->GetLastPathComponent(path))
            return result;
    return nullptr;
}

bool HandlerChain::IsDirectory(FileSystemEntry& entry)
{
    FileSystemHandler* member = MemberHolding(entry);
    return member != nullptr && member->IsDirectory(entry);
}

bool HandlerChain::HasFileFlag2(FileSystemEntry& entry)
{
    FileSystemHandler* member = MemberHolding(entry);
    return member != nullptr && member->HasFileFlag2(entry);
}

bool HandlerChain::IsSymLink(FileSystemEntry& entry)
{
    FileSystemHandler* member = MemberHolding(entry);
    return member != nullptr && member->IsSymLink(entry);
}

int64_t HandlerChain::GetModificationTime(FileSystemEntry& entry)
{
    FileSystemHandler* member = MemberHolding(entry);
    return member != nullptr ? member->GetModificationTime(entry) : 0;
}

bool HandlerChain::IsLocked(FileSystemEntry& entry)
{
    return AnyMember([&](FileSystemHandler* h) { return h->IsLocked(entry); });
}

bool HandlerChain::SetFileFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    return AnyMember([&](FileSystemHandler* h) { return h->SetFileFlags(entry, mask, value); });
}

bool HandlerChain::CreateAsFile(FileSystemEntry& entry)
{
    return AnyMember([&](FileSystemHandler* h) { return h->CreateAsFile(entry); });
}

bool HandlerChain::CreateAsDirectory(FileSystemEntry& entry)
{
    return AnyMember([&](FileSystemHandler* h) { return h->CreateAsDirectory(entry); });
}

bool HandlerChain::Delete(FileSystemEntry& entry, bool recursive)
{
    return AnyMember([&](FileSystemHandler* h) { return h->Delete(entry, recursive); });
}

bool HandlerChain::ResolvePath(FileSystemEntry& entry, FileSystemEntry& out)
{
    return AnyMember([&](FileSystemHandler* h) { return h->ResolvePath(entry, out); });
}

bool HandlerChain::Lock(FileSystemEntry& entry, int operation)
{
    return AnyMember([&](FileSystemHandler* h) { return h->Lock(entry, operation); });
}

bool HandlerChain::CopyFile(FileSystemEntry& from, FileSystemEntry& to)
{
    return AnyMember([&](FileSystemHandler* h) { return h->CopyFile(from, to); });
}

bool HandlerChain::MoveFile(FileSystemEntry& from, FileSystemEntry& to)
{
    return AnyMember([&](FileSystemHandler* h) { return h->MoveFile(from, to); });
}

bool HandlerChain::ExistsWithOptions(FileSystemEntry& entry, int options)
{
    return AnyMember([&](FileSystemHandler* h) { return h->ExistsWithOptions(entry, options); });
}

bool HandlerChain::GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize)
{
    return AnyMember([&](FileSystemHandler* h) { return h->GetFileLocation(entry, outPath, outOffset, outSize); });
}

bool HandlerChain::Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags)
{
    bool any = false;
    for (size_t i = m_Members.size(); i-- > 0;)
        any = m_Members[i]->Enumerate(path, list, recursive, totalSize, flags) || any;
    return any;
}

bool HandlerChain::Exists(FileSystemEntry& entry)
{
    return AnyMember([&](FileSystemHandler* h) { return h->Exists(entry); });
}
