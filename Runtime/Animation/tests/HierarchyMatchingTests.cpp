#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Animation/HierarchyMatching.h"
#include "Runtime/Animation/tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Hash.h"

using namespace zizedez::animation;

namespace
{
uint32_t Crc(const char* text)
{
    return ComputeCRC32(text, std::strlen(text));
}

// A skeleton given by parent index and path text per node.
struct TestSkeleton
{
    std::vector<int32_t> parents;
    std::vector<uint32_t> hashes;
    TestSkeleton(std::initializer_list<std::pair<int32_t, const char*> > nodes)
    {
        for (const auto& n : nodes)
        {
            parents.push_back(n.first);
            hashes.push_back(Crc(n.second));
        }
    }
    SkeletonPathView View() const { return {int32_t(parents.size()), parents.data(), hashes.data()}; }
};

class HierarchyMatchingTest : public AnimationTest
{
protected:
    Transform* Make(const char* name, Transform* parent = nullptr)
    {
        const char* names[] = {"Transform", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, names);
        Track(go->GetInstanceID());
        Transform* t = go->QueryComponent<Transform>();
        if (parent != nullptr)
            t->SetParent(parent);
        return t;
    }
};
} // namespace

TEST(PathHash, ExtendingNameByNameHashesTheJoinedPath)
{
    uint32_t state = ExtendPathHash(kInitialPathHashState, "Hips");
    EXPECT_EQ(FinishPathHash(state), Crc("Hips"));
    state = ExtendPathHash(state, "Spine");
    EXPECT_EQ(FinishPathHash(state), Crc("Hips/Spine"));
}

TEST_F(HierarchyMatchingTest, SkeletonMatchesFollowTheTreeInAnyChildOrder)
{
    // Root/{Extra, Hips/{RightLeg/Foot, LeftLeg, Spine}}: the legs are stored the other way round.
    Transform* root = Make("Root");
    Make("Extra", root);
    Transform* hips = Make("Hips", root);
    Transform* right = Make("RightLeg", hips);
    Make("Foot", right);
    Make("LeftLeg", hips);
    Make("Spine", hips);

    const TestSkeleton spine({{-1, ""}, {0, "Hips"}, {1, "Hips/Spine"}});
    const TestSkeleton legs({{-1, ""}, {0, "Hips"}, {1, "Hips/LeftLeg"}, {1, "Hips/RightLeg"}, {3, "Hips/RightLeg/Foot"}});
    // Damaged parent tables: a node naming itself, a node naming a later node; neither loops.
    const TestSkeleton selfParent({{-1, ""}, {1, "Hips"}, {0, "Hips"}});
    const TestSkeleton laterParent({{-1, ""}, {2, "Hips"}, {0, "Hips"}, {2, "Hips/Spine"}});
    struct Case
    {
        const char* what;
        const TestSkeleton& skeleton;
        Transform* at;
        int expected;
    } cases[] = {
        {"spine on root", spine, root, 2},
        {"spine on hips", spine, hips, 0},
        {"legs on root", legs, root, 4},
        {"self parent", selfParent, root, 1},
        {"later parent", laterParent, root, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CountSkeletonMatches(*c.at, c.skeleton.View(), 0, kInitialPathHashState), c.expected) << c.what;

    uint32_t childState = 0;
    // Searching from any start index wraps round to the match.
    for (int start : {0, 2, 5, -1})
    {
        EXPECT_EQ(FindChildByPathHash(*hips, ExtendPathHash(kInitialPathHashState, "Hips"), Crc("Hips/LeftLeg"), childState,
                                      start),
                  hips->GetChild(1))
            << start;
        EXPECT_EQ(FinishPathHash(childState), Crc("Hips/LeftLeg"));
    }
    EXPECT_EQ(FindChildByPathHash(*hips, kInitialPathHashState, Crc("Hips/LeftLeg"), childState, 0), nullptr);
}

TEST_F(HierarchyMatchingTest, BestMatchingRootBySkeletonOrByNames)
{
    // Scene/Character/{Mesh, Armature/Hips/{LeftLeg, RightLeg}}
    Transform* scene = Make("Scene");
    Transform* character = Make("Character", scene);
    Make("Mesh", character);
    Transform* armature = Make("Armature", character);
    Transform* hips = Make("Hips", armature);
    Make("LeftLeg", hips);
    Make("RightLeg", hips);

    std::vector<Transform*> all;
    CollectHierarchy(*scene, all);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[3], armature); // each transform before its children, children in order
    EXPECT_EQ(all[6], hips->GetChild(1));

    const TestSkeleton legs({{-1, ""}, {0, "Hips"}, {1, "Hips/LeftLeg"}, {1, "Hips/RightLeg"}});
    EXPECT_EQ(FindBestMatchingRoot(legs.View(), scene, true), armature);

    // By names: pairs of (child, entry), so a name listed twice counts twice.
    const uint32_t names[] = {Crc("LeftLeg"), Crc("RightLeg"), Crc("LeftLeg")};
    EXPECT_EQ(CountNameMatches(*hips, names, 3), 3);
    const SkeletonPathView nameList{3, nullptr, names};
    EXPECT_EQ(FindBestMatchingRoot(nameList, scene, false), hips);

    // Nothing scores above 0: a childless root, or a hierarchy with no name in common.
    Transform* lonely = Make("Lonely");
    EXPECT_EQ(FindBestMatchingRoot(legs.View(), lonely, true), nullptr);
    EXPECT_EQ(FindBestMatchingRoot(TestSkeleton({{-1, ""}, {0, "Pelvis"}}).View(), scene, true), nullptr);
    EXPECT_EQ(FindBestMatchingRoot(legs.View(), nullptr, true), nullptr);
}
