#include "Classes/RenderPluginDelegate.h"

const char* const kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunchingNotification";
const char* const kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
const char* const kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
const char* const kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackgroundNotification";
const char* const kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForegroundNotification";
const char* const kApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

LifeCycleListener::~LifeCycleListener()
{
    UnregisterLifeCycleObserver(this);
}

void UnregisterLifeCycleObserver(LifeCycleListener* l)
{
    for (uint64_t token : l->m_ObserverTokens)
        host::DefaultNotificationCenter().RemoveObserver(token);
    l->m_ObserverTokens.clear();
}

void RegisterLifeCycleObserver(LifeCycleListener* l)
{
    host::NotificationCenter& c = host::DefaultNotificationCenter();
    UnregisterLifeCycleObserver(l);
    auto add = [&](const char* name, void (LifeCycleListener::*method)(const host::Notification&)) {
        l->m_ObserverTokens.push_back(c.AddObserver(name, [l, method](const host::Notification& n) { (l->*method)(n); }));
    };
    if (!dynamic_cast<RenderPluginArrayDelegate*>(l))
        add(kApplicationDidFinishLaunchingNotification, &LifeCycleListener::didFinishLaunching);
    add(kApplicationDidBecomeActiveNotification, &LifeCycleListener::didBecomeActive);
    add(kApplicationWillResignActiveNotification, &LifeCycleListener::willResignActive);
    add(kApplicationDidEnterBackgroundNotification, &LifeCycleListener::didEnterBackground);
    add(kApplicationWillEnterForegroundNotification, &LifeCycleListener::willEnterForeground);
    add(kApplicationWillTerminateNotification, &LifeCycleListener::willTerminate);
}

void RenderPluginDelegate::mainDisplayInited(void* surface)
{
    mainDisplaySurface = surface;
    RegisterLifeCycleObserver(this);
}

void RenderPluginArrayDelegate::mainDisplayInited(void* surface)
{
    RenderPluginDelegate::mainDisplayInited(surface);
    for (auto& d : delegateArray)
        if (d)
        {
            d->mainDisplayInited(surface);
            UnregisterLifeCycleObserver(d.get());
        }
}

#define FORWARD(call)              \
    for (auto& d : delegateArray)  \
        if (d)                     \
            d->call;

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(ViewSurfaceParams* params) { FORWARD(onBeforeMainDisplaySurfaceRecreate(params)) }
void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate() { FORWARD(onAfterMainDisplaySurfaceRecreate()) }
void RenderPluginArrayDelegate::onFrameResolved() { FORWARD(onFrameResolved()) }
void RenderPluginArrayDelegate::didBecomeActive(const host::Notification& n) { FORWARD(didBecomeActive(n)) }
void RenderPluginArrayDelegate::willResignActive(const host::Notification& n) { FORWARD(willResignActive(n)) }
void RenderPluginArrayDelegate::didEnterBackground(const host::Notification& n) { FORWARD(didEnterBackground(n)) }
void RenderPluginArrayDelegate::willEnterForeground(const host::Notification& n) { FORWARD(willEnterForeground(n)) }
void RenderPluginArrayDelegate::willTerminate(const host::Notification& n) { FORWARD(willTerminate(n)) }
#undef FORWARD
