#pragma once
// SharedContainer: the game's data folder (saves, settings). It lives in the app-group container
// shared by the apps of one group when that folder is usable, else in the same folders under the
// app's own persistent data folder: <root>/<group identifier>/2.

#include <string>

namespace SharedContainer
{
// Where the folders come from; tests point them at their own folders.
struct Hooks
{
    // The app-group container of an identifier, or "" when the system gives none.
    std::string (*containerPath)(const std::string& identifier) = nullptr;
    // The application's persistent data folder.
    std::string (*persistentDataPath)() = nullptr;
    // The name of the configured app value the group identifier is made from.
    std::string (*appValueName)() = nullptr;
};
void SetHooks(const Hooks& hooks);

// The fixed prefix followed by the configured app value's name.
std::string GetGroupIdentifier();
// The configured app value's name followed by the fixed suffix.
std::string GetGroupIdentifierWithSuffix();
std::string GetContainerPath();
// The shared folder when it exists (or can be made) and a probe file can be created and removed in
// it; otherwise the local folder, with `failed` set and a warning logged. The shared path is
// computed once and probed again on every call.
std::string GetDataFolder(bool& failed);
// The persistent data folder joined with the group identifier and "2", created when missing.
// Throws std::runtime_error when it cannot be created.
std::string GetLocalDataFolder();
// Forgets the cached shared path (tests).
void ResetCache();
} // namespace SharedContainer
