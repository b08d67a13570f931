#pragma once
// The process arguments and the queries on them. A switch is one dash and its name, compared
// ASCII-case-insensitively with the whole argument ("-BatchMode" matches "batchmode", "--batchmode"
// does not). A value is any argument that is not empty and is not a switch ("-5" and "-" are values).

#include <vector>
#include "Runtime/Utilities/Word.h"

// Stores the arguments (not copied: they must outlive the process's use of them), derives the mode
// flags and applies "-stackTraceLogType" and "-forceFullStacktrace" to the logging.
void InitCommandLine(int argc, const char* const* argv);

bool HasCommandLineSwitch(const char* name);
// The values directly after the first switch for name; empty when the switch is absent.
std::vector<core::string> GetCommandLineValues(const char* name);
core::string GetFirstCommandLineValue(const char* name);

bool IsBatchMode();
void SetBatchMode(bool value);
bool IsHeadlessMode();
bool IsInteractiveRun();
// Whether audio is to play into its silent output device (asked by the audio manager): never on
// this platform, whatever the command line says.
bool ShouldUseSilentAudioOutput();
