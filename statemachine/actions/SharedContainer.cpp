#include "statemachine/actions/SharedContainer.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"

namespace fs = std::filesystem;

namespace SharedContainer
{
namespace
{
constexpr const char* kGroupPrefix = "group.vivov.";
constexpr const char* kGroupSuffix = ".shared";
constexpr const char* kLastFolder = "2";
constexpr const char* kProbeFileName = ".write-probe";

std::string DefaultContainerPath(const std::string& identifier)
{
    const core::string path = GetAppGroupPath(identifier.c_str());
    return std::string(path.c_str(), path.size());
}

std::string DefaultPersistentDataPath()
{
    const core::string path = GetPersistentDataFolder();
    return std::string(path.c_str(), path.size());
}

std::string DefaultAppValueName()
{
    return "PlayWorld";
}

Hooks& CurrentHooks()
{
    static Hooks s_Hooks{&DefaultContainerPath, &DefaultPersistentDataPath, &DefaultAppValueName};
    return s_Hooks;
}

std::string& CachedPath()
{
    static std::string s_Path;
    return s_Path;
}
} // namespace

void SetHooks(const Hooks& hooks)
{
    Hooks& h = CurrentHooks();
    h.containerPath = hooks.containerPath != nullptr ? hooks.containerPath : &DefaultContainerPath;
    h.persistentDataPath = hooks.persistentDataPath != nullptr ? hooks.persistentDataPath : &DefaultPersistentDataPath;
    h.appValueName = hooks.appValueName != nullptr ? hooks.appValueName : &DefaultAppValueName;
    CachedPath().clear();
}

std::string GetGroupIdentifier()
{
    return kGroupPrefix + CurrentHooks().appValueName();
}

std::string GetGroupIdentifierWithSuffix()
{
    return CurrentHooks().appValueName() + kGroupSuffix;
}

std::string GetContainerPath()
{
    return CurrentHooks().containerPath(GetGroupIdentifier());
}

std::string GetDataFolder(bool& failed)
{
    std::string& cached = CachedPath();
    if (cached.empty())
    {
        const std::string container = GetContainerPath();
        // No container is no folder: an empty root would put the data at the file system's root.
        if (!container.empty())
            cached = (fs::path(container) / GetGroupIdentifier() / kLastFolder).string();
    }
    try
    {
        if (cached.empty())
            throw std::runtime_error("the system gives no shared container for " + GetGroupIdentifier());
        std::error_code ec;
        if (fs::is_directory(cached, ec))
        {
            const fs::path probe = fs::path(cached) / kProbeFileName;
            {
                std::ofstream file(probe, std::ios::binary | std::ios::trunc);
                if (!file)
                    throw std::runtime_error("cannot create " + probe.string());
            }
            if (!fs::remove(probe, ec) || ec)
                throw std::runtime_error("cannot remove " + probe.string());
        }
        else
        {
            fs::create_directories(cached);
        }
        failed = false;
        return cached;
    }
    catch (const std::exception& e)
    {
        failed = true;
        WarningString((std::string("The shared data folder cannot be used; the app's own folder is used instead: ") + e.what()).c_str());
        return GetLocalDataFolder();
    }
}

std::string GetLocalDataFolder()
{
    const fs::path folder = fs::path(CurrentHooks().persistentDataPath()) / GetGroupIdentifier() / kLastFolder;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
    {
        fs::create_directories(folder, ec);
        if (ec)
            throw std::runtime_error("cannot create the data folder " + folder.string() + ": " + ec.message());
    }
    return folder.string();
}

void ResetCache()
{
    CachedPath().clear();
}
} // namespace SharedContainer
