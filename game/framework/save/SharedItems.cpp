// The bag items the apps of a series exchange through the shared folder: each app publishes the
// items it owns into its data and index files at every save and re-creates, at every load, the
// items the other apps published that its world lacks. The other apps' files are read as
// untrusted input: every name, length and offset is checked before it is used.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "game/framework/save/BagServices.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/framework/save/SaveIO.h"
#include "game/framework/save/SavedObject.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/Draggable.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SerializationContext.h"
#include "game/services/core/SaveFileTransaction.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Transform.h"

namespace fs = std::filesystem;

namespace GameFramework
{
BagItemServices& BagItems()
{
    static BagItemServices s_Services;
    return s_Services;
}

namespace
{
constexpr int32_t kKinematicBody = 1;

void PutShared32(std::vector<uint8_t>& out, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void PutShared64(std::vector<uint8_t>& out, int64_t v)
{
    const uint64_t u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

template<class T>
T GetLittleEndian(const uint8_t* p)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    return static_cast<T>(u);
}

::GameObject* NativeOfGameObject(VivovEngine::GameObject* go)
{
    return dynamic_cast<::GameObject*>(SerializationContext::NativeOf(go));
}

bool IsLiveItem(VivovEngine::MonoBehaviour* item) { return item != nullptr && VivovEngine::Object::op_Implicit(item); }

bool AnyLiveObjectMatches(const IdentityRecord& identity)
{
    Managed::List<SavedObject*>* all = SavedObject::All();
    for (int32_t i = 0; i < all->GetCount(); ++i)
        if (SavedObject* o = all->Get(i); SaveIO::IsLive(o) && IdentityRecord::From(o->Identity).Matches(identity))
            return true;
    return false;
}

// The index records of one file; a damaged file is logged and gives the records before the damage.
void ReadIndexFile(const std::string& indexPath, std::vector<SharedIndexEntry>& out)
{
    std::error_code ec;
    const auto size = fs::file_size(indexPath, ec);
    if (ec || static_cast<int64_t>(size) > SaveGameManager::kMaxFileBytes)
    {
        SaveIO::Error("the shared index " + indexPath + " cannot be read; its items are left out");
        return;
    }
    std::string bytes;
    if (!SaveIO::ReadWholeFile(indexPath, bytes))
    {
        SaveIO::Error("the shared index " + indexPath + " cannot be read; its items are left out");
        return;
    }
    const std::string dataPath = indexPath.substr(0, indexPath.size() - std::strlen(SaveGameManager::kSharedIndexSuffix));
    std::string error;
    if (!SharedFiles::ParseIndex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), dataPath, out, error))
        SaveIO::Error("the shared index " + indexPath + " is damaged (" + error + "); the records after it are left out");
}

// One data file of the shared folder, opened once for all of its records.
class DataFile
{
public:
    explicit DataFile(const std::string& path) : m_Path(path)
    {
        std::error_code ec;
        if (fs::is_regular_file(path, ec))
        {
            m_Size = static_cast<int64_t>(fs::file_size(path, ec));
            if (!ec)
                m_File = std::fopen(path.c_str(), "rb");
        }
    }
    ~DataFile()
    {
        if (m_File != nullptr)
            std::fclose(m_File);
    }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    bool IsOpen() const { return m_File != nullptr; }

    // The record at the offset into the buffer (grown to twice its length when short); its
    // length, or throws SaveDataError when the record does not lie inside the file.
    int32_t ReadRecord(int64_t offset, std::vector<uint8_t>& buffer)
    {
        if (offset < 0 || offset > m_Size - 4)
            throw SaveDataError("the record offset " + std::to_string(offset) + " lies outside " + m_Path);
        uint8_t word[4];
        if (std::fseek(m_File, static_cast<long>(offset), SEEK_SET) != 0 || std::fread(word, 1, 4, m_File) != 4)
            throw SaveDataError("cannot read " + m_Path);
        const int32_t n = GetLittleEndian<int32_t>(word);
        if (n < 0 || n > m_Size - offset - 4)
            throw SaveDataError("the record at " + std::to_string(offset) + " of " + m_Path + " has the bad length " + std::to_string(n));
        if (buffer.size() < static_cast<size_t>(n))
            buffer.assign(static_cast<size_t>(n) * 2, 0);
        if (n > 0 && std::fread(buffer.data(), 1, static_cast<size_t>(n), m_File) != static_cast<size_t>(n))
            throw SaveDataError(m_Path + " ended early");
        return n;
    }

private:
    std::string m_Path;
    std::FILE* m_File = nullptr;
    int64_t m_Size = 0;
};
} // namespace

// ---- byte layouts ----------------------------------------------------------------------------------

void SharedFiles::WriteString(std::vector<uint8_t>& out, const std::string& text)
{
    uint32_t n = static_cast<uint32_t>(text.size());
    while (n >= 0x80)
    {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), text.begin(), text.end());
}

bool SharedFiles::ReadString(const uint8_t* data, size_t size, size_t& position, std::string& text, size_t limit)
{
    uint64_t n = 0;
    for (int shift = 0;; shift += 7)
    {
        if (shift > 28 || position >= size)
            return false;
        const uint8_t b = data[position++];
        n |= static_cast<uint64_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0)
            break;
    }
    if (n > limit || n > size - position)
        return false;
    text.assign(reinterpret_cast<const char*>(data + position), static_cast<size_t>(n));
    position += static_cast<size_t>(n);
    return true;
}

void SharedFiles::WriteIndexRecord(std::vector<uint8_t>& out, int64_t offset, const IdentityRecord& identity)
{
    PutShared64(out, offset);
    WriteString(out, identity.ownerApp);
    WriteString(out, identity.originApp);
    PutShared32(out, identity.localId);
    PutShared32(out, identity.uniqueId);
}

bool SharedFiles::ParseIndex(const uint8_t* data, size_t size, const std::string& dataPath, std::vector<SharedIndexEntry>& out,
                             std::string& error)
{
    size_t p = 0;
    while (p < size)
    {
        SharedIndexEntry e;
        e.DataPath = dataPath;
        if (size - p < 8)
        {
            error = "a record ends inside its offset";
            return false;
        }
        e.Offset = GetLittleEndian<int64_t>(data + p);
        p += 8;
        if (!ReadString(data, size, p, e.Identity.ownerApp, SaveGameManager::kMaxIndexText) ||
            !ReadString(data, size, p, e.Identity.originApp, SaveGameManager::kMaxIndexText))
        {
            error = "an app id runs past the end or is too long";
            return false;
        }
        if (size - p < 8)
        {
            error = "a record ends inside its identity";
            return false;
        }
        e.Identity.localId = GetLittleEndian<int32_t>(data + p);
        e.Identity.uniqueId = GetLittleEndian<int32_t>(data + p + 4);
        p += 8;
        if (e.Offset < 0)
        {
            error = "a record has the negative offset " + std::to_string(e.Offset);
            return false;
        }
        out.push_back(std::move(e));
    }
    return true;
}

// ---- listing -------------------------------------------------------------------------------------

std::string SaveGameManager::SharedDataPath() const { return JoinPath(SharedFolder, AppId() + kSharedDataSuffix); }

std::vector<std::string> SaveGameManager::ListSharedIndexFiles(const std::string& folder, bool includeOwn)
{
    std::vector<std::string> paths;
    const std::string suffix = std::string(kSharedDataSuffix) + kSharedIndexSuffix;
    const std::string own = AppId() + suffix;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec))
    {
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        const std::string name = entry.path().filename().string();
        // Only "<app id>.bag.indx" names an app's index; its data file then lies beside it.
        if (name.size() <= suffix.size() || !name.ends_with(suffix) || !IsValidAppId(name.substr(0, name.size() - suffix.size())))
            continue;
        if (!includeOwn && name == own)
            continue;
        paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::pair<std::string, std::vector<SharedIndexEntry>>> SaveGameManager::ReadSharedIndexes(bool includeOwn)
{
    std::vector<std::pair<std::string, std::vector<SharedIndexEntry>>> indexes;
    for (const std::string& path : ListSharedIndexFiles(SharedFolder, includeOwn))
    {
        indexes.emplace_back(path, std::vector<SharedIndexEntry>());
        ReadIndexFile(path, indexes.back().second);
    }
    return indexes;
}

// ---- save ------------------------------------------------------------------------------------------

std::vector<SavedObject*> SaveGameManager::SaveSharedItems(GameServices::SaveFileTransaction* transaction, SerializationContext& context,
                                                           const std::vector<SavedObject*>& untouched)
{
    const BagItemServices& bag = BagItems();
    std::vector<SavedObject*> candidates;
    Managed::List<SavedObject*>* all = SavedObject::All();
    for (int32_t i = 0; i < all->GetCount(); ++i)
        if (SavedObject* o = all->Get(i); SaveIO::IsLive(o) && IsLiveItem(o->BagItem))
            candidates.push_back(o);

    const std::string app = AppId();
    Managed::String* appText = Managed::String::New(app);
    std::vector<SavedObject*> published;
    for (SavedObject* c : candidates)
    {
        if (std::find(untouched.begin(), untouched.end(), c) != untouched.end())
        {
            published.push_back(c);
            continue;
        }
        // An item below one that already left with its holder left with it.
        if (!SaveIO::IsLive(c))
            continue;
        VivovEngine::MonoBehaviour* item = c->BagItem;
        if (!c->Identity->IsOwnedHere())
        {
            // Another app took the item since this one last saved: it leaves this world.
            VivovEngine::GameObject* go = c->gameObject();
            if (bag.bagRemoveObject != nullptr)
                bag.bagRemoveObject(bag.storageKey != nullptr ? bag.storageKey(item) : nullptr, go);
            SaveIO::Log("the bag item " + Managed::ToUTF8(go->name()) + " now belongs to " + Managed::ToUTF8(c->Identity->OwnerApp) +
                        "; it leaves this app");
            VivovEngine::Object::DestroyImmediate(go);
            continue;
        }
        if (bag.keepLocal != nullptr && bag.keepLocal(item))
            continue;
        Managed::ArrayOf<SavedObject*> below = c->GetComponentsInChildren<SavedObject>(true);
        for (int32_t k = 0; below != nullptr && k < below->GetLength(); ++k)
            if (SavedObject* o = below->GetUnchecked(k); o != nullptr && o->Identity != nullptr)
                o->Identity->OwnerApp = c->Identity->OwnerApp;
        published.push_back(c);
    }

    for (int32_t i = 0; i < all->GetCount(); ++i)
        if (SavedObject* o = all->Get(i); SaveIO::IsLive(o) && o->Identity != nullptr)
            o->Identity->OwnerApp = appText;

    IdentitySet present(SavedObject::All());
    IdentitySet publishedSet;
    for (SavedObject* c : published)
        publishedSet.Add(IdentityRecord::From(c->Identity));
    CompactSharedIndexes([&](const IdentityRecord& r) { return publishedSet.Contains(r); }, transaction, false);
    RemoveFromPresentSets([&](const IdentityRecord& r) { return present.Contains(r); }, transaction, false);

    std::vector<uint8_t> data;
    std::vector<uint8_t> index;
    TaggedBinaryWriter& writer = context.GetWriter();
    for (SavedObject* c : published)
    {
        ::GameObject* root = NativeOfGameObject(c->gameObject());
        if (root == nullptr)
            continue;
        writer.Reset();
        context.WriteGameObject(*root);
        const int64_t offset = static_cast<int64_t>(data.size());
        PutShared32(data, writer.GetLength());
        data.insert(data.end(), writer.GetBuffer(), writer.GetBuffer() + writer.GetLength());
        writer.Reset();
        SharedFiles::WriteIndexRecord(index, offset, IdentityRecord::From(c->Identity));
    }
    SaveIO::StageBytes(transaction, SharedDataPath(), data.data(), data.size());
    SaveIO::StageBytes(transaction, SharedIndexPath(), index.data(), index.size());
    return published;
}

void SaveGameManager::CompactSharedIndexes(const std::function<bool(const IdentityRecord&)>& predicate,
                                           GameServices::SaveFileTransaction* transaction, bool includeOwn)
{
    for (auto& [indexPath, entries] : ReadSharedIndexes(includeOwn))
    {
        const size_t before = entries.size();
        std::erase_if(entries, [&](const SharedIndexEntry& e) { return predicate(e.Identity); });
        if (entries.size() == before)
            continue;
        const std::string dataPath = indexPath.substr(0, indexPath.size() - std::strlen(kSharedIndexSuffix));
        DataFile old(dataPath);
        std::vector<uint8_t> record;
        std::vector<uint8_t> newData;
        std::vector<uint8_t> newIndex;
        for (const SharedIndexEntry& e : entries)
        {
            int32_t n = 0;
            try
            {
                if (!old.IsOpen())
                    throw SaveDataError("the shared data file " + dataPath + " is missing");
                n = old.ReadRecord(e.Offset, record);
            }
            catch (const SaveDataError& error)
            {
                // A record that cannot be read cannot be carried over; the rest still are.
                SaveIO::Error(std::string(error.what()) + "; the item " + e.Identity.originApp + "#" + std::to_string(e.Identity.localId) +
                              " is dropped from the shared files");
                continue;
            }
            const int64_t offset = static_cast<int64_t>(newData.size());
            PutShared32(newData, n);
            newData.insert(newData.end(), record.begin(), record.begin() + n);
            SharedFiles::WriteIndexRecord(newIndex, offset, e.Identity);
        }
        SaveIO::StageBytes(transaction, indexPath, newIndex.data(), newIndex.size());
        SaveIO::StageBytes(transaction, dataPath, newData.data(), newData.size());
    }
}

// ---- load ------------------------------------------------------------------------------------------

std::vector<VivovEngine::MonoBehaviour*> SaveGameManager::LoadSharedItems(std::vector<uint8_t>& buffer)
{
    std::vector<SharedIndexEntry> entries;
    for (const std::string& path : ListSharedIndexFiles(SharedFolder, true))
        ReadIndexFile(path, entries);
    std::error_code ec;
    const bool hasOwnSave = fs::exists(PresentSetPath, ec);
    if (buffer.size() < static_cast<size_t>(kWriterCapacity))
        buffer.resize(static_cast<size_t>(kWriterCapacity));

    const BagItemServices& bag = BagItems();
    const std::string app = AppId();
    const std::string ownData = SharedDataPath();
    AppManager* appManager = AppManager::Instance();
    VivovEngine::Transform* parent = VivovEngine::Object::op_Implicit(appManager) ? appManager->transform() : nullptr;
    std::map<std::string, std::unique_ptr<DataFile>> opened;
    std::vector<VivovEngine::MonoBehaviour*> loaded;
    for (const SharedIndexEntry& e : entries)
    {
        const bool ownedHere = e.Identity.ownerApp == app;
        if (ownedHere ? hasOwnSave : AnyLiveObjectMatches(e.Identity))
            continue;
        std::unique_ptr<DataFile>& file = opened[e.DataPath];
        if (file == nullptr)
            file = std::make_unique<DataFile>(e.DataPath);
        if (!file->IsOpen())
        {
            SaveIO::Error("the shared data file " + e.DataPath + " is missing; its item is left out");
            continue;
        }
        ::Object* root = nullptr;
        try
        {
            const int32_t n = file->ReadRecord(e.Offset, buffer);
            TaggedBinaryReader reader(buffer.data(), n);
            root = ChunkLoader::LoadRoot(reader, m_Store.get());
        }
        catch (const SaveDataError& error)
        {
            // Another app's damaged record costs only that item, never this app's save.
            SaveIO::Error(std::string("a shared bag item cannot be read: ") + error.what());
            continue;
        }
        auto* native = dynamic_cast<::GameObject*>(root);
        if (native == nullptr)
        {
            SaveIO::Error("a shared bag item of " + e.DataPath + " could not be made; it is left out");
            continue;
        }
        auto* g = static_cast<VivovEngine::GameObject*>(Scripting::ScriptingWrapperFor(native));
        if (Draggable* d = g->GetComponent<Draggable>(); VivovEngine::Object::op_Implicit(d))
            d->CurrentHolder = nullptr;
        VivovEngine::Transform* t = g->transform();
        t->set_position(VivovEngine::Vector3{0, -10, 0});
        t->set_rotation(VivovEngine::Quaternion::identity());
        if (parent != nullptr)
            t->SetParent(parent);
        VivovEngine::MonoBehaviour* item = bag.itemOf != nullptr ? bag.itemOf(g) : nullptr;
        if (IsLiveItem(item) && item->enabled())
        {
            if (bag.setup != nullptr)
                bag.setup(item);
            if (auto* body = g->GetComponent<VivovEngine::Rigidbody2D>(); VivovEngine::Object::op_Implicit(body))
                body->set_bodyType(kKinematicBody);
            if (bag.inBag != nullptr && bag.inBag(item) && bag.storeInBag != nullptr)
                bag.storeInBag(item, false, true, false);
        }
        if (item != nullptr)
            loaded.push_back(item);
        if (!ownedHere && e.DataPath == ownData)
            if (SavedObject* o = g->GetComponent<SavedObject>(); VivovEngine::Object::op_Implicit(o) && o->Identity != nullptr)
                o->Identity->OwnerApp = Managed::String::New(app);
    }
    return loaded;
}
} // namespace GameFramework
