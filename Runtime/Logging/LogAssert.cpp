// Minimal console output; replaced by the full output step.
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>
#include <csignal>

void WriteLogEntry(const LogEntryData& entry)
{
    std::printf("%s\n", entry.message);
    std::fflush(stdout);
    if (entry.mode & kFatal)
        std::raise(SIGTRAP);
}

void DebugStringToFile(const char* message, const char* file, int line, uint32_t mode, int32_t instanceID)
{
    LogEntryData e;
    e.message = message;
    e.file = file;
    e.line = line;
    e.mode = mode;
    e.instanceID = instanceID;
    WriteLogEntry(e);
}
