// vivov-datawriter <source.json> <app folder> [--pack]: writes the app folder the source describes;
// with --pack the Data folder's files then go into its player data archive "data.vivov3d".

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include "data/scripts/SampleScripts.h"
#include "tools/datawriter/DataWriter.h"

int main(int argc, char** argv)
{
    const bool pack = argc == 4 && std::string(argv[3]) == "--pack";
    if (argc != 3 && !pack)
    {
        std::fprintf(stderr, "usage: vivov-datawriter <source.json> <app folder> [--pack]\n");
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
    // The sample scripts register the state-machine runtime's classes first.
    datawriter::InitializeEngineForWriting(&VivovSample::RegisterSampleScripts);
    const std::string sourcePath = argv[1];
    const size_t slash = sourcePath.find_last_of('/');
    datawriter::SetSourceFolder(slash == std::string::npos ? std::string(".") : sourcePath.substr(0, slash));
    datawriter::Result result = datawriter::WriteAppFolder(text.str(), argv[2]);
    if (!result.ok)
    {
        std::fprintf(stderr, "vivov-datawriter: %s: %s\n", argv[1], result.error.c_str());
        return 1;
    }
    if (pack)
    {
        datawriter::Result packed = datawriter::PackDataFolder(std::string(argv[2]) + "/Data");
        if (!packed.ok)
        {
            std::fprintf(stderr, "vivov-datawriter: %s\n", packed.error.c_str());
            return 1;
        }
        result.writtenFiles = packed.writtenFiles;
    }
    for (const std::string& file : result.writtenFiles)
        std::printf("wrote %s\n", file.c_str());
    return 0;
}
