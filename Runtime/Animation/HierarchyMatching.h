#pragma once
// Skeletons and binding tables name transforms by hashes of their paths, so the same data drives any
// hierarchy whose names match. These helpers extend a running path hash, find children by it, score
// how well a transform hierarchy matches a skeleton or a list of names, and pick the best match.

#include <cstdint>
#include <vector>

class Transform;

namespace zizedez::animation
{
// A running path hash: the CRC-32 state before inversion. The finished hash of a path is the state
// inverted, the CRC-32 of the names joined by "/".
constexpr uint32_t kInitialPathHashState = 0xFFFFFFFFu;
inline uint32_t FinishPathHash(uint32_t state)
{
    return ~state;
}

// A read-only view of a skeleton: per node in depth-first order, its parent (-1 for the root) and
// its path hash relative to the skeleton root.
struct SkeletonPathView
{
    int32_t count = 0;
    const int32_t* parentIndices = nullptr;
    const uint32_t* pathHashes = nullptr;
};

// Feeds "/" (unless the state is the initial one), then the name.
uint32_t ExtendPathHash(uint32_t state, const char* name);

// The first child, searching from `startIndex` and wrapping round, whose path (the state extended by
// its name) hashes to `wantedHash`; its state goes to `outChildState`. Null when none does.
Transform* FindChildByPathHash(const Transform& transform, uint32_t state, uint32_t wantedHash, uint32_t& outChildState,
                               int startIndex);

// How many skeleton nodes below `parentIndex` are found below the transform, following the tree.
int CountSkeletonMatches(const Transform& transform, const SkeletonPathView& skeleton, int32_t parentIndex, uint32_t state);

// The number of (direct child, list entry) pairs where the CRC-32 of the child's name is the entry.
int CountNameMatches(const Transform& transform, const uint32_t* nameHashes, int32_t count);

// The transform and everything below it, depth-first, each before its children, appended to `out`.
void CollectHierarchy(Transform& transform, std::vector<Transform*>& out);

// The transform at or below `root` that matches the skeleton (or, without `useSkeleton`, the name
// list given in `skeleton.pathHashes`/`skeleton.count`) best; the earliest wins ties. Null when none
// scores above 0.
Transform* FindBestMatchingRoot(const SkeletonPathView& skeleton, Transform* root, bool useSkeleton);
} // namespace zizedez::animation
