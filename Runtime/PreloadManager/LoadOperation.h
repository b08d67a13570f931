#pragma once
// Operations that read objects on the loading thread. LoadOperation hands each loaded object to the
// main thread through two lock-free queues; its IntegrateTimeSliced drains them within the frame's
// budget, taking the persistent manager's integration lock only with a try-lock.

#include <cstdint>

#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/PreloadManager/GrowableRingQueue.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
struct LoadProgress;

class LoadOperation : public PreloadManagerOperation
{
public:
    struct UploadWaitEntry
    {
        void* uploadCommand;
        uint64_t fence;
        int32_t instanceID;
    };

    explicit LoadOperation(MemLabelId label);
    ~LoadOperation() override;

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

    dynamic_array<int32_t>& GetInstanceIDs() { return m_InstanceIDs; }
    void SetKeepOrder(bool keepOrder) { m_KeepOrder = keepOrder; }

    // Drains both queues; true when they are empty afterwards.
    bool IntegrateQueues(int budgetMs);
    // Loading thread: per-object hand-over (heavy assets go to the ID queue at once).
    static void HandOver(Object* loaded, void* self);
    // Loading thread: every object still waiting for integration goes to the ID queue.
    void QueueWaitingObjects(uint32_t lockFlags);
    void FreeQueues();
    // A progress tracker towards this operation's progress, ceiling 0.9, with the hand-over.
    void InitProgress(LoadProgress& progress, int32_t total);

protected:
    dynamic_array<int32_t> m_InstanceIDs;
    bool m_KeepOrder = true;
    GrowableRingQueue<UploadWaitEntry>* m_UploadQueue = nullptr;
    GrowableRingQueue<int32_t>* m_IDQueue = nullptr;
};

// Whether a pending graphics upload has completed (installed by the texture subsystem; without it
// every upload has completed).
typedef bool (*UploadCompletedFunc)(void* uploadCommand, uint64_t fence);
void SetUploadCompletedFunc(UploadCompletedFunc func);

// Unloads serialized files that hold no loaded object, then runs the unused-asset collection on the
// main thread. Nothing else is performed until the collection has run.
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(MemLabelId label, bool markNonPersistentAsRoots, bool secondFlag)
        : PreloadManagerOperation(label), m_MarkNonPersistentAsRoots(markNonPersistentAsRoots), m_SecondFlag(secondFlag) {}

    void Perform() override;
    void IntegrateMainThread() override;
    bool GetAllowParallelExecution() const override { return false; }

private:
    bool m_MarkNonPersistentAsRoots;
    bool m_SecondFlag;
};

// Constructs the operation, queues it and returns it with the caller's reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool markNonPersistentAsRoots, bool secondFlag);
