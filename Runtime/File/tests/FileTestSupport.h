#pragma once
// Shared helpers of the file tests: a temporary folder with the file system front, a console and
// log capture, and an in-memory handler that can be told to fail.

#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"

class TempFolderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        char pattern[] = "/tmp/vivov-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
    }
    void TearDown() override
    {
        SetCurrentDirectory(core::string());
        std::string command = "rm -rf '" + m_Root + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
        DestroyFileSystem();
    }
    std::string Path(const std::string& relative) const { return m_Root + "/" + relative; }
    core::string CPath(const std::string& relative) const { return core::string(Path(relative).c_str()); }
    void WriteText(const std::string& relative, const std::string& text)
    {
        std::ofstream out(Path(relative), std::ios::binary);
        out << text;
    }
    std::string ReadText(const std::string& relative)
    {
        std::ifstream in(Path(relative), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_Root;
};

// Captures console lines and log messages while it lives.
class OutputCapture
{
public:
    OutputCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Console().clear();
        Log().clear();
        SetConsoleHook(&ConsoleHook);
        SetLogEntryHook(&LogHook);
    }
    ~OutputCapture()
    {
        SetConsoleHook(nullptr);
        SetLogEntryHook(nullptr);
    }
    std::vector<std::string> ConsoleLines()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Console();
    }
    std::vector<std::string> LogMessages()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Log();
    }
    int CountLog(const std::string& message)
    {
        int n = 0;
        for (const std::string& m : LogMessages())
            n += m == message ? 1 : 0;
        return n;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Console()
    {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> v;
        return v;
    }
    static bool ConsoleHook(int32_t, const char* format, va_list args)
    {
        char buffer[4096];
        va_list copy;
        va_copy(copy, args);
        vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        std::lock_guard<std::mutex> lock(Mutex());
        Console().push_back(buffer);
        return false;
    }
    static void LogHook(const LogEntryData& entry)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Log().push_back(entry.message != nullptr ? entry.message : "");
    }
};

// Files kept in memory under a path prefix ("mem:" by default). Counts opens; can fail opens and
// closes on request.
class MemoryTestHandler : public FileSystemHandler
{
public:
    explicit MemoryTestHandler(std::string prefix = "mem:") : m_Prefix(std::move(prefix)) {}

    std::map<std::string, std::string> files;
    int openCalls = 0;
    int moveCalls = 0;
    bool failOpen = false;
    bool failClose = false;
    bool moveUnsupported = false;
    uint64_t sizeBias = 0; // added to every reported size

    struct OpenFile
    {
        std::string path;
        uint64_t position;
    };

    bool Open(FileSystemEntry& entry, int mode, int) override
    {
        ++openCalls;
        entry.SetHandlers(this, this);
        if (failOpen || (mode == kFileModeRead && files.count(entry.Path()) == 0))
            return false;
        if (mode == kFileModeWrite)
            files[entry.Path()].clear();
        entry.SetOpenFileData(new OpenFile{entry.Path(), 0});
        return true;
    }
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* outRead) override
    {
        Of(entry)->position = position;
        return Read(entry, size, buffer, outRead);
    }
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* outRead) override
    {
        OpenFile* f = Of(entry);
        const std::string& data = files[f->path];
        uint64_t n = f->position < data.size() ? std::min<uint64_t>(size, data.size() - f->position) : 0;
        std::memcpy(buffer, data.data() + f->position, n);
        f->position += n;
        *outRead = n;
        return n > 0;
    }
    bool WriteAt(FileSystemEntry& entry, uint64_t position, uint64_t size, const void* data, uint64_t* outWritten) override
    {
        Of(entry)->position = position;
        return Write(entry, size, data, outWritten);
    }
    bool Write(FileSystemEntry& entry, uint64_t size, const void* data, uint64_t* outWritten) override
    {
        OpenFile* f = Of(entry);
        std::string& file = files[f->path];
        if (file.size() < f->position + size)
            file.resize(f->position + size);
        std::memcpy(&file[f->position], data, size);
        f->position += size;
        *outWritten = size;
        return true;
    }
    bool Close(FileSystemEntry& entry) override
    {
        delete Of(entry);
        entry.SetOpenFileData(nullptr);
        return !failClose;
    }
    bool Seek(FileSystemEntry&, int64_t, int) override { return false; }
    uint64_t GetPosition(FileSystemEntry& entry) override { return Of(entry) ? Of(entry)->position : 0; }
    bool SetSize(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t GetSize(FileSystemEntry& entry) override
    {
        auto it = files.find(entry.Path());
        return it != files.end() ? it->second.size() + sizeBias : 0;
    }
    bool HandlesPath(const char* path) override { return path != nullptr && std::string(path).rfind(m_Prefix, 0) == 0; }
    core::string ToAbsolute(const char* path) override { return core::string(path); }
    bool IsAbsolute(const char* path) override { return HandlesPath(path); }
    void AttachEntry(FileSystemEntry& entry) override { entry.SetHandlers(this, this); }
    void DetachEntry(FileSystemEntry&) override {}
    const char* GetName() const override { return "MemoryTest"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateAsDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry& entry, bool) override { return files.erase(entry.Path()) == 1; }
    bool MoveFile(FileSystemEntry& from, FileSystemEntry& to) override
    {
        ++moveCalls;
        if (moveUnsupported)
            return NotSupported(from);
        auto it = files.find(from.Path());
        if (it == files.end())
            return false;
        files[to.Path()] = it->second;
        files.erase(it);
        return true;
    }
    bool GetFileLocation(FileSystemEntry&, core::string&, uint64_t*, uint64_t*) override { return false; }
    bool Enumerate(const char*, FileEnumerationList&, bool, uint64_t*, int) override { return false; }
    bool Exists(FileSystemEntry& entry) override { return files.count(entry.Path()) != 0; }

private:
    static OpenFile* Of(FileSystemEntry& entry) { return static_cast<OpenFile*>(entry.GetOpenFileData()); }
    std::string m_Prefix;
};
