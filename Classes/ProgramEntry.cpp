#include "Classes/ProgramEntry.h"
#include "Classes/HostBundleInfo.h"

#include "platform/audio/AudioEngine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <cstdarg>
#include <unistd.h>

#include "Classes/PlayerOptions.h"
#include "Classes/TouchInput.h"
#include "Classes/VivovAppController.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/BundleInfo.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/File/PlatformFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/RealtimeClock.h"
#include "platform/host/HostPlatform.h"
#include "platform/host/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "platform/host/NetworkPolicy.h"
#include "platform/host/UserFolders.h"

namespace
{
bool g_VersionFlags[13];
const char* const kVersionGates[13] = {"8.1", "8.2", "8.3", "9.0", "9.1", "10.0", "10.1", "10.2", "10.3", "11.0", "11.1", "11.2", "13.0"};
const char* g_SystemVersion = "13.0";
const char kBundleIdentifier[] = "com.vivov.player";

std::string ExecutableFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    std::string s(path);
    size_t slash = s.rfind('/');
    return slash == std::string::npos ? "." : s.substr(0, slash);
}

bool CopyConsoleToSystemLog(int32_t, const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    vsyslog(LOG_USER | LOG_NOTICE, format, copy);
    va_end(copy);
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
host::HostPlatform* g_RunningPlatform = nullptr;

// Makes the host clock the engine's real-time source for as long as the platform lives.
const host::HostClock* g_GameClock = nullptr;
double ReadGameClock()
{
    return g_GameClock->UptimeSeconds();
}

class GameClockScope
{
public:
    explicit GameClockScope(const host::HostClock& clock)
    {
        g_GameClock = &clock;
        SetRealtimeClockFunc(&ReadGameClock);
    }
    ~GameClockScope()
    {
        SetRealtimeClockFunc(nullptr);
        g_GameClock = nullptr;
    }
    GameClockScope(const GameClockScope&) = delete;
    GameClockScope& operator=(const GameClockScope&) = delete;
};
} // namespace

double HostUptimeSeconds()
{
    return g_RunningPlatform != nullptr ? g_RunningPlatform->GetClock().UptimeSeconds() : 0.0;
}

int CompareVersionTexts(const char* a, const char* b)
{
    while (*a || *b)
    {
        long x = std::strtol(a, const_cast<char**>(&a), 10);
        long y = std::strtol(b, const_cast<char**>(&b), 10);
        if (x != y)
            return x < y ? -1 : 1;
        while (*a && *a != '.')
            ++a;
        while (*b && *b != '.')
            ++b;
        if (*a == '.')
            ++a;
        if (*b == '.')
            ++b;
    }
    return 0;
}

bool HostSystemVersionAtLeast(const char* version)
{
    for (int i = 0; i < 13; ++i)
        if (std::strcmp(kVersionGates[i], version) == 0)
            return g_VersionFlags[i];
    return CompareVersionTexts(g_SystemVersion, version) >= 0;
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void InitHostLayer()
{
    // No crash reporter on this platform.
    for (int i = 0; i < 13; ++i)
        g_VersionFlags[i] = CompareVersionTexts(g_SystemVersion, kVersionGates[i]) >= 0;
    // The display link, the screen and the view of this platform answer the newer questions
    // themselves, so no fall-backs are needed.
    // Without a debugger, console lines are copied to the system log as well; a debugger shows them
    // already.
    if (!IsDebuggerAttached())
        SetConsoleHook(&CopyConsoleToSystemLog);
}

int ProgramEntry(int argc, const char* const* argv, const PlayerEntryPoints& player)
{
    VivovMarkStartTime();
    PlayerOptions options;
    std::string error;
    if (!ParsePlayerOptions(argc, argv, options, error))
    {
        std::fprintf(stderr, "vivov-player: %s\n", error.c_str());
        return 1;
    }
    if (options.help)
    {
        std::fputs(PlayerOptionsUsage(), stdout);
        return 0;
    }
    VivovSetRenderingAPIOverride(options.metal ? kRenderingApiMetal : options.gles2 ? kRenderingApiOpenGLES2 : kRenderingApiNone);
    const char* x11Display = std::getenv("DISPLAY");
    const char* waylandDisplay = std::getenv("WAYLAND_DISPLAY");
    const bool haveDisplay = (x11Display != nullptr && *x11Display != '\0') ||
                             (waylandDisplay != nullptr && *waylandDisplay != '\0');
    if (options.mode == PlayerOptions::kDesktop && !haveDisplay)
    {
        std::fprintf(stderr, "vivov-player: --desktop needs a display, and there is none (DISPLAY and WAYLAND_DISPLAY "
                             "are not set); use --headless to run without a window\n");
        return 1;
    }
    if (!options.snapshots.empty() && !player.configureGraphicsHost)
        std::fprintf(stderr, "vivov-player: --snapshot needs a graphics back end; this build renders on the null device, no image is written\n");
    if (options.appFolder.empty())
        options.appFolder = ExecutableFolder() + "/app";
    // The engine joins its files onto this folder; a relative one would depend on later directory
    // changes.
    std::error_code ec;
    std::filesystem::path absoluteApp = std::filesystem::absolute(options.appFolder, ec);
    if (!ec)
        options.appFolder = absoluteApp.lexically_normal().string();
    while (options.appFolder.size() > 1 && options.appFolder.back() == '/')
        options.appFolder.pop_back();

    host::HostScript script;
    for (const std::string& path : options.scripts)
    {
        std::vector<std::string> errors;
        if (!host::LoadHostScript(path, script, errors))
        {
            for (const std::string& e : errors)
                std::fprintf(stderr, "vivov-player: %s: %s\n", path.c_str(), e.c_str());
            if (errors.size() == 1 && errors[0].rfind("cannot read", 0) == 0)
                return 1;
        }
    }

    SetPlayerEntryPoints(player);
    host::NetworkPolicy network;
    network.allowed = options.allowNetwork;
    host::SetNetworkPolicy(network);
    InitHostLayer();

    std::string root = options.userRoot.empty() ? host::DefaultUserRoot(kBundleIdentifier) : options.userRoot;
    host::UserFolders folders = host::MakeUserFolders(root);
    if (!host::CreateUserFolders(folders, error))
        std::fprintf(stderr, "vivov-player: %s; preferences and saves will not be kept\n", error.c_str());
    else
        host::StandardUserDefaults().Open(folders.preferences + "/" + kBundleIdentifier + ".prefs");

    // The engine's folder answers: the bundle is the application folder, the user folders lie under
    // the user root.
    SetBundlePathText(options.appFolder.c_str());
    SetDeviceUserRoot(root.c_str());
    SetDocumentsFolder(folders.documents.c_str());
    // A save cut short by a crash or a kill leaves its temporary file beside the intact save.
    RemoveInterruptedWriteFiles(core::string(folders.documents.c_str()));
    SetCachesFolder(folders.caches.c_str());
    // The bundle's information list (orientations, launch screen, status bar, version texts), then
    // the engine's application record: the bundle identifier (the host's own when the list names
    // none), and the install mode judged from the provisioning profile the application folder may
    // carry.
    LoadHostBundleInfo(options.appFolder);
    if (!HostBundleInfoValue("CFBundleIdentifier", nullptr))
        SetHostBundleInfoValue("CFBundleIdentifier", kBundleIdentifier);
    SetProvisioningProfilePath((options.appFolder + "/embedded.mobileprovision").c_str());
    SetApplicationInfoFromBundle();
    // The crash reporter starts before the engine: a report the previous run left is archived in the
    // caches folder, and a fatal signal from now on leaves one for the next start.
    std::string bundleId;
    HostBundleInfoValue("CFBundleIdentifier", &bundleId);
    StartCrashReporter(bundleId.c_str());

    host::ScreenInfo screen;
    screen.widthPoints = options.screenWidth;
    screen.heightPoints = options.screenHeight;
    screen.scale = options.screenScale;

    std::unique_ptr<host::HostPlatform> platform;
    if (options.mode == PlayerOptions::kDesktop || (options.mode == PlayerOptions::kAuto && haveDisplay))
    {
        // The OpenGL ES device draws into the window's own context; the Metal stand-in's frames
        // are copied into the window.
        platform = host::CreateDesktopPlatform(screen, error, options.framesGiven ? options.frames : 0, !options.metal);
        // The desktop plays through its sound device; headless runs keep the pump, which mixes on
        // the player's clock and needs no device.
        if (platform)
            audio::SetAutomaticOutput(audio::kOutputSDL);
        if (!platform)
        {
            if (options.mode == PlayerOptions::kDesktop)
            {
                std::fprintf(stderr, "vivov-player: no window: %s\n", error.c_str());
                return 1;
            }
            std::fprintf(stderr, "vivov-player: no window (%s); running headless\n", error.c_str());
        }
    }
    if (!platform)
    {
        host::HeadlessOptions headless;
        headless.frames = options.frames;
        headless.realtime = options.realtime;
        headless.screen = screen;
        headless.script = std::move(script);
        platform = std::make_unique<host::HeadlessPlatform>(std::move(headless));
    }

    if (player.configureGraphicsHost)
    {
        // The back buffer has the screen's pixel size.
        const host::ScreenInfo main = platform->GetMainScreen();
        const int width = static_cast<int>(main.widthPoints * main.scale + 0.5f);
        const int height = static_cast<int>(main.heightPoints * main.scale + 0.5f);
        player.configureGraphicsHost(width, height, options.snapshots);
    }

    g_RunningPlatform = platform.get();
    // Game time, input timestamps and timed calls all read the platform's clock from here on, so a
    // headless run on its virtual clock advances the engine one display frame per frame, however fast
    // the machine runs the frames. The engine starts after this, so its time base never jumps.
    GameClockScope gameClock(platform->GetClock());

    VivovStartRuntime(options.appFolder, options.engineWords);
    static const char kConstData[] = "";
    std::fprintf(stderr, "-> registered mono modules %p\n", static_cast<const void*>(kConstData));
    // Start-up switches: no motion sensors exist here; stylus touches use the plain locations.
    VivovSetPreciseStylusCoordinates(false);
    std::signal(SIGPIPE, SIG_IGN);

    VivovAppController controller(*platform, options.appFolder);
    host::HostPlatform* p = platform.get();
    controller.setQuitHandler([p] { p->RequestExit(0); });
    int status = platform->Run(controller);
    g_RunningPlatform = nullptr;
    host::StandardUserDefaults().Synchronize();
    return status;
}

// ---- stand-in player ---------------------------------------------------------------------------

PlayerEntryPoints MakeStandInPlayerEntryPoints()
{
    struct StandInState
    {
        int playerState = 0;
        std::string data;
    };
    static StandInState state;
    PlayerEntryPoints p;
    p.playerInitEngineNoGraphics = [](const std::string& data, const std::string&) {
        state.data = data;
        std::string managers = data + "/globalgamemanagers";
        if (!FileExists(managers))
        {
            std::printf("No GlobalGameManagers file was found at %s, quitting player!\n", managers.c_str());
            return false;
        }
        return true;
    };
    p.playerInitEngineGraphics = [] { return FileExists(state.data + "/globalgamemanagers.assets"); };
    p.buildGraphicsApis = [] { return std::vector<int>{11, 8}; };
    p.getPlayerState = [] { return state.playerState; };
    p.setPlayerPause = [](int s, bool) { state.playerState = s; };
    p.playerLoop = [] {
        DeliverHostPlatformEvents();
        NotifyPresent();
    };
    p.synchronizeUserDefaults = [] { host::StandardUserDefaults().Synchronize(); };
    return p;
}
