#include "PlatformDependent/iPhonePlayer/BundleInfo.h"

#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "Runtime/Application/ApplicationInfo.h"

namespace
{
std::mutex& InfoMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, std::string>& InfoValues()
{
    static std::map<std::string, std::string> values;
    return values;
}

// Empty when the bundle has no such value.
std::string InfoValue(const char* key, bool* present = nullptr)
{
    std::lock_guard<std::mutex> lock(InfoMutex());
    auto it = InfoValues().find(key);
    if (present != nullptr)
        *present = it != InfoValues().end();
    return it != InfoValues().end() ? it->second : std::string();
}
} // namespace

void SetBundleInfoValue(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    std::lock_guard<std::mutex> lock(InfoMutex());
    if (value == nullptr)
        InfoValues().erase(key);
    else
        InfoValues()[key] = value;
}

const char* GetLaunchStoryboardName()
{
    static std::string name;
    static std::once_flag once;
    static bool present = false;
    std::call_once(once, [] { name = InfoValue("UILaunchStoryboardName", &present); });
    return present ? name.c_str() : nullptr;
}

core::string GetExecutablePath()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return core::string();
    return core::string(buffer, static_cast<size_t>(n));
}

std::vector<core::string> GetLoadedImageNames()
{
    struct Collect
    {
        std::vector<core::string> names;
        std::string executable;
    } collect;
    core::string executable = GetExecutablePath();
    collect.executable.assign(executable.c_str(), executable.size());
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) -> int {
            Collect& c = *static_cast<Collect*>(data);
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != 0 && c.executable != info->dlpi_name)
                c.names.push_back(core::string(info->dlpi_name));
            return 0;
        },
        &collect);
    return collect.names;
}

void SetApplicationInfoFromBundle()
{
    std::string identifier = InfoValue("CFBundleIdentifier");
    std::string buildNumber = InfoValue("CFBundleVersion");
    bool haveShortVersion = false;
    std::string shortVersion = InfoValue("CFBundleShortVersionString", &haveShortVersion);

    ApplicationInfoSource source;
    source.applicationIdentifier = identifier.c_str();
    source.buildNumber = buildNumber.c_str();
    source.shortVersion = haveShortVersion ? shortVersion.c_str() : nullptr;
    source.installMode = GetInstallMode();
    SetApplicationInfoSource(source); // copies the texts
}
