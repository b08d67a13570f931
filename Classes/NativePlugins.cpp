// The game's native plug-ins. Their exported names repeat engine function names (the app-group
// path), so this file is compiled on its own.
// vivov: own unit
#include "Classes/NativePlugins.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/statvfs.h>
#include <thread>

#include "Classes/HostBundleInfo.h"
#include "Classes/HostDeviceFacts.h"
#include "Classes/VivovAppController.h"
#include "platform/host/UrlOpener.h"

namespace
{
PluginMessageSender g_MessageSender = nullptr;
int g_RecordPermission = 1;

char* NewText(const char* text)
{
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

char* AppGroupPathText(const char* groupIdentifier)
{
    const core::string path = VivovAppGroupPath(groupIdentifier);
    // The system's text form of a missing container; callers treat it as "no container".
    return NewText(path.empty() ? "(null)" : path.c_str());
}

void OpenUrlText(const char* url)
{
    if (url == nullptr)
        return;
    // Every system this host reports is 10.0 or later: the opening with options, which here is the
    // host's checked opening.
    VivovOpenURL(url);
}

bool DiskSpaceOfDocuments(uint64_t* freeBytes, uint64_t* totalBytes)
{
    const core::string documents = VivovDocumentsPath();
    if (DiskSpaceOf(documents.c_str(), freeBytes, totalBytes))
        return true;
    std::printf("Error Obtaining System Memory Info: Domain = %s, Code = %ld\n", "NSCocoaErrorDomain", static_cast<long>(errno));
    return false;
}
} // namespace

void SetPluginMessageSender(PluginMessageSender sender)
{
    g_MessageSender = sender;
}

void SetMicrophoneRecordPermission(int permission)
{
    g_RecordPermission = permission;
}

double StoreReviewVersionNumber(const char* version)
{
    if (version == nullptr)
        return 0.0;
    // Leading digits and one decimal point: "10.3.1" reads as 10.3.
    std::string number;
    bool point = false;
    for (const char* c = version; *c; ++c)
    {
        if (*c >= '0' && *c <= '9')
            number += *c;
        else if (*c == '.' && !point)
        {
            point = true;
            number += *c;
        }
        else
            break;
    }
    return number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
}

bool DiskSpaceOf(const char* folder, uint64_t* freeBytes, uint64_t* totalBytes)
{
    struct statvfs fs;
    if (folder == nullptr || folder[0] == '\0' || ::statvfs(folder, &fs) != 0)
        return false;
    *freeBytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    *totalBytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
    return true;
}

// ---- NativeAppstore ----------------------------------------------------------------------------

NativeAppstore* NativeAppstore::Instance()
{
    static NativeAppstore* s_Instance = new NativeAppstore();
    return s_Instance;
}

void NativeAppstore::openAppInStore(int32_t appIdentifier)
{
    // No product-page controller on this host: the store's web link for the app, when the bundle
    // names one ("VivovStoreLinkFormat" with one %d), goes to the URL opening.
    std::string format;
    if (!HostBundleInfoValue("VivovStoreLinkFormat", &format) || format.find("%d") == std::string::npos ||
        format.find('%') != format.rfind('%'))
    {
        std::printf("NativeAppStore :: no store link for app %d on this host\n", appIdentifier);
        return;
    }
    char link[1024];
    std::snprintf(link, sizeof link, format.c_str(), appIdentifier);
    VivovOpenURL(link);
}

void NativeAppstore::productViewControllerDidFinish()
{
    VivovHelper::callVivov("~AppstoreHandler", "appstoreClosed", "");
}

// ---- VivovHelper -------------------------------------------------------------------------------

namespace VivovHelper
{
void callVivov(const char* objectName, const char* methodName, const char* message)
{
    if (g_MessageSender != nullptr)
        g_MessageSender(objectName, methodName, message);
}

void RequestMicrophonePermission(const char* objectName, const char* methodName)
{
    const std::string object = objectName ? objectName : "", method = methodName ? methodName : "";
    const bool granted = g_RecordPermission == 2;
    // The answer arrives on a thread of the system's choosing; the bridge hands it to the main thread.
    std::thread answer([object, method, granted] {
        std::printf(granted ? "### Vivov Helper: Microphone enabled\n" : "### Vivov Helper: Microphone disabled\n");
        callVivov(object.c_str(), method.c_str(), granted ? "true" : "false");
    });
    answer.join();
}

bool CheckMicrophonePermission()
{
    if (g_RecordPermission == 2)
    {
        std::printf("### Vivov Helper: Microphone permission granted\n");
        return true;
    }
    if (g_RecordPermission == 1)
        std::printf("### Vivov Helper: Microphone permission denied\n");
    return false;
}
} // namespace VivovHelper

// ---- exported functions ------------------------------------------------------------------------

extern "C" {
void NativeAppstoreOpenApp(int32_t appIdentifier)
{
    std::printf("NativeAppStore :: Open App %d\n", appIdentifier);
    NativeAppstore::Instance()->openAppInStore(appIdentifier);
}

int CanOpenUrl(const char* url)
{
    // What a handler here can open: web and mail links (other apps' schemes are never installed).
    return url != nullptr && host::IsOpenableUrl(url) ? 1 : 0;
}

void OpenUrl(const char* url)
{
    std::printf("Opening a game!\n");
    OpenUrlText(url);
}

char* GetAppGroupPath(const char* groupIdentifier)
{
    return AppGroupPathText(groupIdentifier);
}

int PromoCanOpenUrl(const char* url)
{
    return CanOpenUrl(url);
}

void PromoOpenUrl(const char* url)
{
    OpenUrlText(url);
}

char* PromoGetAppGroupPath(const char* groupIdentifier)
{
    return AppGroupPathText(groupIdentifier);
}

void MicrophoneRequestPermission(const char* objectName, const char* methodName)
{
    VivovHelper::RequestMicrophonePermission(objectName, methodName);
}

int MicrophoneCheckPermission()
{
    return VivovHelper::CheckMicrophonePermission() ? 1 : 0;
}

uint64_t GetFreeDiskSpaceMb()
{
    uint64_t freeBytes = 0, total = 0;
    return DiskSpaceOfDocuments(&freeBytes, &total) ? freeBytes >> 20 : 0;
}

uint64_t GetTotalDiskSpaceMb()
{
    uint64_t freeBytes = 0, total = 0;
    return DiskSpaceOfDocuments(&freeBytes, &total) ? total >> 20 : 0;
}

uint64_t GetUsedDiskSpaceMb()
{
    uint64_t freeBytes = 0, total = 0;
    return DiskSpaceOfDocuments(&freeBytes, &total) ? (total - freeBytes) >> 20 : 0;
}

void RequestStoreReview()
{
    if (CanRequestStoreReview())
        std::printf("Store review requested (this host has no store to ask)\n");
}

int CanRequestStoreReview()
{
    return StoreReviewVersionNumber(VivovSystemVersion()) >= 10.3 ? 1 : 0;
}
}

void* FindNativePluginFunction(const char* name)
{
    struct Entry
    {
        const char* name;
        void* function;
    };
    static const Entry kFunctions[] = {
        {"NativeAppstoreOpenApp", reinterpret_cast<void*>(&NativeAppstoreOpenApp)},
        {"CanOpenUrl", reinterpret_cast<void*>(&CanOpenUrl)},
        {"OpenUrl", reinterpret_cast<void*>(&OpenUrl)},
        {"GetAppGroupPath", reinterpret_cast<void*>(static_cast<char* (*)(const char*)>(&GetAppGroupPath))},
        {"PromoCanOpenUrl", reinterpret_cast<void*>(&PromoCanOpenUrl)},
        {"PromoOpenUrl", reinterpret_cast<void*>(&PromoOpenUrl)},
        {"PromoGetAppGroupPath", reinterpret_cast<void*>(&PromoGetAppGroupPath)},
        {"MicrophoneRequestPermission", reinterpret_cast<void*>(&MicrophoneRequestPermission)},
        {"MicrophoneCheckPermission", reinterpret_cast<void*>(&MicrophoneCheckPermission)},
        {"GetFreeDiskSpaceMb", reinterpret_cast<void*>(&GetFreeDiskSpaceMb)},
        {"GetTotalDiskSpaceMb", reinterpret_cast<void*>(&GetTotalDiskSpaceMb)},
        {"GetUsedDiskSpaceMb", reinterpret_cast<void*>(&GetUsedDiskSpaceMb)},
        {"RequestStoreReview", reinterpret_cast<void*>(&RequestStoreReview)},
        {"CanRequestStoreReview", reinterpret_cast<void*>(&CanRequestStoreReview)},
    };
    if (name == nullptr)
        return nullptr;
    for (const Entry& e : kFunctions)
        if (std::strcmp(e.name, name) == 0)
            return e.function;
    return nullptr;
}
