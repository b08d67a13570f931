#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"

namespace
{
bool ContainsObject(const dynamic_array<Object*>& list, const Object* o)
{
    for (const Object* x : list)
        if (x == o)
            return true;
    return false;
}

// An asset that records what happens to it while it is deleted.
std::vector<std::string>* g_Trail = nullptr;

class RecordingAsset : public TestTextAsset
{
public:
    explicit RecordingAsset(MemLabelId label) : TestTextAsset(label) {}
    ~RecordingAsset() override
    {
        if (g_Trail != nullptr)
            g_Trail->push_back("destructor id=" + std::to_string(GetInstanceID()));
    }
    void CleanupBeforeDestroy() override
    {
        if (g_Trail != nullptr)
            g_Trail->push_back("cleanup id=" + std::to_string(GetInstanceID()));
    }
    static RecordingAsset* Create()
    {
        void* memory = MallocWithLabel(sizeof(RecordingAsset), kMemBaseObject, 16, "", __LINE__);
        RecordingAsset* a = new (memory) RecordingAsset(kMemBaseObject);
        Object::AllocateAndAssignInstanceID(a);
        return a;
    }
};

void RecordEvent(void* userData, Object* sender, int32_t code)
{
    (void)userData;
    if (g_Trail != nullptr)
        g_Trail->push_back("event " + std::to_string(code) + " id=" + std::to_string(sender->GetInstanceID()));
}

void RecordDestroyed(int32_t id)
{
    if (g_Trail != nullptr)
        g_Trail->push_back("hook id=" + std::to_string(id));
}

struct TrailScope
{
    std::vector<std::string> trail;
    TrailScope() { g_Trail = &trail; }
    ~TrailScope() { g_Trail = nullptr; }
};
} // namespace

TEST(Object, RunTimeIDsAreEvenNegativeAndCountDownFromMinus12)
{
    // Drawn by the test environment before anything else: an ID with no object, then an object's.
    EXPECT_EQ(g_FirstRuntimeInstanceID, -12);
    EXPECT_EQ(g_SecondRuntimeInstanceID, -14);
    int32_t a = AllocateNextLowestInstanceID();
    Object* o = ProduceTest<TestTextAsset>();
    int32_t b = AllocateNextLowestInstanceID();
    EXPECT_EQ(o->GetInstanceID(), a - 2);
    EXPECT_EQ(b, a - 4);
    EXPECT_EQ(a % 2, 0);
    DeleteObject(o);
}

TEST(Object, FlagWordOfAFreshObjectAndHideFlags)
{
    TestTextAsset fresh(kMemBaseObject);
    EXPECT_EQ(fresh.GetFlagWord(), static_cast<uint32_t>(kMemBaseObjectId) | (0x7FFu << 21));
    EXPECT_EQ(fresh.GetTypeIndex(), 0x7FFu);
    EXPECT_EQ(fresh.GetInstanceID(), 0);

    Object::SetIsPersistent(&fresh, true);
    fresh.SetHideFlags(0xFF);
    EXPECT_EQ(fresh.GetHideFlags(), 0x7Fu);
    EXPECT_EQ(fresh.GetFlagWord(), static_cast<uint32_t>(kMemBaseObjectId) | (0x7Fu << 13) | (1u << 20) | (0x7FFu << 21));
    EXPECT_TRUE(Object::TestHideFlag4(&fresh));
    fresh.SetHideFlags(0x3);
    EXPECT_FALSE(Object::TestHideFlag4(&fresh));
    EXPECT_TRUE(fresh.IsPersistent());
    EXPECT_EQ(fresh.GetMemoryLabel(), kMemBaseObject);

    Object* produced = ProduceTest<TestTextAsset>();
    EXPECT_EQ(produced->GetTypeIndex(), NativeType::TextAsset.typeIndex);
    EXPECT_EQ(produced->GetType(), &NativeType::TextAsset);
    EXPECT_TRUE(produced->Is<NamedObject>());
    EXPECT_FALSE(produced->Is<GameManager>());
    DeleteObject(produced);

    EXPECT_EQ(Object::GetOffsetOfInstanceIdMember(), sizeof(void*));
}

TEST(Object, ProduceRegistersAndDeleteRemoves)
{
    size_t before = Object::GetLoadedObjectCount();
    Object* o = ProduceTest<TestTextAsset>();
    ASSERT_NE(o, nullptr);
    int32_t id = o->GetInstanceID();
    EXPECT_EQ(InstanceIDMap::Find(id), o);
    EXPECT_EQ(PPtrDereference(id), o);
    EXPECT_TRUE(Object::IsObjectAvailable(id));
    EXPECT_EQ(Object::GetLoadedObjectCount(), before + 1);

    PPtr<TestTextAsset> asset(id);
    EXPECT_EQ(asset.Dereference(), o);
    PPtr<TestMesh> wrongClass(id);
    EXPECT_EQ(wrongClass.Dereference(), nullptr);

    DeleteObject(o);
    EXPECT_EQ(InstanceIDMap::Find(id), nullptr);
    EXPECT_EQ(asset.Dereference(), nullptr);
    EXPECT_FALSE(Object::IsObjectAvailable(id));
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);

    DeleteObject(nullptr); // no-op
    EXPECT_EQ(PPtrDereference(0), nullptr);
    EXPECT_EQ(LoadObjectFromInstanceID(-5), nullptr);
}

namespace
{
// A class record that never went through index assignment, but has a factory.
TypeRecord g_LateRecord;
typedef TestNative<&g_LateRecord, NamedObject> LateAsset;
} // namespace

TEST(Object, ProduceRefusals)
{

    size_t before = Object::GetLoadedObjectCount();
    // A class without code (no factory), an abstract class, and a class that is not the expected one.
    EXPECT_EQ(Object::Produce(&NativeType::Object, &NativeType::Transform, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(&NativeType::Object, &NativeType::NamedObject, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(&NativeType::Object, nullptr, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(&NativeType::Mesh, &NativeType::TextAsset, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::Produce(&NativeType::Mesh, &NativeType::TextAsset, 5001, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(InstanceIDMap::Find(5001), nullptr);
    // A class without an index stays unstamped and is no kind of Object: refused as well.
    g_LateRecord.factory = &ProduceNativeObject<LateAsset>;
    EXPECT_EQ(Object::Produce(&NativeType::Object, &g_LateRecord, 0, kMemBaseObject, kCreateObjectDefault), nullptr);
    EXPECT_EQ(Object::GetLoadedObjectCount(), before);
}

TEST(Object, ProduceModesWithAGivenID)
{
    Object* registered = Object::Produce(&NativeType::Object, &NativeType::TextAsset, 6001, kMemBaseObject, kCreateObjectDefault);
    Object* lockHeld = nullptr;
    Object::LockRegistry();
    lockHeld = Object::Produce(&NativeType::Object, &NativeType::TextAsset, 6003, kMemBaseObject, kCreateObjectDefaultNoLock);
    Object::UnlockRegistry();
    Object* later = Object::Produce(&NativeType::Object, &NativeType::TextAsset, 6005, kMemBaseObject, kCreateObjectFromNonMainThread);

    EXPECT_EQ(InstanceIDMap::Find(6001), registered);
    EXPECT_EQ(InstanceIDMap::Find(6003), lockHeld);
    EXPECT_EQ(InstanceIDMap::Find(6005), nullptr); // mode 1: the caller registers later
    EXPECT_EQ(later->GetTypeIndex(), NativeType::TextAsset.typeIndex);
    Object::RegisterInstanceIDLocked(later);
    EXPECT_EQ(InstanceIDMap::Find(6005), later);

    int32_t ids[] = {6001, 6002, 6005, 0};
    Object::ClearLoadedIDs(ids, 4);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 6002);
    EXPECT_EQ(ids[2], 0);

    EXPECT_EQ(Object::IDToPointerThreadSafe(6003, 1), lockHeld);
    EXPECT_EQ(Object::IDToPointerThreadSafe(6003, 0), lockHeld);
    EXPECT_EQ(Object::IDToPointerMaybeThreaded(6003, true), lockHeld);
    EXPECT_EQ(Object::IDToPointerThreadSafe(6007, 1), nullptr);

    DestroyObjectByInstanceID(6001, false);
    EXPECT_EQ(InstanceIDMap::Find(6001), nullptr);
    DestroyObjectByInstanceID(6001, true); // gone already: nothing happens
    DeleteObject(lockHeld);
    DeleteObject(later);
}

TEST(Object, DuplicateIDKeepsTheFirstObjectReachable)
{
    LogCapture log;
    Object* first = Object::Produce(&NativeType::Object, &NativeType::TextAsset, 7001, kMemBaseObject, kCreateObjectDefault);
    Object* second = Object::Produce(&NativeType::Object, &NativeType::Mesh, 7001, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(log.Contains("Instance ID 7001 is already taken"));
    EXPECT_EQ(InstanceIDMap::Find(7001), first);

    // The second object is in no class set, so no query hands out an object the map does not know.
    dynamic_array<Object*> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::Mesh, meshes);
    EXPECT_FALSE(ContainsObject(meshes, second));

    // Deleting the second one must not strand the first, nor announce the first one's ID as destroyed.
    TrailScope scope;
    SetObjectDestroyedHook(&RecordDestroyed);
    DeleteObject(second);
    SetObjectDestroyedHook(nullptr);
    EXPECT_TRUE(scope.trail.empty());
    EXPECT_EQ(InstanceIDMap::Find(7001), first);
    dynamic_array<Object*> assets(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::TextAsset, assets);
    EXPECT_TRUE(ContainsObject(assets, first));

    DeleteObject(first);
    EXPECT_EQ(InstanceIDMap::Find(7001), nullptr);
}

TEST(Object, FindObjectsOfTypeCoversTheRangeAndSorts)
{
    Object* fromFile = Object::Produce(&NativeType::Object, &NativeType::Mesh, 8001, kMemBaseObject, kCreateObjectDefault);
    Object* runtimeA = ProduceTest<TestTextAsset>();
    Object* runtimeB = ProduceTest<TestMesh>();
    Object* manager = ProduceTest<TestTimeManager>();

    dynamic_array<Object*> named(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::NamedObject, named, true);
    EXPECT_TRUE(ContainsObject(named, fromFile));
    EXPECT_TRUE(ContainsObject(named, runtimeA));
    EXPECT_TRUE(ContainsObject(named, runtimeB));
    EXPECT_FALSE(ContainsObject(named, manager));

    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::Object, all, true);
    ASSERT_EQ(all.size(), Object::GetLoadedObjectCount());
    for (size_t i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1]->GetInstanceID(), all[i]->GetInstanceID());
    EXPECT_LT(all.front()->GetInstanceID(), 0);
    EXPECT_EQ(all.back(), fromFile);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    Object::FindInstanceIDsOfType(&NativeType::Mesh, ids, true);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], runtimeB->GetInstanceID());
    EXPECT_EQ(ids[1], 8001);

    dynamic_array<TestMesh*> typed(kMemTempAlloc);
    Object::FindObjectsOfType<TestMesh>(typed);
    EXPECT_EQ(typed.size(), 2u);

    DeleteObject(fromFile);
    DeleteObject(runtimeA);
    DeleteObject(runtimeB);
    DeleteObject(manager);
}

TEST(Object, DeletionOrderEventsHookCleanupThenDestructor)
{
    TrailScope scope;
    SetObjectDestroyedHook(&RecordDestroyed);
    RecordingAsset* a = RecordingAsset::Create();
    int32_t id = a->GetInstanceID();
    Object::AddEvent(a, &RecordEvent, nullptr);
    DeleteObject(a);
    SetObjectDestroyedHook(nullptr);

    std::string idText = std::to_string(id);
    std::vector<std::string> expected = {"event 2 id=" + idText, "hook id=" + idText, "cleanup id=" + idText, "destructor id=0"};
    EXPECT_EQ(scope.trail, expected);
}

namespace
{
struct EventCounter
{
    Object* target = nullptr;
    int calls = 0;
    bool removeSelf = false;
    EventCounter* removeOther = nullptr;
};

void CountingEvent(void* userData, Object*, int32_t)
{
    EventCounter* c = static_cast<EventCounter*>(userData);
    ++c->calls;
    if (c->removeSelf)
        Object::RemoveEvent(c->target, &CountingEvent, c);
    if (c->removeOther != nullptr)
        Object::RemoveEvent(c->target, &CountingEvent, c->removeOther);
}
} // namespace

TEST(Object, EventCallbacksMayRemoveEntriesWhileInvoked)
{
    Object* o = ProduceTest<TestTextAsset>();
    EventCounter self, other, victim;
    self.target = other.target = victim.target = o;
    self.removeSelf = true;
    other.removeOther = &victim;

    // The list runs newest first: other, then victim (removed by other before its turn), then self.
    Object::AddEvent(o, &CountingEvent, &self);
    Object::AddEvent(o, &CountingEvent, &victim);
    Object::AddEvent(o, &CountingEvent, &other);
    EXPECT_TRUE(Object::HasEvent(o, &CountingEvent, &victim));

    Object::InvokeEvent(o, 0);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(other.calls, 1);
    EXPECT_EQ(victim.calls, 0);
    EXPECT_FALSE(Object::HasEvent(o, &CountingEvent, &self));
    EXPECT_FALSE(Object::HasEvent(o, &CountingEvent, &victim));
    EXPECT_TRUE(Object::HasEvent(o, &CountingEvent, &other));

    other.removeOther = nullptr;
    Object::InvokeEvent(o, 1);
    EXPECT_EQ(other.calls, 2);
    EXPECT_EQ(self.calls, 1);

    Object::RemoveEvent(o, &CountingEvent, &other);
    EXPECT_EQ(o->GetEventList(), nullptr);
    DeleteObject(o);
}

TEST(Object, DisallowedCallsMask)
{
    uint32_t original = GetDisallowedCallsMask();
    EXPECT_EQ(SetDisallowedCallsMask(kDisallowSendMessage), original);
    EXPECT_EQ(GetDisallowedCallsMask(), kDisallowSendMessage);
    EXPECT_EQ(SetDisallowedCallsMask(original), kDisallowSendMessage);
}

TEST(Object, LookupsStaySafeWhileAnotherThreadRegisters)
{
    // The main thread keeps resolving known IDs while a loading thread produces enough objects to
    // rehash the ID map several times, then deletes them (which shrinks it again).
    std::vector<Object*> known;
    for (int i = 0; i < 16; ++i)
        known.push_back(ProduceTest<TestTextAsset>());

    std::atomic<bool> done{false};
    std::thread loader([&] {
        std::vector<Object*> made;
        for (int round = 0; round < 3; ++round)
        {
            for (int i = 0; i < 20000; ++i)
                made.push_back(Object::Produce(&NativeType::Object, &NativeType::Mesh, 1000001 + 2 * i, kMemBaseObject, kCreateObjectDefault));
            for (Object* o : made)
                DeleteObject(o);
            made.clear();
        }
        done = true;
    });

    size_t misses = 0;
    while (!done)
        for (Object* o : known)
            if (PPtrDereference(o->GetInstanceID()) != o)
                ++misses;
    loader.join();
    EXPECT_EQ(misses, 0u);
    for (Object* o : known)
        DeleteObject(o);
}

// ---- persistent manager and scripting stand-ins ----

namespace
{
class FakePersistentManager : public IPersistentManager
{
public:
    Object* LoadObjectByInstanceID(int32_t id) override
    {
        loads.push_back(id);
        return Object::Produce(&NativeType::Object, &NativeType::Mesh, id, kMemBaseObject, kCreateObjectDefault);
    }
    void InstanceIDToFileAndPathID(int32_t, int32_t* fileID, int64_t* pathID) override
    {
        *fileID = 1;
        *pathID = 99;
    }
    int32_t FileAndPathIDToInstanceID(int32_t, int64_t pathID) override { return static_cast<int32_t>(pathID * 2); }
    void MakeObjectUnpersistent(int32_t id, int mode) override { unpersisted.emplace_back(id, mode); }
    int32_t GetInstanceIDFromPathAndFileID(const char*, int64_t) override { return 0; }
    Object* ReadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindCreatedObject(int32_t) override { return nullptr; }
    bool IsInstanceIDInFilesAndProducible(int32_t id) override { return id > 0; }
    void LoadObjects(const int32_t*, int) override {}
    int LoadFileCompletely(const char*) override { return 0; }

    std::vector<int32_t> loads;
    std::vector<std::pair<int32_t, int> > unpersisted;
};
} // namespace

TEST(Object, PersistentManagerSeam)
{
    FakePersistentManager pm;
    SetPersistentManager(&pm);

    Object* loaded = PPtrDereference(9001);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(pm.loads, std::vector<int32_t>{9001});
    EXPECT_EQ(PPtrDereference(9001), loaded); // in memory now: no second load
    EXPECT_EQ(pm.loads.size(), 1u);
    EXPECT_EQ(LoadObjectFromInstanceID(-4), nullptr); // run-time IDs never go to the files
    EXPECT_TRUE(Object::IsObjectAvailable(9101));  // known to the files, not loaded

    int32_t fileID = 0;
    int64_t pathID = 0;
    InstanceIDToFileAndPathID(9001, &fileID, &pathID);
    EXPECT_EQ(fileID, 1);
    EXPECT_EQ(pathID, 99);
    EXPECT_EQ(FileAndPathIDToInstanceID(1, 21), 42);

    Object::SetIsPersistent(loaded, true);
    DeleteObject(loaded);
    ASSERT_EQ(pm.unpersisted.size(), 1u);
    EXPECT_EQ(pm.unpersisted[0], std::make_pair(9001, 1));

    DestroyObjectByInstanceID(9003, true);
    EXPECT_EQ(pm.unpersisted.back(), std::make_pair(9003, 0));

    SetPersistentManager(nullptr);
    EXPECT_EQ(PPtrDereference(9005), nullptr);
}

namespace
{
std::vector<std::pair<void*, Object*> > g_WrapperWrites;
void RecordWrapperWrite(void* wrapper, Object* native)
{
    g_WrapperWrites.emplace_back(wrapper, native);
}
} // namespace

TEST(Object, ScriptWrapperIsUnhookedOnDeleteWhenTheScriptManagerExists)
{
    ScriptingObjectHooks hooks;
    hooks.setCachedPtrOnWrapper = &RecordWrapperWrite;
    SetScriptingObjectHooks(hooks);
    g_WrapperWrites.clear();
    int wrapperA = 0, wrapperB = 0;

    // Without the script manager in its slot, the handle is left alone.
    Object* a = ProduceTest<TestTextAsset>();
    a->SetCachedScriptingObject(&wrapperA);
    EXPECT_EQ(a->GetScriptingHandle().weakness, kGCHandleStrongCached);
    EXPECT_EQ(a->GetCachedScriptingObject(), &wrapperA);
    DeleteObject(a);
    EXPECT_TRUE(g_WrapperWrites.empty());

    Object* scriptManager = ProduceTest<TestMonoManager>();
    SetManagerInContext(ManagerContext::kMonoManager, scriptManager);
    Object* b = ProduceTest<TestTextAsset>();
    b->SetCachedScriptingObject(&wrapperB);
    DeleteObject(b);
    ASSERT_EQ(g_WrapperWrites.size(), 1u);
    EXPECT_EQ(g_WrapperWrites[0].first, &wrapperB);
    EXPECT_EQ(g_WrapperWrites[0].second, nullptr);

    DeleteObject(scriptManager);
    EXPECT_FALSE(IsManagerContextSlotSet(ManagerContext::kMonoManager));
    SetScriptingObjectHooks(ScriptingObjectHooks());
}

namespace
{
// Answers the created-object lookup only after another thread could take the registry lock: the
// persistent manager's locks rank before it, so the lookup must not be asked with it held.
class RegistryProbeManager : public FakePersistentManager
{
public:
    Object* FindCreatedObject(int32_t) override
    {
        std::atomic<bool> taken{false};
        probe = std::thread([&taken] {
            Object::LockRegistry();
            taken = true;
            Object::UnlockRegistry();
        });
        for (int i = 0; i < 2000 && !taken; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        registryWasFree = taken;
        // A caller that still held the lock lets the probe finish once it returns; join it then.
        if (taken)
            probe.join();
        return nullptr;
    }
    std::thread probe;
    bool registryWasFree = false;
};
} // namespace

TEST(Object, CreatedObjectLookupRunsWithoutTheRegistryLock)
{
    RegistryProbeManager pm;
    SetPersistentManager(&pm);
    EXPECT_EQ(Object::IDToPointerThreadSafe(9301, 1), nullptr);
    if (pm.probe.joinable())
        pm.probe.join();
    SetPersistentManager(nullptr);
    EXPECT_TRUE(pm.registryWasFree);
}
