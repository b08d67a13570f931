#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>
#include "Runtime/File/LocalFileSystemiPhone.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::mutex& FactsMutex()
{
    static std::mutex m;
    return m;
}

DeviceFacts& Facts()
{
    static DeviceFacts facts;
    return facts;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The number after the comma of a model text (0 when there is none).
int NumberAfterComma(const char* model)
{
    const char* comma = std::strchr(model, ',');
    return comma != nullptr ? std::atoi(comma + 1) : 0;
}

// A kept copy of a text answer; null answers are not kept.
const char* Keep(std::string& slot, bool& kept, const std::string& answer)
{
    std::lock_guard<std::mutex> lock(FactsMutex());
    if (!kept && !answer.empty())
    {
        slot = answer;
        kept = true;
    }
    return kept ? slot.c_str() : nullptr;
}

std::string FactText(const core::string DeviceFacts::*member)
{
    std::lock_guard<std::mutex> lock(FactsMutex());
    const core::string& value = Facts().*member;
    return std::string(value.c_str(), value.size());
}
} // namespace

void SetDeviceFacts(const DeviceFacts& facts)
{
    std::lock_guard<std::mutex> lock(FactsMutex());
    Facts() = facts;
}

// ---- tables ---------------------------------------------------------------------------------------

int DeviceGenerationFromModel(const char* model)
{
    if (model == nullptr)
        return 0;
    const int n = NumberAfterComma(model);
    if (std::strcmp(model, "iPhone2,1") == 0) return 3;
    if (StartsWith(model, "iPhone3,")) return 8;
    if (StartsWith(model, "iPhone4,")) return 11;
    if (StartsWith(model, "iPhone5,")) return n <= 2 ? 13 : 17;
    if (StartsWith(model, "iPhone6,")) return 18;
    if (StartsWith(model, "iPhone7,2")) return 21;
    if (StartsWith(model, "iPhone7,1")) return 22;
    if (StartsWith(model, "iPhone8,1")) return 25;
    if (StartsWith(model, "iPhone8,2")) return 26;
    if (StartsWith(model, "iPhone8,4")) return 29;
    if (StartsWith(model, "iPhone9,1") || StartsWith(model, "iPhone9,3")) return 31;
    if (StartsWith(model, "iPhone9,2") || StartsWith(model, "iPhone9,4")) return 32;
    if (StartsWith(model, "iPhone10,1") || StartsWith(model, "iPhone10,4")) return 37;
    if (StartsWith(model, "iPhone10,2") || StartsWith(model, "iPhone10,5")) return 38;
    if (StartsWith(model, "iPhone10,3") || StartsWith(model, "iPhone10,6")) return 39;
    if (StartsWith(model, "iPhone11,8")) return 42;
    if (StartsWith(model, "iPhone11,2")) return 40;
    if (StartsWith(model, "iPhone11,4") || StartsWith(model, "iPhone11,6")) return 41;
    if (std::strcmp(model, "iPhone12,1") == 0) return 48;
    if (std::strcmp(model, "iPhone12,3") == 0) return 49;
    if (std::strcmp(model, "iPhone12,5") == 0) return 50;
    if (std::strcmp(model, "iPod4,1") == 0) return 9;
    if (StartsWith(model, "iPod5,")) return 14;
    if (StartsWith(model, "iPod7,")) return 33;
    if (StartsWith(model, "iPod9,")) return 51;
    if (StartsWith(model, "iPad2,")) return n <= 4 ? 10 : 15;
    if (StartsWith(model, "iPad3,")) return n <= 3 ? 12 : 16;
    if (StartsWith(model, "iPad4,")) return n <= 3 ? 19 : (n <= 6 ? 20 : 23);
    if (StartsWith(model, "iPad5,")) return (n == 1 || n == 2) ? 28 : 24;
    if (StartsWith(model, "iPad6,")) return (n == 7 || n == 8) ? 27 : ((n == 3 || n == 4) ? 30 : 34);
    if (StartsWith(model, "iPad7,"))
    {
        if (n == 1 || n == 2) return 35;
        if (n == 3 || n == 4) return 36;
        if (n == 5 || n == 6) return 45;
        return 52;
    }
    if (StartsWith(model, "iPad8,")) return (n >= 1 && n <= 4) ? 43 : 44;
    if (StartsWith(model, "iPhone")) return 10001;
    if (StartsWith(model, "iPad")) return 10002;
    if (StartsWith(model, "iPod")) return 10003;
    return 0;
}

float ScreenDPIForGeneration(int g)
{
    switch (g)
    {
        case 3: case 15: return 163.0f;
        case 10: return 132.0f;
        case 12: case 16: case 19: case 24: case 27: case 30: case 34: case 35: case 36: case 43: case 44: case 45:
        case 10002: return 264.0f;
        case 22: case 26: case 32: case 38: return 401.0f;
        case 39: case 40: case 41: case 49: case 50: return 458.0f;
        case 4: case 5: case 6: case 7: case 46: case 47: return 0.0f;
        case 10001: case 10003: return 326.0f;
        default: break;
    }
    return (g >= 8 && g <= 52) ? 326.0f : 0.0f;
}

bool SupportsUpsideDownForGeneration(int g)
{
    static const bool kRow[12] = {false, false, false, false, true, true, true, true, true, false, false, false};
    return (g >= 39 && g <= 50) ? kRow[g - 39] : true;
}

int SupportedOrientationMaskForGeneration(int g)
{
    static const int kRow[12] = {26, 26, 26, 26, 30, 30, 30, 30, 30, 26, 26, 26};
    return (g >= 39 && g <= 50) ? kRow[g - 39] : 30;
}

int SystemLanguageFromPreferred(const char* preferred)
{
    if (preferred == nullptr)
        return 42;
    if (StartsWith(preferred, "zh-Hans"))
        return 40;
    if (StartsWith(preferred, "zh-Hant") || StartsWith(preferred, "zh-HK") || StartsWith(preferred, "zh-TW"))
        return 41;
    static const struct
    {
        const char code[3];
        int value;
    } kTable[] = {
        {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31}, {"cs", 7},
        {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
        {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
        {"lv", 24}, {"lt", 25}, {"no", 26}, {"nb", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31},
        {"sk", 32}, {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    if (std::strlen(preferred) < 2)
        return 42;
    for (const auto& row : kTable)
        if (preferred[0] == row.code[0] && preferred[1] == row.code[1])
            return row.value;
    return 42;
}

void DefaultFontNamesFor(const char* preferred, const char* outNames[4])
{
    static const char* const kJapanese = "Hiragino Kaku Gothic ProN";
    static const char* const kTraditional = "Heiti TC";
    static const char* const kSimplified = "Heiti SC";
    static const char* const kKorean = "Apple SD Gothic Neo";
    const char* order[4] = {kJapanese, kTraditional, kSimplified, kKorean};
    if (preferred != nullptr && StartsWith(preferred, "ko"))
    {
        order[0] = kKorean; order[1] = kJapanese; order[2] = kTraditional; order[3] = kSimplified;
    }
    else if (preferred != nullptr && StartsWith(preferred, "zh"))
    {
        order[0] = kTraditional; order[1] = kSimplified; order[2] = kJapanese; order[3] = kKorean;
    }
    for (int i = 0; i < 4; ++i)
        outNames[i] = order[i];
}

int ReachabilityFromFlags(bool haveFlags, uint32_t flags)
{
    const uint32_t kReachable = 2, kConnectionRequired = 4, kCellular = 0x40000;
    if (!haveFlags || (flags & kReachable) == 0)
        return 0;
    if ((flags & kConnectionRequired) && (flags & kCellular) == 0)
        return 0;
    if (flags & kCellular)
        return 1;
    return 2;
}

// ---- kept answers -------------------------------------------------------------------------------

const char* GetDeviceModel()
{
    static std::string s;
    static bool kept = false;
    return Keep(s, kept, FactText(&DeviceFacts::model));
}

int GetDeviceGeneration()
{
    static const int generation = DeviceGenerationFromModel(GetDeviceModel());
    return generation;
}

bool IsIPhone()
{
    static const bool iPhone = GetDeviceModel() != nullptr && StartsWith(GetDeviceModel(), "iPhone");
    return iPhone;
}

float GetScreenDPI()
{
    static const float dpi = ScreenDPIForGeneration(GetDeviceGeneration());
    return dpi;
}

bool SupportsUpsideDownOrientation() { return SupportsUpsideDownForGeneration(GetDeviceGeneration()); }
int GetSupportedOrientationMask() { return SupportedOrientationMaskForGeneration(GetDeviceGeneration()); }

bool IsStylusDeviceGeneration()
{
    const int g = GetDeviceGeneration();
    return g == 27 || g == 30 || g == 35 || g == 36;
}

int GetProcessorCount()
{
    static int count = 0;
    if (count <= 0)
        count = static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN));
    return count;
}

int GetPhysicalMemoryMB()
{
    struct sysinfo info;
    if (::sysinfo(&info) != 0)
        return 0;
    return static_cast<int>((static_cast<uint64_t>(info.totalram) * info.mem_unit) >> 20);
}

const char* GetDeviceName()
{
    static std::string s;
    static bool kept = false;
    std::string name = FactText(&DeviceFacts::deviceName);
    if (name.empty())
    {
        char host[256] = {};
        if (::gethostname(host, sizeof(host) - 1) == 0)
            name = host;
    }
    return Keep(s, kept, name);
}

const char* GetSystemName()
{
    static std::string s;
    static bool kept = false;
    return Keep(s, kept, FactText(&DeviceFacts::systemName));
}

const char* GetSystemVersion()
{
    static std::string s;
    static bool kept = false;
    return Keep(s, kept, FactText(&DeviceFacts::systemVersion));
}

const char* GetPreferredLanguage()
{
    static std::string s;
    static bool kept = false;
    std::string language = FactText(&DeviceFacts::preferredLanguage);
    if (language.empty())
    {
        // "en_US.UTF-8" -> "en-US"; "C" and "POSIX" name no language.
        const char* lang = std::getenv("LANG");
        if (lang != nullptr && std::strcmp(lang, "C") != 0 && std::strcmp(lang, "POSIX") != 0 && lang[0] != 0)
        {
            language = lang;
            language = language.substr(0, language.find_first_of(".@"));
            for (char& c : language)
                if (c == '_')
                    c = '-';
        }
    }
    return Keep(s, kept, language);
}

int GetSystemLanguage()
{
    static const int language = SystemLanguageFromPreferred(GetPreferredLanguage());
    return language;
}

const char* const* GetDefaultFontNames()
{
    static const char* names[4];
    static std::once_flag once;
    std::call_once(once, [] { DefaultFontNamesFor(GetPreferredLanguage(), names); });
    return names;
}

int GetInternetReachability()
{
    std::lock_guard<std::mutex> lock(FactsMutex());
    return ReachabilityFromFlags(Facts().haveReachabilityFlags, Facts().reachabilityFlags);
}

static std::string MakeInstallIdentifier()
{
    unsigned char bytes[16] = {};
    int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, bytes, sizeof(bytes)) != static_cast<ssize_t>(sizeof(bytes)))
    {
        if (fd >= 0)
            ::close(fd);
        return std::string();
    }
    ::close(fd);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char text[40];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

static std::string InstallIdentifier()
{
    const char* library = GetLibraryPathText();
    std::string path = library != nullptr ? std::string(library) + "/vivov-install-id" : std::string();
    if (!path.empty())
    {
        if (FILE* f = std::fopen(path.c_str(), "rb"))
        {
            char buffer[64] = {};
            size_t n = std::fread(buffer, 1, 36, f);
            std::fclose(f);
            if (n == 36)
                return std::string(buffer, 36);
        }
    }
    std::string id = MakeInstallIdentifier();
    if (!id.empty() && !path.empty())
    {
        std::string temporary = path + ".tmp";
        if (FILE* f = std::fopen(temporary.c_str(), "wb"))
        {
            bool ok = std::fwrite(id.data(), 1, id.size(), f) == id.size();
            ok = std::fclose(f) == 0 && ok;
            if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0)
                std::remove(temporary.c_str());
        }
    }
    return id;
}

const char* GetVendorIdentifier()
{
    static std::string s;
    static bool kept = false;
    if (kept)
        return s.c_str();
    return Keep(s, kept, InstallIdentifier());
}

const char* GetDeviceUniqueIdentifier()
{
    static std::string s;
    static bool kept = false;
    if (kept)
        return s.c_str();
    const char* vendor = GetVendorIdentifier();
    return Keep(s, kept, vendor != nullptr ? vendor : "");
}

core::string GetAppGroupPath(const char* groupIdentifier)
{
    if (groupIdentifier == nullptr || groupIdentifier[0] == 0 || groupIdentifier[0] == '.' ||
        std::strchr(groupIdentifier, '/') != nullptr || std::strchr(groupIdentifier, '\\') != nullptr)
        return core::string();
    const char* library = GetLibraryPathText();
    if (library == nullptr)
        return core::string();
    // The user root is the Library folder's parent.
    std::string root(library);
    root = root.substr(0, root.rfind('/'));
    std::string container = root + "/AppGroups/" + groupIdentifier;
    struct stat st;
    if (::stat(container.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return core::string();
    return core::string(container.c_str(), container.size());
}

const char* GetAdvertisingIdentifier()
{
    return nullptr;
}

bool IsAdvertisingTrackingEnabled()
{
    return false;
}

bool IsWideColorScreen()
{
    return false;
}

namespace
{
bool g_IdleTimerDisabled = false;

std::string& Clipboard()
{
    static std::string text;
    return text;
}
} // namespace

bool IsSleepAllowed()
{
    return !g_IdleTimerDisabled;
}

void SetSleepAllowed(bool allowed)
{
    g_IdleTimerDisabled = !allowed;
}

void Vibrate()
{
    PrintConsole("Vibrate\n");
}

core::string GetClipboardText()
{
    std::lock_guard<std::mutex> lock(FactsMutex());
    return core::string(Clipboard().c_str(), Clipboard().size());
}

void SetClipboardText(const core::string& text)
{
    std::lock_guard<std::mutex> lock(FactsMutex());
    Clipboard().assign(text.c_str(), text.size());
}
