#pragma once
// The application's own folders under one user root: Documents, Library (with Preferences and
// Caches) and the app-group container. Default root: $XDG_DATA_HOME/vivov3d/<bundle id>, or
// ~/.local/share/vivov3d/<bundle id> without XDG_DATA_HOME.

#include <string>

namespace host
{
struct UserFolders
{
    std::string root;
    std::string documents;
    std::string library;
    std::string preferences;
    std::string caches;
    std::string appGroup;
};

// The default root for a bundle identifier; a bundle id that could name another folder ("..", '/')
// is replaced by "app".
std::string DefaultUserRoot(const std::string& bundleId);
UserFolders MakeUserFolders(const std::string& root);
// Creates every folder that is missing. False (with error set) when one cannot be made.
bool CreateUserFolders(const UserFolders& folders, std::string& error);
} // namespace host
