#include "Runtime/File/MemoryFileSystem.h"

#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveFileSystem.h"

namespace
{
std::string LowerMemoryKey(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

MemoryFile* OpenMemoryFile(FileSystemEntry& entry)
{
    return static_cast<MemoryFile*>(entry.GetOpenFileData());
}

std::string MemoryEntryName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsBelowMemoryKey(const std::string& key, const std::string& folder)
{
    return folder.empty() ? !key.empty() : key.size() > folder.size() && key.compare(0, folder.size(), folder) == 0 && key[folder.size()] == '/';
}
} // namespace

MemoryFileSystem::MemoryFileSystem(MemLabelId label, const char* rootPath) : m_Root(rootPath != nullptr ? rootPath : "mem:/"), m_Label(label)
{
    if (!m_Root.empty() && m_Root.back() == '/')
        m_Root.pop_back();
    CreateMemoryEntry("", true);
}

MemoryFileSystem::~MemoryFileSystem()
{
    for (auto& e : m_Entries)
    {
        if (e.second->data != nullptr)
            e.second->data->Release();
        delete e.second;
    }
}

std::string MemoryFileSystem::NormalizeMemoryPath(const char* path) const
{
    std::string p = path != nullptr ? path : "";
    size_t at = p.find(m_Root);
    if (at != std::string::npos)
        p.erase(0, at + m_Root.size());
    size_t start = p.find_first_not_of('/');
    p = start == std::string::npos ? std::string() : p.substr(start);
    if (!p.empty() && p.back() == '/')
        p.pop_back();
    return LowerMemoryKey(p);
}

MemoryFileEntry* MemoryFileSystem::FindMemoryEntry(const char* path)
{
    auto it = m_Entries.find(NormalizeMemoryPath(path));
    return it == m_Entries.end() ? nullptr : it->second;
}

MemoryFileEntry* MemoryFileSystem::CreateMemoryEntry(const char* path, bool isDirectory)
{
    std::string given = path != nullptr ? path : "";
    std::string key = NormalizeMemoryPath(path);
    auto it = m_Entries.find(key);
    if (it != m_Entries.end())
        return it->second;
    MemoryFileEntry* e = new MemoryFileEntry();
    if (!isDirectory)
        e->data = VIVOV_NEW(MultiBlocksMemoryFileData, kMemFile, kMemFile, MultiBlocksMemoryFileData::kDefaultBlockSize);
    // The display path is the path below the root as first given, letter case kept.
    std::string shown = given;
    size_t at = shown.find(m_Root);
    if (at != std::string::npos)
        shown.erase(0, at + m_Root.size());
    size_t start = shown.find_first_not_of('/');
    shown = start == std::string::npos ? std::string() : shown.substr(start);
    if (!shown.empty() && shown.back() == '/')
        shown.pop_back();
    if (shown != key)
        e->displayPath = shown;
    m_Entries.emplace(key, e);
    return e;
}

void MemoryFileSystem::DeleteRecord(std::map<std::string, MemoryFileEntry*>::iterator it)
{
    if (it->second->data != nullptr)
        it->second->data->Release();
    delete it->second;
    m_Entries.erase(it);
}

bool MemoryFileSystem::Open(FileSystemEntry& entry, int mode, int)
{
    MemoryFile* file = nullptr;
    {
        Mutex::AutoLock lock(m_Mutex);
        if (mode == kFileModeWrite || mode == kFileModeReadWrite || mode == kFileModeAppend)
        {
            MemoryFileEntry* e = CreateMemoryEntry(entry.Path(), false);
            if (e->data != nullptr && e->state != MemoryFileEntry::kOpenForWriting && e->openFiles == 0)
            {
                if (e->copyOnWrite)
                {
                    MultiBlocksMemoryFileData* copy = static_cast<MultiBlocksMemoryFileData*>(e->data->Clone());
                    e->data->Release();
                    e->data = copy;
                    e->copyOnWrite = false;
                }
                e->state = MemoryFileEntry::kOpenForWriting;
                file = VIVOV_NEW(MemoryFile, m_Label, m_Label, e->data, mode);
                if (mode == kFileModeWrite)
                    file->SetLength(0);
                else if (mode == kFileModeAppend && !file->Seek(0, kFileSeekEnd))
                    file->Close();
                ++e->openFiles;
            }
        }
        else if (mode == kFileModeRead)
        {
            MemoryFileEntry* e = FindMemoryEntry(entry.Path());
            if (e != nullptr && !(e->data != nullptr && e->state == MemoryFileEntry::kOpenForWriting))
            {
                e->state = MemoryFileEntry::kOpenForReading;
                file = VIVOV_NEW(MemoryFile, m_Label, m_Label, e->data, kFileModeRead);
                ++e->openFiles;
            }
        }
    }
    if (file != nullptr && file->IsValid())
    {
        entry.SetHandlers(this, this);
        entry.SetOpenFileData(file);
        return true;
    }
    if (file != nullptr)
    {
        VIVOV_DELETE(file, m_Label);
        Mutex::AutoLock lock(m_Mutex);
        if (MemoryFileEntry* e = FindMemoryEntry(entry.Path()))
            if (e->openFiles > 0 && --e->openFiles == 0)
                e->state = MemoryFileEntry::kClosed;
    }
    entry.SetErrorCode(kFileSystemErrorOther);
    return false;
}

bool MemoryFileSystem::ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr && f->Read(position, size, buffer, outRead);
}

bool MemoryFileSystem::Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr && f->ReadNext(size, buffer, outRead);
}

bool MemoryFileSystem::WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr && f->Write(position, size, data, outWritten);
}

bool MemoryFileSystem::Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr && f->WriteNext(size, data, outWritten);
}

bool MemoryFileSystem::Close(FileSystemEntry& entry)
{
    if (MemoryFile* f = OpenMemoryFile(entry))
    {
        VIVOV_DELETE(f, m_Label);
        entry.SetErrorCode(kFileSystemErrorNone);
        entry.SetOpenFileData(nullptr);
        // The entry is closed once its last open file is: a copy sharing its data does not keep it
        // open.
        Mutex::AutoLock lock(m_Mutex);
        if (MemoryFileEntry* e = FindMemoryEntry(entry.Path()))
            if (e->openFiles > 0 && --e->openFiles == 0)
                e->state = MemoryFileEntry::kClosed;
    }
    return true;
}

bool MemoryFileSystem::Seek(FileSystemEntry& entry, int64_t offset, int origin)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr && f->Seek(offset, origin);
}

uint64_t MemoryFileSystem::GetPosition(FileSystemEntry& entry)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr ? f->Position() : 0;
}

bool MemoryFileSystem::SetSize(FileSystemEntry& entry, uint64_t size)
{
    MemoryFile* f = OpenMemoryFile(entry);
    return f != nullptr && f->SetLength(size);
}

uint64_t MemoryFileSystem::GetSize(FileSystemEntry& entry)
{
    if (MemoryFile* f = OpenMemoryFile(entry))
        return f->Size();
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindMemoryEntry(entry.Path());
    return e != nullptr && e->data != nullptr ? e->data->GetSize() : 0;
}

core::string MemoryFileSystem::ToAbsolute(const char* path)
{
    std::string p = path != nullptr ? path : "";
    size_t start = p.find_first_not_of('/');
    p = start == std::string::npos ? std::string() : p.substr(start);
    return core::string((m_Root + "/" + p).c_str());
}

bool MemoryFileSystem::IsAbsolute(const char* path)
{
    return path != nullptr && std::strncmp(path, m_Root.c_str(), m_Root.size()) == 0;
}

bool MemoryFileSystem::GetParentPath(const char* path, core::string& out)
{
    std::string parent = ArchiveParentDirectory(path != nullptr ? path : "");
    out = parent.c_str();
    Mutex::AutoLock lock(m_Mutex);
    return FindMemoryEntry(parent.c_str()) != nullptr;
}

const char* MemoryFileSystem::GetLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

bool MemoryFileSystem::IsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindMemoryEntry(entry.Path());
    return e != nullptr && e->data == nullptr;
}

bool MemoryFileSystem::HasFileFlag2(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindMemoryEntry(entry.Path());
    return e != nullptr && (e->flags & 4) != 0;
}

int64_t MemoryFileSystem::GetModificationTime(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindMemoryEntry(entry.Path());
    return e != nullptr ? e->modificationTime : 0;
}

bool MemoryFileSystem::IsLocked(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindMemoryEntry(entry.Path());
    return e != nullptr && e->data != nullptr && e->state == MemoryFileEntry::kOpenForWriting;
}

bool MemoryFileSystem::SetFileFlags(FileSystemEntry& entry, uint32_t mask, uint32_t value)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* e = FindMemoryEntry(entry.Path());
    if (e == nullptr)
        return false;
    e->flags = value | (e->flags & ~mask);
    return true;
}

bool MemoryFileSystem::CreateAsFile(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindMemoryEntry(entry.Path()) != nullptr)
        return false;
    CreateMemoryEntry(entry.Path(), false);
    return true;
}

bool MemoryFileSystem::CreateAsDirectory(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    if (FindMemoryEntry(entry.Path()) != nullptr)
    {
        entry.SetErrorCode(kFileSystemErrorAlreadyExists);
        return false;
    }
    CreateMemoryEntry(entry.Path(), true);
    entry.SetErrorCode(kFileSystemErrorNone);
    return true;
}

bool MemoryFileSystem::Delete(FileSystemEntry& entry, bool recursive)
{
    const std::string key = NormalizeMemoryPath(entry.Path());
    if (key.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    if (it->second->data == nullptr)
    {
        std::vector<std::string> descendants;
        for (auto d = std::next(it); d != m_Entries.end() && d->first.compare(0, key.size(), key) == 0; ++d)
            if (IsBelowMemoryKey(d->first, key))
                descendants.push_back(d->first);
        if (!descendants.empty() && !recursive)
            return false;
        for (const std::string& d : descendants)
            DeleteRecord(m_Entries.find(d));
        it = m_Entries.find(key);
    }
    DeleteRecord(it);
    return true;
}

bool MemoryFileSystem::Lock(FileSystemEntry&, int)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::ReservedQuery(FileSystemEntry&, int)
{
    Mutex::AutoLock lock(m_Mutex);
    return false;
}

bool MemoryFileSystem::CopyFile(FileSystemEntry& from, FileSystemEntry& to)
{
    Mutex::AutoLock lock(m_Mutex);
    MemoryFileEntry* source = FindMemoryEntry(from.Path());
    if (source == nullptr || source->data == nullptr || source->state == MemoryFileEntry::kOpenForWriting)
        return false;
    MemoryFileEntry* target = CreateMemoryEntry(to.Path(), true);
    if (target == source)
        return true;
    if (target->data != nullptr)
    {
        if (target->openFiles != 0)
            return false;
        target->data->Release();
    }
    target->data = source->data;
    target->data->AddReference();
    // Both sides copy the shared data before they are written, so neither changes the other.
    target->copyOnWrite = true;
    source->copyOnWrite = true;
    return true;
}

bool MemoryFileSystem::MoveFile(FileSystemEntry& from, FileSystemEntry& to)
{
    const std::string sourceKey = NormalizeMemoryPath(from.Path());
    if (sourceKey.empty())
        return false;
    Mutex::AutoLock lock(m_Mutex);
    const std::string targetKey = NormalizeMemoryPath(to.Path());
    MemoryFileEntry* existingTarget = FindMemoryEntry(to.Path());
    if (existingTarget != nullptr && existingTarget->data == nullptr)
        return false;
    auto source = m_Entries.find(sourceKey);
    if (source == m_Entries.end())
        return false;
    if (existingTarget == source->second || (existingTarget != nullptr && existingTarget->state == MemoryFileEntry::kOpenForWriting))
        return false;
    // A folder cannot move into itself.
    if (IsBelowMemoryKey(targetKey, sourceKey))
        return false;
    std::vector<std::string> keys(1, sourceKey);
    if (source->second->data == nullptr)
        for (auto d = std::next(source); d != m_Entries.end() && d->first.compare(0, sourceKey.size(), sourceKey) == 0; ++d)
            if (IsBelowMemoryKey(d->first, sourceKey))
                keys.push_back(d->first);
    for (const std::string& k : keys)
    {
        MemoryFileEntry* e = m_Entries[k];
        if (e->data != nullptr && (e->state == MemoryFileEntry::kOpenForWriting || e->openFiles != 0))
            return false;
    }
    const std::string targetText = [&] {
        std::string t = to.Path();
        size_t at = t.find(m_Root);
        if (at != std::string::npos)
            t.erase(0, at + m_Root.size());
        size_t start = t.find_first_not_of('/');
        t = start == std::string::npos ? std::string() : t.substr(start);
        if (!t.empty() && t.back() == '/')
            t.pop_back();
        return t;
    }();
    for (const std::string& k : keys)
    {
        MemoryFileEntry* moved = m_Entries[k];
        const std::string shown = moved->displayPath.empty() ? k : moved->displayPath;
        const std::string newPath = m_Root + "/" + targetText + shown.substr(std::min(shown.size(), sourceKey.size()));
        MemoryFileEntry* destination = CreateMemoryEntry(newPath.c_str(), true);
        if (destination->data != nullptr)
            destination->data->Release();
        destination->data = moved->data;
        destination->modificationTime = moved->modificationTime;
        destination->flags = moved->flags;
        destination->copyOnWrite = moved->copyOnWrite;
        moved->data = nullptr;
        DeleteRecord(m_Entries.find(k));
    }
    return true;
}

bool MemoryFileSystem::Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags)
{
    Mutex::AutoLock lock(m_Mutex);
    const std::string key = NormalizeMemoryPath(path);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    const bool absolute = IsAbsolute(path);
    const size_t childStart = key.empty() ? 0 : key.size() + 1;
    for (++it; it != m_Entries.end(); ++it)
    {
        const std::string& k = it->first;
        if (!key.empty() && k.compare(0, key.size(), key) != 0)
            break;
        if (!IsBelowMemoryKey(k, key))
            continue;
        if (!recursive && k.find('/', childStart) != std::string::npos)
            continue;
        const MemoryFileEntry* e = it->second;
        const bool isDirectory = e->data == nullptr;
        const std::string text = e->displayPath.empty() ? k : e->displayPath;
        if (!ArchiveEnumerationKeeps(MemoryEntryName(text).c_str(), isDirectory, flags & ~kEnumerateSizeOnly))
            continue;
        if (flags & kEnumerateSizeOnly)
        {
            if (totalSize != nullptr && !isDirectory)
                *totalSize += e->data->GetSize();
            continue;
        }
        const std::string listed = absolute ? m_Root + "/" + text : text;
        if (listed.size() >= FileSystemEntry::kMaxPathBuffer)
            continue;
        FileEnumerationRecord& record = list.push_back();
        std::memcpy(record.path, listed.c_str(), listed.size() + 1);
        record.isDirectory = isDirectory;
        record.modificationTime = e->modificationTime;
        record.isHidden = MemoryEntryName(text).c_str()[0] == '.';
    }
    return true;
}

bool MemoryFileSystem::Exists(FileSystemEntry& entry)
{
    Mutex::AutoLock lock(m_Mutex);
    return FindMemoryEntry(entry.Path()) != nullptr;
}

FileSystemHandler* CreateMemoryFileSystem(const char* rootPath)
{
    return new MemoryFileSystem(kMemFile, rootPath);
}
