#include "serialization/InstanceIDRemapper.h"

#include <cstdlib>

#include "Runtime/Logging/LogAssert.h"

void InstanceIDRemapper::Reserve(int64_t count)
{
    if (count < 0 || static_cast<int64_t>(INT32_MAX) - m_HighestInstanceID < count)
    {
        ErrorString("The highest instance ID in the Remapper has overflown. The application will now exit.");
        std::abort();
    }
    m_HighestInstanceID = static_cast<int32_t>(m_HighestInstanceID + count);
}

int32_t InstanceIDRemapper::IdentityToInstanceID(const SerializedObjectIdentity& identity)
{
    if (identity.fileIndex == -1)
        return 0;
    // Only path IDs inside the reserved range take their ID from it; any other (a negative one, or
    // one above the highest path ID the range was made for) would land on an ID of another object.
    if (m_PreallocatedFile != -1 && identity.fileIndex == m_PreallocatedFile && identity.pathID >= 0 &&
        identity.pathID <= (static_cast<int64_t>(m_PreallocatedEnd) - m_PreallocatedBase) / 2)
        return static_cast<int32_t>(m_PreallocatedBase + 2 * identity.pathID);

    if (m_LastInstanceID != 0 && identity == m_LastIdentity)
        return m_LastInstanceID;
    auto found = m_IdentityToID.find(identity);
    if (found != m_IdentityToID.end())
    {
        m_LastIdentity = identity;
        m_LastInstanceID = found->second;
        return found->second;
    }

    Reserve(2);
    const int32_t id = m_HighestInstanceID;
    m_IdentityToID.emplace(identity, id);
    m_IDToIdentity.emplace(id, identity);
    return id;
}

bool InstanceIDRemapper::InstanceIDToIdentity(int32_t instanceID, SerializedObjectIdentity& identity) const
{
    if (m_PreallocatedFile != -1 && instanceID >= m_PreallocatedBase && instanceID <= m_PreallocatedEnd)
    {
        identity = SerializedObjectIdentity(m_PreallocatedFile, (instanceID - m_PreallocatedBase) / 2);
        return true;
    }
    auto found = m_IDToIdentity.find(instanceID);
    if (found == m_IDToIdentity.end())
    {
        identity = SerializedObjectIdentity();
        return false;
    }
    identity = found->second;
    return true;
}

void InstanceIDRemapper::RemoveInstanceID(int32_t instanceID)
{
    m_LastInstanceID = 0;
    auto found = m_IDToIdentity.find(instanceID);
    if (found == m_IDToIdentity.end())
        return;
    m_IdentityToID.erase(found->second);
    m_IDToIdentity.erase(found);
}

void InstanceIDRemapper::AddPair(const SerializedObjectIdentity& identity, int32_t instanceID)
{
    m_LastInstanceID = 0;
    RemoveInstanceID(instanceID);
    auto previous = m_IdentityToID.find(identity);
    if (previous != m_IdentityToID.end())
    {
        m_IDToIdentity.erase(previous->second);
        m_IdentityToID.erase(previous);
    }
    m_IdentityToID.emplace(identity, instanceID);
    m_IDToIdentity.emplace(instanceID, identity);
}

void InstanceIDRemapper::RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& removed)
{
    m_LastInstanceID = 0;
    auto begin = m_IdentityToID.lower_bound(SerializedObjectIdentity(fileIndex, INT64_MIN));
    auto end = begin;
    while (end != m_IdentityToID.end() && end->first.fileIndex == fileIndex)
    {
        m_IDToIdentity.erase(end->second);
        removed.push_back(end->second);
        ++end;
    }
    m_IdentityToID.erase(begin, end);
}

int32_t InstanceIDRemapper::BeginPreallocation(int32_t fileIndex, int64_t highestPathID)
{
    if (highestPathID < 0)
        highestPathID = 0;
    Reserve(2);
    m_PreallocatedBase = m_HighestInstanceID;
    Reserve(2 * highestPathID);
    m_PreallocatedEnd = m_HighestInstanceID;
    m_PreallocatedFile = fileIndex;
    return m_PreallocatedBase;
}

void InstanceIDRemapper::EndPreallocation()
{
    m_PreallocatedBase = 0;
    m_PreallocatedEnd = 0;
    m_PreallocatedFile = -1;
}
