// vivov: own unit
// The loading screen: the percentage it shows across a load, and the picture left for it in the
// build configuration, which exactly one loading screen shows.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "game/framework/core/LoadingScreen.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/tests/FrameworkTestSupport.h"
#include "game/services/ServicesRegistration.h"
#include "game/services/core/BuildInfo.h"
#include "platform/managed/Registration.h"

using namespace GameFramework;

namespace
{
TEST(LoadingScreenPercent, RisesWithTheLoadThenStepsToOneHundredAndNeverBeyond)
{
    struct Case
    {
        float progress;
        float percent;
    } cases[] = {{0.0f, 0}, {0.004f, 0}, {0.456f, 45}, {0.75f, 75}, {0.899f, 89}, {1.0f, 100}, {1.5f, 100}, {-0.25f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(LoadingScreen::PercentOf(c.progress), c.percent) << c.progress;
    const float held = LoadingScreen::PercentOf(LoadingScreen::kHeldProgress);
    EXPECT_TRUE(held == 89 || held == 90) << held;

    // The final phase from the held progress: whole numbers that only rise, ending at 100 after
    // about a tenth of a second at 60 frames a second.
    float displayed = LoadingScreen::kHeldProgress;
    float last = held;
    int frames = 0;
    while (!(displayed >= 1.0f) && frames < 100)
    {
        displayed = LoadingScreen::StepTowardDone(displayed, 1.0f / 60.0f);
        const float p = LoadingScreen::PercentOf(displayed);
        EXPECT_GE(p, last);
        EXPECT_EQ(p, std::trunc(p));
        last = p;
        ++frames;
    }
    EXPECT_EQ(last, 100);
    EXPECT_LE(frames, 7);
}

class LoadingScreenWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FrameworkTest::InstallFakes();
        GameServices::RegisterServicesClasses();
        Neighbours() = NeighbourServices();
    }
    void TearDown() override
    {
        GameServices::BuildInfo::Forget();
        for (GameObject* go : m_Objects)
            DestroyWorldObject(go);
    }
    // A loading screen whose fields are set before it wakes, as a scene's are.
    LoadingScreen* MakeScreen(bool withBackground)
    {
        GameObject* go = MakeWorldObject("loading", false);
        m_Objects.push_back(go);
        VivovEngine::GameObject* wrapper = FrameworkTest::WrapObject(go);
        VivovEngine::SpriteRenderer* background = withBackground ? wrapper->AddComponent<VivovEngine::SpriteRenderer>() : nullptr;
        auto* screen = static_cast<LoadingScreen*>(AddWorldScript(*go, Managed::ManagedClassOf<LoadingScreen>::Get())->GetInstance());
        screen->Background = background;
        wrapper->SetActive(true);
        return screen;
    }
    std::vector<GameObject*> m_Objects;
};

TEST_F(LoadingScreenWorld, ThePictureLeftForTheLoadingScreenIsShownOnce)
{
    auto* info = VivovEngine::ScriptableObject::CreateInstance<GameServices::BuildInfo>();
    VivovEngine::Sprite* picture = FrameworkTest::MakeSprite({{0, 0}, {1, 0}, {1, 1}});
    info->LoadingPicture = picture;
    GameServices::BuildInfo::Keep(info);

    WorldLogCapture log;
    LoadingScreen* first = MakeScreen(true);
    EXPECT_EQ(FrameworkTest::RendererState(first->Background).sprite, picture);
    EXPECT_EQ(info->LoadingPicture, nullptr);
    EXPECT_EQ(log.Count("No loading picture"), 0u);

    LoadingScreen* second = MakeScreen(true);
    EXPECT_EQ(FrameworkTest::RendererState(second->Background).sprite, nullptr);
    EXPECT_EQ(log.Count("No loading picture"), 1u);

    MakeScreen(false);
    EXPECT_EQ(log.Count("has no background renderer"), 1u);
    // Nothing loads before the first frame: the spinner stays.
    EXPECT_EQ(second->operation, nullptr);
    second->Update();
    EXPECT_EQ(second->spinAngles.z, 0.0f);
    EXPECT_EQ(second->SceneIndex, 1);
}
} // namespace
