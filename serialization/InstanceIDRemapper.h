#pragma once
// Instance IDs of objects stored in files. Every stored object (global file index, path ID) gets one
// positive even instance ID the first time anybody asks, and keeps it for the life of the process;
// run-time objects take negative IDs elsewhere, so the two never meet. While one file's objects
// are being preloaded, its IDs come from a reserved range (base + 2 x path ID) without map entries.
//
// No lock of its own: the persistent manager calls it under its main lock.

#include <cstdint>
#include <map>

#include "Runtime/Utilities/dynamic_array.h"

// Identity of an object stored in a file: the stream index and the object's path ID.
struct SerializedObjectIdentity
{
    int32_t fileIndex = -1;
    int64_t pathID = 0;

    SerializedObjectIdentity() = default;
    SerializedObjectIdentity(int32_t file, int64_t path) : fileIndex(file), pathID(path) {}

    bool operator<(const SerializedObjectIdentity& o) const
    {
        return fileIndex != o.fileIndex ? fileIndex < o.fileIndex : pathID < o.pathID;
    }
    bool operator==(const SerializedObjectIdentity& o) const
    {
        return fileIndex == o.fileIndex && pathID == o.pathID;
    }
};

class InstanceIDRemapper
{
public:
    InstanceIDRemapper() = default;
    InstanceIDRemapper(const InstanceIDRemapper&) = delete;
    InstanceIDRemapper& operator=(const InstanceIDRemapper&) = delete;

    // Raises the highest instance ID by count. Running past 2147483647 logs the overflow error and
    // stops the process.
    void Reserve(int64_t count);
    // 0 for file index -1; otherwise the object's ID, assigning the next one when it is new.
    int32_t IdentityToInstanceID(const SerializedObjectIdentity& identity);
    // False (identity {-1, 0}) when the ID belongs to no file object.
    bool InstanceIDToIdentity(int32_t instanceID, SerializedObjectIdentity& identity) const;
    void RemoveInstanceID(int32_t instanceID);
    // Enters an existing ID for an identity (objects written to a file keep their run-time IDs).
    void AddPair(const SerializedObjectIdentity& identity, int32_t instanceID);
    // Drops every pair of the file and appends their IDs to `removed`.
    void RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& removed);

    // Reserves IDs for path IDs 0..highestPathID of the file and returns the base.
    int32_t BeginPreallocation(int32_t fileIndex, int64_t highestPathID);
    void EndPreallocation();
    bool IsPreallocating() const { return m_PreallocatedFile != -1; }

    int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
    size_t GetPairCount() const { return m_IDToIdentity.size(); }
    // Calls f(instanceID) for every pair of the file.
    template<class F>
    void ForEachInstanceIDOfFile(int32_t fileIndex, F f) const
    {
        for (auto it = m_IdentityToID.lower_bound(SerializedObjectIdentity(fileIndex, INT64_MIN));
             it != m_IdentityToID.end() && it->first.fileIndex == fileIndex; ++it)
            f(it->second);
    }

    // Only for tests of the overflow path.
    void SetHighestInstanceIDForTests(int32_t highest) { m_HighestInstanceID = highest; }

private:
    std::map<SerializedObjectIdentity, int32_t> m_IdentityToID;
    std::map<int32_t, SerializedObjectIdentity> m_IDToIdentity;
    int32_t m_HighestInstanceID = 0;
    int32_t m_PreallocatedBase = 0;
    int32_t m_PreallocatedEnd = 0;
    int32_t m_PreallocatedFile = -1;
    // The pair found last: a load asks for the same object of another file again and again (every
    // behaviour names its script). Forgotten whenever a pair is removed or replaced.
    SerializedObjectIdentity m_LastIdentity;
    int32_t m_LastInstanceID = 0;
};

// The largest path ID whose objects can be preallocated: base + 2 x path ID must stay a valid
// positive 32-bit ID, so files naming larger path IDs are loaded without a preallocated range.
inline constexpr int64_t kMaxPreallocatedPathID = (INT32_MAX / 2) - 2;
