#include "platform/host/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace host
{
std::string DefaultUserRoot(const std::string& bundleId)
{
    std::string id = bundleId;
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos || id.find('\0') != std::string::npos)
        id = "app";
    std::string base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        base = xdg;
    else
    {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : "/tmp") + "/.local/share";
    }
    return base + "/vivov3d/" + id;
}

UserFolders MakeUserFolders(const std::string& root)
{
    UserFolders f;
    f.root = root;
    f.documents = root + "/Documents";
    f.library = root + "/Library";
    f.preferences = f.library + "/Preferences";
    f.caches = f.library + "/Caches";
    f.appGroup = root + "/AppGroups";
    return f;
}

bool CreateUserFolders(const UserFolders& folders, std::string& error)
{
    for (const std::string* dir : {&folders.documents, &folders.preferences, &folders.caches, &folders.appGroup})
    {
        std::error_code ec;
        std::filesystem::create_directories(*dir, ec);
        if (ec)
        {
            error = "cannot create " + *dir + ": " + ec.message();
            return false;
        }
    }
    return true;
}
} // namespace host
