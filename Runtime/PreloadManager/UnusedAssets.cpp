#include "Runtime/PreloadManager/UnusedAssets.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/RemapPPtrTransfer.h"

namespace
{
constexpr size_t kMaxBatch = 256;
constexpr uint32_t kKeepLoadedHideFlag = 32;

std::mutex g_CollectionLock;

std::vector<bool>& LeafClasses()
{
    static std::vector<bool> bits;
    return bits;
}

std::unordered_map<const TypeRecord*, UnusedAssetDeleteNotification>& DeleteNotifications()
{
    static std::unordered_map<const TypeRecord*, UnusedAssetDeleteNotification> map;
    return map;
}

std::mutex g_ReferenceLock;
std::unordered_map<int32_t, int32_t>& AssetReferences()
{
    static std::unordered_map<int32_t, int32_t> map;
    return map;
}

bool IsLeaf(const TypeRecord* type)
{
    const std::vector<bool>& bits = LeafClasses();
    for (const TypeRecord* t = type; t != nullptr; t = t->base)
    {
        uint32_t index = t->typeIndex;
        if (index < bits.size() && bits[index])
            return true;
    }
    return false;
}

UnusedAssetDeleteNotification FindDeleteNotification(const TypeRecord* type)
{
    auto& map = DeleteNotifications();
    for (const TypeRecord* t = type; t != nullptr; t = t->base)
    {
        auto found = map.find(t);
        if (found != map.end())
            return found->second;
    }
    return nullptr;
}

// ---- the collection ----

UnusedAssetScriptBehaviourWalk g_ScriptBehaviourWalk = nullptr;

struct LiveEntry
{
    Object* object;
    bool marked;
    bool persistent;
    bool root;
};

class Collector : public UnusedAssetMarker, public GenerateIDFunctor
{
public:
    std::vector<LiveEntry> entries;
    std::unordered_map<int32_t, size_t> mapping;
    std::vector<size_t> stack;

    void MarkEntry(size_t index)
    {
        LiveEntry& e = entries[index];
        if (e.marked)
            return;
        e.marked = true;
        if (!IsLeaf(e.object->GetType()))
            stack.push_back(index);
    }
    void MarkInstanceID(int32_t id) override
    {
        if (id == 0)
            return;
        auto found = mapping.find(id);
        if (found != mapping.end())
            MarkEntry(found->second);
    }
    int32_t GenerateID(int32_t instanceID, uint32_t) override
    {
        MarkInstanceID(instanceID);
        return instanceID;
    }
    void MarkObject(Object* object)
    {
        if (object != nullptr)
            MarkInstanceID(object->GetInstanceID());
    }

    void WalkReferences(Object& object)
    {
        // Game objects, components and transforms hold each other by pointer, whatever their
        // persistence: each keeps the other alive, or freeing one leaves the other pointing at it.
        if (object.IsDerivedFrom(&NativeType::GameObject))
        {
            GameObject& go = static_cast<GameObject&>(object);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                MarkObject(go.GetComponentPtrAtIndex(i));
            return;
        }
        if (object.IsDerivedFrom(&NativeType::Transform))
        {
            Transform& t = static_cast<Transform&>(object);
            MarkObject(t.GetGameObject());
            for (int i = 0; i < t.GetChildCount(); ++i)
                MarkObject(t.GetChild(i));
            MarkObject(t.GetParent());
            return;
        }
        if (object.IsDerivedFrom(&NativeType::Component))
            MarkObject(static_cast<Vivov::Component&>(object).GetGameObject());
        if (g_ScriptBehaviourWalk != nullptr && object.IsDerivedFrom(&NativeType::MonoBehaviour) &&
            g_ScriptBehaviourWalk(object, *this))
            return;
        // Every other class: the reference-remapping transfer shows each reference it holds.
        PPtrRemapTransfer transfer(0, false, this);
        TransferObject(object, transfer);
    }
};

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// ---- the deletion thread ----

struct BatchDeleteThread
{
    Thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable drained;
    std::deque<std::vector<Object*> > batches;
    bool busy = false;
};

BatchDeleteThread* g_DeleteThread = nullptr;
std::atomic<uint64_t> g_CommittedBatches{0};

void* BatchDeleteMain(void* userData)
{
    BatchDeleteThread& t = *static_cast<BatchDeleteThread*>(userData);
    for (;;)
    {
        std::vector<Object*> batch;
        {
            std::unique_lock<std::mutex> lock(t.lock);
            t.wake.wait(lock, [&] { return !t.batches.empty(); });
            batch.swap(t.batches.front());
            t.batches.pop_front();
            t.busy = true;
        }
        // An empty batch is the stop request.
        bool stop = batch.empty();
        for (Object* o : batch)
            if (o != nullptr)
                DestroyObjectMemoryOnly(o);
        {
            std::lock_guard<std::mutex> lock(t.lock);
            t.busy = false;
        }
        t.drained.notify_all();
        if (stop)
            return nullptr;
    }
}

void PublishBatch(Object* const* objects, size_t count)
{
    g_CommittedBatches.fetch_add(1);
    if (g_DeleteThread == nullptr)
    {
        for (size_t i = 0; i < count; ++i)
            DestroyObjectMemoryOnly(objects[i]);
        return;
    }
    std::vector<Object*> batch(objects, objects + count);
    if (batch.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(g_DeleteThread->lock);
        g_DeleteThread->batches.push_back(std::move(batch));
    }
    g_DeleteThread->wake.notify_one();
}

void BatchDeleteHook(Object* const* objects, size_t count)
{
    PublishBatch(objects, count);
}
} // namespace

CallbackArray<UnusedAssetMarker&>& GetCollectUnusedAssetRootsCallbacks()
{
    static CallbackArray<UnusedAssetMarker&> callbacks;
    return callbacks;
}

void SetUnusedAssetLeafClass(const TypeRecord* type)
{
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return;
    std::vector<bool>& bits = LeafClasses();
    if (bits.size() <= type->typeIndex)
        bits.resize(type->typeIndex + 1, false);
    bits[type->typeIndex] = true;
}

void SetUnusedAssetDeleteNotification(const TypeRecord* type, UnusedAssetDeleteNotification notification)
{
    if (type != nullptr)
        DeleteNotifications()[type] = notification;
}

void SetUnusedAssetScriptBehaviourWalk(UnusedAssetScriptBehaviourWalk walk)
{
    g_ScriptBehaviourWalk = walk;
}

void AddAssetReference(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    std::lock_guard<std::mutex> lock(g_ReferenceLock);
    ++AssetReferences()[instanceID];
}

void ReleaseAssetReference(int32_t instanceID)
{
    if (instanceID == 0)
        return;
    std::lock_guard<std::mutex> lock(g_ReferenceLock);
    auto found = AssetReferences().find(instanceID);
    if (found != AssetReferences().end() && --found->second <= 0)
        AssetReferences().erase(found);
}

int32_t GetAssetReferenceCount(int32_t instanceID)
{
    std::lock_guard<std::mutex> lock(g_ReferenceLock);
    auto found = AssetReferences().find(instanceID);
    return found != AssetReferences().end() ? found->second : 0;
}

void LockUnusedAssetCollection()
{
    g_CollectionLock.lock();
}

void UnlockUnusedAssetCollection()
{
    g_CollectionLock.unlock();
}

void CollectUnusedAssets(bool markNonPersistentAsRoots)
{
    std::lock_guard<std::mutex> guard(g_CollectionLock);
    auto t0 = std::chrono::steady_clock::now();
    const size_t objectsBefore = Object::GetLoadedObjectCount();

    Collector c;
    // FindLiveObjects.
    dynamic_array<Object*> all(kMemTempAlloc);
    Object::FindObjectsOfType(&NativeType::Object, all, true);
    c.entries.reserve(all.size());
    for (Object* o : all)
    {
        bool persistent = o->IsPersistent();
        bool root = (o->GetHideFlags() & kKeepLoadedHideFlag) != 0 || (markNonPersistentAsRoots && !persistent);
        c.entries.push_back(LiveEntry{o, false, persistent, root});
    }
    // Filter: scene objects are never collected, but what they point to is kept (they are roots);
    // scene components are marked.
    for (size_t i = 0; i < c.entries.size();)
    {
        LiveEntry& e = c.entries[i];
        Object& o = *e.object;
        bool sceneObject = !e.persistent && (o.IsDerivedFrom(&NativeType::GameObject) || o.IsDerivedFrom(&NativeType::Transform));
        if (sceneObject)
        {
            e.marked = true;
            ++i;
            continue;
        }
        bool component = o.IsDerivedFrom(&NativeType::Component);
        if (component && o.IsDerivedFrom(&NativeType::MonoBehaviour))
            component = static_cast<Vivov::Component&>(o).GetGameObject() != nullptr;
        if (!e.persistent && component)
            e.marked = true; // pushed once the mapping exists
        else if (e.root)
            e.marked = true;
        ++i;
    }
    auto t1 = std::chrono::steady_clock::now();

    // CreateObjectMapping: every entry, so references to marked ones are recognised.
    c.mapping.reserve(c.entries.size() * 2);
    for (size_t i = 0; i < c.entries.size(); ++i)
    {
        c.mapping.emplace(c.entries[i].object->GetInstanceID(), i);
        if (c.entries[i].marked && !IsLeaf(c.entries[i].object->GetType()))
            c.stack.push_back(i);
    }
    auto t2 = std::chrono::steady_clock::now();

    // MarkObjects.
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        c.MarkObject(GetManagerPtrFromContext(slot));
    {
        std::lock_guard<std::mutex> lock(g_ReferenceLock);
        for (const auto& reference : AssetReferences())
            c.MarkInstanceID(reference.first);
    }
    GetCollectUnusedAssetRootsCallbacks().Invoke(c);
    while (!c.stack.empty())
    {
        size_t index = c.stack.back();
        c.stack.pop_back();
        c.WalkReferences(*c.entries[index].object);
    }
    auto t3 = std::chrono::steady_clock::now();

    if (Object::GetLoadedObjectCount() != objectsBefore)
        ErrorString("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes.");

    // DeleteObjects.
    dynamic_array<int32_t> unused(kMemTempAlloc);
    for (const LiveEntry& e : c.entries)
    {
        if (e.marked)
            continue;
        if (UnusedAssetDeleteNotification notify = FindDeleteNotification(e.object->GetType()))
            notify(e.object);
        unused.push_back(e.object->GetInstanceID());
    }
    DeleteObjectsBatched(unused.data(), static_cast<int>(unused.size()));
    auto t4 = std::chrono::steady_clock::now();

    const size_t objectsAfter = Object::GetLoadedObjectCount();
    PrintConsole("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n",
                 static_cast<int>(objectsBefore - objectsAfter), static_cast<int>(objectsAfter));
    PrintConsole("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                 Ms(t0, t4), Ms(t0, t1), Ms(t1, t2), Ms(t2, t3), Ms(t3, t4));
}

void DeleteObjectsBatched(const int32_t* instanceIDs, int count)
{
    while (count > 0)
    {
        size_t size = static_cast<size_t>(count) < kMaxBatch ? static_cast<size_t>(count) : kMaxBatch;
        Object* batch[kMaxBatch];
        // The persistent manager's main lock comes before the registry lock (see PersistentManager.h):
        // files forget the objects first, then the registry lets them go.
        if (IPersistentManager* pm = GetPersistentManagerPtr())
            for (size_t i = 0; i < size; ++i)
            {
                Object* o = InstanceIDMap::Find(instanceIDs[i]);
                if (o != nullptr && o->IsPersistent())
                    pm->MakeObjectUnpersistent(instanceIDs[i], 1);
            }
        Object::LockRegistry();
        for (size_t i = 0; i < size; ++i)
        {
            Object* o = InstanceIDMap::Find(instanceIDs[i]);
            batch[i] = o;
            if (o != nullptr)
                Object::UnregisterInstanceID(o);
        }
        Object::UnlockRegistry();
        size_t kept = 0;
        for (size_t i = 0; i < size; ++i)
            if (batch[i] != nullptr)
                batch[kept++] = batch[i];
        PublishBatch(batch, kept);
        instanceIDs += size;
        count -= static_cast<int>(size);
    }
}

uint64_t GetCommittedDeleteBatchCount()
{
    return g_CommittedBatches.load();
}

void StartBatchDeleteThread()
{
    if (g_DeleteThread != nullptr)
        return;
    g_DeleteThread = new BatchDeleteThread();
    g_DeleteThread->thread.SetName("BatchDeleteObjects");
    g_DeleteThread->thread.SetPriority(1);
    g_DeleteThread->thread.Run(&BatchDeleteMain, g_DeleteThread);
    DestroyHooks hooks = GetDestroyHooks();
    hooks.batchDelete = &BatchDeleteHook;
    SetDestroyHooks(hooks);
}

void WaitForBatchDeletes()
{
    if (g_DeleteThread == nullptr)
        return;
    std::unique_lock<std::mutex> lock(g_DeleteThread->lock);
    g_DeleteThread->drained.wait(lock, [] { return g_DeleteThread->batches.empty() && !g_DeleteThread->busy; });
}

void StopBatchDeleteThread()
{
    if (g_DeleteThread == nullptr)
        return;
    DestroyHooks hooks = GetDestroyHooks();
    if (hooks.batchDelete == &BatchDeleteHook)
    {
        hooks.batchDelete = nullptr;
        SetDestroyHooks(hooks);
    }
    {
        std::lock_guard<std::mutex> lock(g_DeleteThread->lock);
        g_DeleteThread->batches.emplace_back();
    }
    g_DeleteThread->wake.notify_one();
    g_DeleteThread->thread.WaitForExit(false);
    delete g_DeleteThread;
    g_DeleteThread = nullptr;
}

bool IsBatchDeleteThreadRunning()
{
    return g_DeleteThread != nullptr;
}
