#include "Runtime/Misc/PlatformServices.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <mutex>
#include "Runtime/File/FileSystemEntry.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int g_TargetFrameRate = -1;
FrameRateListener g_FrameRateListener = nullptr;
int g_LastRenderer = 0;

std::mutex& FolderMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

core::string GetPlatformName()
{
    return core::string("iPhonePlayer");
}

core::string SystemLanguageToCode(int language)
{
    static const char* const kCodes[] = {
        "af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
        "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
        "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi",
        // The device reports simplified Chinese as 40 and traditional as 41.
        "zh-hans", "zh-hant",
    };
    if (language < 0 || language >= static_cast<int>(sizeof(kCodes) / sizeof(kCodes[0])))
        return core::string();
    return core::string(kCodes[language]);
}

int GetTargetFrameRate()
{
    return g_TargetFrameRate;
}

void SetTargetFrameRate(int rate)
{
    g_TargetFrameRate = rate;
    if (g_FrameRateListener != nullptr)
        g_FrameRateListener(rate);
}

void SetTargetFrameRateListener(FrameRateListener listener)
{
    g_FrameRateListener = listener;
}

core::string EnsureDirectoryExists(const core::string& path)
{
    FileSystem* fs = GetFileSystem();
    core::string absolute = fs != nullptr ? fs->ToAbsolutePath(path.c_str()) : path;
    if (FileSystemEntry(absolute.c_str()).IsExistingDirectory())
        return path;
    std::lock_guard<std::mutex> lock(FolderMutex());
    return CreateDirectoryRecursive(path) ? path : core::string();
}

bool MoveCacheFile(const core::string& source, const core::string& destination)
{
    FileSystemEntry to(destination.c_str());
    if (to.Exists())
    {
        core::string message = FormatString("Unable to move cache file '%s' to '%s': destination exists", source.c_str(),
                                             destination.c_str());
        ErrorString(message.c_str());
        return false;
    }
    FileSystemEntry from(source.c_str());
    if (from.Move(to, 0))
    {
        to.SetFileFlags(1, 0);
        return true;
    }
    core::string message = FormatString("Unable to move cache file '%s' to '%s': error code - %d", source.c_str(),
                                         destination.c_str(), from.GetErrorCode());
    ErrorString(message.c_str());
    return false;
}

int64_t CurrentTimeSeconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

static uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

static bool SameAttributes(const WeldAttributes& a, const WeldAttributes& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a.values[i] - b.values[i]) > 0.000001f || a.words[i] != b.words[i])
            return false;
    return true;
}

bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<WeldAttributes>* attributes,
                  dynamic_array<uint32_t>& indices, dynamic_array<int32_t>& remap)
{
    const size_t n = positions.size();
    if (attributes != nullptr && attributes->size() != n)
        return false;
    size_t tableSize = 1;
    while (tableSize < n)
        tableSize <<= 1;
    dynamic_array<int32_t> buckets(kMemTempAlloc);
    buckets.resize_initialized(tableSize, -1);
    dynamic_array<int32_t> chain(kMemTempAlloc);
    chain.resize_initialized(n, -1);
    remap.resize_uninitialized(0);
    remap.resize_initialized(n, -1);

    size_t unique = 0;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector3f p = positions[i];
        const uint32_t h = (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7fffffffu;
        const size_t bucket = ((h >> 12) ^ h ^ (h >> 22)) & (tableSize - 1);
        int32_t match = -1;
        for (int32_t k = buckets[bucket]; k >= 0; k = chain[k])
        {
            const Vector3f& q = positions[k];
            if (q.x == p.x && q.y == p.y && q.z == p.z && (attributes == nullptr || SameAttributes((*attributes)[k], (*attributes)[i])))
            {
                match = k;
                break;
            }
        }
        if (match >= 0)
        {
            remap[i] = match;
            continue;
        }
        remap[i] = static_cast<int32_t>(unique);
        positions[unique] = p;
        if (attributes != nullptr)
            (*attributes)[unique] = (*attributes)[i];
        chain[unique] = buckets[bucket];
        buckets[bucket] = static_cast<int32_t>(unique);
        ++unique;
    }
    if (unique == n)
        return false;
    positions.resize_uninitialized(unique);
    if (attributes != nullptr)
        attributes->resize_uninitialized(unique);
    for (uint32_t& index : indices)
        if (index < n)
            index = static_cast<uint32_t>(remap[index]);
    return true;
}

bool WeldVertexPositions(dynamic_array<Vector3f>& positions, dynamic_array<uint32_t>& indices,
                         dynamic_array<int32_t>& remap)
{
    return WeldVertices(positions, nullptr, indices, remap);
}

void NotifyGraphicsDeviceEvent(void*, int renderer, int eventType)
{
    if (eventType == 0)
        g_LastRenderer = renderer;
    NotifyPluginsOfGraphicsDevice(nullptr, static_cast<uint32_t>(renderer), eventType);
}

int GetLastGraphicsRenderer()
{
    return g_LastRenderer;
}

int GetNativePluginCount()
{
    return 0;
}
