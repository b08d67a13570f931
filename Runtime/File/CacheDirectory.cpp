#include "Runtime/File/CacheDirectory.h"

#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/File/FileSystemHandler.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool EqualsIgnoringAsciiCase(const core::string& a, const core::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool IsExistingDirectory(const core::string& path)
{
    FileSystemEntry entry(path.c_str());
    return entry.Exists() && entry.IsDirectory();
}
}

core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts)
{
    for (int i = 0; i < attempts; ++i)
    {
        const core::string path = base + IdentifierToString(NewIdentifier());
        FileSystemEntry entry(path.c_str());
        if (entry.Exists())
        {
            const core::string message = FormatString("Temporary cache directory '%s' exists", path.c_str());
            DebugStringToFile(message.c_str(), "", __LINE__, kScriptingWarning);
            continue;
        }
        if (!entry.CreateAsDirectory())
        {
            const core::string message = FormatString("Failed to create temporary cache directory '%s'", path.c_str());
            DebugStringToFile(message.c_str(), "", __LINE__, kScriptingWarning);
            continue;
        }
        return path;
    }
    return core::string();
}

bool EnsureDirectory(const core::string& path, bool recursive)
{
    if (path.empty())
        return false;
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
        return entry.IsDirectory();
    if (!recursive)
        return entry.CreateAsDirectory();
    const core::string parent = GetParentPath(path, "/");
    if (!parent.empty() && parent != path && !EnsureDirectory(parent, true))
        return false;
    return CreateDirectory(path);
}

bool MoveFileOrDirectory(const core::string& from, const core::string& to)
{
    if (from.empty() || to.empty())
        return false;
    const core::string parent = GetParentPath(to, "/");
    if (!parent.empty() && !IsExistingDirectory(parent))
        return false;
    if (!EqualsIgnoringAsciiCase(from, to) && IsExistingDirectory(to))
        return false;
    FileSystemEntry source(from.c_str());
    FileSystemEntry target(to.c_str());
    if (source.Handler() == nullptr)
        return false;
    return source.Handler()->MoveFile(source, target);
}

bool EnsureFile(const core::string& path)
{
    if (path.empty())
        return false;
    FileSystemEntry entry(path.c_str());
    if (entry.Exists())
        return !entry.IsDirectory();
    return entry.CreateAsFile();
}

bool DeleteFileOrDirectory(const core::string& path, bool recursive)
{
    if (path.empty())
        return false;
    FileSystemEntry entry(path.c_str());
    if (!entry.Exists())
        return false;
    return entry.Delete(recursive);
}

core::string GetApplicationFolder()
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? fs->GetApplicationContentsFolder() : core::string();
}
