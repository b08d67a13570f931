#pragma once
// The player's own command-line options. They are taken out of the arguments here; every other word
// is handed to the engine's command line.
//   --headless | --desktop   run without or with a window (default: a window when a display exists)
//   --frames N               display-link frames to run (headless default 600; a window runs until
//                            it is closed unless N is given)
//   --touches FILE           headless: scripted touches and lifecycle events
//   --lifecycle FILE         headless: a further script of the same form
//   --app DIR                the application folder (default: the sample app beside the player)
//   --user-root DIR          preferences, saves and caches
//   --screen WxH[@S]         screen size in points and scale (default 375x812@2)
//   --snapshot FRAME:FILE    save the back buffer of presented frame FRAME (from 1) as PNG
//   --realtime               headless on the real clock
//   --allow-network          let links, web requests and uploads leave the machine (https only)
//   --graphics-api NAME      gles (default), gles2 or metal (the Metal device over our recording stand-in)
//   --help                   prints these options

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PlayerOptions
{
    enum Mode
    {
        kAuto,
        kHeadless,
        kDesktop,
    };
    Mode mode = kAuto;
    uint32_t frames = 600;
    // --frames was given (a window then stops after that many frames too).
    bool framesGiven = false;
    // --help: print the options and run nothing.
    bool help = false;
    std::vector<std::string> scripts;
    std::string appFolder;
    std::string userRoot;
    float screenWidth = 375.0f;
    float screenHeight = 812.0f;
    float screenScale = 2.0f;
    // --snapshot: presented frame number (from 1) and PNG file.
    std::vector<std::pair<int, std::string>> snapshots;
    bool realtime = false;
    // Nothing leaves the machine unless this is given.
    bool allowNetwork = false;
    // --graphics-api metal: the player renders through the Metal device.
    bool metal = false;
    // --graphics-api gles2: the OpenGL ES device at OpenGL ES 2 level (its shaders' GLSL ES 1.00
    // programs).
    bool gles2 = false;
    std::vector<std::string> engineWords;
};

// False with error set for a bad or incomplete option.
bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& options, std::string& error);

// The options text printed by --help.
const char* PlayerOptionsUsage();
