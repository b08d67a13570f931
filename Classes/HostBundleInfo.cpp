#include "Classes/HostBundleInfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

#include "PlatformDependent/iPhonePlayer/BundleInfo.h"
#include "platform/host/PropertyList.h"

namespace
{
std::mutex g_Mutex;
std::map<std::string, std::string> g_Values;
std::map<std::string, std::vector<std::string>> g_Lists;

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

void SetHostBundleInfoList(const char* key, std::vector<std::string> items)
{
    if (key == nullptr)
        return;
    std::lock_guard<std::mutex> lock(g_Mutex);
    if (items.empty())
        g_Lists.erase(key);
    else
        g_Lists[key] = std::move(items);
}

bool HostBundleInfoList(const char* key, std::vector<std::string>* out)
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    auto it = g_Lists.find(key);
    if (it == g_Lists.end())
        return false;
    if (out)
        *out = it->second;
    return true;
}

bool LoadHostBundleInfo(const std::string& appFolder)
{
    host::PropertyList list;
    std::string error;
    if (!host::ReadPropertyListFile(appFolder + "/Info.plist", list, error))
    {
        std::fprintf(stderr, "The bundle's information list cannot be used (%s); the player runs with its defaults\n",
                     error.c_str());
        std::fflush(stderr);
        return false;
    }
    for (const auto& [key, value] : list)
    {
        switch (value.kind)
        {
            case host::PropertyValue::kString: SetHostBundleInfoValue(key.c_str(), value.text.c_str()); break;
            case host::PropertyValue::kBool: SetHostBundleInfoValue(key.c_str(), value.boolean ? "YES" : "NO"); break;
            case host::PropertyValue::kInteger: SetHostBundleInfoValue(key.c_str(), std::to_string(value.integer).c_str()); break;
            case host::PropertyValue::kStringList: SetHostBundleInfoList(key.c_str(), value.items); break;
        }
    }
    return true;
}

void ResetHostBundleInfo()
{
    std::lock_guard<std::mutex> lock(g_Mutex);
    g_Lists.clear();
    for (const auto& kv : g_Values)
        SetBundleInfoValue(kv.first.c_str(), nullptr);
    g_Values.clear();
}
