// The desktop platform: one window; the left mouse button is one finger and touch-screen fingers are
// real touches; focus, minimise and close are the application's lifecycle. The display link is a
// timer at the preferred frame rate.
#include "platform/host/HostPlatform.h"
#include "platform/host/MotionDevices.h"
#include "platform/host/NetworkPolicy.h"
#include "platform/host/UrlOpener.h"

#include <cstdio>

#if VIVOV_HAVE_SDL2
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace host
{
uint64_t NextTouchSerial();

namespace
{
DesktopFrameSource g_FrameSource = nullptr;
// The open window when it was made for OpenGL ES, and the context made on it.
SDL_Window* g_GLWindow = nullptr;
SDL_GLContext g_GLContext = nullptr;

class DesktopPlatform : public HostPlatform
{
public:
    DesktopPlatform(const ScreenInfo& screen, SDL_Window* window, uint32_t frameLimit)
        : m_Screen(screen), m_Window(window), m_FrameLimit(frameLimit)
    {
        InitRunLoop();
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) != 0)
            g_GLWindow = window;
        // Gamepads appear as controllers of the extended profile.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0)
        {
            m_HaveGamepads = true;
            SetControllerFramework(&m_Controllers);
        }
    }
    ~DesktopPlatform() override
    {
        if (m_HaveGamepads)
        {
            SetControllerFramework(nullptr);
            for (auto& [id, pad] : m_Gamepads)
                SDL_GameControllerClose(pad.handle);
            m_Gamepads.clear();
        }
        if (g_GLWindow == m_Window)
        {
            if (g_GLContext != nullptr)
            {
                SDL_GL_MakeCurrent(m_Window, nullptr);
                SDL_GL_DeleteContext(g_GLContext);
                g_GLContext = nullptr;
            }
            g_GLWindow = nullptr;
        }
        SDL_DestroyWindow(m_Window);
        SDL_Quit();
    }
    const char* GetName() const override { return "desktop"; }
    bool IsHeadless() const override { return false; }
    HostClock& GetClock() override { return m_Clock; }
    ScreenInfo GetMainScreen() const override { return m_Screen; }
    void DrainPendingInput() override
    {
        if (m_Sink)
            PumpEvents(*m_Sink);
    }
    bool OpenURL(const std::string& url) override
    {
        if (!IsNetworkAllowed())
        {
            std::fprintf(stderr, "OpenURL: links are not opened while the network is off: %s\n", url.c_str());
            return false;
        }
        bool ok = OpenUrlWithDesktopHandler(url);
        if (!ok)
            std::fprintf(stderr, "OpenURL: the link was refused or could not be opened\n");
        return ok;
    }

    int Run(HostEventSink& sink) override
    {
        m_Sink = &sink;
        sink.OnLifecycleEvent(LifecycleEvent::kWillFinishLaunching);
        sink.OnLifecycleEvent(LifecycleEvent::kDidFinishLaunching);
        sink.OnLifecycleEvent(LifecycleEvent::kDidBecomeActive);
        double nextFrame = m_Clock.UptimeSeconds();
        while (!m_Terminated && !m_ExitRequested)
        {
            PumpEvents(sink);
            GetRunLoop().RunDue();
            if (m_Terminated || m_ExitRequested)
                break;
            double now = m_Clock.UptimeSeconds();
            if (now >= nextFrame)
            {
                if (m_FrameLimit != 0 && m_Frames >= m_FrameLimit)
                    break;
                ++m_Frames;
                if (m_DisplayLinkExists && !m_DisplayLinkPaused)
                {
                    sink.OnDisplayLinkFrame();
                    Present();
                }
                int fps = std::clamp(m_PreferredFps, 1, m_Screen.maximumFramesPerSecond);
                nextFrame = std::max(nextFrame + 1.0 / fps, now);
            }
            else
            {
                double wait = std::min(nextFrame - now, GetRunLoop().SecondsUntilNext());
                if (wait > 0.0)
                    SDL_Delay(static_cast<Uint32>(std::min(wait, 0.05) * 1000.0));
            }
        }
        if (!m_ExitRequested)
            Terminate(sink);
        m_Sink = nullptr;
        return m_ExitStatus;
    }

private:
    void Present()
    {
        // An OpenGL ES window is swapped by the graphics host at the engine's present; its frames
        // never pass through memory.
        if ((SDL_GetWindowFlags(m_Window) & SDL_WINDOW_OPENGL) != 0)
            return;
        if (SDL_Surface* surface = SDL_GetWindowSurface(m_Window))
        {
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 24, 24, 32));
            // The engine's frame, scaled to the window.
            int width = 0, height = 0;
            if (g_FrameSource != nullptr && g_FrameSource(m_Frame, width, height) && width > 0 && height > 0 &&
                m_Frame.size() >= static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
            {
                if (SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(m_Frame.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_ABGR8888))
                {
                    SDL_BlitScaled(frame, nullptr, surface, nullptr);
                    SDL_FreeSurface(frame);
                }
            }
            SDL_UpdateWindowSurface(m_Window);
        }
    }

    void Terminate(HostEventSink& sink)
    {
        if (m_Terminated)
            return;
        m_Terminated = true;
        sink.OnLifecycleEvent(LifecycleEvent::kWillTerminate);
    }

    void SetActive(HostEventSink& sink, bool active)
    {
        if (active == m_Active)
            return;
        m_Active = active;
        sink.OnLifecycleEvent(active ? LifecycleEvent::kDidBecomeActive : LifecycleEvent::kWillResignActive);
    }

    void Deliver(HostEventSink& sink, uint64_t key, int phase, float x, float y)
    {
        auto it = m_Touches.find(key);
        if (phase == kTouchBegan)
        {
            if (it != m_Touches.end())
                return;
            auto t = std::make_unique<HostTouch>();
            t->serial = NextTouchSerial();
            t->prevX = x;
            t->prevY = y;
            it = m_Touches.emplace(key, std::move(t)).first;
        }
        else if (it == m_Touches.end())
            return;
        HostTouch& t = *it->second;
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
        for (auto& [k, v] : m_Touches)
            all.push_back(v.get());
        sink.OnTouches(changed, all);
        if (phase == kTouchEnded || phase == kTouchCancelled)
            m_Touches.erase(key);
    }

    // SDL's UTF-8 text as UTF-16 units; a malformed byte is skipped.
    static std::u16string Utf8ToUtf16Text(const char* text)
    {
        std::u16string out;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
        while (*p)
        {
            uint32_t c = *p;
            int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
            if (extra < 0)
            {
                ++p;
                continue;
            }
            c &= extra == 0 ? 0x7f : (0x3f >> extra);
            ++p;
            bool ok = true;
            for (int i = 0; i < extra; ++i, ++p)
            {
                if ((*p & 0xc0) != 0x80)
                {
                    ok = false;
                    break;
                }
                c = (c << 6) | (*p & 0x3f);
            }
            if (!ok || c > 0x10ffff)
                continue;
            if (c >= 0x10000)
            {
                c -= 0x10000;
                out += static_cast<char16_t>(0xd800 + (c >> 10));
                out += static_cast<char16_t>(0xdc00 + (c & 0x3ff));
            }
            else
                out += static_cast<char16_t>(c);
        }
        return out;
    }

    // A key press (first or repeated) as the key command the view registered for it, if any. Keys
    // are read as on a US layout: a shifted letter is its capital with the shift flag, another
    // shifted key is the character it types.
    static void DeliverKey(HostEventSink& sink, const SDL_Keysym& key)
    {
        const std::vector<HostKeyCommand>* registered = sink.KeyCommands();
        if (!registered)
            return;
        const HostKeyCommand* command = nullptr;
        const SDL_Keycode sym = key.sym;
        switch (sym)
        {
            case SDLK_UP: command = FindSpecialKeyCommand(*registered, kKeyInputUpArrow); break;
            case SDLK_DOWN: command = FindSpecialKeyCommand(*registered, kKeyInputDownArrow); break;
            case SDLK_LEFT: command = FindSpecialKeyCommand(*registered, kKeyInputLeftArrow); break;
            case SDLK_RIGHT: command = FindSpecialKeyCommand(*registered, kKeyInputRightArrow); break;
            case SDLK_ESCAPE: command = FindSpecialKeyCommand(*registered, kKeyInputEscape); break;
            case SDLK_CAPSLOCK: command = FindKeyCommand(*registered, u"", kKeyModifierAlphaShift); break;
            case SDLK_LSHIFT:
            case SDLK_RSHIFT: command = FindKeyCommand(*registered, u"", kKeyModifierShift); break;
            case SDLK_LCTRL:
            case SDLK_RCTRL: command = FindKeyCommand(*registered, u"", kKeyModifierControl); break;
            case SDLK_LALT:
            case SDLK_RALT: command = FindKeyCommand(*registered, u"", kKeyModifierAlternate); break;
            case SDLK_LGUI:
            case SDLK_RGUI: command = FindKeyCommand(*registered, u"", kKeyModifierCommand); break;
            default:
            {
                char16_t c = 0;
                uint32_t flags = 0;
                if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
                    c = static_cast<char16_t>(u'1' + (sym - SDLK_KP_1));
                else if (sym == SDLK_KP_0)
                    c = u'0';
                else if (sym == SDLK_KP_MINUS)
                    c = u'-';
                else if (sym == SDLK_KP_EQUALS)
                    c = u'=';
                else if (sym == SDLK_KP_MULTIPLY)
                    c = u'*';
                else if (sym == SDLK_KP_PLUS)
                    c = u'+';
                else if (sym == SDLK_KP_DIVIDE)
                    c = u'/';
                else if (sym == SDLK_KP_PERIOD)
                    c = u'.';
                else if (sym == SDLK_KP_ENTER)
                    c = u'\r';
                if (c)
                    flags = kKeyModifierNumericPad;
                else if (sym > 0 && sym < 128)
                {
                    c = static_cast<char16_t>(sym);
                    if (key.mod & KMOD_SHIFT)
                    {
                        static const char kUnshifted[] = "1234567890-=[];'\\`,./";
                        static const char kShifted[] = "!@#$%^&*()_+{}:\"|~<>?";
                        if (c >= u'a' && c <= u'z')
                        {
                            c = static_cast<char16_t>(c - u'a' + u'A');
                            flags = kKeyModifierShift;
                        }
                        else if (const char* at = std::strchr(kUnshifted, static_cast<char>(c)); at && *at)
                            c = static_cast<char16_t>(kShifted[at - kUnshifted]);
                    }
                }
                if (c)
                    command = FindKeyCommand(*registered, std::u16string(1, c), flags);
                break;
            }
        }
        if (command)
            sink.OnKeyCommand(*command);
    }

    struct Gamepad
    {
        SDL_GameController* handle = nullptr;
        std::unique_ptr<GameController> controller;
        bool guide = false;
    };

    void AddGamepad(int deviceIndex)
    {
        SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
        if (handle == nullptr)
            return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
        Gamepad& pad = m_Gamepads[id];
        if (pad.handle != nullptr)
        {
            SDL_GameControllerClose(handle);
            return;
        }
        pad.handle = handle;
        pad.controller = std::make_unique<GameController>();
        const char* name = SDL_GameControllerName(handle);
        pad.controller->vendorName = name ? name : "";
        pad.controller->attachedToDevice = true;
        pad.controller->extended = true;
        m_Controllers.controllers.push_back(pad.controller.get());
        m_Controllers.NotifyConnected();
    }

    void RemoveGamepad(SDL_JoystickID id)
    {
        auto it = m_Gamepads.find(id);
        if (it == m_Gamepads.end())
            return;
        auto& list = m_Controllers.controllers;
        list.erase(std::remove(list.begin(), list.end(), it->second.controller.get()), list.end());
        SDL_GameControllerClose(it->second.handle);
        m_Gamepads.erase(it);
        m_Controllers.NotifyDisconnected();
    }

    // Reads every gamepad into its controller's elements; a changed element tells the controller's
    // value handler, the guide button its pause handler.
    void PollGamepads()
    {
        for (auto& entry : m_Gamepads)
        {
            // A named reference, not a structured binding: the lambdas below capture it.
            auto& pad = entry.second;
            GameController& c = *pad.controller;
            ControllerProfile& p = c.profile;
            auto button = [&](ControllerElement& e, SDL_GameControllerButton b) {
                const bool pressed = SDL_GameControllerGetButton(pad.handle, b) != 0;
                if (pressed != e.pressed)
                {
                    e.pressed = pressed;
                    e.value = pressed ? 1.0f : 0.0f;
                    if (c.valueChangedHandler)
                        c.valueChangedHandler(&c, &e);
                }
            };
            auto axis = [&](SDL_GameControllerAxis a) {
                const float v = SDL_GameControllerGetAxis(pad.handle, a) / 32767.0f;
                return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
            };
            auto trigger = [&](ControllerElement& e, SDL_GameControllerAxis a) {
                const float v = axis(a);
                if (v != e.value)
                {
                    e.value = v;
                    e.pressed = v > 0.25f;
                    if (c.valueChangedHandler)
                        c.valueChangedHandler(&c, &e);
                }
            };
            auto stick = [&](ControllerStick& st, SDL_GameControllerAxis ax, SDL_GameControllerAxis ay) {
                // The stick's y points up, the gamepad's down.
                const float x = axis(ax), y = -axis(ay);
                if (x != st.x || y != st.y)
                {
                    st.x = x;
                    st.y = y;
                    if (c.valueChangedHandler)
                        c.valueChangedHandler(&c, &st);
                }
            };
            const ControllerDirectionPad before = p.dpad;
            for (auto [element, b] : {std::make_pair(&p.dpad.up, SDL_CONTROLLER_BUTTON_DPAD_UP),
                                      std::make_pair(&p.dpad.down, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                      std::make_pair(&p.dpad.left, SDL_CONTROLLER_BUTTON_DPAD_LEFT),
                                      std::make_pair(&p.dpad.right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)})
            {
                element->pressed = SDL_GameControllerGetButton(pad.handle, b) != 0;
                element->value = element->pressed ? 1.0f : 0.0f;
            }
            p.dpad.x = p.dpad.right.value - p.dpad.left.value;
            p.dpad.y = p.dpad.up.value - p.dpad.down.value;
            if ((before.up.pressed != p.dpad.up.pressed || before.down.pressed != p.dpad.down.pressed ||
                 before.left.pressed != p.dpad.left.pressed || before.right.pressed != p.dpad.right.pressed) &&
                c.valueChangedHandler)
                c.valueChangedHandler(&c, &p.dpad);
            button(p.buttonA, SDL_CONTROLLER_BUTTON_A);
            button(p.buttonB, SDL_CONTROLLER_BUTTON_B);
            button(p.buttonX, SDL_CONTROLLER_BUTTON_X);
            button(p.buttonY, SDL_CONTROLLER_BUTTON_Y);
            button(p.leftShoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
            button(p.rightShoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
            button(p.namedButtons["leftThumbstickButton"], SDL_CONTROLLER_BUTTON_LEFTSTICK);
            button(p.namedButtons["rightThumbstickButton"], SDL_CONTROLLER_BUTTON_RIGHTSTICK);
            button(p.namedButtons["buttonMenu"], SDL_CONTROLLER_BUTTON_START);
            button(p.namedButtons["buttonOptions"], SDL_CONTROLLER_BUTTON_BACK);
            trigger(p.leftTrigger, SDL_CONTROLLER_AXIS_TRIGGERLEFT);
            trigger(p.rightTrigger, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
            stick(p.leftThumbstick, SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY);
            stick(p.rightThumbstick, SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY);
            const bool guide = SDL_GameControllerGetButton(pad.handle, SDL_CONTROLLER_BUTTON_GUIDE) != 0;
            if (guide && !pad.guide && c.pauseHandler)
                c.pauseHandler(&c);
            pad.guide = guide;
        }
    }

    void PumpEvents(HostEventSink& sink)
    {
        if (m_HaveGamepads)
            PollGamepads();
        SDL_Event e;
        while (!m_Terminated && SDL_PollEvent(&e))
        {
            switch (e.type)
            {
                case SDL_QUIT:
                    Terminate(sink);
                    break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event)
                    {
                        // The window system repeats focus and visibility changes; the application
                        // hears each change of state once, a background always after a resign.
                        case SDL_WINDOWEVENT_FOCUS_LOST: SetActive(sink, false); break;
                        case SDL_WINDOWEVENT_FOCUS_GAINED: SetActive(sink, true); break;
                        case SDL_WINDOWEVENT_MINIMIZED:
                            SetActive(sink, false);
                            if (!m_Background)
                            {
                                m_Background = true;
                                sink.OnLifecycleEvent(LifecycleEvent::kDidEnterBackground);
                            }
                            break;
                        case SDL_WINDOWEVENT_RESTORED:
                            if (m_Background)
                            {
                                m_Background = false;
                                sink.OnLifecycleEvent(LifecycleEvent::kWillEnterForeground);
                            }
                            break;
                        case SDL_WINDOWEVENT_CLOSE: Terminate(sink); break;
                        case SDL_WINDOWEVENT_SIZE_CHANGED:
                            m_Screen.widthPoints = static_cast<float>(e.window.data1);
                            m_Screen.heightPoints = static_cast<float>(e.window.data2);
                            sink.OnViewResized(m_Screen.widthPoints, m_Screen.heightPoints);
                            break;
                        default: break;
                    }
                    break;
                case SDL_KEYDOWN:
                    if (sink.TextInputActive())
                    {
                        // The open request's editor takes the editing keys; characters come as text.
                        if (e.key.keysym.sym == SDLK_BACKSPACE)
                            sink.OnTextInputKey(HostEventSink::kTextInputBackspace);
                        else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER)
                            sink.OnTextInputKey(HostEventSink::kTextInputReturn);
                        else if (e.key.keysym.sym == SDLK_ESCAPE)
                            sink.OnTextInputKey(HostEventSink::kTextInputEscape);
                        break;
                    }
                    DeliverKey(sink, e.key.keysym);
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (m_HaveGamepads)
                        AddGamepad(e.cdevice.which);
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    if (m_HaveGamepads)
                        RemoveGamepad(e.cdevice.which);
                    break;
                case SDL_TEXTINPUT:
                    if (sink.TextInputActive())
                        sink.OnTextInput(Utf8ToUtf16Text(e.text.text));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                        Deliver(sink, 0, kTouchBegan, float(e.button.x), float(e.button.y));
                    break;
                case SDL_MOUSEMOTION:
                    if ((e.motion.state & SDL_BUTTON_LMASK) && e.motion.which != SDL_TOUCH_MOUSEID)
                        Deliver(sink, 0, kTouchMoved, float(e.motion.x), float(e.motion.y));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT && e.button.which != SDL_TOUCH_MOUSEID)
                        Deliver(sink, 0, kTouchEnded, float(e.button.x), float(e.button.y));
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP:
                {
                    int phase = e.type == SDL_FINGERDOWN ? kTouchBegan : e.type == SDL_FINGERUP ? kTouchEnded : kTouchMoved;
                    uint64_t key = (static_cast<uint64_t>(e.tfinger.fingerId) & 0x7fffffffffffffffull) + 1;
                    Deliver(sink, key, phase, e.tfinger.x * m_Screen.widthPoints, e.tfinger.y * m_Screen.heightPoints);
                    break;
                }
                default:
                    break;
            }
        }
    }

    ScreenInfo m_Screen;
    SDL_Window* m_Window;
    std::vector<uint8_t> m_Frame;
    // Display-link frames to run (0: until the window is closed) and frames run so far.
    uint32_t m_FrameLimit = 0;
    uint32_t m_Frames = 0;
    HostClock m_Clock{HostClock::kReal};
    HostEventSink* m_Sink = nullptr;
    bool m_Terminated = false;
    bool m_Active = true; // launch ends with the application active
    bool m_Background = false;
    std::map<uint64_t, std::unique_ptr<HostTouch>> m_Touches;
    bool m_HaveGamepads = false;
    ControllerFramework m_Controllers;
    std::map<SDL_JoystickID, Gamepad> m_Gamepads;
};
} // namespace

bool DesktopPlatformAvailable()
{
    return true;
}

void SetDesktopFrameSource(DesktopFrameSource source)
{
    g_FrameSource = source;
}

bool DesktopGLWindowAvailable()
{
    return g_GLWindow != nullptr;
}

bool CreateDesktopGLContext(int api, std::string& error)
{
    if (g_GLWindow == nullptr)
    {
        error = "the window was not made for OpenGL ES";
        return false;
    }
    if (g_GLContext != nullptr)
        return MakeDesktopGLContextCurrent();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, api == 2 ? 2 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    g_GLContext = SDL_GL_CreateContext(g_GLWindow);
    if (g_GLContext == nullptr)
    {
        error = std::string("no OpenGL ES ") + (api == 2 ? "2" : "3") + " context on the window: " + SDL_GetError();
        return false;
    }
    // The engine paces frames on the display link; a swap waiting for the screen's refresh on top
    // of it would halve the rate whenever the two drift apart.
    SDL_GL_SetSwapInterval(0);
    return MakeDesktopGLContextCurrent();
}

bool MakeDesktopGLContextCurrent()
{
    return g_GLContext != nullptr && SDL_GL_MakeCurrent(g_GLWindow, g_GLContext) == 0;
}

void ClearDesktopGLContext()
{
    if (g_GLWindow != nullptr)
        SDL_GL_MakeCurrent(g_GLWindow, nullptr);
}

uintptr_t DesktopGLCurrentContext()
{
    return reinterpret_cast<uintptr_t>(SDL_GL_GetCurrentContext());
}

bool DesktopGLDrawableSize(int& width, int& height)
{
    if (g_GLWindow == nullptr)
        return false;
    SDL_GL_GetDrawableSize(g_GLWindow, &width, &height);
    return width > 0 && height > 0;
}

void SwapDesktopGLWindow()
{
    if (g_GLWindow != nullptr && g_GLContext != nullptr)
        SDL_GL_SwapWindow(g_GLWindow);
}

std::unique_ptr<HostPlatform> CreateDesktopPlatform(const ScreenInfo& screen, std::string& error, uint32_t frameLimit, bool openGLWindow)
{
    // Without an OpenGL ES window the window's surface is plain memory: the engine's context is its
    // own then, and a second context of the window system on the same thread would fight it for
    // the current context.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        error = SDL_GetError();
        return nullptr;
    }
    const int width = static_cast<int>(screen.widthPoints), height = static_cast<int>(screen.heightPoints);
    SDL_Window* window = nullptr;
    if (openGLWindow)
    {
        // The window's visual is chosen at creation: an OpenGL ES one with the stencil bits the
        // engine's back buffer has.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("Vivov", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                  SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
        if (window == nullptr)
            std::fprintf(stderr, "vivov-player: no OpenGL ES window (%s); frames are copied into a plain window\n", SDL_GetError());
    }
    if (window == nullptr)
        window = SDL_CreateWindow("Vivov", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window)
    {
        error = SDL_GetError();
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<DesktopPlatform>(screen, window, frameLimit);
}
} // namespace host

#else

namespace host
{
bool DesktopPlatformAvailable()
{
    return false;
}

void SetDesktopFrameSource(DesktopFrameSource)
{
}

bool DesktopGLWindowAvailable()
{
    return false;
}

bool CreateDesktopGLContext(int, std::string& error)
{
    error = "this build has no desktop window support";
    return false;
}

bool MakeDesktopGLContextCurrent()
{
    return false;
}

void ClearDesktopGLContext()
{
}

uintptr_t DesktopGLCurrentContext()
{
    return 0;
}

bool DesktopGLDrawableSize(int&, int&)
{
    return false;
}

void SwapDesktopGLWindow()
{
}

std::unique_ptr<HostPlatform> CreateDesktopPlatform(const ScreenInfo&, std::string& error, uint32_t, bool)
{
    error = "this build has no desktop window support";
    return nullptr;
}
} // namespace host
#endif
