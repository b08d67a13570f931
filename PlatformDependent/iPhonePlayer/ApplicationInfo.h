#pragma once
// The application's identity: bundle identifier, versions and installer, the executable and the
// code images loaded with it. The bundle's information values are handed over by the host at start
// (on the device they come from the bundle's information list); each answer is kept once asked.

#include <vector>
#include "Runtime/Utilities/CoreString.h"

class ApplicationInfo
{
public:
    // An information value of the bundle ("CFBundleIdentifier", "CFBundleVersion",
    // "CFBundleShortVersionString", "UILaunchStoryboardName"). Set before the first question.
    static void SetInfoValue(const char* key, const char* value);

    core::string GetBundleIdentifier();
    core::string GetBundleVersion();
    // The short version; the bundle version when there is none.
    core::string GetShortVersion();
    // "Apple Store" for a store installation (install mode 1), else empty.
    core::string GetInstallerName();
    // Null when the bundle names no launch storyboard.
    const char* GetLaunchStoryboardName();
    core::string GetExecutablePath();
    // Every loaded code image except the executable itself, in load order.
    std::vector<core::string> GetLoadedImageNames();

private:
    core::string m_BundleIdentifier;
    core::string m_BundleVersion;
    core::string m_ShortVersion;
    core::string m_InstallerName;
    bool m_HaveIdentifier = false, m_HaveVersion = false, m_HaveShortVersion = false, m_HaveInstaller = false;
};

ApplicationInfo& GetApplicationInfo();
