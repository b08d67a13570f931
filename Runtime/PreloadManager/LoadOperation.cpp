#include "Runtime/PreloadManager/LoadOperation.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/UnusedAssets.h"
#include "serialization/PersistentManager.h"

namespace
{
constexpr size_t kFirstQueueBlock = 1024;
UploadCompletedFunc g_UploadCompleted = nullptr;

bool IsHeavyAsset(const Object& object)
{
    return object.IsDerivedFrom(&NativeType::AnimationClip) || object.IsDerivedFrom(&NativeType::Texture) ||
           object.IsDerivedFrom(&NativeType::AudioClip) || object.IsDerivedFrom(&NativeType::Mesh);
}

uint64_t ElapsedMs(uint64_t start)
{
    return (GetPreloadTicks() - start) / 1000000u;
}
} // namespace

void SetUploadCompletedFunc(UploadCompletedFunc func)
{
    g_UploadCompleted = func;
}

LoadOperation::LoadOperation(MemLabelId label) : PreloadManagerOperation(label), m_InstanceIDs(label)
{
    m_UploadQueue = VIVOV_NEW(GrowableRingQueue<UploadWaitEntry>, label, kFirstQueueBlock,
                              GrowableRingQueue<UploadWaitEntry>::kUnlimited, label);
    m_IDQueue = VIVOV_NEW(GrowableRingQueue<int32_t>, label, kFirstQueueBlock, GrowableRingQueue<int32_t>::kUnlimited, label);
}

LoadOperation::~LoadOperation()
{
    FreeQueues();
}

void LoadOperation::FreeQueues()
{
    VIVOV_DELETE(m_UploadQueue, GetMemoryLabel());
    VIVOV_DELETE(m_IDQueue, GetMemoryLabel());
    m_UploadQueue = nullptr;
    m_IDQueue = nullptr;
}

void LoadOperation::HandOver(Object* loaded, void* self)
{
    LoadOperation* op = static_cast<LoadOperation*>(self);
    if (loaded == nullptr || op->m_IDQueue == nullptr)
        return;
    // Textures and meshes with a pending graphics upload would wait in the upload queue; no object
    // of this build uploads asynchronously, so heavy assets go straight to the ID queue.
    if (IsHeavyAsset(*loaded))
        op->m_IDQueue->Push(loaded->GetInstanceID());
}

void LoadOperation::InitProgress(LoadProgress& progress, int32_t total)
{
    progress.output = nullptr;
    progress.scale = 0.9f;
    progress.total = total;
    progress.current = 0.0f;
    progress.callbacks.push_back(LoadProgress::Callback{&LoadOperation::HandOver, this});
}

void LoadOperation::QueueWaitingObjects(uint32_t lockFlags)
{
    dynamic_array<int32_t> waiting(kMemTempAlloc);
    GetPersistentManager().CollectForIntegration(waiting, lockFlags);
    for (int32_t id : waiting)
        m_IDQueue->Push(id);
}

void LoadOperation::Perform()
{
    LoadProgress progress;
    InitProgress(progress, static_cast<int32_t>(m_InstanceIDs.size()));
    float value = 0.0f;
    progress.output = &value;
    PersistentManager& pm = GetPersistentManager();
    {
        Mutex::AutoLock lock(pm.GetMainLock());
        pm.LoadObjectList(m_InstanceIDs.data(), static_cast<int>(m_InstanceIDs.size()), &progress, !m_KeepOrder, kMainLockHeld);
        SetProgress(value);
        QueueWaitingObjects(kMainLockHeld);
    }
    m_InstanceIDs.clear();
    m_InstanceIDs.shrink_to_fit();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateQueues(int budgetMs)
{
    if (m_IDQueue == nullptr)
        return true;
    PersistentManager& pm = GetPersistentManager();
    uint64_t start = GetPreloadTicks();
    while (ElapsedMs(start) < static_cast<uint64_t>(budgetMs))
    {
        size_t available = 0;
        UploadWaitEntry* entry = m_UploadQueue->ReadPointer(1, available);
        if (available == 0)
            break;
        if (g_UploadCompleted != nullptr && !g_UploadCompleted(entry->uploadCommand, entry->fence))
            return false;
        if (!pm.TryLockIntegration())
            return false;
        pm.IntegrateOne(entry->instanceID);
        m_UploadQueue->ReadCommit(1);
    }
    while (ElapsedMs(start) < static_cast<uint64_t>(budgetMs))
    {
        size_t available = 0;
        int32_t* id = m_IDQueue->ReadPointer(1, available);
        if (available == 0)
            break;
        if (!pm.TryLockIntegration())
            return false;
        pm.IntegrateOne(*id);
        m_IDQueue->ReadCommit(1);
    }
    return m_UploadQueue->IsEmpty() && m_IDQueue->IsEmpty();
}

bool LoadOperation::IntegrateTimeSliced(int budgetMs)
{
    return IntegrateQueues(budgetMs);
}

void LoadOperation::IntegrateMainThread()
{
    FreeQueues();
}

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedStreams();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    CollectUnusedAssets(m_MarkNonPersistentAsRoots);
    (void)m_SecondFlag;
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool markNonPersistentAsRoots, bool secondFlag)
{
    UnloadUnusedAssetsOperation* op =
        VIVOV_NEW(UnloadUnusedAssetsOperation, kMemSceneLoad, kMemSceneLoad, markNonPersistentAsRoots, secondFlag);
    GetPreloadManager().AddToQueue(op);
    return op;
}
