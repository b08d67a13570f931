#include "game/framework/save/SettingsStore.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "game/framework/core/GameLog.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/InteractionServices.h"
#include "game/services/core/SaveFileTransaction.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/SmallTypes.h"

namespace fs = std::filesystem;

namespace GameFramework
{
namespace
{
constexpr int64_t kTicksPerDay = 864000000000LL;

struct Group
{
    const char* name;
    bool perApp;
    Managed::ManagedObject* object;
};

std::vector<Group> Groups(SettingsStore& s)
{
    // File order: the shared group alone in the shared file, the others in the app file.
    return {{"Shared", false, s.Shared}, {"VisitStreak", true, s.Visits}, {"SaveBook", true, s.Book}, {"CameraRoom", true, s.Camera}};
}

std::string ToJson(Managed::ManagedObject* group)
{
    using Fn = Managed::String* (*)(Managed::ManagedObject*, bool);
    return Managed::ToUTF8(VivovEngine::Bound<"VivovEngine.JsonUtility::ToJsonInternal", Fn>()(group, false));
}

void OverwriteFromJson(const std::string& json, Managed::ManagedObject* group)
{
    using Fn = Managed::ManagedObject* (*)(Managed::String*, Managed::ManagedObject*, Managed::ManagedObject*);
    VivovEngine::Bound<"VivovEngine.JsonUtility::FromJsonInternal", Fn>()(Managed::String::New(json), group, nullptr);
}

// The app's own folder under the data root the app manager set up; empty before that.
std::string AppFolder()
{
    const std::string root = SaveGameManager::SaveRoot();
    return root.empty() ? root : SaveGameManager::JoinPath(root, SaveGameManager::AppId());
}

bool IsSet(Managed::String* s) { return s != nullptr && s->GetLength() > 0; }

// The interaction layer's memory of the room left, kept in the store's camera room.
void RememberLeftRoom(Managed::String* room, float relativeCameraX)
{
    SettingsStore* store = SettingsStore::Get();
    store->Camera->RoomName = room;
    store->Camera->RoomPosition = relativeCameraX;
    store->Save();
}

bool SavedCameraRoom(Managed::String*& room, float& relativeCameraX)
{
    SettingsStore* store = SettingsStore::Get();
    room = store->Camera->RoomName;
    relativeCameraX = store->Camera->RoomPosition;
    return IsSet(room);
}
} // namespace

void SharedSettings::set_Count(int32_t value)
{
    count = value;
    if (CountChanged != nullptr)
        CountChanged->Invoke(value);
}

void VisitStreak::RecordVisit()
{
    Count += 1;
    LastVisit = static_cast<int64_t>(VivovEngine::SystemClock::now().m_DateData);
}

bool VisitStreak::CheckNewDay()
{
    if (LastVisit != 0)
    {
        const VivovEngine::DateTime last{static_cast<uint64_t>(LastVisit)};
        const int64_t days = (VivovEngine::SystemClock::now().Ticks() - last.Ticks()) / kTicksPerDay;
        if (days <= 0)
            return false;
    }
    if (CountChanged != nullptr)
        CountChanged->Invoke(Count);
    return true;
}

void SaveBook::Construct() { ResetDates = Managed::List<int64_t>::New(); }

SettingsStore* SettingsStore::Get()
{
    if (SettingsStore* s = Instance(); s != nullptr)
        return s;
    auto* made = VivovEngine::ScriptableObject::CreateInstance<SettingsStore>();
    made->Singleton<SettingsStore>::BecomeInstance();
    return made;
}

void SettingsStore::Construct()
{
    Shared = Managed::New<SharedSettings>();
    Visits = Managed::New<VisitStreak>();
    Book = Managed::New<SaveBook>();
    Book->Construct();
    Camera = Managed::New<CameraRoom>();
}

std::string SettingsStore::FilePath()
{
    const std::string folder = AppFolder();
    if (folder.empty())
        return std::string();
    std::error_code ec;
    fs::create_directories(folder, ec);
    return (fs::path(folder) / kFileName).string();
}

std::string SettingsStore::SharedFilePath()
{
    const std::string root = SaveGameManager::SaveRoot();
    return root.empty() ? root : SaveGameManager::JoinPath(root, kFileName);
}

bool SettingsStore::FileExists()
{
    const std::string path = FilePath();
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

void SettingsStore::ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::string name, json;
    std::vector<Group> groups = Groups(*this);
    // Pairs of lines; a name on the last line without its JSON line is ignored.
    while (std::getline(in, name) && std::getline(in, json))
    {
        for (const Group& g : groups)
        {
            if (name != g.name)
                continue;
            // A damaged line keeps the group as it was and the other pairs still apply.
            try
            {
                OverwriteFromJson(json, g.object);
            }
            catch (const Managed::ManagedThrow&)
            {
                GameLog::LogError("Settings: the group " + name + " in " + path + " is damaged; its values are kept");
            }
        }
    }
}

void SettingsStore::Load()
{
    if (Shared == nullptr)
        Construct();
    const std::string app = FilePath();
    if (app.empty())
        return;
    const std::string shared = SharedFilePath();
    std::error_code ec;
    if (fs::is_regular_file(app, ec))
        ReadFile(app);
    else
    {
        // First run: what the other apps of the series share survives, then both files are written.
        if (fs::is_regular_file(shared, ec))
            ReadFile(shared);
        Save();
    }
    if (fs::is_regular_file(shared, ec))
        ReadFile(shared);
}

void SettingsStore::Save()
{
    if (Shared == nullptr)
        Construct();
    const std::string app = FilePath();
    if (app.empty())
        return;
    std::string appLines, sharedLines;
    for (const Group& g : Groups(*this))
        (g.perApp ? appLines : sharedLines) += std::string(g.name) + "\n" + ToJson(g.object) + "\n";
    try
    {
        GameServices::WriteFileReplacing(app, appLines);
        GameServices::WriteFileReplacing(SharedFilePath(), sharedLines);
    }
    catch (const std::exception& e)
    {
        VivovEngine::Debug::LogError(Managed::String::New(std::string("Settings could not be saved: ") + e.what()));
    }
}

void SettingsStore::BecomeInstance()
{
    Singleton<SettingsStore>::BecomeInstance();
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
        app->add_SaveFolderReady(InteractionHandler::Create(this, &SettingsStore::OnDataRootReady));
}

void SettingsStore::OnDataRootReady(Managed::ManagedObject*)
{
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
        app->remove_SaveFolderReady(InteractionHandler::Create(this, &SettingsStore::OnDataRootReady));
    Load();
    Managed::String* appId = Managed::String::New(SaveGameManager::AppId());
    const std::string stamp = Book->AppIdStamp != nullptr ? Managed::ToUTF8(Book->AppIdStamp) : std::string();
    if (stamp != Managed::ToUTF8(appId) || Book->SeenResetGeneration != Shared->ResetGeneration)
    {
        Book->AppIdStamp = appId;
        Book->SeenResetGeneration = Shared->ResetGeneration;
        Save();
    }
}

void SettingsStore::StartListening()
{
    IsListening = true;
    if (AppManager* app = AppManager::Instance(); VivovEngine::Object::op_Implicit(app))
    {
        app->add_Restoring(InteractionHandler::Create(this, &SettingsStore::OnResumed));
        app->add_Saving(InteractionHandler::Create(this, &SettingsStore::OnPaused));
    }
}

void SettingsStore::OnResumed(Managed::ManagedObject*)
{
    if (!IsListening)
        return;
    SettingsStore* store = Get();
    store->Load();
    // Back from the app the cross-app room led to: start from the first room again.
    Managed::String* identifier = VivovEngine::Application::identifier();
    if (IsSet(store->Shared->ReturnApp) && identifier != nullptr && Managed::ToUTF8(store->Shared->ReturnApp) == Managed::ToUTF8(identifier))
    {
        store->Camera->RoomName = Managed::String::New("");
        store->Camera->RoomPosition = 0.0f;
        store->Shared->ReturnApp = Managed::String::New("");
        store->Save();
    }
}

void SettingsStore::OnPaused(Managed::ManagedObject*) { Save(); }

void RegisterSettingsStoreClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<SharedSettings>(image, "", "SharedSettings")
        .Serializable()
        .Field("Count", &SharedSettings::count)
        .Field("ResetGeneration", &SharedSettings::ResetGeneration)
        .Field("LinkMarker", &SharedSettings::LinkMarker)
        .Field("ReturnApp", &SharedSettings::ReturnApp);
    DefineClass<VisitStreak>(image, "", "VisitStreak").Serializable().Field("Count", &VisitStreak::Count).Field("LastVisit", &VisitStreak::LastVisit);
    DefineClass<SaveBook>(image, "", "SaveBook")
        .Serializable()
        .Field("ResetDates", &SaveBook::ResetDates)
        .Field("LastSavedBy", &SaveBook::LastSavedBy)
        .Field("AppIdStamp", &SaveBook::AppIdStamp)
        .Field("SeenResetGeneration", &SaveBook::SeenResetGeneration)
        .Constructor(&SaveBook::Construct);
    DefineClass<CameraRoom>(image, "", "CameraRoom").Serializable().Field("RoomName", &CameraRoom::RoomName).Field("RoomPosition", &CameraRoom::RoomPosition);
    RegisterClosedBase<Singleton<SettingsStore>>(image, "Singleton", "SettingsStore");
    auto store = DefineClass<SettingsStore>(image, "", "SettingsStore");
    store.Field("IsListening", &SettingsStore::IsListening)
        .Field("Shared", &SettingsStore::Shared)
        .Field("VisitStreak", &SettingsStore::Visits)
        .Field("SaveBook", &SettingsStore::Book)
        .Field("CameraRoom", &SettingsStore::Camera)
        .Constructor(&SettingsStore::Construct);
    Singleton<SettingsStore>::RegisterMessages(store);
    Interaction().rememberLeftRoom = &RememberLeftRoom;
    Interaction().savedCameraRoom = &SavedCameraRoom;
}
} // namespace GameFramework
