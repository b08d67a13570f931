// The ID collector: follows strong references with an explicit work list.
#include "serialization/RemapPPtrTransfer.h"

#include "serialization/ObjectTransfer.h"

int32_t IDCollectorFunctor::GenerateID(int32_t instanceID, uint32_t metaFlags)
{
    if ((metaFlags & kStrongReferenceFlag) == 0 || instanceID == 0)
        return instanceID;
    if (m_IDs.count(instanceID) != 0)
        return instanceID;
    Object* object = PPtrDereference(instanceID);
    if (object == nullptr)
        return instanceID;
    m_IDs.insert(instanceID);
    m_Pending.push_back(object);
    Drain();
    return instanceID;
}

void IDCollectorFunctor::Drain()
{
    if (m_Draining)
        return;
    m_Draining = true;
    while (!m_Pending.empty())
    {
        Object* object = m_Pending.back();
        m_Pending.pop_back();
        PPtrRemapTransfer transfer(0, false, this);
        TransferObject(*object, transfer);
    }
    m_Draining = false;
}

void CollectReferencedObjects(Object& object, std::set<int32_t>& ids)
{
    IDCollectorFunctor collector(ids);
    int32_t id = object.GetInstanceID();
    if (ids.count(id) != 0)
        return;
    ids.insert(id);
    collector.m_Pending.push_back(&object);
    collector.Drain();
}
