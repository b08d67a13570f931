#include "Classes/Notifications.h"

#include <algorithm>

#include "Classes/VivovAppController.h"

const char* const kVivovWillFinishLaunchingWithOptions = "kVivovWillFinishLaunchingWithOptions";
const char* const kVivovDidReceiveLocalNotification = "kVivovDidReceiveLocalNotification";
const char* const kVivovDidReceiveRemoteNotification = "kVivovDidReceiveRemoteNotification";
const char* const kVivovDidRegisterForRemoteNotificationsWithDeviceToken = "kVivovDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kVivovDidFailToRegisterForRemoteNotificationsWithError = "kVivovDidFailToRegisterForRemoteNotificationsWithError";
const char* const kVivovOnOpenURL = "kVivovOnOpenURL";
const char* const kVivovHandleEventsForBackgroundURLSession = "kVivovHandleEventsForBackgroundURLSession";
const char* const kVivovViewWillLayoutSubviews = "kVivovViewWillLayoutSubviews";
const char* const kVivovViewDidLayoutSubviews = "kVivovViewDidLayoutSubviews";
const char* const kVivovViewWillAppear = "kVivovViewWillAppear";
const char* const kVivovViewDidAppear = "kVivovViewDidAppear";
const char* const kVivovViewWillDisappear = "kVivovViewWillDisappear";
const char* const kVivovViewDidDisappear = "kVivovViewDidDisappear";

namespace
{
std::vector<LocalNotificationRecord*> g_Local;
std::vector<RemoteNotificationRecord*> g_Remote;
std::string g_DeviceToken;
std::string g_RegistrationError;

// A text value; numbers are written out as the system would describe them.
std::string TextOf(const host::PayloadValue& v)
{
    if (const std::string* t = v.AsText())
        return *t;
    return std::to_string(v.AsInteger());
}
} // namespace

void PostAppNotification(const char* name, host::PayloadDictionary payload)
{
    host::Notification n;
    n.name = name;
    n.object = CurrentAppController();
    n.userInfo = std::move(payload);
    host::DefaultNotificationCenter().Post(n);
}

void PostViewNotification(const char* name)
{
    host::Notification n;
    n.name = name;
    if (VivovAppController* c = CurrentAppController())
        n.object = c->rootViewController();
    host::DefaultNotificationCenter().Post(n);
}

void ParseRemoteNotification(RemoteNotificationRecord& record, const host::PayloadDictionary& payload)
{
    for (const auto& [key, value] : payload)
    {
        if (key == "aps")
        {
            const host::PayloadDictionary* aps = value.AsDictionary();
            if (!aps)
                continue;
            auto alert = aps->find("alert");
            if (alert != aps->end())
            {
                if (const host::PayloadDictionary* a = alert->second.AsDictionary())
                {
                    if (auto it = a->find("body"); it != a->end())
                        record.body = TextOf(it->second);
                    if (auto it = a->find("title"); it != a->end())
                        record.title = TextOf(it->second);
                    if (auto it = a->find("show-view"); it != a->end())
                        record.hasAction = it->second.AsBool() ? 1 : 0;
                }
                else
                    record.body = record.title = TextOf(alert->second);
            }
            if (auto it = aps->find("badge"); it != aps->end())
                record.badge = static_cast<int32_t>(it->second.AsInteger());
            if (auto it = aps->find("sound"); it != aps->end())
                record.sound = TextOf(it->second);
            continue;
        }
        if (!record.userInfo)
            record.userInfo = std::make_unique<host::PayloadDictionary>();
        (*record.userInfo)[key] = value;
    }
}

void StoreLocalNotification(const host::PayloadDictionary& notification)
{
    g_Local.push_back(new LocalNotificationRecord{notification});
}

void StoreRemoteNotification(const host::PayloadDictionary& payload)
{
    auto* record = new RemoteNotificationRecord();
    ParseRemoteNotification(*record, payload);
    g_Remote.push_back(record);
}

void StoreDeviceToken(const std::string& token)
{
    g_DeviceToken = token;
}

void StoreRegistrationError(const char* description)
{
    g_RegistrationError = description ? description : "unknown error";
}

void DestroyLocalNotification(LocalNotificationRecord* record)
{
    g_Local.erase(std::remove(g_Local.begin(), g_Local.end(), record), g_Local.end());
    delete record;
}

void DestroyRemoteNotification(RemoteNotificationRecord* record)
{
    g_Remote.erase(std::remove(g_Remote.begin(), g_Remote.end(), record), g_Remote.end());
    delete record;
}

const std::vector<LocalNotificationRecord*>& StoredLocalNotifications()
{
    return g_Local;
}

const std::vector<RemoteNotificationRecord*>& StoredRemoteNotifications()
{
    return g_Remote;
}

const std::string& StoredDeviceToken()
{
    return g_DeviceToken;
}

const std::string& StoredRegistrationError()
{
    return g_RegistrationError;
}
