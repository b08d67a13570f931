#pragma once
// The game's native plug-ins: the small functions its scripts call by exported name for services the
// engine does not offer (another app's store page, app links, the shared app-group folder, the
// microphone permission, disk space, the store-review prompt). Later answers go back to a named
// scene object through the engine's native message bridge. This host has no store kit: the store
// page falls back to a web link (opened only when the network policy allows it), and the review
// prompt is only logged.

#include <cstdint>
#include <string>

extern "C" {
void NativeAppstoreOpenApp(int32_t appIdentifier);
int CanOpenUrl(const char* url);
void OpenUrl(const char* url);
// A new heap block (freed by the caller with free()); "(null)" when the application has no
// container for the group.
char* GetAppGroupPath(const char* groupIdentifier);
int PromoCanOpenUrl(const char* url);
void PromoOpenUrl(const char* url);
char* PromoGetAppGroupPath(const char* groupIdentifier);
void MicrophoneRequestPermission(const char* objectName, const char* methodName);
int MicrophoneCheckPermission();
uint64_t GetFreeDiskSpaceMb();
uint64_t GetTotalDiskSpaceMb();
uint64_t GetUsedDiskSpaceMb();
void RequestStoreReview();
int CanRequestStoreReview();
}

// The product page (never shown here, but closed the same way) and the message senders.
class NativeAppstore
{
public:
    static NativeAppstore* Instance();
    void openAppInStore(int32_t appIdentifier);
    void productViewControllerDidFinish();
};

namespace VivovHelper
{
// Sends a text to a method of a named scene object through the native message bridge.
void callVivov(const char* objectName, const char* methodName, const char* message);
void RequestMicrophonePermission(const char* objectName, const char* methodName);
bool CheckMicrophonePermission();
} // namespace VivovHelper

// The launch screen's controller: landscape left and right only.
struct CustomSplashViewController
{
    static int supportedInterfaceOrientations() { return 24; }
};

#include "Classes/NativePluginSetup.h"

// ---- tests ----
// The system version as a number the way the review gate reads it (leading digits and one point).
double StoreReviewVersionNumber(const char* version);
// Disk figures of the volume holding a folder: false when its file system cannot be read.
bool DiskSpaceOf(const char* folder, uint64_t* freeBytes, uint64_t* totalBytes);
