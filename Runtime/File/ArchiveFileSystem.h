#pragma once
// Makes the nodes of mounted archives appear as read-only files. An archive mounted from a path
// shows its nodes under the folder that holds the archive file (once "data.vivov3d" in the data
// folder is mounted, that folder's "globalgamemanagers" opens the node of that name); the nodes are
// also found under the handler's own root.

#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/FileAdapter.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Threads/Mutex.h"

// An open node: reads through the archive's reader.
class ArchiveReadFile final : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode& node);
    ~ArchiveReadFile() override { Close(); }

    bool IsValid() override { return m_Reader != nullptr; }
    bool Close() override;
    bool Read(uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool ReadNext(uint64_t size, void* buffer, uint64_t* outRead) override { return Read(m_Position, size, buffer, outRead); }
    bool Write(uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool WriteNext(uint64_t, const void*, uint64_t*) override { return false; }
    bool Seek(int64_t offset, int origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t) override { return false; }
    uint64_t Size() override { return m_NodeSize; }

private:
    ArchiveStorageReader* m_Reader;
    uint64_t m_NodeOffset;
    uint64_t m_NodeSize;
    uint64_t m_Position = 0;
};

// Whether an enumeration with these flags lists an entry (0x08 files, 0x10 folders, 0x20 names
// starting with ".", "cvs" in any case or ending in "~", 0x40 files ending in ".tmp").
bool ArchiveEnumerationKeeps(const char* name, bool isDirectory, int flags);
// The text before the last "/" once trailing "/" are ignored; "/" for a path whose only "/" is
// the first character; empty without a "/".
std::string ArchiveParentDirectory(const std::string& path);

class ArchiveFileSystem : public PlayerDataArchiveHandler
{
public:
    ArchiveFileSystem(MemLabelId label, const char* rootPath);
    ~ArchiveFileSystem() override;

    // Opens the archive at the path and registers its nodes (each key is the prefix followed by
    // the node path). False when it cannot be read or the path is mounted already.
    bool MountArchive(const char* archivePath, const char* mountPrefix) override;
    // Registers the nodes of a reader the caller keeps.
    bool AddReader(ArchiveStorageReader* reader);
    bool RemoveReader(ArchiveStorageReader* reader);
    bool HasReaders();

    bool Open(FileSystemEntry& entry, int mode, int options) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override;
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) override;
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t GetPosition(FileSystemEntry& entry) override;
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileSystemEntry& entry) override;

    bool HandlesPath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return HandlesPath(path); }
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "Archive"; }
    bool GetParentPath(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileSystemEntry& entry) override;
    bool HasFileFlag2(FileSystemEntry&) override { return false; }
    bool IsSymLink(FileSystemEntry&) override { return false; }
    int64_t GetModificationTime(FileSystemEntry&) override { return 0; }
    bool IsLocked(FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool DeleteTree(FileSystemEntry&) override { return false; }
    bool ResolvePath(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return false; }
    bool CopyFile(FileSystemEntry&, FileSystemEntry&) override { return false; }
    bool ExistsWithOptions(FileSystemEntry&, int) override { return false; }
    bool GetFileLocation(FileSystemEntry& entry, core::string& outPath, uint64_t* outOffset, uint64_t* outSize) override;
    bool Enumerate(const char* path, FileEnumerationList& list, bool recursive, uint64_t* totalSize, int flags) override;
    bool Touch(FileSystemEntry&) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    const std::string& GetRootPath() const { return m_Root; }

private:
    typedef std::pair<ArchiveStorageReader*, size_t> NodeRef;
    void AddArchiveNodes(ArchiveStorageReader* reader);
    std::string StripMountPath(const char* path, ArchiveStorageReader** outReader = nullptr);
    bool ResolveNode(const char* path, NodeRef* out);
    bool StartsWithFolder(const char* path, const std::string& folder) const;

    std::string m_Root;
    MemLabelId m_Label;
    std::vector<ArchiveStorageReader*> m_Mounted;
    std::unordered_map<std::string, ArchiveStorageReader*> m_Archives;
    // Lock order: an archive reader's file lock may be held when this one is taken (its file is
    // opened through the handler chain), so nothing here takes a reader's file lock while holding it.
    Mutex m_Mutex;
    std::map<std::string, NodeRef> m_Nodes;
};

// The player data archive handler for a data folder (installed with SetPlayerDataArchiveFactory).
PlayerDataArchiveHandler* CreatePlayerDataArchiveFileSystem(const char* dataFolder);

// Installs the archive and memory file-system factories in the file system front; called by the
// player's run-time start before the front is made.
void RegisterArchiveFileSystems();
