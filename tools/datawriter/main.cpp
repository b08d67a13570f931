// vivov-datawriter <source.json> <app folder>: writes the app folder the source describes.

#include <cstdio>
#include <fstream>
#include <sstream>
#include "tools/datawriter/DataWriter.h"

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: vivov-datawriter <source.json> <app folder>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "vivov-datawriter: cannot read '%s'\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    datawriter::InitializeEngineForWriting();
    datawriter::Result result = datawriter::WriteAppFolder(text.str(), argv[2]);
    if (!result.ok)
    {
        std::fprintf(stderr, "vivov-datawriter: %s: %s\n", argv[1], result.error.c_str());
        return 1;
    }
    for (const std::string& file : result.writtenFiles)
        std::printf("wrote %s\n", file.c_str());
    return 0;
}
