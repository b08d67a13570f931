#include "Classes/HostBundleInfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "PlatformDependent/iPhonePlayer/BundleInfo.h"

namespace
{
std::mutex g_Mutex;
std::map<std::string, std::string> g_Values;

void LogBadValue(const char* key, const std::string& value, const char* expected)
{
    std::fprintf(stderr, "Bundle information value \"%s\" = \"%s\" is not %s; it is ignored\n", key, value.c_str(), expected);
    std::fflush(stderr);
}
} // namespace

void SetHostBundleInfoValue(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (value == nullptr)
            g_Values.erase(key);
        else
            g_Values[key] = value;
    }
    SetBundleInfoValue(key, value);
}

bool HostBundleInfoValue(const char* key, std::string* out)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    auto it = g_Values.find(key);
    if (it == g_Values.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

bool HostBundleInfoBool(const char* key, bool fallback)
{
    std::string v;
    if (!HostBundleInfoValue(key, &v))
        return fallback;
    if (v == "YES" || v == "true" || v == "1")
        return true;
    if (v == "NO" || v == "false" || v == "0")
        return false;
    LogBadValue(key, v, "a yes/no value");
    return fallback;
}

int HostBundleInfoInt(const char* key, int fallback)
{
    std::string v;
    if (!HostBundleInfoValue(key, &v))
        return fallback;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || end == v.c_str() || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX)
    {
        LogBadValue(key, v, "a whole number");
        return fallback;
    }
    return static_cast<int>(n);
}

void ResetHostBundleInfo()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    for (const auto& kv : g_Values)
        SetBundleInfoValue(kv.first.c_str(), nullptr);
    g_Values.clear();
}
