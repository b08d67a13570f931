// Free, total and used space of the documents file system, and the small file helpers.

#include "game/services/core/StorageInfo.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/statvfs.h>

#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

using Managed::String;
namespace fs = std::filesystem;

namespace GameServices
{
namespace
{
constexpr const char* kPathSeparator = "/";

bool StatvfsSpace(const char* folder, FileSystemSpace& space, int& errorCode)
{
    struct statvfs s;
    if (folder == nullptr || statvfs(folder, &s) != 0)
    {
        errorCode = folder == nullptr ? ENOENT : errno;
        return false;
    }
    const uint64_t unit = s.f_frsize != 0 ? s.f_frsize : s.f_bsize;
    space.sizeBytes = static_cast<uint64_t>(s.f_blocks) * unit;
    space.freeBytes = static_cast<uint64_t>(s.f_bavail) * unit;
    return true;
}

FileSystemSpaceQuery s_Query = &StatvfsSpace;

bool ReadSpace(FileSystemSpace& space)
{
    int code = 0;
    if (s_Query(GetDocumentsPathText(), space, code))
        return true;
    PrintConsole("Error Obtaining System Memory Info: Domain = POSIX, Code = %ld\n", static_cast<long>(code));
    return false;
}

int32_t ToInt32(uint64_t mebibytes)
{
    // The count goes through its decimal text into a 32-bit parse, which overflows above the
    // largest 32-bit value.
    if (mebibytes > static_cast<uint64_t>(INT32_MAX))
        Managed::RaiseOverflow();
    return static_cast<int32_t>(mebibytes);
}

// The storage folder with a trailing separator.
std::string StoragePrefix()
{
    const char* documents = GetDocumentsPathText();
    std::string prefix = documents != nullptr ? documents : "";
    if (!prefix.empty() && prefix.back() != '/')
        prefix += '/';
    return prefix;
}

void SplitPath(String* path, String*& folder, String*& fileName)
{
    const std::u16string_view p = Managed::CheckNotNull(path)->View();
    const size_t slash = p.rfind(u'/');
    if (slash == std::u16string_view::npos)
    {
        folder = String::Empty();
        fileName = path;
        return;
    }
    folder = String::NewUTF16(p.substr(0, slash + 1));
    fileName = String::NewUTF16(p.substr(slash + 1));
}

// folder + separator + name; the folder is made (with its parents) when missing.
std::string PrepareTarget(String* folder, String* fileName)
{
    const std::string name = Managed::ToUTF8(Managed::CheckNotNull(fileName));
    const std::string dir = Managed::ToUTF8(folder);
    if (dir.empty())
        return name;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec)
        Managed::RaiseCorlib("System.IO", "IOException", "Could not create the folder \"%s\": %s", dir.c_str(), ec.message().c_str());
    return dir.size() >= 1 && dir.back() == '/' ? dir + name : dir + kPathSeparator + name;
}

void WriteWhole(const std::string& path, const void* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        Managed::RaiseCorlib("System.IO", "IOException", "Could not write the file \"%s\".", path.c_str());
}
} // namespace

void SetFileSystemSpaceQuery(FileSystemSpaceQuery query)
{
    s_Query = query != nullptr ? query : &StatvfsSpace;
}

uint64_t NativeGetFreeSpaceMiB()
{
    FileSystemSpace s;
    return ReadSpace(s) ? s.freeBytes >> 20 : 0;
}

uint64_t NativeGetTotalSpaceMiB()
{
    FileSystemSpace s;
    return ReadSpace(s) ? s.sizeBytes >> 20 : 0;
}

uint64_t NativeGetUsedSpaceMiB()
{
    FileSystemSpace s;
    if (!ReadSpace(s))
        return 0;
    return (s.sizeBytes >= s.freeBytes ? s.sizeBytes - s.freeBytes : 0) >> 20;
}

int32_t StorageInfo::GetFreeSpaceMiB()
{
    return ToInt32(NativeGetFreeSpaceMiB());
}

int32_t StorageInfo::GetTotalSpaceMiB()
{
    return ToInt32(NativeGetTotalSpaceMiB());
}

int32_t StorageInfo::GetUsedSpaceMiB()
{
    return ToInt32(NativeGetUsedSpaceMiB());
}

void StorageInfo::DeleteStoredFile(String* path)
{
    const std::string prefix = StoragePrefix();
    std::string full = Managed::ToUTF8(Managed::CheckNotNull(path));
    if (full.compare(0, prefix.size(), prefix) != 0)
        full = prefix + full;
    // The file must stay inside the storage folder: ".." parts may not lead out of it.
    const fs::path normal = fs::path(full).lexically_normal();
    const fs::path base = fs::path(prefix).lexically_normal();
    const fs::path inside = normal.lexically_relative(base);
    if (prefix.empty() || inside.empty() || *inside.begin() == "..")
        Managed::RaiseArgument("The path leaves the storage folder.", "path");
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(normal, ec);
    if (!fs::exists(status))
        return;
    if (fs::is_directory(status))
        Managed::RaiseCorlib("System", "UnauthorizedAccessException", "Access to the path \"%s\" is denied.", normal.c_str());
    if (!fs::remove(normal, ec) || ec)
        Managed::RaiseCorlib("System.IO", "IOException", "Could not delete \"%s\": %s", normal.c_str(), ec.message().c_str());
}

Managed::ArrayOf<uint8_t> StorageInfo::ToBytes(Managed::ManagedObject* object)
{
    if (object == nullptr)
        return nullptr;
    if (auto bytes = static_cast<Managed::ArrayOf<uint8_t>>(Managed::IsInstanceOf(object, Managed::ManagedClassOf<Managed::ArrayOf<uint8_t>>::Get())))
        return bytes;
    using ToJson = String* (*)(Managed::ManagedObject*, bool);
    const std::string text = Managed::ToUTF8(VivovEngine::Bound<"VivovEngine.JsonUtility::ToJsonInternal", ToJson>()(object, false));
    auto result = Managed::ArrayOf<uint8_t>::New(static_cast<int32_t>(text.size()));
    std::memcpy(result->GetData(), text.data(), text.size());
    return result;
}

void StorageInfo::SaveObjectBytes(Managed::ManagedObject* object, String* path)
{
    String* folder = nullptr;
    String* fileName = nullptr;
    SplitPath(path, folder, fileName);
    SaveObjectBytes(object, folder, fileName);
}

void StorageInfo::SaveObjectBytes(Managed::ManagedObject* object, String* folder, String* fileName)
{
    if (object == nullptr)
        Managed::RaiseNullReference();
    const bool isBytes = Managed::IsInstanceOf(object, Managed::ManagedClassOf<Managed::ArrayOf<uint8_t>>::Get()) != nullptr;
    if (!isBytes && !object->GetClass()->IsSerializable())
        Managed::RaiseArgument("The object's class is not marked serializable.", "obj");
    const std::string target = PrepareTarget(folder, fileName);
    Managed::ArrayOf<uint8_t> bytes = ToBytes(object);
    WriteWhole(target, bytes->GetData(), static_cast<size_t>(bytes->GetLength()));
}

void StorageInfo::SaveText(String* text, String* path)
{
    String* folder = nullptr;
    String* fileName = nullptr;
    SplitPath(path, folder, fileName);
    SaveText(text, folder, fileName);
}

void StorageInfo::SaveText(String* text, String* folder, String* fileName)
{
    const std::string target = PrepareTarget(folder, fileName);
    const std::string utf8 = Managed::ToUTF8(text);
    WriteWhole(target, utf8.data(), utf8.size());
}

namespace
{
class StorageInfoClass : public Managed::ManagedObject
{
};
} // namespace

void RegisterStorageInfoClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<StorageInfoClass>(image, "", "StorageInfo")
        .StaticMethod("GetFreeSpaceMiB", &StorageInfo::GetFreeSpaceMiB)
        .StaticMethod("GetTotalSpaceMiB", &StorageInfo::GetTotalSpaceMiB)
        .StaticMethod("GetUsedSpaceMiB", &StorageInfo::GetUsedSpaceMiB)
        .StaticMethod("DeleteStoredFile", &StorageInfo::DeleteStoredFile)
        .StaticMethod("SaveObjectBytes", static_cast<void (*)(ManagedObject*, String*)>(&StorageInfo::SaveObjectBytes))
        .StaticMethod("SaveObjectBytes", static_cast<void (*)(ManagedObject*, String*, String*)>(&StorageInfo::SaveObjectBytes))
        .StaticMethod("ToBytes", &StorageInfo::ToBytes)
        .StaticMethod("SaveText", static_cast<void (*)(String*, String*)>(&StorageInfo::SaveText))
        .StaticMethod("SaveText", static_cast<void (*)(String*, String*, String*)>(&StorageInfo::SaveText));
}
} // namespace GameServices
