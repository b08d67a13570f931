// The component-action base keeps its component per target object; handler results run the
// handlers of a combined callback one step at a time.

#include <gtest/gtest.h>

#include "game/framework/core/CachedComponentAction.h"
#include "game/framework/tests/FrameworkTestSupport.h"

using namespace GameFramework;

namespace
{
class SourceAction : public CachedComponentAction<VivovEngine::AudioSource>
{
public:
    using Super = CachedComponentAction<VivovEngine::AudioSource>;
};

void RegisterActionClass()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    EnsureGenericClass<CachedComponentAction<VivovEngine::AudioSource>>("CachedComponentAction`1");
    Managed::DefineClass<SourceAction>(Managed::CreateImage(kGameAssembly), "FrameworkTests", "SourceAction");
}

TEST(CachedComponentAction, LooksUpPerTargetAndAddsAHiddenComponentWhenAsked)
{
    FrameworkTest::InstallFakes();
    RegisterActionClass();
    auto* action = Managed::New<SourceAction>();
    auto* bare = VivovEngine::GameObject::Create(Managed::String::New("bare"));
    auto* other = VivovEngine::GameObject::Create(Managed::String::New("other"));
    EXPECT_FALSE(action->UpdateCache(nullptr));
    EXPECT_FALSE(action->UpdateCache(bare));
    EXPECT_EQ(action->cachedGameObject, bare);

    EXPECT_TRUE(action->UpdateCacheAddComponent(other));
    auto* added = action->cachedComponent;
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->hideFlags(), 4);
    EXPECT_EQ(action->get_audio(), added);
    EXPECT_EQ(action->get_camera(), nullptr);
    EXPECT_TRUE(action->UpdateCacheAddComponent(other));
    EXPECT_EQ(other->GetComponents<VivovEngine::AudioSource>()->GetLength(), 1);

    // Another target is looked up afresh.
    EXPECT_FALSE(action->UpdateCache(bare));
    EXPECT_EQ(action->cachedComponent, nullptr);
    VivovEngine::Object::DestroyImmediate(bare);
    VivovEngine::Object::DestroyImmediate(other);
}

TEST(HandlerResults, RunsOneHandlerPerStepInCombinationOrder)
{
    FrameworkTest::InstallFakes();
    using Producer = Managed::DelegateOf<int32_t(int32_t)>;
    static int s_Calls = 0;
    s_Calls = 0;
    auto* a = Producer::Create(+[](int32_t x) { ++s_Calls; return x + 1; });
    auto* b = Producer::Create(+[](int32_t x) { ++s_Calls; return x + 2; });
    auto* c = Producer::Create(+[](int32_t x) { ++s_Calls; return x + 3; });
    auto* all = static_cast<Producer*>(Managed::CombineDelegates(Managed::CombineDelegates(a, b), c));
    auto* results = HandlerResults<Producer, int32_t>::New(all, 10);
    ASSERT_TRUE(results->MoveNext());
    EXPECT_EQ(results->get_Current(), 11);
    EXPECT_EQ(s_Calls, 1);
    ASSERT_TRUE(results->MoveNext());
    EXPECT_EQ(results->get_Current(), 12);
    ASSERT_TRUE(results->MoveNext());
    EXPECT_EQ(results->get_Current(), 13);
    EXPECT_FALSE(results->MoveNext());
    using Results = HandlerResults<Producer, int32_t>;
    EXPECT_FALSE(Results::New(nullptr, 1)->MoveNext());
}
} // namespace
