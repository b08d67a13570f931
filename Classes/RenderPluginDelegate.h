#pragma once
// Native rendering plug-ins hear about the main display surface and the application lifecycle
// through these delegates. Every method has an empty default, standing in for an optional one.

#include <memory>
#include <vector>

#include "platform/host/NotificationCenter.h"

struct ViewSurfaceParams;

// The application lifecycle notifications the controller posts (after its own handling).
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;

class LifeCycleListener
{
public:
    virtual ~LifeCycleListener();
    virtual void didFinishLaunching(const host::Notification&) {}
    virtual void didBecomeActive(const host::Notification&) {}
    virtual void willResignActive(const host::Notification&) {}
    virtual void didEnterBackground(const host::Notification&) {}
    virtual void willEnterForeground(const host::Notification&) {}
    virtual void willTerminate(const host::Notification&) {}

private:
    friend void RegisterLifeCycleObserver(LifeCycleListener* listener);
    friend void UnregisterLifeCycleObserver(LifeCycleListener* listener);
    std::vector<uint64_t> m_ObserverTokens;
};

// Adds the listener as observer of the six lifecycle notifications (it stays registered until it is
// destroyed or unregistered).
void RegisterLifeCycleObserver(LifeCycleListener* listener);
void UnregisterLifeCycleObserver(LifeCycleListener* listener);

class RenderPluginDelegate : public LifeCycleListener
{
public:
    // Stores the main display's surface and registers for the lifecycle.
    virtual void mainDisplayInited(void* surface);
    // The parameters about to be used; a delegate may change them.
    virtual void onBeforeMainDisplaySurfaceRecreate(ViewSurfaceParams*) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}

    void* mainDisplaySurface = nullptr;
};

// Forwards to every delegate of its array, in order (launch excepted: it is not observed for it).
// The array's delegates hear the lifecycle through the array only, never twice.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    void mainDisplayInited(void* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(ViewSurfaceParams* params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const host::Notification& n) override;
    void willResignActive(const host::Notification& n) override;
    void didEnterBackground(const host::Notification& n) override;
    void willEnterForeground(const host::Notification& n) override;
    void willTerminate(const host::Notification& n) override;

    std::vector<std::shared_ptr<RenderPluginDelegate>> delegateArray;
};
