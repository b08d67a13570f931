// vivov-pngprobe FILE [CHECK...]: counts the clearly red, green, blue, yellow, magenta and cyan
// pixels of a PNG (a player snapshot) and succeeds when every check holds (red and green somewhere
// when none is given). Player tests use it to see that a textured sprite or a vertex-coloured mesh
// was drawn, and where the objects of a scene stand in a frame.
//
// A check is COLOUR (somewhere in the image), !COLOUR (nowhere), COLOUR@X0,Y0,X1,Y1 (every pixel of
// the rectangle, X1 and Y1 excluded, in pixels from the top left) or !COLOUR@X0,Y0,X1,Y1 (no pixel
// of the rectangle).

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/egl/EGLHost.h"

namespace
{
constexpr int kColourCount = 6;
const char* const kNames[kColourCount] = {"red", "green", "blue", "yellow", "magenta", "cyan"};

// Each channel clearly on (above 200) or clearly off (below 60), as the colour asks.
bool IsColour(const uint8_t* p, int colour)
{
    static const bool kOn[kColourCount][3] = {{true, false, false}, {false, true, false}, {false, false, true},
                                              {true, true, false},  {true, false, true},  {false, true, true}};
    for (int c = 0; c < 3; ++c)
        if (kOn[colour][c] ? p[c] <= 200 : p[c] >= 60)
            return false;
    return true;
}

struct Check
{
    bool absent = false;
    int colour = 0;
    bool whole = true; // no rectangle: the whole image
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

bool ParseCheck(const char* text, Check& check)
{
    std::string s = text;
    if (!s.empty() && s[0] == '!')
    {
        check.absent = true;
        s.erase(0, 1);
    }
    const size_t at = s.find('@');
    const std::string name = s.substr(0, at);
    check.colour = 0;
    while (check.colour < kColourCount && name != kNames[check.colour])
        ++check.colour;
    if (check.colour == kColourCount)
        return false;
    if (at == std::string::npos)
        return true;
    check.whole = false;
    char tail = 0;
    return std::sscanf(s.c_str() + at + 1, "%d,%d,%d,%d%c", &check.x0, &check.y0, &check.x1, &check.y1, &tail) == 4 &&
           check.x0 < check.x1 && check.y0 < check.y1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vivov-pngprobe FILE [[!]COLOUR[@X0,Y0,X1,Y1]]...\n");
        return 2;
    }
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    std::string error;
    if (!host::ReadPNGFile(argv[1], rgba, width, height, error))
    {
        std::fprintf(stderr, "vivov-pngprobe: %s\n", error.c_str());
        return 2;
    }
    std::vector<Check> checks;
    for (int a = 2; a < argc; ++a)
    {
        Check check;
        if (!ParseCheck(argv[a], check))
        {
            std::fprintf(stderr, "vivov-pngprobe: unknown check %s\n", argv[a]);
            return 2;
        }
        if (!check.whole && (check.x1 > width || check.y1 > height || check.x0 < 0 || check.y0 < 0))
        {
            std::fprintf(stderr, "vivov-pngprobe: %s lies outside the %dx%d image\n", argv[a], width, height);
            return 2;
        }
        checks.push_back(check);
    }
    if (checks.empty())
    {
        checks.resize(2);
        checks[1].colour = 1;
    }
    long counts[kColourCount] = {};
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        for (int k = 0; k < kColourCount; ++k)
            counts[k] += IsColour(&rgba[i], k);
    std::printf("vivov-pngprobe: %dx%d, %ld red, %ld green, %ld blue, %ld yellow, %ld magenta and %ld cyan pixels\n", width,
                height, counts[0], counts[1], counts[2], counts[3], counts[4], counts[5]);
    int failed = 0;
    for (int a = 0; a < static_cast<int>(checks.size()); ++a)
    {
        const Check& c = checks[a];
        long found = 0, area = 0;
        if (c.whole)
        {
            found = counts[c.colour];
            area = static_cast<long>(width) * height;
        }
        else
        {
            for (int y = c.y0; y < c.y1; ++y)
                for (int x = c.x0; x < c.x1; ++x)
                    found += IsColour(&rgba[(static_cast<size_t>(y) * width + x) * 4], c.colour);
            area = static_cast<long>(c.x1 - c.x0) * (c.y1 - c.y0);
        }
        const bool ok = c.absent ? found == 0 : (c.whole ? found > 0 : found == area);
        if (!ok)
        {
            std::fprintf(stderr, "vivov-pngprobe: %s: %ld of %ld pixels are %s\n", argc > 2 ? argv[a + 2] : kNames[c.colour], found,
                         area, kNames[c.colour]);
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
