#pragma once
// Object: the base of every engine object (game objects, components, assets, managers), with its
// instance ID, the flag word that carries its memory label, hide flags and class, its event
// callbacks and its link to the script-side wrapper. Also the process-wide object registry: the
// instance-ID map, one object set per class, production by class and deletion.
//
// Objects enter the world only through Object::Produce and leave it only through DeleteObject;
// nothing deletes an engine object directly.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Utilities/dynamic_array.h"

// Declares the type plumbing of a native class: its record, its virtual type query and Super.
#define DECLARE_NATIVE_CLASS(ClassName, BaseClassName, TypeToken)                        \
public:                                                                                  \
    typedef BaseClassName Super;                                                         \
    static const TypeRecord* GetTypeStatic() { return &NativeType::TypeToken; }          \
    const TypeRecord* GetTypeVirtual() const override { return &NativeType::TypeToken; } \
                                                                                         \
private:

// Event codes sent through Object::InvokeEvent.
enum ObjectEventCode : int32_t
{
    kWillDestroyEvent = 2, // the object is about to be destroyed
};

typedef void (*ObjectEventCallback)(void* userData, Object* sender, int32_t eventCode);
struct ObjectEventEntry;

// The disallowed-calls mask bit that forbids sending messages.
inline constexpr uint32_t kDisallowSendMessage = 4;

class Object
{
public:
    // Flag word layout.
    static constexpr uint32_t kMemLabelMask = 0xFFFu;
    static constexpr uint32_t kHideFlagsShift = 13;
    static constexpr uint32_t kHideFlagsMask = 0x7Fu;
    static constexpr uint32_t kPersistentBit = 1u << 20;
    static constexpr uint32_t kTypeIndexShift = 21;
    static constexpr uint32_t kTypeIndexMask = 0x7FFu;
    static constexpr uint32_t kUnstampedTypeIndex = 0x7FFu;
    // Type indices must stay below this: one object set per index.
    static constexpr uint32_t kMaxTypeIndexCount = 1024;

    explicit Object(MemLabelId label);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Called while the object is unregistered, before its destructor.
    virtual void CleanupBeforeDestroy() {}
    // Called after the object was created or loaded, with the load mode.
    virtual void AwakeAfterLoad(int32_t mode) { (void)mode; }
    virtual void PrepareAfterLoad() {}
    // Repairs inconsistent state after loading.
    virtual void CheckConsistency() {}
    virtual void Reset() {}
    virtual void ResetWithSmartDefaults() {}
    // Flags read when the script wrapper of the object is created.
    virtual int32_t GetWrapperCreationFlags() const { return 0; }
    virtual const TypeRecord* GetTypeVirtual() const { return &NativeType::Object; }
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char* name) { (void)name; }
    virtual bool IsSkippedByUnusedAssetScan() const { return false; }
    // Stores flags & 0x7F in the hide-flag bits.
    virtual void SetHideFlags(uint32_t flags);
    // Bytes the object holds outside its own block.
    virtual size_t GetRuntimeMemorySize() const { return 0; }
    // Links (non-null) or unlinks (null) the managed wrapper.
    virtual void SetCachedScriptingObject(void* wrapper);
    virtual bool IsScriptObject() const { return false; }

    // The serialized form of Object's own part is empty; every subclass transfers Super first.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { (void)transfer; }

    static const TypeRecord* GetTypeStatic() { return &NativeType::Object; }

    int32_t GetInstanceID() const { return m_InstanceID; }
    // Only for the persistent manager and the registry: the ID is normally assigned by Produce.
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    uint32_t GetFlagWord() const { return m_Bits; }
    MemLabelId GetMemoryLabel() const { return MemLabelId(static_cast<int32_t>(m_Bits & kMemLabelMask)); }
    uint32_t GetHideFlags() const { return (m_Bits >> kHideFlagsShift) & kHideFlagsMask; }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    // Type index stamped in the flag word; 0x7FF before stamping.
    uint32_t GetTypeIndex() const { return m_Bits >> kTypeIndexShift; }
    // The record of the object's class (from the stamped index).
    const TypeRecord* GetType() const;
    bool IsDerivedFrom(const TypeRecord* type) const { return ::IsDerivedFrom(GetTypeIndex(), type); }
    template<class T>
    bool Is() const { return IsDerivedFrom(TypeOf<T>()); }

    ScriptingGCHandle& GetScriptingHandle() { return m_ScriptingHandle; }
    const ScriptingGCHandle& GetScriptingHandle() const { return m_ScriptingHandle; }
    // The wrapper when it is cached or resolvable, else null.
    void* GetCachedScriptingObject() const;
    ObjectEventEntry* GetEventList() const { return m_EventList; }

    // ---- production and registration ----

    // Makes an object of `type` through its factory. instanceID 0 allocates a run-time ID. Returns null
    // when the class has no factory, the factory fails, or the object is not an `expected`.
    static Object* Produce(const TypeRecord* expected, const TypeRecord* type, int32_t instanceID, MemLabelId label,
                           ObjectCreationMode mode);
    static Object* AllocateAndAssignInstanceID(Object* object);
    static Object* AllocateAndAssignInstanceIDNoLock(Object* object);
    static void StampTypeIndex(Object* object);
    // Enters the object in the ID map and its class's set; no locking.
    static void RegisterInstanceID(Object* object);
    static void RegisterInstanceIDLocked(Object* object);
    static void StampAndRegisterInstanceID(Object* object);
    // Makes room for `count` more registrations, perType[i] of them of type index i (i below
    // typeCount), so that registering a whole load grows each class set at most once (the ID table
    // grows a page at a time and needs no room made). The caller holds the registry lock.
    static void ReserveRegistrations(size_t count, const uint32_t* perType, uint32_t typeCount);
    static void UnregisterInstanceID(Object* object);

    // ---- lookup ----

    static Object* IDToPointerThreadSafe(int32_t instanceID, uint32_t options);
    static Object* IDToPointerMaybeThreaded(int32_t instanceID, bool threaded);
    static bool IsObjectAvailable(int32_t instanceID);
    // Zeroes every ID of the array that the ID map holds.
    static void ClearLoadedIDs(int32_t* instanceIDs, int count);
    static void FindObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& result, bool sortByInstanceID = false);
    static void FindInstanceIDsOfType(const TypeRecord* type, dynamic_array<int32_t>& result, bool sortByInstanceID = false);
    template<class T>
    static void FindObjectsOfType(dynamic_array<T*>& result, bool sortByInstanceID = false);

    static void SetIsPersistent(Object* object, bool persistent);
    // True when hide-flag value 4 is set (objects kept through a scene unload).
    static bool TestHideFlag4(const Object* object) { return (object->GetHideFlags() & 4u) != 0; }

    // ---- events ----

    static void AddEvent(Object* object, ObjectEventCallback callback, void* userData);
    static void RemoveEvent(Object* object, ObjectEventCallback callback, void* userData);
    static bool HasEvent(const Object* object, ObjectEventCallback callback, const void* userData);
    static void InvokeEvent(Object* object, int32_t eventCode);

    // ---- registry ----

    static void LockRegistry();
    static void UnlockRegistry();
    static size_t GetOffsetOfInstanceIdMember();
    // Number of live registered objects.
    static size_t GetLoadedObjectCount();

protected:
    int32_t m_InstanceID = 0;
    uint32_t m_Bits = 0;
    ObjectEventEntry* m_EventList = nullptr;
    ScriptingGCHandle m_ScriptingHandle;
};

// EditorExtension: abstract, no fields of its own; base of NamedObject, GameObject and Component.
class EditorExtension : public Object
{
    DECLARE_NATIVE_CLASS(EditorExtension, Object, EditorExtension)
public:
    explicit EditorExtension(MemLabelId label) : Object(label) {}
    ~EditorExtension() override = default;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// ---- deletion ----

// Unregisters (telling the persistent manager when persistent), destructs and frees. Null is a no-op.
void DeleteObject(Object* object);
// Unregister, destruct and free without the mutex and without the persistent manager.
void DeleteObjectNoLock(Object* object);
// Destructor and free only; the object was unregistered earlier.
void DestroyObjectMemoryOnly(Object* object);
// forgetInFiles: the persistent manager first drops the ID's file link.
void DestroyObjectByInstanceID(int32_t instanceID, bool forgetInFiles);

// A fresh run-time ID with no object (even, negative, counting down by 2).
int32_t AllocateNextLowestInstanceID();
// IDs <= 0 give null; otherwise the persistent manager's answer.
Object* LoadObjectFromInstanceID(int32_t instanceID);
void InstanceIDToFileAndPathID(int32_t instanceID, int32_t* fileID, int64_t* pathID);
int32_t FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID);

uint32_t GetDisallowedCallsMask();
uint32_t SetDisallowedCallsMask(uint32_t mask);

// Called with the ID of every object that is unregistered; null by default.
typedef void (*ObjectDestroyedHook)(int32_t instanceID);
void SetObjectDestroyedHook(ObjectDestroyedHook hook);

// ---- the instance-ID map ----

// Lookups take a shared lock and are safe while a loading thread inserts under the registry mutex
// (that insertion may add a page to the table or rehash its map of scattered IDs).
namespace InstanceIDMap
{
// The registered object or null.
Object* Find(int32_t instanceID);
size_t Size();
// Buckets of the map that holds the IDs kept outside the table's pages (scattered IDs).
size_t BucketCount();
} // namespace InstanceIDMap

// The path every persistent pointer takes: the map, else the persistent manager.
Object* PPtrDereference(int32_t instanceID);

// A persistent pointer: an instance ID that resolves to an object of class T (or null when the
// object is gone or is not a T).
template<class T>
class PPtr
{
public:
    PPtr() = default;
    explicit PPtr(int32_t instanceID) : m_InstanceID(instanceID) {}
    PPtr(const T* object) : m_InstanceID(object != nullptr ? object->GetInstanceID() : 0) {}

    int32_t GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(int32_t id) { m_InstanceID = id; }
    bool IsNull() const { return m_InstanceID == 0; }

    T* Dereference() const
    {
        Object* o = PPtrDereference(m_InstanceID);
        if (o == nullptr || !o->IsDerivedFrom(TypeOf<T>()))
            return nullptr;
        return static_cast<T*>(o);
    }
    operator T*() const { return Dereference(); }
    T* operator->() const { return Dereference(); }
    T& operator*() const { return *Dereference(); }

    bool operator==(const PPtr& o) const { return m_InstanceID == o.m_InstanceID; }
    bool operator!=(const PPtr& o) const { return m_InstanceID != o.m_InstanceID; }

private:
    int32_t m_InstanceID = 0;
};

// The factory every concrete native class registers: constructs T(label) under the label.
template<class T>
Object* ProduceNativeObject(MemLabelId label, ObjectCreationMode mode)
{
    (void)mode;
    void* memory = MallocWithLabel(sizeof(T), label, alignof(T) > 16 ? alignof(T) : 16, "", __LINE__);
    return new (memory) T(label);
}

// The factory of abstract classes: produces nothing.
inline Object* ProduceNothing(MemLabelId, ObjectCreationMode) { return nullptr; }

// Start-up record of the object registry (type registry, ID map, class sets, the Object record) and
// of the event-entry pool. Call before StaticInitCallbacks::ExecuteInitializations.
void RegisterObjectRegistryStaticInit();

template<class T>
void Object::FindObjectsOfType(dynamic_array<T*>& result, bool sortByInstanceID)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(TypeOf<T>(), objects, sortByInstanceID);
    for (Object* o : objects)
        result.push_back(static_cast<T*>(o));
}
