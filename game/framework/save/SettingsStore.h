#pragma once
// SettingsStore: the small long-lived settings of the game (a counter the apps of a series share,
// a daily-visit streak, the save-reset book-keeping and the last camera room) in two text files of
// the same name: one in this app's folder and one in the data root that every app of the series
// shares. Each file holds pairs of lines: a group's name, then the group as one line of JSON. The
// store writes both files again after every change its users make.

#include <cstdint>
#include <string>

#include "game/framework/core/Singletons.h"
#include "platform/managed/Collections.h"

namespace Managed
{
class Image;
}

namespace GameFramework
{
using CountChangedHandler = Managed::DelegateOf<void(int32_t)>;

class SharedSettings : public Managed::ManagedObject
{
public:
    CountChangedHandler* CountChanged = nullptr;
    int32_t count = 0;
    int32_t ResetGeneration = 0;
    int32_t LinkMarker = 0;
    Managed::String* ReturnApp = nullptr;

    int32_t get_Count() const { return count; }
    void set_Count(int32_t value);
};

class VisitStreak : public Managed::ManagedObject
{
public:
    CountChangedHandler* CountChanged = nullptr;
    int32_t Count = 0;
    // The last visit's date and time in the class library's binary form; 0 for none.
    int64_t LastVisit = 0;

    void RecordVisit();
    // False while the last visit is less than a whole day ago (or in the future); otherwise raises
    // CountChanged with Count and answers true.
    bool CheckNewDay();
};

class SaveBook : public Managed::ManagedObject
{
public:
    Managed::List<int64_t>* ResetDates = nullptr;
    Managed::String* LastSavedBy = nullptr;
    Managed::String* AppIdStamp = nullptr;
    int32_t SeenResetGeneration = 0;

    void Construct();
};

class CameraRoom : public Managed::ManagedObject
{
public:
    Managed::String* RoomName = nullptr;
    // The camera's position across the room: 0 at its left edge, 1 at its right.
    float RoomPosition = 0.0f;
};

class SettingsStore : public Singleton<SettingsStore>
{
public:
    bool IsListening = false;
    SharedSettings* Shared = nullptr;
    VisitStreak* Visits = nullptr;
    SaveBook* Book = nullptr;
    CameraRoom* Camera = nullptr;

    static constexpr const char* kFileName = "settings.txt"; // the same name for both files

    // The store of the running game: the settings asset when one started, else one made now.
    static SettingsStore* Get();
    void Construct();

    // The app file (in the app's folder, made when missing) and the shared file (in the folder
    // above); empty while the save folder is not known.
    static std::string FilePath();
    static std::string SharedFilePath();
    static bool FileExists();

    // Reads the app file (first run: the shared file, then writes both), then the shared file.
    void Load();
    // Writes every group to its file; failures are logged and the old files kept.
    void Save();

    void BecomeInstance() override;
    // The start-up hook begins listening to the app manager's restore and save notifications.
    void OnHookA() override { StartListening(); }
    void StartListening();
    void OnDataRootReady(Managed::ManagedObject* sender);
    void OnResumed(Managed::ManagedObject* sender);
    void OnPaused(Managed::ManagedObject* sender);

private:
    void ReadFile(const std::string& path);
};

void RegisterSettingsStoreClasses(Managed::Image* image);
} // namespace GameFramework
