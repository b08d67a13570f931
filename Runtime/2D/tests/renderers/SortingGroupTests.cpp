// Sorting groups: the numbering of members below a root, nested groups, the member limit, the
// registry's swap-remove with re-propagation, and the stored form.

#include "Runtime/2D/tests/SpriteRenderTestFixture.h"

#include <algorithm>

#include "serialization/ObjectTransfer.h"

using namespace sprite_test;

namespace
{
SpriteRenderer* RendererOf(GameObject* go)
{
    return go->QueryComponent<SpriteRenderer>();
}

SortingGroup* GroupOf(GameObject* go)
{
    return go->QueryComponent<SortingGroup>();
}
} // namespace

TEST_F(SpriteRendererTest, SortingGroupNumbersNestedMembers)
{
    GameObject* root = MakeObject("root", {"SortingGroup"});
    Transform* rt = root->QueryComponent<Transform>();
    GameObject* sprite = MakeObject("sprite", {"SpriteRenderer"}, rt);
    RendererOf(sprite)->SetSortingOrder(5);
    GameObject* nested = MakeObject("nested", {"SortingGroup"}, rt);
    GroupOf(nested)->SetSortingOrder(10);
    Transform* nt = nested->QueryComponent<Transform>();
    GameObject* a = MakeObject("a", {"SpriteRenderer"}, nt);
    GameObject* b = MakeObject("b", {"SpriteRenderer"}, nt);
    RendererOf(b)->SetSortingOrder(1);
    GetSortingGroupManager().Update();

    const uint32_t rootID = GroupOf(root)->GetIndex();
    ASSERT_NE(rootID, kSortingGroupNone);
    struct Row
    {
        BaseRenderer* renderer;
        uint32_t order;
    };
    const Row rows[] = {{RendererOf(sprite), 1}, {RendererOf(a), 3}, {RendererOf(b), 4}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.renderer->GetSortingGroupID(0), rootID);
        EXPECT_EQ(r.renderer->GetSortingGroupOrder(0), r.order);
    }
    EXPECT_EQ(GroupOf(nested)->GetSortingGroupOrder(), 2u);
    EXPECT_EQ(GroupOf(nested)->GetSortingGroupID(), rootID);
    EXPECT_EQ(GroupOf(root)->GetSortingGroupID(), kSortingGroupNone);
    // Only the root writes a record.
    const std::vector<SortingGroupRecord>& records = GetSortingGroupManager().GetRecords();
    ASSERT_GT(records.size(), rootID);
    EXPECT_EQ(records[rootID].sortKey, 0x80008000u);

    // Disabling the nested group makes its renderers direct members of the root.
    GroupOf(nested)->SetEnabled(false);
    GetSortingGroupManager().Update();
    EXPECT_EQ(RendererOf(a)->GetSortingGroupID(0), GroupOf(root)->GetIndex());
    EXPECT_EQ(RendererOf(a)->GetSortingGroupOrder(0), 1u);
    EXPECT_EQ(RendererOf(b)->GetSortingGroupOrder(0), 2u);
    EXPECT_EQ(RendererOf(sprite)->GetSortingGroupOrder(0), 3u);
}

TEST_F(SpriteRendererTest, SortingGroupMemberLimit)
{
    struct Row
    {
        int renderers;
        bool numbered;
    };
    // The root counts as one of the handled members.
    const Row rows[] = {{kSortingGroupMaxMembers - 1, true}, {kSortingGroupMaxMembers, false}};
    for (const Row& row : rows)
    {
        GameObject* root = MakeObject("root", {"SortingGroup"});
        Transform* rt = root->QueryComponent<Transform>();
        std::vector<SpriteRenderer*> renderers;
        for (int i = 0; i < row.renderers; ++i)
            renderers.push_back(RendererOf(MakeObject("r", {"SpriteRenderer"}, rt)));
        TestLog::Clear();
        GetSortingGroupManager().Update();
        const size_t errors = TestLog::Count(FormatString("Number of renderers and sorting groups handled (%d) is greater than the limit (4095), "
                                                          "Sorting Group is disabled.",
                                                          row.renderers + 1)
                                                 .c_str());
        EXPECT_EQ(errors, row.numbered ? 0u : 1u) << row.renderers;
        // Equal keys above 31 members come in no defined order: the positions are 1..N in some order.
        uint32_t highest = 0;
        for (SpriteRenderer* r : renderers)
            highest = std::max(highest, r->GetSortingGroupOrder(0));
        EXPECT_EQ(highest, row.numbered ? static_cast<uint32_t>(row.renderers) : 0u) << row.renderers;
        DestroyWithoutChecks(root);
    }
}

TEST_F(SpriteRendererTest, SortingGroupUnregisterMovesTheLastGroup)
{
    GameObject* g0 = MakeObject("g0", {"SortingGroup"});
    GameObject* g1 = MakeObject("g1", {"SortingGroup"});
    GameObject* g2 = MakeObject("g2", {"SortingGroup", "SpriteRenderer"});
    GameObject* child = MakeObject("child", {"SpriteRenderer"}, g2->QueryComponent<Transform>());
    GetSortingGroupManager().Update();
    const uint32_t first = GroupOf(g0)->GetIndex();
    EXPECT_EQ(RendererOf(child)->GetSortingGroupID(0), GroupOf(g2)->GetIndex());
    // Removing the first group moves the last one into its slot; its renderers learn the new ID
    // in the same call.
    GroupOf(g0)->SetEnabled(false);
    EXPECT_EQ(GroupOf(g2)->GetIndex(), first);
    EXPECT_EQ(RendererOf(child)->GetSortingGroupID(0), first);
    EXPECT_EQ(RendererOf(g2)->GetSortingGroupID(0), first);
    EXPECT_EQ(GroupOf(g0)->GetIndex(), kSortingGroupNone);
    (void)g1;
}

TEST_F(SpriteRendererTest, SortingGroupStoredFormAndScriptOrder)
{
    GameObject* go = MakeObject("g", {"SortingGroup"});
    SortingGroup* g = GroupOf(go);
    g->SetSortingOrder(-3);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(*g, bytes, kSkipSceneLinks);
    SortingGroup* copy = Make<SortingGroup>();
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, kSkipSceneLinks));
    dynamic_array<uint8_t> again(kMemTempAlloc);
    WriteObjectToMemory(*copy, again, kSkipSceneLinks);
    EXPECT_TRUE(bytes.size() == again.size() && std::memcmp(bytes.data(), again.data(), bytes.size()) == 0);
    EXPECT_EQ(copy->GetSortingOrder(), -3);
    // Setting the same order again queues nothing.
    GetSortingGroupManager().Update();
    g->SetSortingOrder(-3);
    EXPECT_EQ(GetSortingGroupManager().GetFirstDirty(), nullptr);
    // A name not in the list selects the default layer without a message.
    TestLog::Clear();
    g->SetSortingLayerName(core::string("Nowhere"));
    EXPECT_EQ(g->GetSortingLayer(), 0);
    EXPECT_TRUE(TestLog::Entries().empty());
}
