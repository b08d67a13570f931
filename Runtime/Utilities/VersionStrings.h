#pragma once
// The build's version texts, and the parser and ordering of engine version numbers
// ("major.minor.revision" + release type letter + release number, e.g. "9.4.30f1").

#include <cstdint>

inline constexpr const char* kEngineVersion = "9.4.30f1";
inline constexpr const char* kEngineVersionWithRevision = "9.4.30f1 (5e1f0b7c9a24)";
inline constexpr const char* kEngineBuildIdentifier = "9.4.30f1_5e1f0b7c9a24";
inline constexpr const char* kEngineBranch = "9.4/staging";

enum EngineReleaseType : int32_t
{
    kReleaseAlpha = 0,   // 'a'
    kReleaseBeta = 1,    // 'b'
    kReleaseFinal = 2,   // 'f'
    kReleasePatch = 3,   // 'p'
    kReleaseExperimental = 4, // 'x'
};

struct EngineVersion
{
    int32_t major = 0;
    int32_t minor = 0;
    int32_t revision = 0;
    int32_t releaseType = 0;
    int32_t releaseNumber = 0;
};

// Reads the fields in order; a missing tail leaves its fields 0 (the release type becomes 'f' when
// the text ends before it). A malformed text logs
// "Invalid version provided - <item> or end of string expected, got <c>" and keeps what was read.
EngineVersion ParseEngineVersion(const char* text);
// True when the first differing field of a is smaller.
bool EngineVersionLess(const EngineVersion& a, const EngineVersion& b);
// The version of this build, parsed once.
const EngineVersion& GetCurrentEngineVersion();
