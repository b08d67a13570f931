#include "Classes/PlayerOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool ParseScreen(const std::string& text, PlayerOptions& o)
{
    float w = 0, h = 0, s = o.screenScale;
    char tail = 0;
    int n = std::sscanf(text.c_str(), "%fx%f@%f%c", &w, &h, &s, &tail);
    if (n != 2 && n != 3)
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
        if (a == "--headless")
            o.mode = PlayerOptions::kHeadless;
        else if (a == "--desktop")
            o.mode = PlayerOptions::kDesktop;
        else if (a == "--realtime")
            o.realtime = true;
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
        else if (a == "--snapshot")
        {
            if (!value(v))
                return false;
            if (v.find(':') == std::string::npos)
            {
                error = "--snapshot takes FRAME:FILE.png";
                return false;
            }
            o.snapshots.push_back(v);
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
