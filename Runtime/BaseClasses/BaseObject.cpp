// Object, the object registry (instance-ID map, per-class sets), production, deletion and events.

#include "Runtime/BaseClasses/BaseObject.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/InstanceIDTable.h"
#include "Runtime/BaseClasses/ObjectRegistration.h"
#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicOps.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/SimpleLock.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

struct ObjectEventEntry
{
    void* userData;
    ObjectEventEntry* next;
    ObjectEventCallback callback;
    volatile int32_t refCount;
};

namespace
{
// Objects come from size-class slabs at a fixed stride, so the low bits of their addresses repeat:
// the bucket is taken from the high half of the product, which every address bit reaches.
struct ObjectAddressHash
{
    uint32_t operator()(const Object* p) const
    {
        return static_cast<uint32_t>((reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15ull) >> 32);
    }
};
typedef OpenHashSet<Object*, ObjectAddressHash> ObjectSet;

struct ObjectRegistry
{
    InstanceIDTable idMap{kMemBaseObject};
    ObjectSet* classSets = nullptr;
    // Writers hold the registry mutex and take this for the moment they change the map; readers take
    // it shared, so a lookup never walks a table that another thread is rehashing.
    ReadWriteSpinLock mapLock;
};

ObjectRegistry* g_Registry = nullptr;
TypeRegistry* g_TypeRegistry = nullptr;
int64_t g_RuntimeIDCounter = -10;
uint64_t g_Unregistrations = 0;
ObjectDestroyedHook g_DestroyedHook = nullptr;
uint32_t g_DisallowedCallsMask = 0;

// The registry lock is the innermost of the loading locks: the persistent manager's main and
// integration locks are taken before it, never while it is held (see PersistentManager.h).
Mutex& RegistryMutex()
{
    static Mutex s_Mutex;
    return s_Mutex;
}

// The pool of event entries: 32-byte elements in 4,096-byte blocks. Entries are normally added and
// released on the main thread, but an object may be deleted on a loading thread; the lock keeps the
// pool's free list consistent in that case.
struct EventEntryPool
{
    MemoryPool pool{kMemManager, 32, 4096, 16};
    SimpleLock lock;
};
static_assert(sizeof(ObjectEventEntry) <= 32, "event entries live in 32-byte pool elements");

LazyStaticObject<EventEntryPool>& EventEntryPoolHolder()
{
    static LazyStaticObject<EventEntryPool> s_Holder(kMemManager, 0);
    return s_Holder;
}

ObjectEventEntry* NewEventEntry()
{
    EventEntryPool* p = EventEntryPoolHolder().Get();
    SimpleLock::AutoLock lock(p->lock);
    return static_cast<ObjectEventEntry*>(p->pool.Allocate());
}

void FreeEventEntry(ObjectEventEntry* e)
{
    EventEntryPool* p = EventEntryPoolHolder().Get();
    SimpleLock::AutoLock lock(p->lock);
    p->pool.Deallocate(e);
}

void ReleaseEventEntry(ObjectEventEntry* e)
{
    if (AtomicDecrement(&e->refCount) == 0)
        FreeEventEntry(e);
}

void CreateObjectRegistry()
{
    if (g_TypeRegistry == nullptr)
        g_TypeRegistry = VIVOV_NEW(TypeRegistry, kMemBaseObject);
    if (g_Registry == nullptr)
    {
        g_Registry = VIVOV_NEW(ObjectRegistry, kMemBaseObject);
        g_Registry->classSets = static_cast<ObjectSet*>(
            VIVOV_MALLOC(kMemBaseObject, sizeof(ObjectSet) * Object::kMaxTypeIndexCount));
        for (uint32_t i = 0; i < Object::kMaxTypeIndexCount; ++i)
            new (&g_Registry->classSets[i]) ObjectSet(kMemHashMap);
    }
    if (g_TypeRegistry->FindTypeByPersistentTypeID(0) == nullptr)
    {
        TypeRegistrationDesc desc;
        desc.init.base = nullptr;
        desc.init.factory = nullptr;
        desc.init.className = "Object";
        desc.init.classNamespace = "";
        desc.init.module = "Core";
        desc.init.persistentTypeID = 0;
        desc.init.size = sizeof(Object);
        desc.init.isAbstract = true;
        desc.destination = &NativeType::Object;
        g_TypeRegistry->RegisterType(desc);
    }
}

void DestroyObjectRegistry()
{
    VIVOV_DELETE(g_TypeRegistry, kMemBaseObject);
    g_TypeRegistry = nullptr;
    if (g_Registry != nullptr)
    {
        for (uint32_t i = 0; i < Object::kMaxTypeIndexCount; ++i)
            g_Registry->classSets[i].~ObjectSet();
        VIVOV_FREE(kMemBaseObject, g_Registry->classSets);
        VIVOV_DELETE(g_Registry, kMemBaseObject);
        g_Registry = nullptr;
    }
}

ObjectRegistry& Registry()
{
    if (g_Registry == nullptr)
        CreateObjectRegistry();
    return *g_Registry;
}

void StaticInitObjectRegistry(void*)
{
    CreateObjectRegistry();
}

void StaticCleanupObjectRegistry(void*)
{
    DestroyObjectRegistry();
}

Object* FindInMap(int32_t instanceID)
{
    ObjectRegistry& r = Registry();
    ReadWriteSpinLock::AutoReadLock lock(r.mapLock);
    return r.idMap.Find(instanceID);
}
} // namespace

void RegisterObjectRegistryStaticInit()
{
    static StaticInitRecord s_Record;
    StaticInitCallbacks::Add(&s_Record, &StaticInitObjectRegistry, &StaticCleanupObjectRegistry, 0, nullptr);
    EventEntryPoolHolder();
}

TypeRegistry& GetTypeRegistry()
{
    if (g_TypeRegistry == nullptr)
        CreateObjectRegistry();
    return *g_TypeRegistry;
}

bool HasTypeRegistry()
{
    return g_TypeRegistry != nullptr;
}

const TypeRecord* GetTypeByIndex(uint32_t typeIndex)
{
    return GetTypeRegistry().GetTypeByIndex(typeIndex);
}

// ---- Object ----

Object::Object(MemLabelId label)
    : m_InstanceID(0)
    , m_Bits((static_cast<uint32_t>(label.identifier) & kMemLabelMask) | (kUnstampedTypeIndex << kTypeIndexShift))
    , m_EventList(nullptr)
{
}

Object::~Object() = default;

const TypeRecord* Object::GetType() const
{
    return GetTypeByIndex(GetTypeIndex());
}

void Object::SetHideFlags(uint32_t flags)
{
    m_Bits = (m_Bits & ~(kHideFlagsMask << kHideFlagsShift)) | ((flags & kHideFlagsMask) << kHideFlagsShift);
}

void Object::SetIsPersistent(Object* object, bool persistent)
{
    if (persistent)
        object->m_Bits |= kPersistentBit;
    else
        object->m_Bits &= ~kPersistentBit;
}

void* Object::GetCachedScriptingObject() const
{
    return m_ScriptingHandle.Resolve();
}

void Object::SetCachedScriptingObject(void* wrapper)
{
    if (wrapper != nullptr)
    {
        if (m_ScriptingHandle.HasTarget())
            m_ScriptingHandle.Release();
        m_ScriptingHandle.AcquireStrong(wrapper);
        return;
    }
    if (!m_ScriptingHandle.HasTarget())
        return;
    void* current = m_ScriptingHandle.Resolve();
    if (current != nullptr)
        SetCachedPtrOnScriptingWrapper(current, nullptr);
    m_ScriptingHandle.Release();
}

// ---- IDs ----

int32_t AllocateNextLowestInstanceID()
{
    return static_cast<int32_t>(AtomicAdd64(&g_RuntimeIDCounter, -2));
}

void Object::StampTypeIndex(Object* object)
{
    // A class that has no index yet (registered after the indices were assigned) stays unstamped
    // rather than passing for whatever class its truncated index would name.
    uint32_t index = object->GetTypeVirtual()->typeIndex;
    if (index >= kUnstampedTypeIndex)
        index = kUnstampedTypeIndex;
    object->m_Bits = (object->m_Bits & ~(kTypeIndexMask << kTypeIndexShift)) | ((index & kTypeIndexMask) << kTypeIndexShift);
}

void Object::RegisterInstanceID(Object* object)
{
    ObjectRegistry& r = Registry();
    int32_t id = object->m_InstanceID;
    bool inserted;
    {
        ReadWriteSpinLock::AutoWriteLock lock(r.mapLock);
        Object* holder = r.idMap.Insert(id, object);
        inserted = holder == nullptr || holder == object;
    }
    if (!inserted)
    {
        // The ID keeps its first object. The second one is left out of its class set too, so that
        // nothing reaches an object the map does not know.
        core::string message = FormatString("Instance ID %d is already taken by another object; the new object is not registered.", id);
        ErrorString(message.c_str());
        return;
    }
    uint32_t typeIndex = object->GetTypeIndex();
    if (typeIndex < kMaxTypeIndexCount)
        r.classSets[typeIndex].insert(object);
}

void Object::ReserveRegistrations(size_t count, const uint32_t* perType, uint32_t typeCount)
{
    // The ID table grows a page at a time and needs no room made in advance.
    (void)count;
    ObjectRegistry& r = Registry();
    for (uint32_t i = 0; i < typeCount && i < kMaxTypeIndexCount; ++i)
        if (perType[i] != 0)
            r.classSets[i].reserve(static_cast<uint32_t>(r.classSets[i].size() + perType[i]));
}

void Object::RegisterInstanceIDLocked(Object* object)
{
    Mutex::AutoLock lock(RegistryMutex());
    RegisterInstanceID(object);
}

void Object::StampAndRegisterInstanceID(Object* object)
{
    StampTypeIndex(object);
    RegisterInstanceID(object);
}

Object* ObjectRegistration::StampAndRegisterUnlessHeld(Object* object)
{
    ObjectRegistry& r = Registry();
    const int32_t id = object->GetInstanceID();
    {
        ReadWriteSpinLock::AutoWriteLock lock(r.mapLock);
        if (Object* holder = r.idMap.Find(id))
            return holder;
        Object::StampTypeIndex(object);
        r.idMap.Insert(id, object);
    }
    const uint32_t typeIndex = object->GetTypeIndex();
    if (typeIndex < Object::kMaxTypeIndexCount)
        r.classSets[typeIndex].insert(object);
    return object;
}

uint64_t ObjectRegistration::UnregistrationCount()
{
    return __atomic_load_n(&g_Unregistrations, __ATOMIC_ACQUIRE);
}

Object* Object::AllocateAndAssignInstanceIDNoLock(Object* object)
{
    object->m_InstanceID = AllocateNextLowestInstanceID();
    StampTypeIndex(object);
    RegisterInstanceID(object);
    return object;
}

Object* Object::AllocateAndAssignInstanceID(Object* object)
{
    Mutex::AutoLock lock(RegistryMutex());
    return AllocateAndAssignInstanceIDNoLock(object);
}

void Object::UnregisterInstanceID(Object* object)
{
    // U1: tell the listeners, then drop them.
    if (object->m_EventList != nullptr)
    {
        InvokeEvent(object, kWillDestroyEvent);
        ObjectEventEntry* e = object->m_EventList;
        object->m_EventList = nullptr;
        while (e != nullptr)
        {
            ObjectEventEntry* next = e->next;
            ReleaseEventEntry(e);
            e = next;
        }
    }

    // U2: only this object's own entries are removed; an ID held by another object stays.
    ObjectRegistry& r = Registry();
    int32_t id = object->m_InstanceID;
    bool wasRegistered = false;
    {
        ReadWriteSpinLock::AutoWriteLock lock(r.mapLock);
        wasRegistered = r.idMap.Erase(id, object);
        if (wasRegistered)
            __atomic_add_fetch(&g_Unregistrations, 1, __ATOMIC_RELEASE);
    }
    uint32_t typeIndex = object->GetTypeIndex();
    if (typeIndex < kMaxTypeIndexCount)
        r.classSets[typeIndex].erase_and_compact(object);

    // U3-U6. The hook hears only of IDs that really leave the map: an object that never held its ID
    // (never registered, or refused as a duplicate) must not make listeners forget the ID's owner.
    if (g_DestroyedHook != nullptr && wasRegistered)
        g_DestroyedHook(id);
    object->CleanupBeforeDestroy();
    object->m_InstanceID = 0;
    if (GetManagerPtrFromContext(ManagerContext::kMonoManager) != nullptr && object->m_ScriptingHandle.HasTarget())
        object->SetCachedScriptingObject(nullptr);
}

Object* Object::Produce(const TypeRecord* expected, const TypeRecord* type, int32_t instanceID, MemLabelId label,
                        ObjectCreationMode mode)
{
    if (type == nullptr || type->factory == nullptr)
        return nullptr;
    Object* object = type->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->m_InstanceID = instanceID;
        StampTypeIndex(object);
        if (mode == kCreateObjectDefault)
            RegisterInstanceIDLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterInstanceID(object);
    }
    else if (mode == kCreateObjectDefaultNoLock)
        AllocateAndAssignInstanceIDNoLock(object);
    else
        AllocateAndAssignInstanceID(object);

    if (expected != nullptr && !::IsDerivedFrom(object->GetTypeIndex(), expected))
    {
        object->Reset();
        DeleteObject(object);
        return nullptr;
    }
    return object;
}

// ---- deletion ----

namespace
{
void DeleteObjectInternal(Object* object, bool tellPersistentManager, bool lock)
{
    if (object == nullptr)
        return;
    if (tellPersistentManager && object->IsPersistent())
    {
        if (IPersistentManager* pm = GetPersistentManagerPtr())
            pm->MakeObjectUnpersistent(object->GetInstanceID(), 1);
    }
    if (lock)
        RegistryMutex().Lock();
    Object::UnregisterInstanceID(object);
    MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
    if (lock)
        RegistryMutex().Unlock();
}
} // namespace

void DeleteObject(Object* object)
{
    DeleteObjectInternal(object, true, true);
}

void DeleteObjectNoLock(Object* object)
{
    DeleteObjectInternal(object, false, false);
}

void DestroyObjectMemoryOnly(Object* object)
{
    if (object == nullptr)
        return;
    MemLabelId label = object->GetMemoryLabel();
    object->~Object();
    FreeWithLabel(object, label);
}

void DestroyObjectByInstanceID(int32_t instanceID, bool forgetInFiles)
{
    if (forgetInFiles)
    {
        if (IPersistentManager* pm = GetPersistentManagerPtr())
            pm->MakeObjectUnpersistent(instanceID, 0);
    }
    Object* object = FindInMap(instanceID);
    if (object != nullptr)
        DeleteObjectInternal(object, false, true);
}

// ---- lookup ----

namespace InstanceIDMap
{
Object* Find(int32_t instanceID)
{
    return FindInMap(instanceID);
}

size_t Size()
{
    ObjectRegistry& r = Registry();
    ReadWriteSpinLock::AutoReadLock lock(r.mapLock);
    return r.idMap.Size();
}

size_t BucketCount()
{
    ObjectRegistry& r = Registry();
    ReadWriteSpinLock::AutoReadLock lock(r.mapLock);
    return r.idMap.SpilledBucketCount();
}
} // namespace InstanceIDMap

Object* LoadObjectFromInstanceID(int32_t instanceID)
{
    if (instanceID <= 0)
        return nullptr;
    IPersistentManager* pm = GetPersistentManagerPtr();
    return pm != nullptr ? pm->LoadObjectByInstanceID(instanceID) : nullptr;
}

Object* PPtrDereference(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* o = FindInMap(instanceID);
    if (o != nullptr)
        return o;
    return LoadObjectFromInstanceID(instanceID);
}

Object* Object::IDToPointerThreadSafe(int32_t instanceID, uint32_t options)
{
    if ((options & 1u) == 0)
        return PPtrDereference(instanceID);
    {
        Mutex::AutoLock lock(RegistryMutex());
        Object* o = FindInMap(instanceID);
        if (o != nullptr)
            return o;
    }
    // The persistent manager's locks rank before the registry lock: ask it only after letting go.
    IPersistentManager* pm = GetPersistentManagerPtr();
    return pm != nullptr ? pm->FindCreatedObject(instanceID) : nullptr;
}

Object* Object::IDToPointerMaybeThreaded(int32_t instanceID, bool threaded)
{
    if (!threaded)
        return PPtrDereference(instanceID);
    IPersistentManager* pm = GetPersistentManagerPtr();
    if (pm != nullptr)
        return pm->ReadObjectThreaded(instanceID);
    return IDToPointerThreadSafe(instanceID, 1);
}

bool Object::IsObjectAvailable(int32_t instanceID)
{
    if (FindInMap(instanceID) != nullptr)
        return true;
    IPersistentManager* pm = GetPersistentManagerPtr();
    return pm != nullptr && pm->IsInstanceIDInFilesAndProducible(instanceID);
}

void Object::ClearLoadedIDs(int32_t* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
        if (FindInMap(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
}

void InstanceIDToFileAndPathID(int32_t instanceID, int32_t* fileID, int64_t* pathID)
{
    *fileID = 0;
    *pathID = 0;
    if (IPersistentManager* pm = GetPersistentManagerPtr())
        pm->InstanceIDToFileAndPathID(instanceID, fileID, pathID);
}

int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID)
{
    IPersistentManager* pm = GetPersistentManagerPtr();
    return pm != nullptr ? pm->FileAndPathIDToInstanceID(fileID, pathID) : 0;
}

void Object::FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& result, bool sortByInstanceID)
{
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return;
    size_t first = result.size();
    {
        Mutex::AutoLock lock(RegistryMutex());
        ObjectRegistry& r = Registry();
        uint32_t end = std::min<uint32_t>(type->typeIndex + type->descendantCount, kMaxTypeIndexCount);
        for (uint32_t i = type->typeIndex; i < end; ++i)
            for (auto& entry : r.classSets[i])
                result.push_back(entry.first);
    }
    if (sortByInstanceID)
        std::sort(result.begin() + first, result.end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
}

void Object::FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& result, bool sortByInstanceID)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(type, objects, false);
    size_t first = result.size();
    for (Object* o : objects)
        result.push_back(o->GetInstanceID());
    if (sortByInstanceID)
        std::sort(result.begin() + first, result.end());
}

size_t Object::GetLoadedObjectCount()
{
    return InstanceIDMap::Size();
}

// ---- events ----

void Object::AddEvent(Object* object, ObjectEventCallback callback, void* userData)
{
    ObjectEventEntry* e = NewEventEntry();
    e->userData = userData;
    e->callback = callback;
    e->refCount = 1;
    e->next = object->m_EventList;
    object->m_EventList = e;
}

void Object::RemoveEvent(Object* object, ObjectEventCallback callback, void* userData)
{
    ObjectEventEntry** link = &object->m_EventList;
    for (ObjectEventEntry* e = *link; e != nullptr; link = &e->next, e = e->next)
    {
        if (e->callback == callback && e->userData == userData)
        {
            *link = e->next;
            ReleaseEventEntry(e);
            return;
        }
    }
}

bool Object::HasEvent(const Object* object, ObjectEventCallback callback, const void* userData)
{
    for (const ObjectEventEntry* e = object->m_EventList; e != nullptr; e = e->next)
        if (e->callback == callback && e->userData == userData)
            return true;
    return false;
}

void Object::InvokeEvent(Object* object, int32_t eventCode)
{
    // Hold a reference on every entry so that callbacks may remove entries (their own included).
    for (ObjectEventEntry* e = object->m_EventList; e != nullptr; e = e->next)
        AtomicIncrement(&e->refCount);
    ObjectEventEntry* e = object->m_EventList;
    while (e != nullptr)
    {
        // The walk follows the list as it was when the invocation began: an entry removed meanwhile
        // keeps its own link, and the reference taken above keeps it alive until it is passed.
        ObjectEventEntry* next = e->next;
        if (AtomicLoad(&e->refCount) > 1)
            e->callback(e->userData, object, eventCode);
        ReleaseEventEntry(e);
        e = next;
    }
}

// ---- registry ----

void Object::LockRegistry()
{
    RegistryMutex().Lock();
}

void Object::UnlockRegistry()
{
    RegistryMutex().Unlock();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
size_t Object::GetOffsetOfInstanceIdMember()
{
    return offsetof(Object, m_InstanceID);
}
#pragma GCC diagnostic pop

uint32_t GetDisallowedCallsMask()
{
    return g_DisallowedCallsMask;
}

uint32_t SetDisallowedCallsMask(uint32_t mask)
{
    uint32_t previous = g_DisallowedCallsMask;
    g_DisallowedCallsMask = mask;
    return previous;
}

void SetObjectDestroyedHook(ObjectDestroyedHook hook)
{
    g_DestroyedHook = hook;
}
