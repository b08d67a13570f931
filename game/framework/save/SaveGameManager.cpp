#include "game/framework/save/SaveGameManager.h"
#include "game/framework/save/SettingsStore.h"
#include "game/framework/save/SaveIO.h"
#include "game/framework/save/BagServices.h"
#include "game/framework/save/BlobRegistry.h"
#include "game/interaction/Draggable.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Transform/Transform.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/ObjectLinks.h"
#include "game/framework/save/SavedObject.h"
#include "game/framework/save/SavedObjectLink.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/RoomContent.h"
#include "game/interaction/RoomTable.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/engine/SpriteRecords.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SerializationContext.h"
#include "game/services/core/SaveFileTransaction.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/Transform.h"
#include "statemachine/actions/FsmVariableSerializers.h"

namespace fs = std::filesystem;
using Managed::String;

namespace GameFramework
{
namespace
{
std::string DescribeCurrentException()
{
    try
    {
        throw;
    }
    catch (const Managed::ManagedThrow& e)
    {
        Managed::Exception* ex = e.GetException();
        return ex->GetClass()->GetFullName() + " | " + Managed::ToUTF8(ex->GetMessage()) + " | " + Managed::ToUTF8(ex->GetStackTrace());
    }
    catch (const std::exception& e)
    {
        return std::string("error | ") + e.what();
    }
    catch (...)
    {
        return "unknown error";
    }
}

bool UseSharedFolder()
{
    AppManager* app = AppManager::Instance();
    return VivovEngine::Object::op_Implicit(app) && app->savingEnabled;
}

::GameObject* NativeGameObject(VivovEngine::GameObject* go)
{
    return dynamic_cast<::GameObject*>(SerializationContext::NativeOf(go));
}

template<class D>
void AddTo(ClassWideRef<D>& slot, D* h)
{
    D* field = slot.Get();
    AddHandler(field, h);
    slot.Set(field);
}

template<class D>
void RemoveFrom(ClassWideRef<D>& slot, D* h)
{
    D* field = slot.Get();
    RemoveHandler(field, h);
    slot.Set(field);
}

} // namespace

namespace SaveIO
{
bool ReadWholeFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

// Writes a file in full, flushes it and renames it over the target, so the target is either the
// old or the new file.
static void WriteStagedFile(const String* temporaryPath, const uint8_t* data, size_t size)
{
    const std::string path = Managed::ToUTF8(temporaryPath);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot create " + path);
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path);
}

void StageBytes(GameServices::SaveFileTransaction* tx, const std::string& finalPath, const uint8_t* data, size_t size)
{
    WriteStagedFile(tx->AddFile(String::New(finalPath)), data, size);
}

void StageText(GameServices::SaveFileTransaction* tx, const std::string& finalPath, const std::string& text)
{
    StageBytes(tx, finalPath, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Reads a save file into the shared buffer (replaced by one of twice the size when too small).
int32_t ReadIntoBuffer(const std::string& path, std::vector<uint8_t>& buffer)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec)
        throw SaveDataError("cannot read " + path + ": " + ec.message());
    if (static_cast<int64_t>(size) > SaveGameManager::kMaxFileBytes)
        throw SaveDataError(path + " is too large to be a save (" + std::to_string(size) + " bytes)");
    if (size > buffer.size())
        buffer.assign(static_cast<size_t>(size) * 2, 0);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw SaveDataError("cannot open " + path);
    const size_t n = size == 0 ? 0 : std::fread(buffer.data(), 1, static_cast<size_t>(size), f);
    std::fclose(f);
    if (n != size)
        throw SaveDataError(path + " ended early");
    return static_cast<int32_t>(size);
}

bool IsLive(SavedObject* o)
{
    return o != nullptr && o->IsRegistered && !o->IsDestroyed && VivovEngine::Object::op_Implicit(o);
}

void Log(const std::string& text) { GameLog::Log("Save: " + text); }
void Error(const std::string& text) { GameLog::LogError("Save: " + text); }
} // namespace SaveIO

using SaveIO::IsLive;
using SaveIO::ReadIntoBuffer;
using SaveIO::ReadWholeFile;
using SaveIO::StageText;
using SaveIO::StageBytes;

SceneAssetListReader& SceneAssetLists()
{
    static SceneAssetListReader s_Reader = nullptr;
    return s_Reader;
}

// ---- identity records and sets -----------------------------------------------------------------

IdentityRecord IdentityRecord::From(const SaveIdentity* identity)
{
    IdentityRecord r;
    if (identity == nullptr)
        return r;
    r.originApp = Managed::ToUTF8(identity->OriginApp);
    r.ownerApp = Managed::ToUTF8(identity->OwnerApp);
    r.localId = identity->LocalId;
    r.uniqueId = identity->UniqueId;
    r.size = identity->Size;
    return r;
}

bool IdentityRecord::Matches(const IdentityRecord& o) const
{
    if (uniqueId != 0 || o.uniqueId != 0)
        return uniqueId == o.uniqueId;
    return localId == o.localId && originApp == o.originApp;
}

IdentitySet::IdentitySet(Managed::List<SavedObject*>* objects)
{
    for (int32_t i = 0; objects != nullptr && i < objects->GetCount(); ++i)
        if (SavedObject* o = objects->Get(i); o != nullptr && !o->IsDestroyed)
            m_Entries.push_back(IdentityRecord::From(o->Identity));
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const IdentityRecord& a, const IdentityRecord& b) { return Compare(a, b) < 0; });
    m_Unsorted = false;
}

int IdentitySet::Compare(const IdentityRecord& a, const IdentityRecord& b)
{
    return a.Key() < b.Key() ? -1 : (a.Key() > b.Key() ? 1 : 0);
}

void IdentitySet::Add(const IdentityRecord& r)
{
    m_Entries.push_back(r);
    m_Unsorted = true;
}

void IdentitySet::AddRange(const IdentitySet& other)
{
    m_Entries.insert(m_Entries.end(), other.m_Entries.begin(), other.m_Entries.end());
    m_Unsorted = true;
}

void IdentitySet::RemoveAt(int32_t i)
{
    m_Entries.erase(m_Entries.begin() + i);
    m_Unsorted = true;
}

void IdentitySet::RemoveRange(int32_t start, int32_t count)
{
    m_Entries.erase(m_Entries.begin() + start, m_Entries.begin() + start + count);
    m_Unsorted = true;
}

bool IdentitySet::Contains(const IdentityRecord& x)
{
    if (m_Unsorted)
    {
        std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const IdentityRecord& a, const IdentityRecord& b) { return Compare(a, b) < 0; });
        m_Unsorted = false;
    }
    if (m_Entries.empty())
        return false;
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), x, [](const IdentityRecord& a, const IdentityRecord& b) { return Compare(a, b) < 0; });
    if (it != m_Entries.end() && Compare(*it, x) == 0 && it->Matches(x))
        return true;
    // Equal keys do not make equal identities (two apps may use one id): scan them all.
    return std::any_of(m_Entries.begin(), m_Entries.end(), [&](const IdentityRecord& e) { return e.Matches(x); });
}

bool IdentitySet::Parse(const std::string& json, IdentitySet& out, std::string& error)
{
    out = IdentitySet();
    rapidjson::Document doc;
    doc.Parse(json.c_str(), json.size());
    if (doc.HasParseError() || !doc.IsObject())
    {
        error = "not a JSON object";
        return false;
    }
    auto entries = doc.FindMember("Entries");
    if (entries == doc.MemberEnd())
        return true;
    if (!entries->value.IsArray())
    {
        error = "Entries is not a list";
        return false;
    }
    for (const auto& e : entries->value.GetArray())
    {
        if (!e.IsObject())
        {
            error = "an entry is not an object";
            return false;
        }
        IdentityRecord r;
        auto text = [&](const char* name, std::string& to) {
            auto m = e.FindMember(name);
            if (m != e.MemberEnd() && m->value.IsString())
                to = m->value.GetString();
        };
        auto number = [&](const char* name, int32_t& to) {
            auto m = e.FindMember(name);
            if (m != e.MemberEnd() && m->value.IsInt())
                to = m->value.GetInt();
        };
        text("OriginApp", r.originApp);
        text("OwnerApp", r.ownerApp);
        number("LocalId", r.localId);
        number("UniqueId", r.uniqueId);
        if (auto m = e.FindMember("Size"); m != e.MemberEnd() && m->value.IsNumber())
            r.size = m->value.GetFloat();
        out.m_Entries.push_back(std::move(r));
    }
    out.m_Unsorted = true;
    return true;
}

IdentitySet IdentitySet::Load(const std::string& path)
{
    std::string json;
    if (!fs::exists(path) || !ReadWholeFile(path, json) || json.empty())
        return IdentitySet();
    IdentitySet set;
    std::string error;
    if (!Parse(json, set, error))
    {
        SaveIO::Error("the identity set " + path + " is damaged (" + error + "); it is read as empty");
        return IdentitySet();
    }
    return set;
}

std::string IdentitySet::ToJson() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("Entries");
    w.StartArray();
    for (const IdentityRecord& r : m_Entries)
    {
        w.StartObject();
        w.Key("OriginApp");
        w.String(r.originApp.c_str());
        w.Key("OwnerApp");
        w.String(r.ownerApp.c_str());
        w.Key("LocalId");
        w.Int(r.localId);
        w.Key("UniqueId");
        w.Int(r.uniqueId);
        w.Key("Size");
        w.Double(r.size);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return buffer.GetString();
}

// ---- manager -------------------------------------------------------------------------------------

SaveGameManager& SaveGameManager::Instance()
{
    static SaveGameManager* s_Instance = new SaveGameManager();
    return *s_Instance;
}

bool SaveGameManager::IsValidAppId(const std::string& id)
{
    if (id.empty() || id.size() > 128 || id == "." || id == ".." || id == kSharedFolder)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

namespace
{
std::string HostIdentifier()
{
    String* identifier = VivovEngine::Application::identifier();
    return identifier != nullptr ? Managed::ToUTF8(identifier) : std::string();
}

std::string HostTemporaryCachePath() { return Managed::ToUTF8(VivovEngine::Application::temporaryCachePath()); }

void HostRestartScene()
{
    using VivovEngine::SceneManagement::SceneManager;
    SceneManager::LoadScene(SceneManager::GetActiveScene().name());
}
VivovEngine::Object* HostLoadResource(const std::string& path) { return VivovEngine::Resources::Load(String::New(path)); }
} // namespace

SaveGameManager::Host& SaveGameManager::HostCalls()
{
    static Host s_Host{&HostIdentifier, &HostTemporaryCachePath, &HostRestartScene, &HostLoadResource};
    return s_Host;
}

std::string SaveGameManager::AppId()
{
    const std::string id = HostCalls().appIdentifier();
    return IsValidAppId(id) ? id : std::string("app");
}

std::string SaveGameManager::SaveRoot()
{
    String* root = AppManager::get_SaveFolder();
    return root != nullptr ? Managed::ToUTF8(root) : std::string();
}

std::string SaveGameManager::JoinPath(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    if (b.front() == '/')
        return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}


void SaveGameManager::add_Saving(InteractionHandler* h) { AddTo(m_Saving, h); }
void SaveGameManager::remove_Saving(InteractionHandler* h) { RemoveFrom(m_Saving, h); }
void SaveGameManager::add_SavingData(SavingDataHandler* h) { AddTo(m_SavingData, h); }
void SaveGameManager::remove_SavingData(SavingDataHandler* h) { RemoveFrom(m_SavingData, h); }
void SaveGameManager::add_HolderReloadQuery(HolderReloadQuery* h) { AddTo(m_HolderReloadQuery, h); }
void SaveGameManager::remove_HolderReloadQuery(HolderReloadQuery* h) { RemoveFrom(m_HolderReloadQuery, h); }
void SaveGameManager::add_LoadStarting(SaveCallback* h) { AddTo(m_LoadStarting, h); }
void SaveGameManager::remove_LoadStarting(SaveCallback* h) { RemoveFrom(m_LoadStarting, h); }
void SaveGameManager::add_Loaded(SaveCallback* h) { AddTo(m_Loaded, h); }
void SaveGameManager::remove_Loaded(SaveCallback* h) { RemoveFrom(m_Loaded, h); }

void SaveGameManager::Register(SavableCallback* callback)
{
    if (callback == nullptr)
        return;
    if (m_Savables.Get() == nullptr)
        m_Savables.Set(Managed::List<Managed::ManagedObject*>::New());
    Managed::List<Managed::ManagedObject*>* list = m_Savables.Get();
    for (int32_t i = 0; i < list->GetCount(); ++i)
        if (list->Get(i) != nullptr && list->Get(i)->Equals(callback))
            return;
    list->Add(callback);
}

void SaveGameManager::Unregister(SavableCallback* callback)
{
    Managed::List<Managed::ManagedObject*>* list = m_Savables.Get();
    for (int32_t i = 0; list != nullptr && i < list->GetCount(); ++i)
        if (list->Get(i) != nullptr && list->Get(i)->Equals(callback))
        {
            list->RemoveAt(i);
            return;
        }
}

int32_t SaveGameManager::SavableCount() { return m_Savables.Get() != nullptr ? m_Savables.Get()->GetCount() : 0; }

void SaveGameManager::NotifySavables(SavedObject* object)
{
    Managed::List<Managed::ManagedObject*>* list = m_Savables.Get();
    for (int32_t i = 0; list != nullptr && i < list->GetCount();)
    {
        auto* c = static_cast<SavableCallback*>(list->Get(i));
        if (c == nullptr || c->GetTarget() == nullptr)
        {
            list->RemoveAt(i);
            continue;
        }
        c->Invoke(object);
        ++i;
    }
}

void SaveGameManager::Init()
{
    if (initialized)
        return;
    const std::string root = SaveRoot();
    if (root.empty())
    {
        SaveIO::Error("no save folder is set; saving stays off");
        return;
    }
    initialized = true;
    HasLoaded = false;
    SaveFolder = JoinPath(root, AppId());
    PresentSetPath = JoinPath(SaveFolder, kPresentSetFile);
    KeptSetPath = JoinPath(SaveFolder, kKeptSetFile);
    SharedFolder = JoinPath(root, kSharedFolder);
    m_Store = std::make_unique<AssetBlobStore>(JoinPath(root, kStoreDataFile), JoinPath(root, kStoreLockFile));
    IncomingFolder = JoinPath(SaveFolder, kIncomingFolder);
    std::error_code ec;
    fs::create_directories(SharedFolder, ec);
    fs::create_directories(IncomingFolder, ec);
    if (ec)
        SaveIO::Error("the save folders could not be made under " + root + ": " + ec.message());
}

bool SaveGameManager::AcquireStore()
{
    if (m_Store == nullptr)
        return false;
    // Another app of the series holds the lock while it saves or loads; a lock is released when
    // its holder ends, so only a live holder can keep it, and the wait is bounded.
    for (int32_t attempt = 0; attempt < kLockAttempts; ++attempt)
    {
        if (m_Store->Open())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kLockWaitMs));
    }
    SaveIO::Error("the save folder stays locked by another app; nothing was saved or loaded");
    return false;
}

void SaveGameManager::RaiseSaving()
{
    InteractionHandler* h = m_Saving.Get();
    if (h == nullptr)
        return;
    IsRaisingSaving = true;
    try
    {
        h->Invoke(nullptr);
    }
    catch (...)
    {
        SaveIO::Error("a saving handler failed: " + DescribeCurrentException());
    }
    IsRaisingSaving = false;
}

void SaveGameManager::RaiseSavingData(GameServices::SaveFileTransaction* transaction)
{
    SavingDataHandler* h = m_SavingData.Get();
    if (h == nullptr)
        return;
    try
    {
        h->Invoke(transaction);
    }
    catch (...)
    {
        SaveIO::Error("a saving-data handler failed: " + DescribeCurrentException());
    }
}

void SaveGameManager::InvokeLoaded()
{
    if (SaveCallback* h = m_Loaded.Get())
        h->Invoke();
}

void SaveGameManager::RestartScene() { HostCalls().restartScene(); }

std::string SaveGameManager::RoomName(RoomContent* room)
{
    if (room->RoomRef != nullptr && room->RoomRef->Name != nullptr && room->RoomRef->Name->GetLength() > 0)
        return Managed::ToUTF8(room->RoomRef->Name);
    return Managed::ToUTF8(room->gameObject()->name());
}

std::string SaveGameManager::RoomPath(RoomContent* room) const { return JoinPath(SaveFolder, RoomName(room) + kRoomExtension); }

void SaveGameManager::Save(Managed::ManagedObject*)
{
    if (!UseSharedFolder())
        return;
    Init();
    if (!initialized || !AcquireStore())
        return;
    IsSaving = true;
    const auto start = std::chrono::steady_clock::now();
    try
    {
        SavedObject::PurgeDestroyed();
        if (BagItems().updateAllStorage != nullptr)
            BagItems().updateAllStorage();
        RaiseSaving();
        const std::string temporaryRoot = HostCalls().temporaryCachePath();
        std::error_code ec;
        fs::create_directories(temporaryRoot, ec);
        auto* transaction = GameServices::SaveFileTransaction::New(String::New(temporaryRoot));
        TaggedBinaryWriter writer(kWriterCapacity);
        SerializationContext context(writer, m_Store.get());
        SaveSharedItems(transaction, context);
        SaveObjectFiles(transaction, context);
        SaveBlobs(transaction);
        RaiseSavingData(transaction);
        transaction->Commit();
        // Only a committed save takes the imported objects' files away and names itself the last
        // save, so a failure before this point leaves both as they were.
        if (UseSharedFolder())
            ClearIncoming();
        SettingsStore* settings = SettingsStore::Get();
        settings->Book->LastSavedBy = String::New(HostCalls().appIdentifier());
        settings->Save();
    }
    catch (...)
    {
        SaveIO::Error("the world could not be saved; the previous save is kept: " + DescribeCurrentException());
    }
    m_Store->Close();
    IsSaving = false;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SaveIO::Log("saved in " + std::to_string(seconds) + " s");
}

void SaveGameManager::SaveObjectFiles(GameServices::SaveFileTransaction* transaction, SerializationContext& context)
{
    UpdateKeptSet(transaction);
    StageText(transaction, PresentSetPath, IdentitySet(SavedObject::All()).ToJson());
    Managed::List<RoomContent*>* rooms = RoomContent::All();
    for (int32_t i = 0; i < rooms->GetCount(); ++i)
    {
        RoomContent* room = rooms->Get(i);
        if (!VivovEngine::Object::op_Implicit(room) || !VivovEngine::Object::op_Implicit(room->ContentRoot))
            continue;
        ::GameObject* root = NativeGameObject(room->ContentRoot);
        if (root == nullptr)
            continue;
        if (ContentSaving)
            ContentSaving(room);
        TaggedBinaryWriter& writer = context.GetWriter();
        writer.Reset();
        context.WriteGameObject(*root);
        StageBytes(transaction, RoomPath(room), writer.GetBuffer(), static_cast<size_t>(writer.GetLength()));
        writer.Reset();
        if (ContentSaved)
            ContentSaved(room);
    }
}

namespace
{
bool HasBagItem(SavedObject* o) { return o->BagItem != nullptr && VivovEngine::Object::op_Implicit(o->BagItem); }

bool HasExcludedKind(SavedObject* o)
{
    return BagItems().hasExcludedKind != nullptr && BagItems().hasExcludedKind(o->gameObject());
}

// The keeping kind on the object or one of its ancestors.
bool HasKeepingKindAbove(SavedObject* o)
{
    if (BagItems().hasKeepingKind == nullptr)
        return false;
    for (VivovEngine::Transform* t = o->transform(); t != nullptr; t = t->parent())
        if (BagItems().hasKeepingKind(t->gameObject()))
            return true;
    return false;
}
} // namespace

void SaveGameManager::UpdateKeptSet(GameServices::SaveFileTransaction* transaction)
{
    const int64_t memoryMiB = static_cast<int64_t>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
    IdentitySet kept = IdentitySet::Load(KeptSetPath);
    IdentitySet present(SavedObject::All());
    for (int32_t i = kept.Count() - 1; i >= 0; --i)
        if (!present.Contains(kept.Get(i)))
            kept.RemoveAt(i);
    double total = 0;
    IdentitySet additions;
    Managed::List<SavedObject*>* all = SavedObject::All();
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        SavedObject* o = all->Get(i);
        if (!IsLive(o) || o->IsOriginHere())
            continue;
        const IdentityRecord r = IdentityRecord::From(o->Identity);
        if (HasBagItem(o))
        {
            total += r.size;
            continue;
        }
        if (!HasKeepingKindAbove(o) && HasExcludedKind(o))
            continue;
        if (!kept.Contains(r))
            additions.Add(r);
    }
    kept.AddRange(additions);
    // Objects from other apps take memory here; the newest kept ones stay within the budget and
    // the ones that do not fit are let go (their objects leave the interaction below).
    const double budget = 0.05 * static_cast<double>(memoryMiB);
    std::vector<int32_t> unfit;
    for (int32_t i = kept.Count() - 1; i >= 0; --i)
    {
        if (total + kept.Get(i).size <= budget)
            total += kept.Get(i).size;
        else
            unfit.push_back(i);
    }
    SaveIO::Log("kept objects take " + std::to_string(total) + " of " + std::to_string(budget));
    for (int32_t i : unfit)
        kept.RemoveAt(i);
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        SavedObject* o = all->Get(i);
        if (!IsLive(o) || o->IsOriginHere() || HasBagItem(o) || HasExcludedKind(o))
            continue;
        if (!kept.Contains(IdentityRecord::From(o->Identity)))
            o->DetachFromInteraction();
    }
    StageText(transaction, KeptSetPath, kept.ToJson());
}

void SaveGameManager::SaveBlobs(GameServices::SaveFileTransaction* transaction)
{
    const std::vector<uint8_t> bytes = BlobRegistry::WriteAll();
    StageBytes(transaction, JoinPath(SaveFolder, kBlobFile), bytes.data(), bytes.size());
}

void SaveGameManager::LoadBlobs()
{
    const std::string path = JoinPath(SaveFolder, kBlobFile);
    if (!fs::exists(path))
        return;
    std::vector<uint8_t> bytes;
    const int32_t n = ReadIntoBuffer(path, bytes);
    std::string error;
    if (!BlobRegistry::ReadAll(bytes.data(), static_cast<size_t>(n), error))
        throw SaveDataError(path + ": " + error);
}

void SaveGameManager::ClearIncoming()
{
    std::error_code ec;
    if (!fs::is_directory(IncomingFolder, ec))
        return;
    for (const auto& entry : fs::directory_iterator(IncomingFolder, ec))
    {
        if (!entry.is_regular_file() || entry.path().extension() != kIncomingExtension)
            continue;
        std::error_code rm;
        fs::remove(entry.path(), rm);
        if (rm)
            SaveIO::Error("cannot delete " + entry.path().string() + ": " + rm.message());
    }
}

std::vector<std::string> SaveGameManager::ListAppFolders(bool includeOwn)
{
    std::vector<std::string> folders;
    std::error_code ec;
    const fs::path root = SaveRoot();
    for (const auto& entry : fs::directory_iterator(root, ec))
    {
        if (entry.is_symlink() || !entry.is_directory())
            continue;
        const std::string name = entry.path().filename().string();
        // Only folders named like an app id are apps; the exact name tells this app's own.
        if (!IsValidAppId(name) || (!includeOwn && name == AppId()))
            continue;
        folders.push_back(entry.path().string());
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

void SaveGameManager::RemoveFromPresentSets(const std::function<bool(const IdentityRecord&)>& predicate,
                                            GameServices::SaveFileTransaction* transaction, bool includeOwn)
{
    for (const std::string& folder : ListAppFolders(includeOwn))
    {
        const std::string path = JoinPath(folder, kPresentSetFile);
        IdentitySet set = IdentitySet::Load(path);
        bool removed = false;
        for (int32_t i = 0; i < set.Count();)
        {
            if (predicate(set.Get(i)))
            {
                set.RemoveAt(i);
                removed = true;
            }
            else
                ++i;
        }
        if (removed)
            StageText(transaction, path, set.ToJson());
    }
}

void SaveGameManager::AddToPresentSet(const std::string& folder, const std::vector<SavedObject*>& objects)
{
    const std::string path = JoinPath(folder, kPresentSetFile);
    std::string json;
    if (!fs::exists(path) || !ReadWholeFile(path, json) || json.empty())
        return;
    IdentitySet set;
    std::string error;
    if (!IdentitySet::Parse(json, set, error))
    {
        SaveIO::Error("the identity set " + path + " is damaged (" + error + "); it is left as it is");
        return;
    }
    for (SavedObject* o : objects)
        set.Add(IdentityRecord::From(o->Identity));
    try
    {
        GameServices::WriteFileReplacing(path, set.ToJson());
    }
    catch (const std::exception& e)
    {
        SaveIO::Error(e.what());
    }
}

bool SaveGameManager::SendToApp(SavedObject* object)
{
    if (!VivovEngine::Object::op_Implicit(object) || object->Identity == nullptr)
        return false;
    Init();
    if (!initialized)
        return false;
    // The target comes from saved data: only a plain app id names a folder of the series.
    const std::string target = Managed::ToUTF8(object->Identity->OriginApp);
    if (!IsValidAppId(target) || target == AppId())
    {
        SaveIO::Error("the object " + object->Identity->ToText() + " cannot be sent: \"" + target + "\" is not another app of the series");
        return false;
    }
    ::GameObject* root = NativeGameObject(object->gameObject());
    if (root == nullptr || !AcquireStore())
        return false;
    bool delivered = false;
    try
    {
        const std::string folder = JoinPath(SaveRoot(), target);
        const std::string incoming = JoinPath(folder, kIncomingFolder);
        fs::create_directories(incoming);
        // The object's file is in place (written whole, then renamed) before any present set
        // names it, so no app ever lists an object whose file is missing or cut short.
        TaggedBinaryWriter writer(kWriterCapacity);
        SerializationContext context(writer, m_Store.get());
        context.WriteGameObject(*root);
        GameServices::WriteFileReplacing(JoinPath(incoming, object->Identity->ToText() + kIncomingExtension),
                                         std::string(reinterpret_cast<const char*>(writer.GetBuffer()), static_cast<size_t>(writer.GetLength())));
        const std::string temporaryRoot = HostCalls().temporaryCachePath();
        fs::create_directories(temporaryRoot);
        auto* transaction = GameServices::SaveFileTransaction::New(String::New(temporaryRoot));
        const IdentityRecord sent = IdentityRecord::From(object->Identity);
        RemoveFromPresentSets([&](const IdentityRecord& r) { return r.Matches(sent); }, transaction, false);
        transaction->Commit();
        AddToPresentSet(folder, {object});
        delivered = true;
    }
    catch (...)
    {
        SaveIO::Error("the object " + object->Identity->ToText() + " could not be sent to " + target + ": " + DescribeCurrentException());
    }
    m_Store->Close();
    return delivered;
}

void SaveGameManager::LoadSceneAssetTable()
{
    AppManager* app = AppManager::Instance();
    if (!VivovEngine::Object::op_Implicit(app) || m_Store == nullptr)
        return;
    const VivovEngine::SceneManagement::Scene active = VivovEngine::SceneManagement::SceneManager::GetActiveScene();
    String* scene = active.IsValid() ? active.name() : String::New("");
    VivovEngine::Object* list = HostCalls().loadResource(kSceneAssetPrefix + Managed::ToUTF8(scene));
    if (!VivovEngine::Object::op_Implicit(list))
        return;
    std::vector<SceneAssetEntry> entries;
    if (SceneAssetListReader reader = SceneAssetLists())
        entries = reader(list);
    m_Store->StoreAssets(entries);
}

void SaveGameManager::Load()
{
    if (!UseSharedFolder())
    {
        InvokeLoaded();
        return;
    }
    Init();
    if (!initialized || !AcquireStore())
    {
        InvokeLoaded();
        return;
    }
    try
    {
        m_Store->LoadIndex();
    }
    catch (const SaveDataError& e)
    {
        // The numbering file is set aside and a fresh one starts; the records that name its
        // assets then load without them.
        SaveIO::Error(std::string("the asset store is damaged (") + e.what() + "); it is set aside");
        m_Store->Close();
        std::error_code ec;
        fs::rename(m_Store->GetDataPath(), m_Store->GetDataPath() + kBrokenSuffix, ec);
        if (AcquireStore())
            m_Store->LoadIndex();
    }
    if (!m_Store->IsOpen())
    {
        InvokeLoaded();
        return;
    }
    SettingsStore* settings = SettingsStore::Get();
    settings->Load();
    SavedObject::PurgeDestroyed();
    const std::string identifier = HostCalls().appIdentifier();
    const std::string lastSavedBy = settings->Book->LastSavedBy != nullptr ? Managed::ToUTF8(settings->Book->LastSavedBy) : std::string();
    if (HasLoaded && (lastSavedBy != identifier || settings->Book->SeenResetGeneration != settings->Shared->ResetGeneration))
    {
        settings->Book->SeenResetGeneration = settings->Shared->ResetGeneration;
        settings->Save();
        SavedObject::All()->Clear();
        m_Store->Close();
        initialized = false;
        RestartScene();
        return;
    }
    IsLoading = true;
    if (SaveCallback* h = m_LoadStarting.Get())
        h->Invoke();
    const auto start = std::chrono::steady_clock::now();
    try
    {
        if (!HasLoaded)
        {
            m_Store->ClearHandles();
            LoadSceneAssetTable();
            LoadBlobs();
        }
        std::vector<uint8_t> buffer(kWriterCapacity);
        {
            // Small sprites of the rooms are made on shared atlas pages while the rooms load.
            RuntimeAtlasPool atlas(1024, 1024);
            SpriteSerializer::SetAtlasPool(&atlas);
            try
            {
                LoadRoomContents(buffer);
            }
            catch (...)
            {
                SpriteSerializer::SetAtlasPool(nullptr);
                atlas.Finish();
                throw;
            }
            SpriteSerializer::SetAtlasPool(nullptr);
            atlas.Finish();
        }
        HasLoaded = true;
        LoadIncoming(buffer);
        RemoveObjectsTakenElsewhere();
        LoadSharedItems(buffer);
        // References read from the save find their objects again by registry id.
        const IdMap ids = RegisteredObject::BuildIdMap();
        ObjectLink::ResolveAll(ids);
        FsmGameObjectVariableSerializer::ResolvePending(ids);
        FsmObjectVariableSerializer::ResolvePending(ids);
        ComponentRef::ResolveAll(ids);
        SavedObjectLink::ResolveAll();
        if (BagItems().clearContainerStates != nullptr)
            BagItems().clearContainerStates();
        VivovEngine::Resources::UnloadUnusedAssets();
        Managed::CollectGarbage();
        m_Store->Purge();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        SaveIO::Log("loaded in " + std::to_string(seconds) + " s");
    }
    catch (...)
    {
        SaveIO::Error("the saved world could not be restored; it is set aside and the world starts fresh: " + DescribeCurrentException());
        SetAsideBrokenSave();
        HasLoaded = false;
        IsLoading = false;
        RestartScene();
    }
    InvokeLoaded();
    IsLoading = false;
    m_Store->Close();
}

void SaveGameManager::LoadRoomContents(std::vector<uint8_t>& buffer)
{
    std::vector<RoomContent*> rooms;
    for (int32_t i = 0; i < RoomContent::All()->GetCount(); ++i)
        rooms.push_back(RoomContent::All()->Get(i));
    for (RoomContent* room : rooms)
    {
        if (!VivovEngine::Object::op_Implicit(room))
            continue;
        if (HasLoaded)
        {
            bool reload = false;
            if (HolderReloadQuery* q = m_HolderReloadQuery.Get())
                for (int32_t k = 0; k < q->GetInvocationCount() && !reload; ++k)
                    reload = q->GetEntry(k)->Invoke(room);
            if (!reload)
                continue;
        }
        const std::string path = RoomPath(room);
        if (!fs::exists(path))
            continue;
        SaveIO::Log("reading " + path);
        if (VivovEngine::Object::op_Implicit(room->ContentRoot))
            VivovEngine::Object::DestroyImmediate(room->ContentRoot);
        room->ContentRoot = nullptr;
        const int32_t length = ReadIntoBuffer(path, buffer);
        TaggedBinaryReader reader(buffer.data(), length);
        auto* parent = dynamic_cast<::GameObject*>(SerializationContext::NativeOf(room->gameObject()));
        GameObjectSerializer::s_LoadRoot = parent != nullptr ? parent->QueryTransform() : nullptr;
        Object* root = ChunkLoader::LoadRoot(reader, m_Store.get());
        GameObjectSerializer::s_LoadRoot = nullptr;
        auto* go = dynamic_cast<::GameObject*>(root);
        if (go == nullptr)
            throw SaveDataError("the room file " + path + " could not be read");
        room->ContentRoot = static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
        room->ContentRoot->transform()->set_localPosition(VivovEngine::Vector3{0, 0, 0});
    }
    GameObjectSerializer::s_LoadRoot = nullptr;
}

void SaveGameManager::LoadIncoming(std::vector<uint8_t>& buffer)
{
    std::error_code ec;
    if (!fs::is_directory(IncomingFolder, ec))
        return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(IncomingFolder, ec))
        if (entry.is_regular_file() && entry.path().extension() == kIncomingExtension)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        Object* root = nullptr;
        try
        {
            const int32_t length = ReadIntoBuffer(file.string(), buffer);
            TaggedBinaryReader reader(buffer.data(), length);
            root = ChunkLoader::LoadRoot(reader, m_Store.get());
        }
        catch (const SaveDataError& e)
        {
            SaveIO::Error(e.what());
        }
        auto* go = dynamic_cast<::GameObject*>(root);
        if (go == nullptr)
        {
            // One damaged arrival does not cost the rest of the save: it is set aside alone.
            SaveIO::Error("the arrived object " + file.string() + " could not be read; it is set aside");
            fs::rename(file, file.string() + kBrokenSuffix, ec);
            continue;
        }
        auto* wrapper = static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(go));
        wrapper->transform()->set_localScale(VivovEngine::Vector3{1, 1, 1});
        Managed::ArrayOf<SavedObject*> arrived = wrapper->GetComponentsInChildren<SavedObject>(true);
        const int32_t count = arrived != nullptr ? arrived->GetLength() : 0;
        Managed::List<SavedObject*>* all = SavedObject::All();
        std::vector<SavedObject*> replaced;
        for (int32_t i = 0; i < all->GetCount(); ++i)
        {
            SavedObject* o = all->Get(i);
            bool isNew = false;
            for (int32_t k = 0; k < count && !isNew; ++k)
                isNew = arrived->GetUnchecked(k) == o;
            if (isNew || o == nullptr)
                continue;
            for (int32_t k = 0; k < count; ++k)
                if (SaveIdentity::AreEqual(o->Identity, arrived->GetUnchecked(k)->Identity))
                {
                    replaced.push_back(o);
                    break;
                }
        }
        for (SavedObject* o : replaced)
            o->RemoveFromWorld();
        String* app = String::New(AppId());
        for (int32_t k = 0; k < count; ++k)
            if (SaveIdentity* id = arrived->GetUnchecked(k)->Identity)
                id->OwnerApp = app;
        if (VivovEngine::MonoBehaviour* item = BagItems().itemOf != nullptr ? BagItems().itemOf(wrapper) : nullptr;
            item != nullptr && VivovEngine::Object::op_Implicit(item) && BagItems().storeInBag != nullptr)
            BagItems().storeInBag(item, true, false, false);
        if (Draggable* d = wrapper->GetComponent<Draggable>(); VivovEngine::Object::op_Implicit(d))
            d->SnapToStartSocket(true);
        if (count > 0)
            NotifySavables(arrived->GetUnchecked(0));
    }
}

void SaveGameManager::RemoveObjectsTakenElsewhere()
{
    IdentitySet own = IdentitySet::Load(PresentSetPath);
    IdentitySet others;
    for (const std::string& folder : ListAppFolders(false))
    {
        IdentitySet set = IdentitySet::Load(JoinPath(folder, kPresentSetFile));
        if (!set.IsEmpty())
            others.AddRange(set);
    }
    if (others.IsEmpty())
        return;
    std::vector<SavedObject*> taken;
    Managed::List<SavedObject*>* all = SavedObject::All();
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        SavedObject* o = all->Get(i);
        if (!IsLive(o))
            continue;
        const IdentityRecord r = IdentityRecord::From(o->Identity);
        if (!own.Contains(r) && others.Contains(r))
            taken.push_back(o);
    }
    for (SavedObject* o : taken)
        o->RemoveFromWorld();
}

bool SaveGameManager::SetAsideBrokenSave()
{
    bool all = true;
    std::error_code ec;
    if (!fs::is_directory(SaveFolder, ec))
        return true;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(SaveFolder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (it->is_symlink() || !it->is_regular_file() || name == kSettingsFile || name.ends_with(kBrokenSuffix))
            continue;
        files.push_back(p);
    }
    for (const fs::path& p : files)
    {
        std::error_code rn;
        fs::rename(p, p.string() + kBrokenSuffix, rn);
        if (rn)
        {
            SaveIO::Error("cannot set aside " + p.string() + ": " + rn.message());
            all = false;
        }
    }
    return all;
}

void SaveGameManager::ResetSave()
{
    if (m_Store != nullptr)
    {
        if (m_Store->IsOpen())
            m_Store->Reset();
        else if (AcquireStore())
        {
            m_Store->Reset();
            m_Store->Close();
        }
    }
    HasLoaded = false;
    // Only this app's own files go; the series' shared files, the settings and files set aside
    // after damage stay, and links are not followed out of the folder.
    std::error_code ec;
    std::vector<fs::path> doomed;
    if (!SaveFolder.empty() && fs::is_directory(SaveFolder, ec))
        for (auto it = fs::recursive_directory_iterator(SaveFolder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        {
            const std::string name = it->path().filename().string();
            if (it->is_symlink() || !it->is_regular_file() || name == kSettingsFile || name.ends_with(kBrokenSuffix))
                continue;
            doomed.push_back(it->path());
        }
    for (const fs::path& p : doomed)
    {
        std::error_code rm;
        fs::remove(p, rm);
        if (rm)
            SaveIO::Error("cannot delete " + p.string() + ": " + rm.message());
    }
    if (SaveFolder.empty())
        return;
    SettingsStore* settings = SettingsStore::Get();
    settings->Load();
    settings->Shared->ResetGeneration += 1;
    settings->Book->SeenResetGeneration = settings->Shared->ResetGeneration;
    settings->Save();
}

void SaveGameManager::ResetForTests()
{
    if (m_Store != nullptr)
        m_Store->Close();
    m_Store.reset();
    initialized = false;
    SaveFolder.clear();
    SharedFolder.clear();
    IncomingFolder.clear();
    PresentSetPath.clear();
    KeptSetPath.clear();
    IsLoading = HasLoaded = IsRaisingSaving = IsSaving = false;
    if (SettingsStore* settings = SettingsStore::Instance(); settings != nullptr)
        settings->Construct();
    m_Saving.Set(nullptr);
    m_SavingData.Set(nullptr);
    m_HolderReloadQuery.Set(nullptr);
    m_LoadStarting.Set(nullptr);
    m_Loaded.Set(nullptr);
    m_Savables.Set(nullptr);
    ContentSaving = nullptr;
    ContentSaved = nullptr;
}
} // namespace GameFramework
