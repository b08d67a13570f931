#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
struct KeywordLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
struct KeywordEntry
{
    int32_t index;
    int32_t type;
};
typedef std::map<const char*, KeywordEntry, KeywordLess> KeywordMap;
KeywordMap* s_Keywords = nullptr;
ReadWriteSpinLock s_KeywordLock;

struct BuiltinKeyword
{
    const char* name;
    int32_t type;
};
const BuiltinKeyword kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    {"SPOT", 2}, {"DIRECTIONAL", 2}, {"DIRECTIONAL_COOKIE", 2}, {"POINT", 2}, {"POINT_COOKIE", 2},
    {"SHADOWS_DEPTH", 2}, {"SHADOWS_SCREEN", 2}, {"SHADOWS_CUBE", 2}, {"SHADOWS_SOFT", 2}, {"SHADOWS_SPLIT_SPHERES", 2},
    {"SHADOWS_SINGLE_CASCADE", 2}, {"LIGHTMAP_ON", 10}, {"DIRLIGHTMAP_COMBINED", 10}, {"DYNAMICLIGHTMAP_ON", 10},
    {"LIGHTMAP_SHADOW_MIXING", 10}, {"SHADOWS_SHADOWMASK", 10}, {"LIGHTPROBE_SH", 2}, {"FOG_LINEAR", 10}, {"FOG_EXP", 10},
    {"FOG_EXP2", 10}, {"_EMISSION", 2}, {"VERTEXLIGHT_ON", 2}, {"SOFTPARTICLES_ON", 2}, {"VIVOV_HDR_ON", 2},
    {"LOD_FADE_CROSSFADE", 2}, {"INSTANCING_ON", 10}, {"PROCEDURAL_INSTANCING_ON", 10}, {"VIVOV_SINGLE_PASS_STEREO", 10},
    {"ETC1_EXTERNAL_ALPHA", 2}, {"STEREO_INSTANCING_ON", 10}, {"STEREO_MULTIVIEW_ON", 10}, {"STEREO_CUBEMAP_RENDER_ON", 10},
    {"EDITOR_VISUALIZATION", 2},
};

char* CopyName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}

std::string JoinNames(const std::vector<std::string>& names)
{
    size_t total = names.empty() ? 0 : names.size() - 1;
    for (const std::string& n : names)
        total += n.size();
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            out += ' ';
        out += names[i];
    }
    return out;
}
} // namespace

namespace ShaderKeywordMap
{
void Initialize()
{
    if (s_Keywords != nullptr)
        return;
    s_Keywords = new KeywordMap();
    for (const BuiltinKeyword& k : kBuiltinKeywords)
        Create(k.name, k.type);
}

void Cleanup()
{
    if (s_Keywords == nullptr)
        return;
    for (auto& entry : *s_Keywords)
        delete[] entry.first;
    delete s_Keywords;
    s_Keywords = nullptr;
}

bool IsInitialized()
{
    return s_Keywords != nullptr;
}

ShaderKeyword Create(const char* name, int32_t type)
{
    if (s_Keywords == nullptr || name == nullptr)
        return kShaderKeywordOverflow;
    s_KeywordLock.ReadLock();
    KeywordMap::iterator it = s_Keywords->find(name);
    if (it != s_Keywords->end())
    {
        // A user keyword that an engine system claims later becomes the system's.
        if (type == kShaderKeywordBuiltinSystem && it->second.type == kShaderKeywordUser)
            __atomic_store_n(&it->second.type, (int32_t)kShaderKeywordBuiltinSystem, __ATOMIC_RELAXED);
        const ShaderKeyword index = it->second.index;
        s_KeywordLock.ReadUnlock();
        return index;
    }
    const int32_t effectiveType = type == kShaderKeywordFindOrUser ? (int32_t)kShaderKeywordUser : type;
    if (s_Keywords->size() >= (size_t)kMaxShaderKeywords)
    {
        std::string message = "Maximum number (256) of shader keywords exceeded, keyword ";
        message += name;
        message += " will be ignored.\nYou will have to delete some shaders or make them use less keywords.\nKeywords used in project now:";
        for (const auto& entry : *s_Keywords)
        {
            message += ' ';
            message += entry.first;
        }
        LogMessageOnce(message.c_str(), kError, 0);
        s_KeywordLock.ReadUnlock();
        return kShaderKeywordOverflow;
    }
    s_KeywordLock.ReadUnlock();

    char* copy = CopyName(name);
    ReadWriteSpinLock::AutoWriteLock lock(s_KeywordLock);
    it = s_Keywords->find(copy);
    if (it != s_Keywords->end())
    {
        // Registered by another thread meanwhile.
        delete[] copy;
        return it->second.index;
    }
    if (s_Keywords->size() >= (size_t)kMaxShaderKeywords)
    {
        delete[] copy;
        return kShaderKeywordOverflow;
    }
    const ShaderKeyword index = static_cast<ShaderKeyword>(s_Keywords->size());
    s_Keywords->emplace(copy, KeywordEntry{index, effectiveType});
    return index;
}

ShaderKeyword FindOrCreateUserKeyword(const char* name)
{
    return Create(name, kShaderKeywordFindOrUser);
}

const char* GetName(ShaderKeyword index)
{
    if (s_Keywords == nullptr)
        return "";
    ReadWriteSpinLock::AutoReadLock lock(s_KeywordLock);
    for (const auto& entry : *s_Keywords)
        if (entry.second.index == index)
            return entry.first;
    return "";
}

int32_t GetType(const char* name)
{
    if (s_Keywords == nullptr || name == nullptr)
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(s_KeywordLock);
    KeywordMap::const_iterator it = s_Keywords->find(name);
    return it == s_Keywords->end() ? 0 : __atomic_load_n(&it->second.type, __ATOMIC_RELAXED);
}

int GetCount()
{
    if (s_Keywords == nullptr)
        return 0;
    ReadWriteSpinLock::AutoReadLock lock(s_KeywordLock);
    return static_cast<int>(s_Keywords->size());
}
} // namespace ShaderKeywordMap

int ShaderKeywordSet::Count() const
{
    int n = 0;
    for (uint64_t w : words)
        n += __builtin_popcountll(w);
    return n;
}

ShaderKeywordSet ShaderKeywordSet::FromString(const char* text)
{
    ShaderKeywordSet set;
    if (text == nullptr)
        return set;
    std::string scratch(text);
    size_t start = 0;
    while (start <= scratch.size())
    {
        size_t end = scratch.find(' ', start);
        if (end == std::string::npos)
            end = scratch.size();
        if (end > start)
            set.Enable(ShaderKeywordMap::Create(scratch.substr(start, end - start).c_str(), kShaderKeywordFindOrUser));
        start = end + 1;
    }
    return set;
}

std::vector<std::string> ShaderKeywordSet::GetSortedNames(const ShaderKeywordSet& set)
{
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(set.Count()));
    for (int k = 0; k < kMaxShaderKeywords; ++k)
        if (set.IsEnabled(k))
            names.emplace_back(ShaderKeywordMap::GetName(k));
    std::sort(names.begin(), names.end());
    return names;
}

std::string ShaderKeywordSet::ToString(const ShaderKeywordSet& set)
{
    return JoinNames(GetSortedNames(set));
}

std::string JoinSortedKeywordNames(const std::vector<std::string>& names)
{
    std::vector<std::string> sorted(names);
    std::sort(sorted.begin(), sorted.end());
    return JoinNames(sorted);
}
