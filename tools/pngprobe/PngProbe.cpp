// vivov-pngprobe FILE [COLOUR...]: counts the clearly red, green and blue pixels of a PNG (a player
// snapshot) and succeeds when every asked colour is there (red and green when none is named). Player
// tests use it to see that a textured sprite or a vertex-coloured mesh was drawn.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/egl/EGLHost.h"

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: vivov-pngprobe FILE [red|green|blue]...\n");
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
    long counts[3] = {0, 0, 0}; // red, green, blue
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        const int c[3] = {rgba[i], rgba[i + 1], rgba[i + 2]};
        for (int k = 0; k < 3; ++k)
            if (c[k] > 200 && c[(k + 1) % 3] < 60 && c[(k + 2) % 3] < 60)
                ++counts[k];
    }
    std::printf("vivov-pngprobe: %dx%d, %ld red, %ld green and %ld blue pixels\n", width, height, counts[0], counts[1], counts[2]);
    static const char* const kNames[3] = {"red", "green", "blue"};
    std::vector<int> wanted;
    for (int a = 2; a < argc; ++a)
    {
        int k = 0;
        while (k < 3 && std::strcmp(argv[a], kNames[k]) != 0)
            ++k;
        if (k == 3)
        {
            std::fprintf(stderr, "vivov-pngprobe: unknown colour %s\n", argv[a]);
            return 2;
        }
        wanted.push_back(k);
    }
    if (wanted.empty())
        wanted = {0, 1};
    for (int k : wanted)
        if (counts[k] == 0)
            return 1;
    return 0;
}
