#include "game/services/core/SaveFileTransaction.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/Utilities/RandomBytes.h"
#include "platform/managed/Registration.h"

using Managed::String;

namespace GameServices
{
namespace
{
[[noreturn]] void RaiseIO(const char* name, const char* format, const std::string& path)
{
    Managed::RaiseCorlib("System.IO", name, format, path.c_str());
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentFolder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the file's bytes durable before it is renamed into place.
bool FlushFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// Makes a rename in the folder durable; folders that refuse fsync are left as they are.
void FlushFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

// Copies the file next to the destination, flushes the copy and renames it over the destination:
// the replacement stays atomic when the temporary folder lies on another file system.
bool CopyAcross(const std::string& from, const std::string& to)
{
    std::string staging = to + ".commit-XXXXXX";
    const int out = mkstemp(staging.data());
    if (out < 0)
        return false;
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char buffer[65536];
    while (ok)
    {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0)
        {
            ok = errno == EINTR;
            continue;
        }
        for (ssize_t done = 0; ok && done < n;)
        {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno != EINTR)
                ok = false;
            else if (w > 0)
                done += w;
        }
    }
    if (in >= 0)
        close(in);
    ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    ok = ok && rename(staging.c_str(), to.c_str()) == 0;
    if (!ok)
    {
        unlink(staging.c_str());
        return false;
    }
    unlink(from.c_str());
    return true;
}
} // namespace

std::string SaveFileNameFromBytes(const uint8_t (&bytes)[11])
{
    std::string name;
    name.reserve(12);
    for (int i = 0; i < 11; ++i)
    {
        if (i == 8)
            name += '.';
        const int c = bytes[i] % 36;
        name += c < 26 ? static_cast<char>('a' + c) : static_cast<char>('0' + (c - 26));
    }
    return name;
}

SaveFileTransaction* SaveFileTransaction::New(String* temporaryRoot)
{
    if (temporaryRoot == nullptr)
        Managed::RaiseArgumentNull("temporaryRoot");
    auto* t = Managed::New<SaveFileTransaction>();
    t->files = Managed::List<SaveFilePair>::New();
    t->temporaryRoot = temporaryRoot;
    return t;
}

String* SaveFileTransaction::AddFile(String* finalPath)
{
    uint8_t bytes[11];
    if (!ReadRandomBytes(bytes, sizeof bytes))
        Managed::RaiseCorlib("System.IO", "IOException", "No random bytes for a temporary file name.");
    const std::string name = SaveFileNameFromBytes(bytes);
    std::string root = temporaryRoot->ToUTF8();
    std::string path;
    if (root.empty())
        path = name;
    else if (root.back() == '/')
        path = root + name;
    else
        path = root + "/" + name;
    String* temporary = String::New(path);
    files->Add(SaveFilePair{temporary, finalPath});
    return temporary;
}

Managed::ArrayOf<SaveFilePair> SaveFileTransaction::GetFiles()
{
    const int32_t n = files->GetCount();
    auto copy = Managed::ArrayOf<SaveFilePair>::New(n);
    for (int32_t i = 0; i < n; ++i)
        (*copy)[i] = files->Get(i);
    return copy;
}

void SaveFileTransaction::Commit()
{
    if (committed)
        Managed::RaiseInvalidOperation("The save-file transaction was already committed.");
    const int32_t n = files->GetCount();
    // Every pair is checked before any final file changes, so the usual failures keep the old save.
    for (int32_t i = 0; i < n; ++i)
    {
        const SaveFilePair pair = files->Get(i);
        if (pair.finalPath == nullptr)
            Managed::RaiseArgumentNull("destFileName");
        const std::string from = pair.temporaryPath->ToUTF8();
        const std::string to = pair.finalPath->ToUTF8();
        if (to.empty())
            Managed::RaiseArgument("Empty file name is not legal.", "destFileName");
        if (!IsRegularFile(from))
            RaiseIO("FileNotFoundException", "Could not find file '%s'.", from);
        if (IsFolder(to))
            RaiseIO("IOException", "Cannot create '%s' because a file or directory with the same name already exists.", to);
        if (!IsFolder(ParentFolder(to)))
            RaiseIO("DirectoryNotFoundException", "Could not find a part of the path '%s'.", to);
    }
    committed = n > 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const SaveFilePair pair = files->Get(i);
        const std::string from = pair.temporaryPath->ToUTF8();
        const std::string to = pair.finalPath->ToUTF8();
        if (!FlushFile(from))
            RaiseIO("IOException", "Could not flush '%s' to disk.", from);
        if (rename(from.c_str(), to.c_str()) != 0 && !(errno == EXDEV && CopyAcross(from, to)))
            RaiseIO("IOException", "Could not move the saved file to '%s'.", to);
        FlushFolder(ParentFolder(to));
    }
}

void RegisterSaveFileTransaction(Managed::Image* image)
{
    using namespace Managed;
    const Class* transaction = DefineClass<SaveFileTransaction>(image, "", "SaveFileTransaction")
                                   .Field("files", &SaveFileTransaction::files, kFieldPrivate)
                                   .Field("temporaryRoot", &SaveFileTransaction::temporaryRoot, kFieldPrivate)
                                   .Field("committed", &SaveFileTransaction::committed, kFieldPrivate)
                                   .Method("AddFile", &SaveFileTransaction::AddFile)
                                   .Method("GetFiles", &SaveFileTransaction::GetFiles)
                                   .Method("Commit", &SaveFileTransaction::Commit)
                                   .Get();
    DefineNestedValueType<SaveFilePair>(transaction, "FilePair", true)
        .Field("temporaryPath", &SaveFilePair::temporaryPath)
        .Field("finalPath", &SaveFilePair::finalPath);
}
void WriteFileReplacing(const std::string& path, const std::string& bytes)
{
    const std::string temporary = path + ".new";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot write " + temporary);
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
    if (std::fclose(f) != 0 || !ok)
    {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot replace " + path);
    }
}


} // namespace GameServices
