#pragma once
// Process-wide facts about the installed application for engine services: the bundle texts and
// install mode (ApplicationInfo), and the advertising identifier with the user's tracking choice
// (AdsIdHandler). The platform layer reads the bundle facts and hands them over through
// SetApplicationInfoSource (SetApplicationInfoFromBundle in PlatformDependent/iPhonePlayer).
//
// This system is a children's product: it shares no tracking identifier. The advertising
// identifier is always empty and tracking is always off; neither is ever written to the log.

#include <cstdint>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/CoreString.h"

enum ApplicationInstallMode : int32_t
{
    kInstallModeUnknown = 0,
    kInstallModeStore = 1,
    kInstallModeDevelopmentRelease = 2,
    kInstallModeAdhoc = 3,
    kInstallModeEnterprise = 4,
    kInstallModeEditor = 5,
};

// The analytics names of the install modes ("store", "dev_release", ...); empty for 0.
const char* GetInstallModeName(int32_t mode);

// What the platform layer reads from the bundle. Null texts count as empty; an absent short version
// falls back to the build number; a mode outside 1..5 counts as a development release.
struct ApplicationInfoSource
{
    const char* applicationIdentifier = nullptr;
    const char* buildNumber = nullptr;
    const char* shortVersion = nullptr;
    int32_t installMode = kInstallModeDevelopmentRelease;
};
// Copies the texts. Fields already filled keep their values: set the source before first use.
void SetApplicationInfoSource(const ApplicationInfoSource& source);

class ApplicationInfo
{
public:
    ApplicationInfo();

    // Each fills its field on first use and returns a copy.
    core::string GetApplicationIdentifier();
    core::string GetBuildNumber();
    core::string GetVersion();
    // "Apple Store" when the install mode is 1, else empty.
    core::string GetInstallerName();
    int32_t GetInstallMode();

private:
    core::string m_ApplicationIdentifier;
    core::string m_BuildNumber;
    core::string m_Version;
    core::string m_InstallerName;
    int32_t m_InstallMode = 0;
};

class IAdsIdListener
{
public:
    virtual ~IAdsIdListener() = default;
    virtual void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string& status) = 0;
};

class AdsIdHandler
{
public:
    AdsIdHandler();
    ~AdsIdHandler();
    AdsIdHandler(const AdsIdHandler&) = delete;
    AdsIdHandler& operator=(const AdsIdHandler&) = delete;

    // Adds the listener, fetches the identifier and notifies every waiting listener once (they are
    // then dropped). The handler never owns listeners. Returns true.
    bool RequestAdsIdAsync(IAdsIdListener* listener);
    // Stores the platform's identifier and tracking choice: on this platform empty and false.
    bool FetchFromPlatform();

    int32_t GetListenerCount();
    const core::string& GetAdvertisingIdentifier() const { return m_AdvertisingIdentifier; }
    bool IsTrackingEnabled() const { return m_TrackingEnabled; }

private:
    struct Node
    {
        Node* previous;
        Node* next;
        IAdsIdListener* listener;
    };
    void FreeNodes(Node* first);

    core::string m_AdvertisingIdentifier;
    bool m_TrackingEnabled = false;
    core::string m_Status;
    Node* m_First = nullptr; // circular: m_First->previous is the last node
    int32_t m_Count = 0;
    Mutex m_Lock;
};

// The process-wide records; built by the start-up registrations (or on first use).
ApplicationInfo& GetApplicationInfo();
AdsIdHandler& GetAdsIdHandler();
// Adds the start-up records of both holders.
void RegisterApplicationInfoStaticInit();
