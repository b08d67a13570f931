#include "game/serializer/objects/DeserializationContext.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/objects/EngineHooks.h"
#include "game/serializer/objects/SaveTypeRegistry.h"

// ---- deferred actions ------------------------------------------------------------------------

PendingActivation::PendingActivation(GameObject& gameObject) : m_InstanceId(gameObject.GetInstanceID())
{
}

void PendingActivation::Run()
{
    if (auto* go = dynamic_cast<GameObject*>(EngineHooks::ObjectFromInstanceId(m_InstanceId)))
        go->SetActive(true);
}

// ---- entries ---------------------------------------------------------------------------------

namespace
{
// Keeps the reader's position and readable length across a nested resolve.
class ReaderMark
{
public:
    explicit ReaderMark(TaggedBinaryReader& reader) : m_Reader(reader), m_Position(reader.GetPosition()), m_Length(reader.GetLength()) {}
    ~ReaderMark()
    {
        m_Reader.SetLength(m_Length);
        m_Reader.SetPosition(m_Position);
    }

private:
    TaggedBinaryReader& m_Reader;
    int32_t m_Position;
    int32_t m_Length;
};

class DepthGuard
{
public:
    DepthGuard(int32_t& depth, TaggedBinaryReader& reader) : m_Depth(depth)
    {
        if (++m_Depth > DeserializationContext::kMaxResolveDepth)
        {
            --m_Depth;
            reader.Fail("object references nest too deeply");
        }
    }
    ~DepthGuard() { --m_Depth; }

private:
    int32_t& m_Depth;
};

void LogMissingReader(Object* object)
{
    ErrorStringObject(("Saved object " + std::string(object->GetName()) + " has no body reader; its saved fields are not applied").c_str(),
                      object->GetInstanceID());
}
} // namespace

Object* ObjectEntry::Create(DeserializationContext& context, int32_t flags, bool deferBody)
{
    if ((flags & kResolveLookupOnly) != 0 || resolved)
        return object;
    resolved = true;
    if (type == nullptr || type->serializer == nullptr)
        return object;
    TaggedBinaryReader& reader = context.m_Reader;
    DepthGuard depth(context.m_Depth, reader);
    ReaderMark mark(reader);
    // Nested resolves jump anywhere in the chunk; this record's own reads stay inside it.
    reader.SetLength(context.m_DataLength);
    reader.SetPosition(position);
    const int32_t length = reader.ReadInt32();
    bodyEnd = reader.GetPosition() + length;
    bool bodyFollows = false;
    Object* created = type->serializer->Create(context, type->type, flags, bodyFollows);
    object = created;
    if (created == nullptr)
        return nullptr;
    if (!bodyFollows)
        return created;
    if (type->reader == nullptr)
    {
        LogMissingReader(created);
        return created;
    }
    if (deferBody)
    {
        pendingBody = reader.GetPosition();
        return created;
    }
    const int32_t bodyStart = reader.GetPosition();
    reader.SetLength(bodyEnd);
    reader.SetPosition(bodyStart);
    type->reader(created, context, bodyEnd);
    return created;
}

Object* ObjectEntry::Resolve(DeserializationContext& context, int32_t flags)
{
    return Create(context, flags, false);
}

Object* ObjectEntry::ResolveDeferred(DeserializationContext& context, int32_t flags)
{
    return Create(context, flags, true);
}

void ObjectEntry::ReadPendingBody(DeserializationContext& context)
{
    if (pendingBody == -1)
        return;
    const int32_t start = pendingBody;
    pendingBody = -1;
    if (object == nullptr || type == nullptr || type->reader == nullptr)
        return;
    TaggedBinaryReader& reader = context.m_Reader;
    DepthGuard depth(context.m_Depth, reader);
    ReaderMark mark(reader);
    reader.SetLength(context.m_DataLength);
    reader.SetPosition(start);
    reader.SetLength(bodyEnd);
    type->reader(object, context, bodyEnd);
}

// ---- context ---------------------------------------------------------------------------------

DeserializationContext::DeserializationContext(TaggedBinaryReader& reader, AssetBlobStore* store) : m_Reader(reader), m_Store(store)
{
    if (store == nullptr)
        throw std::invalid_argument("store");
    m_DataLength = reader.GetLength();
}

DeserializationContext::~DeserializationContext() = default;

void DeserializationContext::ReadObjectTable()
{
    m_DataLength = m_Reader.GetLength();
    const int32_t count = m_Reader.ReadInt32();
    // Every record takes at least its 12-byte frame, so a count the data cannot hold is not trusted
    // for the table's size.
    const int32_t fit = m_Reader.GetBytesLeft() / 12;
    const size_t room = static_cast<size_t>(std::clamp(count, 0, fit)) + 128;
    m_Entries.reserve(m_Entries.size() + room);
    m_EntryById.reserve(m_EntryById.size() + room);
    while (m_Reader.HasMore(m_DataLength))
    {
        ObjectEntry entry;
        entry.id = m_Reader.ReadInt32();
        const int32_t typeId = m_Reader.ReadInt32();
        entry.position = m_Reader.GetPosition();
        const int32_t length = m_Reader.ReadInt32();
        if (length < 0 || length > m_Reader.GetBytesLeft())
            m_Reader.Fail("record length outside the chunk");
        m_Reader.Skip(length);
        entry.bodyEnd = m_Reader.GetPosition();
        entry.type = SaveTypeRegistry::GetById(typeId);
        if (entry.type == nullptr)
            ErrorString(("Saved record of object " + std::to_string(entry.id) + " has the unknown type id " + std::to_string(typeId) +
                         "; it loads as none")
                            .c_str());
        // A later record with the same id replaces the earlier one in the map; both stay listed.
        m_EntryById[entry.id] = m_Entries.size();
        m_Entries.push_back(entry);
    }
}

void DeserializationContext::ResolveAll(const SaveType& base)
{
    const size_t count = m_Entries.size();
    for (size_t i = 0; i < count; ++i)
    {
        ObjectEntry& e = m_Entries[i];
        if (!e.resolved && e.type != nullptr && e.type->type.IsAssignableTo(base))
            e.ResolveDeferred(*this, kResolveTopLevel);
    }
    for (size_t i = 0; i < count; ++i)
    {
        ObjectEntry& e = m_Entries[i];
        if (e.pendingBody != -1 && e.type != nullptr && e.type->type.IsAssignableTo(base))
            e.ReadPendingBody(*this);
    }
}

Object* DeserializationContext::ResolveById(int32_t instanceId, int32_t flags)
{
    if (instanceId == 0)
        return nullptr;
    auto it = m_EntryById.find(instanceId);
    if (it == m_EntryById.end())
        return nullptr;
    return m_Entries[it->second].Resolve(*this, flags);
}

Object* DeserializationContext::ReadReference(int32_t flags)
{
    return ResolveById(m_Reader.ReadIntField(), flags);
}

void DeserializationContext::RunPendingActions()
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
        m_Pending[i]->Run();
}

void DeserializationContext::NoteCreated(GameObject& gameObject)
{
    m_Created.push_back(gameObject.GetInstanceID());
}

void DeserializationContext::DestroyCreated()
{
    // Children first is not needed: destroying a game object takes its subtree with it, and ids
    // already gone find nothing.
    for (int32_t id : m_Created)
        if (Object* o = EngineHooks::ObjectFromInstanceId(id))
            DestroyWithoutChecks(o);
    m_Created.clear();
}

void DeserializationContext::Clear()
{
    m_Entries.clear();
    m_EntryById.clear();
    m_Created.clear();
}

// ---- load entry points -----------------------------------------------------------------------

namespace
{
template <class Body>
bool RunLoad(DeserializationContext& context, Body&& body)
{
    try
    {
        context.ReadObjectTable();
        context.BeginUsedComponents(1024);
        body();
        context.ResolveAll(SaveType::Native(&NativeType::Component));
        context.RunPendingActions();
        context.EndUsedComponents();
        context.Clear();
        return true;
    }
    catch (const std::exception& e)
    {
        // A malformed save must not leave half a world behind or stop the game.
        ErrorString((std::string("Saved state could not be loaded: ") + e.what()).c_str());
        context.EndUsedComponents();
        context.DestroyCreated();
        context.Clear();
        return false;
    }
}

Object* AsExpected(Object* object, const SaveType& expected)
{
    if (object == nullptr || expected.IsNone())
        return object;
    return SaveType::Of(object).IsAssignableTo(expected) ? object : nullptr;
}
} // namespace

namespace TypedLoad
{
Object* LoadRoot(DeserializationContext& context, int32_t rootId, const SaveType& expected)
{
    Object* root = nullptr;
    const bool ok = RunLoad(context, [&] { root = AsExpected(context.ResolveById(rootId, kResolveTopLevel), expected); });
    return ok ? root : nullptr;
}

std::vector<Object*> LoadRoots(DeserializationContext& context, const std::vector<int32_t>& rootIds, const SaveType& expected)
{
    std::vector<Object*> roots(rootIds.size(), nullptr);
    const bool ok = RunLoad(context, [&] {
        for (size_t i = 0; i < rootIds.size(); ++i)
            roots[i] = AsExpected(context.ResolveById(rootIds[i], kResolveTopLevel), expected);
    });
    if (!ok)
        std::fill(roots.begin(), roots.end(), nullptr);
    return roots;
}
} // namespace TypedLoad

namespace ChunkLoader
{
Object* LoadRootWith(DeserializationContext& context)
{
    int32_t rootId = 0;
    try
    {
        rootId = context.GetReader().ReadInt32();
    }
    catch (const SaveDataError& e)
    {
        ErrorString((std::string("Saved state could not be loaded: ") + e.what()).c_str());
        return nullptr;
    }
    return TypedLoad::LoadRoot(context, rootId, SaveType::Native(&NativeType::GameObject));
}

Object* LoadRoot(TaggedBinaryReader& reader, AssetBlobStore* store)
{
    DeserializationContext context(reader, store);
    return LoadRootWith(context);
}

std::vector<Object*> LoadRoots(TaggedBinaryReader& reader, AssetBlobStore* store)
{
    DeserializationContext context(reader, store);
    std::vector<int32_t> ids;
    try
    {
        const TaggedBinaryReader::Block block = reader.ReadBlock(sizeof(int32_t));
        ids.resize(static_cast<size_t>(block.isNull ? 0 : block.count));
        TaggedBinaryReader::CopyBlock(block, ids.data());
    }
    catch (const SaveDataError& e)
    {
        ErrorString((std::string("Saved state could not be loaded: ") + e.what()).c_str());
        return {};
    }
    return TypedLoad::LoadRoots(context, ids, SaveType::Native(&NativeType::GameObject));
}
} // namespace ChunkLoader
