#pragma once
// What the platform delivers about notifications, kept for the scripts: local notifications, parsed
// remote-notification payloads, the device token and the registration error; and the application
// notifications posted for native plug-ins ("kVivov..." names).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/NotificationCenter.h"

extern const char* const kVivovWillFinishLaunchingWithOptions;
extern const char* const kVivovDidReceiveLocalNotification;
extern const char* const kVivovDidReceiveRemoteNotification;
extern const char* const kVivovDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kVivovDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kVivovOnOpenURL;
extern const char* const kVivovHandleEventsForBackgroundURLSession;

// The root view controller's appearance and layout, for native plug-ins.
extern const char* const kVivovViewWillLayoutSubviews;
extern const char* const kVivovViewDidLayoutSubviews;
extern const char* const kVivovViewWillAppear;
extern const char* const kVivovViewDidAppear;
extern const char* const kVivovViewWillDisappear;
extern const char* const kVivovViewDidDisappear;

// Posts on the default centre with the application controller's root view controller as the
// object and no payload.
void PostViewNotification(const char* name);

// Posts on the default centre with the application controller as the object.
void PostAppNotification(const char* name, host::PayloadDictionary payload);

struct LocalNotificationRecord
{
    host::PayloadDictionary notification;
};

struct RemoteNotificationRecord
{
    std::string title;
    std::string body;
    int32_t hasAction = 1;
    int32_t badge = 0;
    std::string sound;
    std::unique_ptr<host::PayloadDictionary> userInfo; // null when the payload had only "aps"
};

void ParseRemoteNotification(RemoteNotificationRecord& record, const host::PayloadDictionary& payload);
void StoreLocalNotification(const host::PayloadDictionary& notification);
void StoreRemoteNotification(const host::PayloadDictionary& payload);
void StoreDeviceToken(const std::string& token);
// description: the error's description, or null when it has none.
void StoreRegistrationError(const char* description);
void DestroyLocalNotification(LocalNotificationRecord* record);
void DestroyRemoteNotification(RemoteNotificationRecord* record);

// Read-back (the stores grow for the life of the process; records leave through Destroy*).
const std::vector<LocalNotificationRecord*>& StoredLocalNotifications();
const std::vector<RemoteNotificationRecord*>& StoredRemoteNotifications();
const std::string& StoredDeviceToken();
const std::string& StoredRegistrationError();
