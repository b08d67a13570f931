// vivov-pngprobe FILE [CHECK...]: counts the clearly red, green, blue, yellow, magenta and cyan
// pixels of a PNG (a player snapshot) and succeeds when every check holds (red and green somewhere
// when none is given). Player tests use it to see that a textured sprite or a vertex-coloured mesh
// was drawn, and where the objects of a scene stand in a frame.
//
// A check is COLOUR (somewhere in the image), !COLOUR (nowhere), COLOUR@X0,Y0,X1,Y1 (every pixel of
// the rectangle, X1 and Y1 excluded, in pixels from the top left) or !COLOUR@X0,Y0,X1,Y1 (no pixel
// of the rectangle).
//
// With --like REFERENCE [--tolerance N] the image must also have the reference's size and look like
// it: a pixel differs when one of its channels is more than N (default 24) away from the
// reference, and at most one pixel in 200 may differ (software rasterisers round edges a little
// differently). Player tests use it to see that a whole frame still looks as it did.

#include <cstdio>
#include <cstdlib>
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
bool ReadImage(const char* path, std::vector<uint8_t>& rgba, int& width, int& height)
{
    std::string error;
    if (host::ReadPNGFile(path, rgba, width, height, error))
        return true;
    std::fprintf(stderr, "vivov-pngprobe: %s\n", error.c_str());
    return false;
}

// True when the image matches the reference within the tolerance.
bool LooksLike(const std::vector<uint8_t>& rgba, int width, int height, const std::vector<uint8_t>& reference, int refWidth, int refHeight,
               int tolerance)
{
    if (width != refWidth || height != refHeight)
    {
        std::fprintf(stderr, "vivov-pngprobe: %dx%d against a %dx%d reference\n", width, height, refWidth, refHeight);
        return false;
    }
    long differing = 0;
    int largest = 0;
    for (size_t i = 0; i + 3 < rgba.size() && i + 3 < reference.size(); i += 4)
    {
        int worst = 0;
        for (size_t k = 0; k < 4; ++k)
        {
            const int d = std::abs(static_cast<int>(rgba[i + k]) - static_cast<int>(reference[i + k]));
            worst = d > worst ? d : worst;
        }
        largest = worst > largest ? worst : largest;
        if (worst > tolerance)
            ++differing;
    }
    const long pixels = static_cast<long>(width) * height;
    const long allowed = pixels / 200;
    std::printf("vivov-pngprobe: %ld of %ld pixels differ from the reference by more than %d (at most %ld allowed; largest difference %d)\n",
                differing, pixels, tolerance, allowed, largest);
    return differing <= allowed;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vivov-pngprobe FILE [[!]COLOUR[@X0,Y0,X1,Y1]]... [--like REFERENCE [--tolerance N]]\n");
        return 2;
    }
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    if (!ReadImage(argv[1], rgba, width, height))
        return 2;
    std::vector<Check> checks;
    std::vector<const char*> checkTexts;
    const char* referencePath = nullptr;
    int tolerance = 24;
    for (int a = 2; a < argc; ++a)
    {
        if (std::strcmp(argv[a], "--like") == 0 && a + 1 < argc)
        {
            referencePath = argv[++a];
            continue;
        }
        if (std::strcmp(argv[a], "--tolerance") == 0 && a + 1 < argc)
        {
            char* end = nullptr;
            const long value = std::strtol(argv[++a], &end, 10);
            if (end == argv[a] || *end != '\0' || value < 0 || value > 255)
            {
                std::fprintf(stderr, "vivov-pngprobe: --tolerance takes 0 to 255, not %s\n", argv[a]);
                return 2;
            }
            tolerance = static_cast<int>(value);
            continue;
        }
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
        checkTexts.push_back(argv[a]);
    }
    if (checks.empty() && referencePath == nullptr)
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
            std::fprintf(stderr, "vivov-pngprobe: %s: %ld of %ld pixels are %s\n", a < static_cast<int>(checkTexts.size()) ? checkTexts[a] : kNames[c.colour],
                         found, area, kNames[c.colour]);
            ++failed;
        }
    }
    if (referencePath != nullptr)
    {
        std::vector<uint8_t> reference;
        int refWidth = 0, refHeight = 0;
        if (!ReadImage(referencePath, reference, refWidth, refHeight))
            return 2;
        if (!LooksLike(rgba, width, height, reference, refWidth, refHeight, tolerance))
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
