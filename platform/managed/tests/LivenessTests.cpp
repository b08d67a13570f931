// The liveness scan finds filtered objects through registered fields, collection internals,
// coroutine frames and static fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/managed/Collections.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Liveness.h"
#include "platform/managed/tests/TestClasses.h"

using namespace Managed;
using namespace TestClasses;

namespace
{
EngineObject* g_StaticHolder = nullptr;
int g_WorldEvents = 0;

class Holder : public ManagedObject
{
public:
    ScriptCoroutine Keep(EngineObject* kept)
    {
        co_yield nullptr;
        co_yield kept; // the argument lives in the frame until here
    }
};

struct Found
{
    std::set<ManagedObject*> objects;
    int batches = 0;
};

void Report(ManagedObject** objects, int32_t count, void* userData)
{
    auto* found = static_cast<Found*>(userData);
    ++found->batches;
    EXPECT_LE(count, 2);
    found->objects.insert(objects, objects + count);
}
} // namespace

TEST(ManagedLiveness, FindsObjectsThroughFieldsCollectionsFramesAndStatics)
{
    const Registered& r = SetUpTestRuntime();
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        DefineClass<Holder>(r.image, "Tests", "Holder").StaticField("s_Held", &g_StaticHolder);
    }
    auto* viaList = New<EngineObject>();
    auto* viaDictionary = New<Behaviour>();
    auto* viaFrame = New<EngineObject>();
    auto* unreachable = New<EngineObject>();
    g_StaticHolder = New<EngineObject>();

    auto* root = List<ManagedObject*>::New();
    root->Add(viaList);
    auto* map = Dictionary<int32_t, Behaviour*>::New();
    map->Add(1, viaDictionary);
    root->Add(map);
    CoroutineEnumerator* e = New<Holder>()->Keep(viaFrame).GetEnumerator();
    e->MoveNext();
    root->Add(e);
    root->Add(String::New("not an engine object"));
    root->Add(New<Payload>());

    Found found;
    LivenessState* state = LivenessBegin(r.engineObject, 2, &Report, &found, [] { ++g_WorldEvents; },
                                         [] { ++g_WorldEvents; });
    LivenessScanFromRoot(root, state);
    LivenessScanFromRoot(nullptr, state); // ignored
    LivenessScanStatics(state);
    LivenessEnd(state);

    EXPECT_EQ(g_WorldEvents, 2);
    EXPECT_TRUE(found.objects.count(viaList));
    EXPECT_TRUE(found.objects.count(viaDictionary));
    EXPECT_TRUE(found.objects.count(viaFrame));
    EXPECT_TRUE(found.objects.count(g_StaticHolder));
    EXPECT_FALSE(found.objects.count(unreachable));
    EXPECT_FALSE(found.objects.count(root));
    EXPECT_GE(found.batches, 2); // batches of at most two objects
    g_StaticHolder = nullptr;
}
