#pragma once
// Shader keywords: short upper-case names that select shader variants. Each name is registered
// once into a process-wide map and is afterwards an index 0..255; a set of keywords is a 256-bit
// mask. The built-in keywords are registered first, so their indices are fixed.

#include <cstdint>
#include <string>
#include <vector>

typedef int32_t ShaderKeyword;

enum ShaderKeywordType : int32_t
{
    kShaderKeywordFindOrUser = 1, // only as an argument: find, or create as user-defined
    kShaderKeywordBuiltin = 2,
    kShaderKeywordBuiltinSystem = 6,
    kShaderKeywordBuiltinSecond = 10,
    kShaderKeywordUser = 16,
};

enum
{
    kMaxShaderKeywords = 256,
    kBuiltinShaderKeywordCount = 33,
    // Returned when the registry is full.
    kShaderKeywordOverflow = 255,
};

// Indices of the built-in keywords the render loops switch (fixed by the registration order).
enum BuiltinShaderKeyword : ShaderKeyword
{
    kKeywordSpot = 0,
    kKeywordDirectional = 1,
    kKeywordDirectionalCookie = 2,
    kKeywordPoint = 3,
    kKeywordPointCookie = 4,
    kKeywordShadowsDepth = 5,
    kKeywordShadowsScreen = 6,
    kKeywordShadowsCube = 7,
    kKeywordShadowsSoft = 8,
    kKeywordShadowsSplitSpheres = 9,
    kKeywordShadowsSingleCascade = 10,
    kKeywordLightmapOn = 11,
    kKeywordDirLightmapCombined = 12,
    kKeywordDynamicLightmapOn = 13,
    kKeywordLightmapShadowMixing = 14,
    kKeywordShadowsShadowmask = 15,
    kKeywordLightProbeSH = 16,
    kKeywordVertexLightOn = 21,
    kKeywordSoftParticlesOn = 22,
    kKeywordHDROn = 23,
    kKeywordLODFadeCrossfade = 24,
    kKeywordStereoCubemapRenderOn = 31,
};

namespace ShaderKeywordMap
{
// Creates the registry with the 33 built-in keywords (indices 0..32).
void Initialize();
void Cleanup();
bool IsInitialized();
// The keyword's index, registering the name when new (the name is copied).
ShaderKeyword Create(const char* name, int32_t type);
ShaderKeyword FindOrCreateUserKeyword(const char* name);
// The registered name of the index, "" when none; valid until Cleanup.
const char* GetName(ShaderKeyword index);
// The stored type of a registered name, 0 when the name is unknown.
int32_t GetType(const char* name);
int GetCount();
} // namespace ShaderKeywordMap

struct ShaderKeywordSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    void Enable(ShaderKeyword k) { if (k >= 0 && k < kMaxShaderKeywords) words[k >> 6] |= 1ull << (k & 63); }
    void Disable(ShaderKeyword k) { if (k >= 0 && k < kMaxShaderKeywords) words[k >> 6] &= ~(1ull << (k & 63)); }
    bool IsEnabled(ShaderKeyword k) const { return k >= 0 && k < kMaxShaderKeywords && ((words[k >> 6] >> (k & 63)) & 1ull) != 0; }
    void Clear() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool IsEmpty() const { return (words[0] | words[1] | words[2] | words[3]) == 0; }
    int Count() const;
    friend bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        return a.words[0] == b.words[0] && a.words[1] == b.words[1] && a.words[2] == b.words[2] && a.words[3] == b.words[3];
    }

    // Space-separated names; unknown names are registered as user keywords.
    static ShaderKeywordSet FromString(const char* text);
    static std::vector<std::string> GetSortedNames(const ShaderKeywordSet& set);
    static std::string ToString(const ShaderKeywordSet& set);
};

// Sorts a copy and joins it with single spaces.
std::string JoinSortedKeywordNames(const std::vector<std::string>& names);
