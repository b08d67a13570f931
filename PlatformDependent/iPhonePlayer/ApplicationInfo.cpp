#include "PlatformDependent/iPhonePlayer/ApplicationInfo.h"

#include <link.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"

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

core::string Text(const std::string& s)
{
    return core::string(s.c_str(), s.size());
}
} // namespace

void ApplicationInfo::SetInfoValue(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    std::lock_guard<std::mutex> lock(InfoMutex());
    if (value == nullptr)
        InfoValues().erase(key);
    else
        InfoValues()[key] = value;
}

core::string ApplicationInfo::GetBundleIdentifier()
{
    if (!m_HaveIdentifier)
    {
        m_BundleIdentifier = Text(InfoValue("CFBundleIdentifier"));
        m_HaveIdentifier = true;
    }
    return m_BundleIdentifier;
}

core::string ApplicationInfo::GetBundleVersion()
{
    if (!m_HaveVersion)
    {
        m_BundleVersion = Text(InfoValue("CFBundleVersion"));
        m_HaveVersion = true;
    }
    return m_BundleVersion;
}

core::string ApplicationInfo::GetShortVersion()
{
    if (!m_HaveShortVersion)
    {
        bool present = false;
        std::string value = InfoValue("CFBundleShortVersionString", &present);
        m_ShortVersion = present ? Text(value) : Text(InfoValue("CFBundleVersion"));
        m_HaveShortVersion = true;
    }
    return m_ShortVersion;
}

core::string ApplicationInfo::GetInstallerName()
{
    if (!m_HaveInstaller)
    {
        m_InstallerName = GetInstallMode() == 1 ? core::string("Apple Store") : core::string();
        m_HaveInstaller = true;
    }
    return m_InstallerName;
}

const char* ApplicationInfo::GetLaunchStoryboardName()
{
    static std::string name;
    static std::once_flag once;
    static bool present = false;
    std::call_once(once, [] { name = InfoValue("UILaunchStoryboardName", &present); });
    return present ? name.c_str() : nullptr;
}

core::string ApplicationInfo::GetExecutablePath()
{
    char buffer[4096];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return core::string();
    return core::string(buffer, static_cast<size_t>(n));
}

std::vector<core::string> ApplicationInfo::GetLoadedImageNames()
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

ApplicationInfo& GetApplicationInfo()
{
    static ApplicationInfo info;
    return info;
}
