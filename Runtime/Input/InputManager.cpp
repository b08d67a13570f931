// The legacy input manager: axes, device state, the per-frame cycle, joysticks, touch-to-mouse
// emulation and the cursor record.

#include "Runtime/Input/InputManager.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/RealtimeClock.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/Word.h"

// ---- InputAxis ----

void InputAxis::SetName(const core::string& name)
{
    m_Name = name;
    UpdateNameHash();
}

void InputAxis::UpdateNameHash()
{
    nameHash = ComputeFNV1aHash(m_Name.data(), m_Name.size());
}

void InputAxis::Update(float dt, const InputManager& input)
{
    if (invert)
        value = -value; // undoes last frame's inversion

    switch (type)
    {
        case kJoystickAxis:
        {
            float v = input.GetJoystickAxis(joyNum, axis);
            rawValue = v;
            float s = v * sensitivity;
            if (s > 1.0f)
                value = 1.0f;
            else if (s < -1.0f)
                value = -1.0f;
            else if (-dead < s && s < dead)
                value = 0.0f;
            else if (s > 0.0f)
                value = (s - dead) / (1.0f - dead);
            else
                value = -((-s - dead) / (1.0f - dead));
            break;
        }
        case kMouseMovement:
        {
            float v;
            if (axis == 0)
                v = input.GetMouseDelta().x;
            else if (axis == 1)
                v = input.GetMouseDelta().y;
            else if (axis == 3)
                v = input.GetMouseScrollDelta().x;
            else
                v = input.GetMouseScrollDelta().y;
            rawValue = v;
            value = v * sensitivity;
            break;
        }
        case kKeyOrMouseButton:
        {
            bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
            bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
            rawValue = 0.0f;
            if (positive && negative)
                break;
            if (positive)
            {
                if (snap && value < 0.0f)
                    value = 0.0f;
                else
                {
                    value += dt * sensitivity;
                    if (value < 0.0f)
                        value += dt * gravity;
                }
                value = std::fmin(value, 1.0f);
                rawValue = 1.0f;
            }
            else if (negative)
            {
                if (snap && value > 0.0f)
                    value = 0.0f;
                else
                {
                    value -= dt * sensitivity;
                    if (value > 0.0f)
                        value -= dt * gravity;
                }
                value = std::fmax(value, -1.0f);
                rawValue = -1.0f;
            }
            else if (gravity != 0.0f)
            {
                // Back towards rest, never past it.
                if (value > 0.0f)
                {
                    value -= dt * gravity;
                    if (value < 0.0f)
                        value = 0.0f;
                }
                else if (value < 0.0f)
                {
                    value += dt * gravity;
                    if (value > 0.0f)
                        value = 0.0f;
                }
            }
            break;
        }
        default:
            break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

// ---- InputManager ----

namespace
{
InputAxis MakeAxis(const char* name, const char* positive, const char* negative, const char* altPositive,
                   const char* altNegative, float gravity, float dead, float sensitivity, bool snap, bool invert,
                   int32_t type, int32_t axis)
{
    InputAxis a{core::string(name)};
    a.positiveButton = StringToKey(positive);
    a.negativeButton = StringToKey(negative);
    a.altPositiveButton = StringToKey(altPositive);
    a.altNegativeButton = StringToKey(altNegative);
    a.gravity = gravity;
    a.dead = dead;
    a.sensitivity = sensitivity;
    a.snap = snap;
    a.invert = invert;
    a.type = type;
    a.axis = axis;
    return a;
}
} // namespace

InputManager::InputManager(MemLabelId label)
    : GlobalGameManager(label)
    , m_Axes(kMemDynamicArray)
    , m_KeyHeld(kMemDefault)
    , m_KeyDown(kMemDefault)
    , m_KeyUp(kMemDefault)
{
    InputManager::Reset();
    m_KeyHeld.Resize(kKeyCodeCount);
    m_KeyDown.Resize(kKeyCodeCount);
    m_KeyUp.Resize(kKeyCodeCount);
}

void InputManager::CheckConsistency()
{
    Super::CheckConsistency();
    ResetInputAxes();
}

void InputManager::Reset()
{
    Super::Reset();
    m_Axes.clear_dealloc();
    m_CompositionString.clear();
#define DO_AXIS(...) m_Axes.push_back(MakeAxis(__VA_ARGS__));
#include "Runtime/Input/DefaultInputAxes.def"
#undef DO_AXIS
    AddDefaultUIAxes();
}

void InputManager::AddDefaultUIAxes()
{
#define DO_UI_AXIS(...) m_Axes.push_back(MakeAxis(__VA_ARGS__));
#include "Runtime/Input/DefaultInputAxes.def"
#undef DO_UI_AXIS
}

float InputManager::FindAxisValue(const core::string& name, bool raw) const
{
    uint32_t hash = ComputeFNV1aHash(name.data(), name.size());
    float result = 0.0f;
    for (const InputAxis& a : m_Axes)
    {
        if (a.nameHash != hash || a.m_Name != name)
            continue;
        float v = raw && a.type == InputAxis::kKeyOrMouseButton ? a.rawValue : a.value;
        // The first of equal magnitudes wins, with its own sign.
        if (std::fabs(v) > std::fabs(result))
            result = v;
    }
    return result;
}

float InputManager::GetAxis(const core::string& name) const
{
    return FindAxisValue(name, false);
}

float InputManager::GetAxisRaw(const core::string& name) const
{
    return FindAxisValue(name, true);
}

bool InputManager::GetButton(const core::string& name) const
{
    uint32_t hash = ComputeFNV1aHash(name.data(), name.size());
    for (const InputAxis& a : m_Axes)
    {
        if (a.nameHash != hash || a.m_Name != name)
            continue;
        if (GetKey(a.positiveButton) || GetKey(a.negativeButton) || GetKey(a.altPositiveButton) || GetKey(a.altNegativeButton))
            return true;
    }
    return false;
}

bool InputManager::GetButtonDown(const core::string& name) const
{
    uint32_t hash = ComputeFNV1aHash(name.data(), name.size());
    for (const InputAxis& a : m_Axes)
    {
        if (a.type != InputAxis::kKeyOrMouseButton || a.nameHash != hash || a.m_Name != name)
            continue;
        if (GetKeyDown(a.positiveButton) || GetKeyDown(a.negativeButton) || GetKeyDown(a.altPositiveButton) || GetKeyDown(a.altNegativeButton))
            return true;
    }
    return false;
}

bool InputManager::GetButtonUp(const core::string& name) const
{
    uint32_t hash = ComputeFNV1aHash(name.data(), name.size());
    for (const InputAxis& a : m_Axes)
    {
        if (a.type != InputAxis::kKeyOrMouseButton || a.nameHash != hash || a.m_Name != name)
            continue;
        if (GetKeyUp(a.positiveButton) || GetKeyUp(a.negativeButton) || GetKeyUp(a.altPositiveButton) || GetKeyUp(a.altNegativeButton))
            return true;
    }
    return false;
}

void InputManager::UpdateAxes()
{
    TimeManager* time = GetTimeManagerPtr();
    UpdateAxes(time != nullptr ? time->GetDeltaTime() : 0.0f);
}

void SetLegacyKeyState(int32_t keyCode, bool down)
{
    InputManager* input = GetInputManagerPtr();
    if (!input)
        return;
    input->SetKeyState(keyCode, down);
    InputEvent event;
    event.type = down ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    event.keyCode = static_cast<uint16_t>(keyCode);
    if (keyCode >= 1 && keyCode <= 127)
    {
        const core::string& name = KeyToString(keyCode);
        event.character = name.size() == 1 ? static_cast<uint16_t>(static_cast<unsigned char>(name[0])) : static_cast<uint16_t>(keyCode);
        if (down)
        {
            const char typed[2] = {static_cast<char>(keyCode), 0};
            input->AppendToInputString(typed);
        }
    }
    GetGUIEventManager().QueueEvent(event);
}

void InputManager::UpdateAxes(float deltaTime)
{
    for (InputAxis& a : m_Axes)
        a.Update(deltaTime, *this);
}

void InputManager::SetKeyState(int32_t keyCode, bool down)
{
    // Codes arrive from hardware and controller input; the sets hold exactly the 670 known codes.
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
    {
        LogMessageOnce(FormatString("Key code %d is outside the key table and was ignored.", keyCode).c_str(), kError, GetInstanceID());
        return;
    }
    uint32_t b = static_cast<uint32_t>(keyCode);
    if (down)
    {
        if (!m_KeyHeld.Test(b))
            m_KeyDown.Set(b);
        m_KeyHeld.Set(b);
    }
    else
    {
        if (m_KeyHeld.Test(b))
            m_KeyUp.Set(b);
        m_KeyHeld.Reset(b);
    }
}

void InputManager::SetJoystickAxis(int32_t row, int32_t axis, float value)
{
    if (static_cast<uint32_t>(row) < static_cast<uint32_t>(kJoystickRows) && static_cast<uint32_t>(axis) < static_cast<uint32_t>(kJoystickAxes))
        m_JoystickAxes[row][axis] = value;
}

float InputManager::GetJoystickAxis(int32_t row, int32_t axis) const
{
    if (static_cast<uint32_t>(row) < static_cast<uint32_t>(kJoystickRows) && static_cast<uint32_t>(axis) < static_cast<uint32_t>(kJoystickAxes))
        return m_JoystickAxes[row][axis];
    return 0.0f;
}

void InputManager::Update()
{
    // Row 0: per axis the value of largest magnitude; the first joystick wins ties.
    for (int a = 0; a < kJoystickAxes; ++a)
        m_JoystickAxes[0][a] = 0.0f;
    for (int row = 1; row < kJoystickRows; ++row)
        for (int a = 0; a < kJoystickAxes; ++a)
            if (std::fabs(m_JoystickAxes[row][a]) > std::fabs(m_JoystickAxes[0][a]))
                m_JoystickAxes[0][a] = m_JoystickAxes[row][a];
    UpdateAxes();
}

void InputManager::InputEndFrame()
{
    m_KeyDown.Clear();
    m_KeyUp.Clear();
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_ScrollDelta = Vector2f(0.0f, 0.0f);
    m_InputString.clear();
}

void InputManager::ResetInputAxes()
{
    for (InputAxis& a : m_Axes)
    {
        a.value = 0.0f;
        a.rawValue = 0.0f;
    }
    m_KeyHeld.Clear();
    m_KeyDown.Clear();
    m_KeyUp.Clear();
    for (auto& row : m_JoystickAxes)
        for (float& v : row)
            v = 0.0f;
    m_MouseDelta = Vector2f(0.0f, 0.0f);
    m_ScrollDelta = Vector2f(0.0f, 0.0f);
}

void InputManager::ResetInputAxesIfTextFieldFocused()
{
    if (m_TextFieldInput && !m_TextFieldInputAtCheck)
        ResetInputAxes();
}

void InputManager::QuitApplication(int32_t exitCode)
{
    m_QuitRequested = true;
    m_ShouldQuit = true;
    m_ExitCode = exitCode;
}

InputManager* GetInputManagerPtr()
{
    return static_cast<InputManager*>(GetManagerPtrFromContext(ManagerContext::kInputManager));
}

InputManager& GetInputManager()
{
    return *GetInputManagerPtr();
}

void QuitApplication(int32_t exitCode)
{
    if (InputManager* input = GetInputManagerPtr())
        input->QuitApplication(exitCode);
}

// ---- joystick registry ----

namespace
{
struct NamedJoystick
{
    core::string name;
    bool connected = false;
};

struct JoystickRegistry
{
    double lastRefresh = -2.0;
    dynamic_array<core::string> platformNames{kMemInput};
    dynamic_array<NamedJoystick> named{kMemInput};
};

PlatformJoystickNamesFunc g_PlatformJoystickNames = nullptr;

LazyStaticObject<JoystickRegistry>& JoystickRegistryHolder()
{
    static LazyStaticObject<JoystickRegistry> s_Holder(kMemInput, 0, "Input", "JoystickRegistry");
    return s_Holder;
}

void RefreshPlatformJoysticks(JoystickRegistry& registry)
{
    double now = GetRealtimeSinceStartup();
    if (now - registry.lastRefresh <= 1.0)
        return;
    registry.platformNames.clear();
    if (g_PlatformJoystickNames != nullptr)
        g_PlatformJoystickNames(registry.platformNames);
    registry.lastRefresh = now;
}
} // namespace

int32_t GetJoystickIndex(const core::string& name, bool registerIfMissing)
{
    if (name.empty())
        return -1;
    JoystickRegistry& registry = *JoystickRegistryHolder().Get();
    for (size_t i = 0; i < registry.named.size(); ++i)
    {
        if (registry.named[i].name == name)
        {
            RefreshPlatformJoysticks(registry);
            return static_cast<int32_t>(registry.platformNames.size() + i);
        }
    }
    if (!registerIfMissing)
        return -1;
    NamedJoystick& j = registry.named.emplace_back();
    j.name = name;
    j.connected = true;
    size_t position = registry.named.size() - 1;
    RefreshPlatformJoysticks(registry);
    return static_cast<int32_t>(registry.platformNames.size() + position);
}

void SetJoystickConnected(const core::string& name, bool connected)
{
    for (NamedJoystick& j : JoystickRegistryHolder().Get()->named)
        if (j.name == name)
            j.connected = connected;
}

bool IsJoystickConnected(const core::string& name)
{
    for (const NamedJoystick& j : JoystickRegistryHolder().Get()->named)
        if (j.name == name)
            return j.connected;
    return false;
}

void SetPlatformJoystickNamesFunc(PlatformJoystickNamesFunc func)
{
    g_PlatformJoystickNames = func;
}

// ---- touch-to-mouse emulation ----

namespace
{
struct MouseEmulationState
{
    int32_t previousTouchCount = 0;
    bool previousPressed[2] = {false, false};
    Vector2f previousPosition;
};
MouseEmulationState g_MouseEmulation;
ScreenHeightFunc g_ScreenHeight = nullptr;

InputEvent MakeMouseEvent(int32_t display, const InputManager& input, const TouchForMouse* touches, int32_t touchCount)
{
    InputEvent e(display);
    float height = g_ScreenHeight != nullptr ? static_cast<float>(g_ScreenHeight()) : 0.0f;
    e.mousePosition = Vector2f(input.GetMousePosition().x, height - input.GetMousePosition().y);
    e.delta = input.GetMouseDelta();
    e.pressure = 1.0f;
    int32_t clicks = 1;
    for (int32_t i = 0; i < touchCount; ++i)
        if (touches[i].tapCount > clicks)
            clicks = touches[i].tapCount;
    e.clickCount = clicks;
    return e;
}

int32_t ModifiersFromKeys(const InputManager& input)
{
    auto any = [&input](int32_t a, int32_t b) {
        return input.GetKeyHeldSet().Test(a) || input.GetKeyHeldSet().Test(b) || input.GetKeyDownSet().Test(a) || input.GetKeyDownSet().Test(b);
    };
    int32_t m = 0;
    if (any(303, 304))
        m |= InputEvent::kShift;
    if (any(305, 306))
        m |= InputEvent::kControl;
    if (any(307, 308))
        m |= InputEvent::kAlt;
    if (any(309, 310))
        m |= InputEvent::kCommand;
    return m;
}
} // namespace

void SimulateMouseWithTouches(int32_t displayIndex, int32_t pressedTouchCount, const TouchForMouse* touches, int32_t touchCount)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
        return;
    if (touches == nullptr)
        touchCount = 0;

    // 1. Mouse buttons 0-2 follow the number of pressed touches.
    bool pressed[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        pressed[i] = i < pressedTouchCount;
        if (input->GetSimulateMouseWithTouches() && (i < pressedTouchCount || i < g_MouseEmulation.previousTouchCount))
            input->SetKeyState(kMouseButtonKeyCodeBase + i, i < pressedTouchCount);
    }
    g_MouseEmulation.previousTouchCount = pressedTouchCount;

    // 2-3. The mouse sits at the average of the touches.
    if (touchCount > 0)
    {
        float sumX = 0.0f, sumY = 0.0f;
        for (int32_t i = 0; i < touchCount; ++i)
        {
            if (touches[i].phase == 4)
            {
                sumX = FLT_MAX;
                sumY = FLT_MAX;
                break;
            }
            if (touches[i].type != 1)
            {
                sumX += touches[i].position.x;
                sumY += touches[i].position.y;
            }
        }
        Vector2f position(sumX / static_cast<float>(touchCount), sumY / static_cast<float>(touchCount));
        input->SetMousePosition(position);
        input->SetMouseDelta(Vector2f(position.x - g_MouseEmulation.previousPosition.x, position.y - g_MouseEmulation.previousPosition.y));
        input->SetMouseScrollDelta(Vector2f(0.0f, 0.0f));
        g_MouseEmulation.previousPosition = position;
    }

    // 4. Movement: a move, or a drag while a button stays pressed.
    const Vector2f& d = input->GetMouseDelta();
    const Vector2f& s = input->GetMouseScrollDelta();
    if (d.x * d.x + d.y * d.y + s.x * s.x + s.y * s.y > 1e-6f)
    {
        InputEvent e = MakeMouseEvent(displayIndex, *input, touches, touchCount);
        e.type = InputEvent::kMouseMove;
        e.button = 0;
        if (pressed[0] && g_MouseEmulation.previousPressed[0])
            e.type = InputEvent::kMouseDrag;
        if (pressed[1] && g_MouseEmulation.previousPressed[1])
        {
            e.type = InputEvent::kMouseDrag;
            e.button = 1;
        }
        e.modifiers = ModifiersFromKeys(*input);
        GetGUIEventManager().QueueEvent(e);
    }

    // 5. Presses and releases of buttons 0 and 1.
    for (int32_t i = 0; i < 2; ++i)
    {
        if (pressed[i] == g_MouseEmulation.previousPressed[i])
            continue;
        InputEvent e = MakeMouseEvent(displayIndex, *input, touches, touchCount);
        e.button = i;
        e.type = pressed[i] ? InputEvent::kMouseDown : InputEvent::kMouseUp;
        GetGUIEventManager().QueueEvent(e);
        if (!pressed[i])
        {
            // A release also moves the pointer away, so nothing stays hovered.
            InputEvent away(displayIndex);
            away.type = InputEvent::kMouseUp;
            away.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
            GetGUIEventManager().QueueEvent(away);
        }
        g_MouseEmulation.previousPressed[i] = pressed[i];
    }
}

void ResetMouseEmulationState()
{
    g_MouseEmulation = MouseEmulationState();
}

void SetInputScreenHeightFunc(ScreenHeightFunc func)
{
    g_ScreenHeight = func;
}

// ---- cursor ----

namespace
{
LazyStaticObject<CursorRecord>& CursorHolder()
{
    static LazyStaticObject<CursorRecord> s_Holder(kMemInput, 0, "Input", "Cursor", false);
    return s_Holder;
}
} // namespace

void SetDefaultCursor(const Object* texture, const Vector2f& hotspot)
{
    CursorRecord& record = *CursorHolder().Get();
    if (texture == nullptr)
        return;
    record.defaultTextureID = texture->GetInstanceID();
    record.defaultHotspot = hotspot;
    record.currentTextureID = record.defaultTextureID;
    record.currentHotspot = hotspot;
    record.changed = true;
}

const CursorRecord* GetCursorRecord()
{
    return CursorHolder().GetIfExists();
}

// ---- registration ----

namespace
{
void InputManagerStaticInitialize()
{
    InitializeKeyNameMap();
}

void InputManagerCleanup()
{
    CleanupKeyNameMap();
}
} // namespace

void BindInputManagerClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<InputManager>;
    binding.size = sizeof(InputManager);
    binding.callbacks.staticInitialize = &InputManagerStaticInitialize;
    binding.callbacks.cleanup = &InputManagerCleanup;
    BindNativeClass(NativeType::InputManager, binding);
}

void RegisterInputStaticInit()
{
    RegisterGUIEventManagerStaticInit();
    JoystickRegistryHolder();
}
