// vivov-pngprobe FILE: counts the clearly red and clearly green pixels of a PNG (a player snapshot)
// and succeeds when both are there. Player tests use it to see that a textured sprite was drawn.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/egl/EGLHost.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: vivov-pngprobe FILE\n");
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
    long red = 0, green = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        if (r > 200 && g < 60 && b < 60)
            ++red;
        else if (g > 200 && r < 60 && b < 60)
            ++green;
    }
    std::printf("vivov-pngprobe: %dx%d, %ld red and %ld green pixels\n", width, height, red, green);
    return red > 0 && green > 0 ? 0 : 1;
}
