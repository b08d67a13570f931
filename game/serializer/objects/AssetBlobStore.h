#pragma once
// AssetBlobStore: the asset store of a save folder, as the object stream sees it: a 1-based index
// of shareable assets by instance id, so that records can name an asset by its index instead of
// saving it. This is the store's in-memory index only; the store file with its texture and audio
// blobs and its lock file belong with the blob records and are not built yet, so a store starts
// empty and every object is unlisted (index 0).

#include <cstdint>
#include <unordered_map>
#include <vector>

class Object;

class AssetBlobStore
{
public:
    // The 1-based index that lists the instance id, or 0 when none does.
    int32_t TryGetIndex(int32_t instanceId) const;
    // Appends the instance id (when not listed yet) and returns its index.
    int32_t Add(int32_t instanceId);
    // The live object of an index, or null (index 0, out of range, or its object is gone).
    Object* GetObject(int32_t index) const;
    // The object that now stands for the index (after a load made it again).
    void SetInstance(int32_t index, int32_t instanceId);
    int32_t GetCount() const { return static_cast<int32_t>(m_Ids.size()); }

private:
    std::vector<int32_t> m_Ids;
    std::unordered_map<int32_t, int32_t> m_IndexById;
};
