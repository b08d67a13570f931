#pragma once
// A headless host around the real controller with a recording player, for the host-layer tests.

#include <memory>
#include <string>
#include <vector>

#include "Classes/HostBundleInfo.h"
#include "Classes/HostInterface.h"
#include "Classes/TouchInput.h"
#include "Classes/VivovAppController.h"
#include "platform/host/HostPlatform.h"

struct RecordingPlayer
{
    std::vector<std::string> calls; // "loop", "pause:2", "OnApplicationPause:true", ...
    int state = 0;
    int frame = 0;                  // player-loop frames run
    std::vector<std::vector<TouchData>> touchesPerFrame;
    bool failScripting = false, failEngine = false, failDevice = false, failGraphics = false;
    HostPlayerSettings settings;
    std::vector<int> apis{11, 8};

    PlayerEntryPoints EntryPoints()
    {
        PlayerEntryPoints p;
        p.initializeScriptingRuntime = [this](const std::string&, const std::string&) { return !failScripting; };
        p.playerInitEngineNoGraphics = [this](const std::string&, const std::string&) { return !failEngine; };
        p.readPlayerSettings = [this] { return settings; };
        p.createGfxDevice = [this](int) {
            if (failDevice)
                return false;
            NotifyGfxInited();
            return true;
        };
        p.playerInitEngineGraphics = [this] { return !failGraphics; };
        p.buildGraphicsApis = [this] { return apis; };
        p.playerLoadFirstLevel = [this] {
            calls.push_back("firstLevel");
            return true;
        };
        p.playerLoop = [this] {
            ++frame;
            calls.push_back("loop");
            DeliverHostPlatformEvents();
            std::vector<TouchData> touches;
            for (int i = 0; i < VivovTouchCount(); ++i)
            {
                TouchData t;
                VivovGetTouch(i, &t);
                touches.push_back(t);
            }
            touchesPerFrame.push_back(touches);
            NotifyPresent();
        };
        p.getPlayerState = [this] { return state; };
        p.setPlayerPause = [this](int s, bool) {
            state = s;
            calls.push_back("pause:" + std::to_string(s));
        };
        p.setPlayerFocus = [this](bool f, bool) { calls.push_back(std::string("OnApplicationFocus:") + (f ? "true" : "false")); };
        p.broadcastBool = [this](const char* m, bool v) { calls.push_back(std::string(m) + ":" + (v ? "true" : "false")); };
        p.notifyLowMemory = [this] { calls.push_back("lowMemory"); };
        p.playerCleanup = [this](bool) { calls.push_back("cleanup"); };
        return p;
    }

    // Calls after the given index, without "loop" entries unless asked.
    std::vector<std::string> Since(size_t from, bool withLoops = true) const
    {
        std::vector<std::string> out;
        for (size_t i = from; i < calls.size(); ++i)
            if (withLoops || calls[i] != "loop")
                out.push_back(calls[i]);
        return out;
    }
};

class HostHarness
{
public:
    explicit HostHarness(host::HostScript script = {}, host::ScreenInfo screen = {})
    {
        ResetHostInterfaceState();
        ResetAppControllerState();
        VivovResetTouchTable();
        // The orientations a bundle usually lists, so the splash has no fallback to report.
        SetHostBundleInfoList("UISupportedInterfaceOrientations",
                              {"UIInterfaceOrientationPortrait", "UIInterfaceOrientationLandscapeLeft",
                               "UIInterfaceOrientationLandscapeRight"});
        SetPlayerEntryPoints(player.EntryPoints());
        host::HeadlessOptions options;
        options.frames = 1000;
        options.screen = screen;
        options.script = std::move(script);
        platform = std::make_unique<host::HeadlessPlatform>(std::move(options));
        controller = std::make_unique<VivovAppController>(*platform, "/nonexistent-app");
        controller->setQuitHandler([this] { platform->RequestExit(0); });
    }
    ~HostHarness()
    {
        controller.reset();
        SetPlayerEntryPoints(PlayerEntryPoints());
        ResetAppControllerState();
        ResetHostInterfaceState();
        ResetHostBundleInfo();
    }
    void Launch() { platform->Launch(*controller); }
    void StepFrames(int n)
    {
        for (int i = 0; i < n; ++i)
            platform->StepFrame(*controller);
    }
    void Touch(int phase, int id, float x, float y) { platform->DeliverTouch(*controller, phase, id, x, y); }
    void Event(host::LifecycleEvent e) { controller->OnLifecycleEvent(e); }

    RecordingPlayer player;
    std::unique_ptr<host::HeadlessPlatform> platform;
    std::unique_ptr<VivovAppController> controller;
};
