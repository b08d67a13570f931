// Clone hooks over the binary transfers and the reference-remapping transfer.

#include "Runtime/Misc/CloneSerialization.h"

#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/Misc/BlockMemoryCacheWriter.h"
#include "serialization/AwakeFromLoadQueue.h"
#include "serialization/CachedReader.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"

namespace
{
constexpr uint32_t kCloneWriteOptions = 0x4000;
constexpr uint32_t kCloneReadOptions = 0x10004080;
constexpr uint32_t kCloneRemapOptions = 0x4080;

// One stream for every object of every clone (main thread only); its blocks are reused.
BlockMemoryCacheWriter& CloneStream()
{
    static BlockMemoryCacheWriter* s_Stream = new BlockMemoryCacheWriter(kMemSerialization);
    return *s_Stream;
}

void CopySerializedState(Object& source, Object& clone)
{
    BlockMemoryCacheWriter& stream = CloneStream();
    BinaryWriteTransfer write(kCloneWriteOptions);
    write.BeginWriting(&stream);
    TransferObject(source, write);
    write.FinishWriting();

    MemoryCacherReadBlocks reader(stream.GetBlocks(), static_cast<int32_t>(stream.GetLength()), stream.GetBlockSize());
    BinaryReadTransfer read(kCloneReadOptions, clone.GetMemoryLabel());
    read.BeginReading(&reader, 0, static_cast<size_t>(stream.GetLength()));
    TransferObject(clone, read);
    read.FinishReading();
}

class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    RemapFunctorTempRemapTable(int32_t (*remap)(void*, int32_t), void* userData) : m_Remap(remap), m_UserData(userData) {}
    int32_t GenerateID(int32_t instanceID, uint32_t) override { return m_Remap(m_UserData, instanceID); }

private:
    int32_t (*m_Remap)(void*, int32_t);
    void* m_UserData;
};

void RemapReferences(Object& clone, int32_t (*remap)(void*, int32_t), void* userData)
{
    RemapFunctorTempRemapTable functor(remap, userData);
    PPtrRemapTransfer transfer(kCloneRemapOptions, true, &functor);
    TransferObject(clone, transfer);
}
// All clones go through one awake queue, so they wake in its class order.
void AwakeObjects(Object* const* objects, size_t count, int32_t mode)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(count);
    for (size_t i = 0; i < count; ++i)
        queue.Add(*objects[i]);
    queue.AwakeAllQueues(mode);
}
} // namespace

void InstallCloneSerializationHooks()
{
    CloneHooks hooks;
    hooks.copySerializedState = &CopySerializedState;
    hooks.remapReferences = &RemapReferences;
    hooks.awakeObjects = &AwakeObjects;
    SetCloneHooks(hooks);
}
