#include "Classes/PlayerOptions.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// A positive number filling the whole text (no sign, no trailing junk, not NaN or infinite).
bool ParseDimension(const std::string& text, float& out)
{
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.'))
        return false;
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno != 0 || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE, nothing before or after.
bool ParseScreen(const std::string& text, PlayerOptions& o)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    const size_t at = text.find('@', x + 1);
    float w = 0, h = 0, s = o.screenScale;
    if (!ParseDimension(text.substr(0, x), w) ||
        !ParseDimension(text.substr(x + 1, at == std::string::npos ? std::string::npos : at - x - 1), h))
        return false;
    if (at != std::string::npos && !ParseDimension(text.substr(at + 1), s))
        return false;
    if (!(w >= 1 && w <= 16384 && h >= 1 && h <= 16384 && s >= 0.5f && s <= 8.0f))
        return false;
    o.screenWidth = w;
    o.screenHeight = h;
    o.screenScale = s;
    return true;
}
} // namespace

bool ParsePlayerOptions(int argc, const char* const* argv, PlayerOptions& o, std::string& error)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
            {
                error = a + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--headless")
            o.mode = PlayerOptions::kHeadless;
        else if (a == "--desktop")
            o.mode = PlayerOptions::kDesktop;
        else if (a == "--realtime")
            o.realtime = true;
        else if (a == "--allow-network")
            o.allowNetwork = true;
        else if (a == "--frames")
        {
            if (!value(v))
                return false;
            char* end = nullptr;
            errno = 0;
            unsigned long n = std::strtoul(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || errno != 0 || v[0] == '-' || n > 100000000ul)
            {
                error = "--frames takes a frame count, not \"" + v + "\"";
                return false;
            }
            o.frames = static_cast<uint32_t>(n);
            o.framesGiven = true;
        }
        else if (a == "--touches" || a == "--lifecycle")
        {
            if (!value(v))
                return false;
            o.scripts.push_back(v);
        }
        else if (a == "--app")
        {
            if (!value(o.appFolder))
                return false;
        }
        else if (a == "--user-root")
        {
            if (!value(o.userRoot))
                return false;
        }
        else if (a == "--screen")
        {
            if (!value(v))
                return false;
            if (!ParseScreen(v, o))
            {
                error = "--screen takes WIDTHxHEIGHT or WIDTHxHEIGHT@SCALE, not \"" + v + "\"";
                return false;
            }
        }
        else if (a == "--graphics-api")
        {
            if (!value(v))
                return false;
            if (v != "gles" && v != "gles2" && v != "metal")
            {
                error = "--graphics-api takes gles, gles2 or metal, not \"" + v + "\"";
                return false;
            }
            o.metal = v == "metal";
            o.gles2 = v == "gles2";
        }
        else if (a == "--snapshot")
        {
            if (!value(v))
                return false;
            // FRAME is a presented frame from 1; the file keeps any further colons.
            const size_t colon = v.find(':');
            int frame = 0;
            bool frameOk = colon != std::string::npos && colon > 0 && colon < 10 && colon + 1 < v.size();
            for (size_t i = 0; frameOk && i < colon; ++i)
            {
                if (v[i] < '0' || v[i] > '9')
                    frameOk = false;
                else
                    frame = frame * 10 + (v[i] - '0');
            }
            if (!frameOk || frame < 1)
            {
                error = "--snapshot takes FRAME:FILE.png";
                return false;
            }
            o.snapshots.emplace_back(frame, v.substr(colon + 1));
        }
        else if (a.rfind("--", 0) == 0)
        {
            error = "unknown option " + a;
            return false;
        }
        else
            o.engineWords.push_back(a);
    }
    return true;
}

const char* PlayerOptionsUsage()
{
    return "usage: vivov-player [options] [engine arguments]\n"
           "  --headless | --desktop   run without or with a window (default: a window when a display exists)\n"
           "  --frames N               display-link frames to run (headless default 600; a window runs\n"
           "                           until it is closed unless N is given)\n"
           "  --touches FILE           headless: scripted touches and lifecycle events\n"
           "  --lifecycle FILE         headless: a further script of the same form\n"
           "  --app DIR                the application folder (default: the sample app beside the player)\n"
           "  --user-root DIR          preferences, saves and caches\n"
           "  --screen WxH[@S]         screen size in points and scale (default 375x812@2)\n"
           "  --snapshot FRAME:FILE    save the back buffer of presented frame FRAME (from 1) as PNG\n"
           "  --realtime               headless on the real clock\n"
           "  --allow-network          let links, web requests and uploads leave the machine (https only)\n"
           "  --graphics-api NAME      gles (default), gles2 (an OpenGL ES 2 device) or metal (the Metal device over a\n"
           "                           recording stand-in)\n"
           "  --help                   print these options\n";
}
