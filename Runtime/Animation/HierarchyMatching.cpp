#include "Runtime/Animation/HierarchyMatching.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"

namespace zizedez::animation
{
namespace
{
const char* NameOf(const Transform& transform)
{
    const GameObject* go = transform.GetGameObject();
    return go != nullptr ? go->GetName() : "";
}

void Feed(uint32_t& state, const char* text)
{
    const uint8_t* first = reinterpret_cast<const uint8_t*>(text);
    CRC32Update(state, first, first + std::strlen(text));
}
} // namespace

uint32_t ExtendPathHash(uint32_t state, const char* name)
{
    if (state != kInitialPathHashState)
        Feed(state, "/");
    Feed(state, name != nullptr ? name : "");
    return state;
}

Transform* FindChildByPathHash(const Transform& transform, uint32_t state, uint32_t wantedHash, uint32_t& outChildState,
                               int startIndex)
{
    const int n = transform.GetChildCount();
    if (n == 0)
        return nullptr;
    const int start = ((startIndex % n) + n) % n;
    for (int i = 0; i < n; ++i)
    {
        Transform* child = transform.GetChild((start + i) % n);
        if (child == nullptr)
            continue;
        const uint32_t childState = ExtendPathHash(state, NameOf(*child));
        if (FinishPathHash(childState) == wantedHash)
        {
            outChildState = childState;
            return child;
        }
    }
    return nullptr;
}

int CountSkeletonMatches(const Transform& transform, const SkeletonPathView& skeleton, int32_t parentIndex, uint32_t state)
{
    if (skeleton.parentIndices == nullptr || skeleton.pathHashes == nullptr)
        return 0;
    // Children come after their parent in depth-first order; looking only past the parent also keeps
    // a damaged parent table (a node naming itself or a later node) from recursing without end.
    int matched = 0;
    int total = 0;
    for (int32_t j = parentIndex + 1; j < skeleton.count; ++j)
    {
        if (skeleton.parentIndices[j] != parentIndex)
            continue;
        uint32_t childState = 0;
        // Starting at the number of siblings already matched finds children stored in skeleton order
        // in one step each.
        if (Transform* child = FindChildByPathHash(transform, state, skeleton.pathHashes[j], childState, matched))
        {
            total += 1 + CountSkeletonMatches(*child, skeleton, j, childState);
            ++matched;
        }
    }
    return total;
}

int CountNameMatches(const Transform& transform, const uint32_t* nameHashes, int32_t count)
{
    if (nameHashes == nullptr)
        return 0;
    int matches = 0;
    for (int c = 0; c < transform.GetChildCount(); ++c)
    {
        const Transform* child = transform.GetChild(c);
        if (child == nullptr)
            continue;
        const char* name = NameOf(*child);
        const uint32_t hash = ComputeCRC32(name, std::strlen(name));
        for (int32_t i = 0; i < count; ++i)
            matches += nameHashes[i] == hash ? 1 : 0;
    }
    return matches;
}

void CollectHierarchy(Transform& transform, std::vector<Transform*>& out)
{
    out.push_back(&transform);
    for (int c = 0; c < transform.GetChildCount(); ++c)
        if (Transform* child = transform.GetChild(c))
            CollectHierarchy(*child, out);
}

Transform* FindBestMatchingRoot(const SkeletonPathView& skeleton, Transform* root, bool useSkeleton)
{
    if (root == nullptr)
        return nullptr;
    std::vector<Transform*> transforms;
    transforms.reserve(size_t(skeleton.count > 0 ? skeleton.count : 0) * 2);
    CollectHierarchy(*root, transforms);

    Transform* result = nullptr;
    int best = 0;
    for (size_t i = 0; i < transforms.size(); ++i)
    {
        const int score = useSkeleton ? CountSkeletonMatches(*transforms[i], skeleton, 0, kInitialPathHashState)
                                      : CountNameMatches(*transforms[i], skeleton.pathHashes, skeleton.count);
        if (score > best)
        {
            best = score;
            result = transforms[i];
        }
        // A later transform can only match its own descendants, all of which come after it.
        if (size_t(best) >= transforms.size() - i - 1)
            break;
    }
    return result;
}
} // namespace zizedez::animation
