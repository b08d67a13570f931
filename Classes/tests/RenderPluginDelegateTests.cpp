#include <gtest/gtest.h>

#include "Classes/RenderPluginDelegate.h"
#include "Classes/tests/HostHarness.h"

namespace
{
struct Recorder : RenderPluginDelegate
{
    std::vector<std::string> log;
    unsigned width = 0;
    void didFinishLaunching(const host::Notification&) override { log.push_back("launch"); }
    void didBecomeActive(const host::Notification&) override { log.push_back("active"); }
    void willResignActive(const host::Notification&) override { log.push_back("resign"); }
    void onBeforeMainDisplaySurfaceRecreate(ViewSurfaceParams* p) override
    {
        log.push_back("before");
        p->renderWidth = width ? width : p->renderWidth;
    }
    void onAfterMainDisplaySurfaceRecreate() override { log.push_back("after"); }
};

struct AttachingController : VivovAppController
{
    using VivovAppController::VivovAppController;
    std::shared_ptr<RenderPluginDelegate> toAttach;
    void shouldAttachRenderDelegate() override { setRenderDelegate(toAttach); }
};
} // namespace

TEST(RenderPluginDelegateTest, DelegateHearsSurfaceAndLifecycleAndMayChangeTheParameters)
{
    HostHarness h;
    auto recorder = std::make_shared<Recorder>();
    recorder->width = 123;
    h.controller.reset();
    auto controller = std::make_unique<AttachingController>(*h.platform, "/nonexistent-app");
    controller->toAttach = recorder;
    h.controller = std::move(controller);
    h.Launch();
    EXPECT_EQ(h.controller->vivovView()->surfaceWidth(), 123u);
    EXPECT_EQ(recorder->mainDisplaySurface, h.controller->vivovView());
    // A surface of another size than the requested one is made again at the next repaint.
    recorder->width = 0;
    h.StepFrames(1);
    EXPECT_EQ(h.controller->vivovView()->surfaceWidth(), 750u);
    recorder->log.clear();
    h.Event(host::LifecycleEvent::kWillResignActive);
    h.Event(host::LifecycleEvent::kDidBecomeActive);
    EXPECT_EQ(recorder->log, (std::vector<std::string>{"resign", "active"}));
}

TEST(RenderPluginDelegateTest, ArrayDelegatesHearTheLifecycleOnceAndNotTheLaunch)
{
    auto a = std::make_shared<Recorder>();
    auto b = std::make_shared<Recorder>();
    RenderPluginArrayDelegate array;
    array.delegateArray = {a, b};
    int surface = 0;
    array.mainDisplayInited(&surface);
    EXPECT_EQ(b->mainDisplaySurface, &surface);
    for (const char* name : {kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification})
    {
        host::Notification n;
        n.name = name;
        host::DefaultNotificationCenter().Post(n);
    }
    EXPECT_EQ(a->log, std::vector<std::string>{"active"});
    EXPECT_EQ(b->log, std::vector<std::string>{"active"});
    ViewSurfaceParams params;
    array.onBeforeMainDisplaySurfaceRecreate(&params);
    EXPECT_EQ(b->log.back(), "before");
}
