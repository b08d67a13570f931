#include "Runtime/File/PlatformFolders.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace
{
struct FolderState
{
    std::mutex mutex;
    std::string documents;
    std::string caches;
};

FolderState& State()
{
    static FolderState state;
    return state;
}

std::string DefaultFolder(const char* variable, const char* homeRelative)
{
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] == '/')
        return std::string(base) + "/vivov3d";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return std::string();
    return std::string(home) + "/" + homeRelative + "/vivov3d";
}

const char* Answer(std::string& slot, const char* variable, const char* homeRelative)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    if (slot.empty())
        slot = DefaultFolder(variable, homeRelative);
    return slot.empty() ? nullptr : slot.c_str();
}
}

const char* GetDocumentsFolder()
{
    return Answer(State().documents, "XDG_DATA_HOME", ".local/share");
}

const char* GetCachesFolder()
{
    return Answer(State().caches, "XDG_CACHE_HOME", ".cache");
}

void SetDocumentsFolder(const char* path)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().documents = path != nullptr ? path : "";
}

void SetCachesFolder(const char* path)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().caches = path != nullptr ? path : "";
}
