#pragma once
// Unused-asset collection: a mark phase over the engine's object graph from the roots (managers,
// keep-loaded objects, scene components, held references), then the unmarked objects are
// unregistered on the main thread and destroyed on the "BatchDeleteObjects" thread.

#include <cstdint>

#include "Runtime/Utilities/CallbackArray.h"

class Object;
class UnusedAssetMarker;

// One full collection on the main thread; prints two summary lines.
void CollectUnusedAssets(bool markNonPersistentAsRoots);
// Excludes a collection (asset-bundle unloading takes it).
void LockUnusedAssetCollection();
void UnlockUnusedAssetCollection();

// Callbacks that mark further roots during a collection.
CallbackArray<UnusedAssetMarker&>& GetCollectUnusedAssetRootsCallbacks();

class UnusedAssetMarker
{
public:
    virtual ~UnusedAssetMarker() = default;
    // Marks the object with this instance ID as reachable (0 and unknown IDs are ignored).
    virtual void MarkInstanceID(int32_t instanceID) = 0;
};

// Class-level behaviour of the collection: leaf classes are marked without walking their references;
// delete-notification classes are told before an object of theirs is deleted.
struct TypeRecord;
void SetUnusedAssetLeafClass(const TypeRecord* type);
typedef void (*UnusedAssetDeleteNotification)(Object* object);
void SetUnusedAssetDeleteNotification(const TypeRecord* type, UnusedAssetDeleteNotification notification);

// The walk of a script behaviour while scripting is active (installed by the player's start-up): true
// when it marked what the behaviour holds, false to leave the behaviour to the generic walk.
typedef bool (*UnusedAssetScriptBehaviourWalk)(Object& behaviour, UnusedAssetMarker& marker);
void SetUnusedAssetScriptBehaviourWalk(UnusedAssetScriptBehaviourWalk walk);

// Counted references that keep assets alive across collections.
void AddAssetReference(int32_t instanceID);
void ReleaseAssetReference(int32_t instanceID);
int32_t GetAssetReferenceCount(int32_t instanceID);

// The deletion thread: started by the engine initialisation, stopped by its clean-up. While it runs,
// every deletion batch of the object model is destroyed there.
void StartBatchDeleteThread();
void StopBatchDeleteThread();
bool IsBatchDeleteThreadRunning();
// Deletes objects by instance ID in batches of up to 256 (unknown IDs are skipped).
void DeleteObjectsBatched(const int32_t* instanceIDs, int count);
// Number of batches committed so far (for inspection).
uint64_t GetCommittedDeleteBatchCount();
// Waits until every committed batch has been destroyed.
void WaitForBatchDeletes();
