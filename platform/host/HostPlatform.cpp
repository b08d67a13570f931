#include "platform/host/HostPlatform.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/host/UrlOpener.h"

namespace host
{
uint64_t NextTouchSerial()
{
    static uint64_t next = 0;
    return ++next;
}

uint64_t RunLoop::PerformAfterDelay(double seconds, std::function<void()> call)
{
    if (!(seconds > 0.0))
        seconds = 0.0;
    uint64_t id = m_NextId++;
    m_Calls.push_back(Call{m_Clock.UptimeSeconds() + seconds, id, std::move(call)});
    return id;
}

void RunLoop::Cancel(uint64_t id)
{
    m_Calls.erase(std::remove_if(m_Calls.begin(), m_Calls.end(), [id](const Call& c) { return c.id == id; }),
                  m_Calls.end());
}

double RunLoop::SecondsUntilNext() const
{
    double next = std::numeric_limits<double>::max();
    for (const Call& c : m_Calls)
        next = std::min(next, c.due);
    return m_Calls.empty() ? next : next - m_Clock.UptimeSeconds();
}

int RunLoop::RunDue()
{
    int count = 0;
    // Bounded, so that a call that keeps rescheduling itself at delay 0 cannot hang a turn.
    for (int guard = 0; guard < 10000; ++guard)
    {
        double now = m_Clock.UptimeSeconds();
        auto best = m_Calls.end();
        for (auto it = m_Calls.begin(); it != m_Calls.end(); ++it)
            if (it->due <= now && (best == m_Calls.end() || it->due < best->due ||
                                   (it->due == best->due && it->id < best->id)))
                best = it;
        if (best == m_Calls.end())
            break;
        std::function<void()> call = std::move(best->call);
        m_Calls.erase(best);
        call();
        ++count;
    }
    return count;
}

HeadlessPlatform::HeadlessPlatform(HeadlessOptions options)
    : m_Options(std::move(options)), m_Clock(m_Options.realtime ? HostClock::kReal : HostClock::kVirtual)
{
    InitRunLoop();
}

void HeadlessPlatform::Launch(HostEventSink& sink)
{
    sink.OnLifecycleEvent(LifecycleEvent::kWillFinishLaunching);
    sink.OnLifecycleEvent(LifecycleEvent::kDidFinishLaunching);
    sink.OnLifecycleEvent(LifecycleEvent::kDidBecomeActive);
    GetRunLoop().RunDue();
}

void HeadlessPlatform::DeliverTouch(HostEventSink& sink, int phase, int touchId, float x, float y)
{
    auto it = std::find_if(m_Fingers.begin(), m_Fingers.end(), [&](const Finger& f) { return f.id == touchId; });
    if (phase == kTouchBegan)
    {
        if (it != m_Fingers.end())
        {
            std::fprintf(stderr, "Touch script: touch %d began while it is already down; ignored\n", touchId);
            return;
        }
        Finger finger{touchId, std::make_unique<HostTouch>()};
        finger.touch->serial = NextTouchSerial();
        finger.touch->prevX = x;
        finger.touch->prevY = y;
        m_Fingers.push_back(std::move(finger));
        it = m_Fingers.end() - 1;
    }
    else if (it == m_Fingers.end())
    {
        std::fprintf(stderr, "Touch script: touch %d is not down; %s ignored\n", touchId, TouchPhaseName(phase));
        return;
    }
    HostTouch& t = *it->touch;
    if (phase != kTouchBegan)
    {
        t.prevX = t.x;
        t.prevY = t.y;
    }
    t.phase = phase;
    t.x = x;
    t.y = y;
    t.timestamp = m_Clock.UptimeSeconds();

    std::vector<const HostTouch*> changed{&t};
    std::vector<const HostTouch*> all;
    for (const Finger& f : m_Fingers)
        all.push_back(f.touch.get());
    sink.OnTouches(changed, all);
    if (phase == kTouchEnded || phase == kTouchCancelled)
        m_Fingers.erase(std::find_if(m_Fingers.begin(), m_Fingers.end(),
                                     [&](const Finger& f) { return f.id == touchId; }));
}

void HeadlessPlatform::StepFrame(HostEventSink& sink)
{
    if (m_Terminated)
        return;
    const std::vector<ScriptedEvent>& events = m_Options.script.events;
    while (m_NextEvent < events.size() && events[m_NextEvent].frame <= m_Frame)
    {
        const ScriptedEvent& e = events[m_NextEvent++];
        if (e.kind == ScriptedEvent::kTouch)
            DeliverTouch(sink, e.phase, e.touchId, e.x, e.y);
        else if (e.lifecycle == LifecycleEvent::kWillTerminate)
        {
            Terminate(sink);
            return;
        }
        else
            sink.OnLifecycleEvent(e.lifecycle);
        GetRunLoop().RunDue();
    }
    GetRunLoop().RunDue();
    if (m_DisplayLinkExists && !m_DisplayLinkPaused && !m_ExitRequested)
        sink.OnDisplayLinkFrame();
    ++m_Frame;
    m_Clock.Advance(1.0 / static_cast<double>(std::clamp(m_PreferredFps, 1, m_Options.screen.maximumFramesPerSecond)));
    GetRunLoop().RunDue();
}

void HeadlessPlatform::Terminate(HostEventSink& sink)
{
    if (m_Terminated)
        return;
    m_Terminated = true;
    sink.OnLifecycleEvent(LifecycleEvent::kWillTerminate);
}

int HeadlessPlatform::Run(HostEventSink& sink)
{
    Launch(sink);
    while (!m_Terminated && !m_ExitRequested && m_Frame < m_Options.frames)
        StepFrame(sink);
    if (!m_ExitRequested)
        Terminate(sink);
    return m_ExitStatus;
}

bool HeadlessPlatform::OpenURL(const std::string& url)
{
    if (!IsOpenableUrl(url))
    {
        std::fprintf(stderr, "OpenURL refused (only http, https and mailto links are opened)\n");
        return false;
    }
    std::printf("OpenURL (headless, not opened): %s\n", url.c_str());
    std::fflush(stdout);
    return true;
}
} // namespace host
