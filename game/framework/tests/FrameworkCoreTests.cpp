// The framework's generic pieces: events, integer-keyed maps, handler sets and callback lists,
// shuffles and equal-range searches, hashes and sorting orders, the drawing-order walk, the path
// graph, the serializable dictionary, named entries and the bounds rectangle.

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

#include "game/framework/core/ComponentExtensions.h"
#include "game/framework/core/FrameworkEvents.h"
#include "game/framework/core/HandlerSets.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/IntKeyMap.h"
#include "game/framework/core/PathGraph.h"
#include "game/framework/core/SerializableDictionary.h"
#include "game/framework/interaction/BoundsRect.h"
#include "game/framework/interaction/NamedEntry.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "platform/managed/Exceptions.h"

using namespace GameFramework;
using Managed::ManagedObject;
using Managed::String;

namespace
{
class FrameworkCore : public ::testing::Test
{
protected:
    void SetUp() override { FrameworkTest::InstallFakes(); }
};

// A subscriber object recording its calls into a shared journal.
struct Journal : public ManagedObject
{
};
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
InteractionHandler* g_Field = nullptr;
InteractionHandler* g_Self = nullptr;
void First(ManagedObject*) { Calls().push_back("first"); }
void Second(ManagedObject*) { Calls().push_back("second"); }
void Leaver(ManagedObject*)
{
    Calls().push_back("leaver");
    RemoveHandler(g_Field, g_Self);
}
void Thrower(ManagedObject*)
{
    Calls().push_back("thrower");
    Managed::RaiseInvalidOperation("subscriber failed");
}
} // namespace

TEST_F(FrameworkCore, EventAccessorsKeepSubscriptionOrderAndRaiseOverTheListRead)
{
    Calls().clear();
    g_Field = nullptr;
    InteractionHandler* first = InteractionHandler::Create(&First);
    AddHandler(g_Field, first);
    AddHandler(g_Field, first);
    AddHandler(g_Field, InteractionHandler::Create(&Second));
    g_Field->Invoke(nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "first", "second"})) << "a double subscription runs twice";
    RemoveHandler(g_Field, first);
    Calls().clear();
    g_Field->Invoke(nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "second"})) << "removing once leaves one subscription";
    RemoveHandler(g_Field, InteractionHandler::Create(&Thrower));
    EXPECT_EQ(g_Field->GetInvocationCount(), 2) << "removing a handler that is not subscribed changes nothing";

    // A subscriber that leaves during the raise still ran; the one after it runs in that raise too.
    g_Field = nullptr;
    g_Self = InteractionHandler::Create(&Leaver);
    AddHandler(g_Field, g_Self);
    AddHandler(g_Field, InteractionHandler::Create(&Second));
    Calls().clear();
    g_Field->Invoke(nullptr);
    g_Field->Invoke(nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"leaver", "second", "second"}));

    // A throwing subscriber ends the raise; the error reaches the raiser.
    g_Field = nullptr;
    AddHandler(g_Field, InteractionHandler::Create(&First));
    AddHandler(g_Field, InteractionHandler::Create(&Thrower));
    AddHandler(g_Field, InteractionHandler::Create(&Second));
    Calls().clear();
    EXPECT_THROW(RaiseDynamic(g_Field, static_cast<ManagedObject*>(nullptr)), Managed::ManagedThrow);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first", "thrower"}));

    InteractionHandler* none = nullptr;
    EXPECT_EQ(RaiseDynamic(none, static_cast<ManagedObject*>(nullptr)), nullptr) << "no argument array without subscribers";
    RemoveHandler(g_Field, g_Field);
    EXPECT_EQ(g_Field, nullptr) << "removing every handler empties the field";
}

TEST_F(FrameworkCore, IntKeyMapGrowsAtThreeQuartersAndProbesAcrossTheEnd)
{
    auto* a = String::New("a");
    auto* b = String::New("b");
    IntKeyMap<String> map(1024);
    for (int32_t k = 1; k <= 767; ++k)
        ASSERT_TRUE(map.TryAdd(k, a));
    EXPECT_EQ(map.Capacity(), 1024);
    EXPECT_TRUE(map.TryAdd(768, b));
    EXPECT_EQ(map.Capacity(), 2048);
    EXPECT_EQ(map.Threshold(), 1536);
    String* found = nullptr;
    for (int32_t k = 1; k <= 768; ++k)
    {
        ASSERT_TRUE(map.TryGetValue(k, found)) << k;
        ASSERT_EQ(found, k == 768 ? b : a);
    }
    EXPECT_FALSE(map.TryAdd(5, b)) << "a present key keeps its first value";
    map.TryGetValue(5, found);
    EXPECT_EQ(found, a);
    EXPECT_EQ(map.Count(), 768);
    EXPECT_FALSE(map.TryGetValue(99999, found));
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(map.TryAdd(0, a)) << "0 is the empty marker and is refused";

    // Negative keys share a home slot with their low bits; a full last slot wraps to slot 0.
    IntKeyMap<String> small(8);
    EXPECT_TRUE(small.TryAdd(5, a));
    EXPECT_TRUE(small.TryAdd(-2147483643, b));
    EXPECT_TRUE(small.TryAdd(7, a));
    EXPECT_TRUE(small.TryAdd(15, b)); // home 7, taken: goes to slot 0
    small.TryGetValue(-2147483643, found);
    EXPECT_EQ(found, b);
    small.TryGetValue(15, found);
    EXPECT_EQ(found, b);
    small.TryGetValue(5, found);
    EXPECT_EQ(found, a);

    LongKeyMap<String> longs(4);
    EXPECT_TRUE(longs.TryAdd(0x0000000100000001LL, a));
    EXPECT_TRUE(longs.TryAdd(0x0000000200000002LL, b));
    longs.TryGetValue(0x0000000200000002LL, found);
    EXPECT_EQ(found, b);
    longs.Dispose();
    EXPECT_TRUE(longs.IsDisposed());
}

namespace
{
bool g_Answers[3] = {false, true, false};
std::vector<int> g_Asked;
struct Asker : public ManagedObject
{
    int index = 0;
    bool Ask(int32_t) { g_Asked.push_back(index); return g_Answers[index]; }
};
} // namespace

TEST_F(FrameworkCore, HandlerSetsAndOrderedListsKeepTheirOrder)
{
    Managed::DefineClass<Asker>(Managed::CreateImage("VivovGame.dll"), "FrameworkTests", "Asker");
    using Set = HandlerSet<int32_t>;
    Set* set = Set::New();
    EXPECT_FALSE(set->Any(1)) << "an empty set answers false";
    std::vector<Asker*> askers;
    std::vector<Set::Predicate*> predicates;
    for (int i = 0; i < 3; ++i)
    {
        auto* asker = Managed::New<Asker>();
        asker->index = i;
        predicates.push_back(Set::Predicate::Create(asker, &Asker::Ask));
        set = set->AddUnique(predicates.back());
    }
    set = set->AddUnique(Set::Predicate::Create(static_cast<Asker*>(predicates[0]->GetTarget()), &Asker::Ask));
    EXPECT_EQ(set->Count(), 3) << "an equal predicate is added once";
    g_Asked.clear();
    EXPECT_TRUE(set->Any(0));
    EXPECT_EQ(g_Asked, (std::vector<int>{0, 1})) << "the first true ends the walk";
    set->Remove(predicates[1]);
    EXPECT_FALSE(set->Any(0));

    // Priorities 5, 1, 5, 3 run as 1, 3, 5 (first), 5 (second); equal priorities keep their order.
    OrderedCallbackList* ordered = OrderedCallbackList::New();
    const int priorities[] = {5, 1, 5, 3};
    static std::vector<std::string> s_Order;
    s_Order.clear();
    static const char* const s_Names[] = {"five-a", "one", "five-b", "three"};
    PlainCallback* callbacks[4] = {
        PlainCallback::Create(+[] { s_Order.push_back(s_Names[0]); }), PlainCallback::Create(+[] { s_Order.push_back(s_Names[1]); }),
        PlainCallback::Create(+[] { s_Order.push_back(s_Names[2]); }), PlainCallback::Create(+[] { s_Order.push_back(s_Names[3]); })};
    for (int i = 0; i < 4; ++i)
        ordered->Add(priorities[i], callbacks[i]);
    ordered->InvokeAll();
    EXPECT_EQ(s_Order, (std::vector<std::string>{"one", "three", "five-a", "five-b"}));

    ConditionList* conditions = ConditionList::New();
    EXPECT_FALSE(conditions->AnyTrue());
    Condition* yes = Condition::Create(+[] { return true; });
    conditions->Add(yes)->Add(yes);
    EXPECT_EQ(conditions->Conditions->GetCount(), 1);
    EXPECT_TRUE(conditions->AnyTrue());

    EXPECT_EQ(DescendingIntComparer::Compare(1, 2), 1);
    EXPECT_EQ(DescendingIntComparer::Compare(2, 1), -1);
}

TEST_F(FrameworkCore, ShufflesAndEqualRanges)
{
    auto make = [] {
        auto* list = Managed::List<int32_t>::New();
        for (int32_t i = 0; i < 10; ++i)
            list->Add(i);
        return list;
    };
    auto* a = make();
    auto* b = make();
    CollectionUtils::Shuffle(a, 42);
    CollectionUtils::Shuffle(b, 42);
    std::vector<int32_t> va, vb;
    for (int32_t i = 0; i < 10; ++i)
    {
        va.push_back(a->Get(i));
        vb.push_back(b->Get(i));
    }
    EXPECT_EQ(va, vb) << "the same seed gives the same order";
    EXPECT_NE(va, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    auto* one = Managed::List<int32_t>::New();
    one->Add(7);
    CollectionUtils::Shuffle(one);
    EXPECT_EQ(one->Get(0), 7);

    // Entries (id * 10 + n): four share id 2; the filter accepts the second and third of them.
    auto byId = [](const int32_t& x, const int32_t& key) { return x / 10 - key / 10; };
    struct Case
    {
        bool firstOnly;
        std::vector<int32_t> expected;
    } cases[] = {{true, {10, 20, 22, 23, 30}}, {false, {10, 20, 23, 30}}};
    for (const Case& c : cases)
    {
        auto* list = Managed::List<int32_t>::New();
        for (int32_t v : {10, 20, 21, 22, 23, 30})
            list->Add(v);
        std::function<bool(int32_t)> accept = [](int32_t v) { return v == 21 || v == 22; };
        CollectionUtils::RemoveInEqualRange(list, 20, byId, &accept, c.firstOnly);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            got.push_back(list->Get(i));
        EXPECT_EQ(got, c.expected) << c.firstOnly;
    }
    auto* unchanged = Managed::List<int32_t>::New();
    unchanged->Add(10);
    std::function<bool(int32_t)>* noFilter = nullptr;
    CollectionUtils::RemoveInEqualRange(unchanged, 50, byId, noFilter, false);
    EXPECT_EQ(unchanged->GetCount(), 1);

    auto* sorted = Managed::List<int32_t>::New();
    for (int32_t v : {10, 20, 21, 22, 30})
        sorted->Add(v);
    auto* range = CollectionUtils::FindEqualRange(sorted, 20, byId);
    ASSERT_EQ(range->GetCount(), 3);
    EXPECT_EQ(range->Get(0), 21) << "the hit first";
    EXPECT_EQ(range->Get(1), 20) << "then the lower neighbour";
    EXPECT_EQ(range->Get(2), 22) << "then the upper one";
    EXPECT_EQ(CollectionUtils::FindEqualRange(sorted, 40, byId)->GetCount(), 0);
}

TEST_F(FrameworkCore, StableHashSortingOrderAndDrawingOrder)
{
    EXPECT_EQ(HierarchyUtils::StableHash(u""), 23);
    EXPECT_EQ(HierarchyUtils::StableHash(u"a"), 810);
    EXPECT_EQ(HierarchyUtils::StableHash(String::New("abc")), HierarchyUtils::StableHash(u"abc"));

    struct Case
    {
        float y, size;
        int32_t order;
    } cases[] = {{-0.5f, 5, 31000}, {0, 5, 30996}, {5, 5, 15496}, {10, 5, -3}, {9.999f, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(HierarchyUtils::SortingOrderFromHeight(c.y, c.size), c.order) << c.y;

    using K = DrawKey;
    const std::vector<K> none;
    EXPECT_TRUE(HierarchyUtils::IsDrawnAbove(none, K{5, 0}, none, K{3, 0})) << "higher order in front";
    EXPECT_TRUE(HierarchyUtils::IsDrawnAbove(none, K{0, -1}, none, K{0, 0})) << "nearer in front at equal orders";
    EXPECT_FALSE(HierarchyUtils::IsDrawnAbove(none, K{0, 0}, none, K{0, 0}));
    EXPECT_FALSE(HierarchyUtils::IsDrawnAbove({K{1, 0}}, K{100, 0}, {K{2, 0}}, K{0, 0})) << "outer groups decide first";
    EXPECT_TRUE(HierarchyUtils::IsDrawnAbove({K{4, 0}}, K{0, 0}, none, K{4, 0})) << "at a depth tie the group side is in front";
    EXPECT_FALSE(HierarchyUtils::IsDrawnAbove(none, K{4, 0}, {K{4, 0}}, K{0, 0}));
}

TEST_F(FrameworkCore, PathGraphFindsCheapestRoutes)
{
    std::deque<PathNode<int>> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.emplace_back(i);
    auto* n = &nodes[0];
    n[0].Connect(&n[1], 1);
    n[1].Connect(&n[2], 1);
    n[0].Connect(&n[2], 5);
    n[2].Connect(&n[0], 5); // listed by both ends
    n[0].Connect(&n[3], 1);
    n[3].Connect(&n[2], 1); // a second route of equal cost
    PathGraph<int> graph({&n[0], &n[1], &n[2], &n[3], &n[4]});
    auto route = graph.FindPath(&n[0], &n[2]);
    ASSERT_EQ(route.size(), 3u);
    EXPECT_EQ(route[0]->payload, 0);
    EXPECT_EQ(route[1]->payload, 1) << "the first qualifying link in the order added";
    EXPECT_EQ(route[2]->payload, 2);
    EXPECT_EQ(graph.FindPath(&n[1], &n[1]).size(), 1u);
    WorldLogCapture log;
    EXPECT_TRUE(graph.FindPath(&n[0], &n[4]).empty());
    EXPECT_EQ(log.Entries().size(), 1u);
}

TEST_F(FrameworkCore, SerializableDictionarySnapshotsAndRestores)
{
    auto* d = Managed::New<StringIntDictionary>();
    d->OnBeforeSerialize();
    EXPECT_EQ(d->keys->GetLength(), 0);
    d->OnAfterDeserialize();
    EXPECT_EQ(d->keys, nullptr);
    d->Add(String::New("a"), 1);
    d->Add(String::New("b"), 2);
    d->OnBeforeSerialize();
    ASSERT_EQ(d->keys->GetLength(), 2);
    EXPECT_EQ(Managed::ToUTF8(d->keys->GetUnchecked(1)), "b");
    EXPECT_EQ(d->values->GetUnchecked(1), 2);
    d->Clear();
    d->Add(String::New("default"), 9);
    d->OnAfterDeserialize();
    EXPECT_EQ(d->GetCount(), 2) << "matching arrays replace the entries";
    EXPECT_EQ(d->keys, nullptr);

    d->keys = Managed::ArrayOf<String*>::New(3);
    d->values = Managed::ArrayOf<int32_t>::New(2);
    d->OnAfterDeserialize();
    EXPECT_EQ(d->GetCount(), 2) << "unequal arrays restore nothing";
    EXPECT_NE(d->keys, nullptr);
}

TEST_F(FrameworkCore, NamedEntriesAndBoundsRect)
{
    NamedEntry* a = NamedEntry::New(String::New("Socket.Shelf"));
    NamedEntry* b = NamedEntry::New(String::New("Socket.Shelf"));
    EXPECT_TRUE(NamedEntry::op_Equality(a, b));
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(NamedEntry::op_Equality(a, nullptr));
    EXPECT_TRUE(NamedEntry::op_Equality(nullptr, nullptr));
    EXPECT_TRUE(a->Is(SocketTagKind::Shelf));
    NamedEntry* lower = NamedEntry::New(String::New("socket.shelf"));
    EXPECT_FALSE(lower->Is(SocketTagKind::Shelf)) << "case counts";
    EXPECT_EQ(Managed::ToUTF8(lower->AssignKindB(SocketTagKindB::Large)), "Size.Large");

    auto* groups = Managed::List<NamedEntryGroup*>::New();
    auto* defaults = DefaultGroups(groups);
    ASSERT_EQ(defaults->GetCount(), 2);
    EXPECT_EQ(defaults->Get(0)->Entries->GetCount(), kSocketTagKindCount);
    EXPECT_FALSE(defaults->Get(0)->Flag);
    groups->Add(defaults->Get(0));
    EXPECT_EQ(DefaultGroups(groups)->GetCount(), 1) << "a group already present is not produced again";

    BoundsRect r({1, 2}, {4, 6});
    EXPECT_FLOAT_EQ(r.Bottom(), -1);
    EXPECT_FLOAT_EQ(r.Top(), 5);
    EXPECT_FLOAT_EQ(r.Left(), -1);
    EXPECT_FLOAT_EQ(r.Right(), 3);
    EXPECT_FLOAT_EQ(r.TopRight().x, 3);
    EXPECT_FLOAT_EQ(r.TopRight().y, 5);
    EXPECT_FLOAT_EQ(r.BottomCenter().y, -1);
}
