#pragma once
// The legacy input model: named virtual axes and buttons ("Horizontal", "Fire1", ...) bound to keys,
// mouse buttons, mouse movement or a joystick axis and smoothed every frame, plus the raw device
// state they read: which keys are held, went down or went up this frame, mouse position and
// movement, scroll, joystick axis values, typed text and the quit request. The platform layer feeds
// the state between frames; the player loop evaluates the axes early in the frame and closes the
// frame's key transitions at its end. Main thread only.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TransferFieldRead.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class InputManager;

// A fixed-size set of bits under a memory label; bit k lives in word k / 32 at bit k % 32.
class InputBitSet
{
public:
    explicit InputBitSet(MemLabelId label = kMemDefault) : m_Words(label) {}
    void Resize(uint32_t bitCount)
    {
        m_BitCount = bitCount;
        m_Words.resize_initialized((bitCount + 31) / 32, 0u);
        Clear();
    }
    void Clear()
    {
        for (uint32_t& w : m_Words)
            w = 0;
    }
    bool Test(uint32_t bit) const { return bit < m_BitCount && (m_Words[bit >> 5] & (1u << (bit & 31))) != 0; }
    void Set(uint32_t bit)
    {
        if (bit < m_BitCount)
            m_Words[bit >> 5] |= 1u << (bit & 31);
    }
    void Reset(uint32_t bit)
    {
        if (bit < m_BitCount)
            m_Words[bit >> 5] &= ~(1u << (bit & 31));
    }
    bool Any() const
    {
        for (uint32_t w : m_Words)
            if (w != 0)
                return true;
        return false;
    }
    uint32_t GetBitCount() const { return m_BitCount; }
    size_t GetWordCount() const { return m_Words.size(); }

private:
    dynamic_array<uint32_t> m_Words;
    uint32_t m_BitCount = 0;
};

// One virtual axis.
struct InputAxis
{
    enum AxisType : int32_t
    {
        kKeyOrMouseButton = 0,
        kMouseMovement = 1,
        kJoystickAxis = 2,
    };
    static constexpr int kTransferVersion = 3;

    core::string m_Name;
    uint32_t nameHash = 0; // 32-bit FNV-1a of m_Name
    core::string descriptiveName;
    core::string descriptiveNegativeName;
    int32_t positiveButton = 0;
    int32_t negativeButton = 0;
    int32_t altPositiveButton = 0;
    int32_t altNegativeButton = 0;
    int32_t joyNum = 0; // 0 = all joysticks, 1-16
    int32_t type = kKeyOrMouseButton;
    float value = 0.0f;
    float rawValue = 0.0f;
    int32_t axis = 0; // mouse: 0 x, 1 y, 2 vertical scroll, 3 horizontal scroll; joystick: 0-27
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

    InputAxis() = default;
    explicit InputAxis(const core::string& name) { SetName(name); }

    void SetName(const core::string& name);
    void UpdateNameHash();
    // One frame of smoothing over dt seconds from the manager's device state.
    void Update(float dt, const InputManager& input);

    static const char* GetTypeString() { return "InputAxis"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // Keys are stored by name: unknown names read as 0, codes without a name write as "".
    template<class TransferFunction>
    static void TransferKey(TransferFunction& transfer, int32_t& keyCode, const char* name);
};

class InputManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(InputManager, GlobalGameManager, InputManager)
public:
    static constexpr int kJoystickRows = 17;
    static constexpr int kJoystickAxes = 28;
    static constexpr int kTransferVersion = 2;

    explicit InputManager(MemLabelId label);
    ~InputManager() override = default;

    // Puts all input state back to rest.
    void CheckConsistency() override;
    // The default axes; the composition string is emptied.
    void Reset() override;

    // ---- virtual axes ----
    // The value of the axis with the largest magnitude among those with the name (0 when none).
    float GetAxis(const core::string& name) const;
    // As GetAxis over the raw value of key axes and the value of mouse and joystick axes.
    float GetAxisRaw(const core::string& name) const;
    // Any key of any axis with the name is held or went down this frame.
    bool GetButton(const core::string& name) const;
    // Any key of a key axis with the name went down (up) this frame.
    bool GetButtonDown(const core::string& name) const;
    bool GetButtonUp(const core::string& name) const;
    // Appends "Submit", "Submit" and "Cancel".
    void AddDefaultUIAxes();
    // Evaluates every axis with the time manager's current delta time (0 without one).
    void UpdateAxes();
    void UpdateAxes(float deltaTime);
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // ---- keys and buttons ----
    // Codes outside 0-669 come from outside input and are refused.
    void SetKeyState(int32_t keyCode, bool down);
    bool GetKey(int32_t keyCode) const { return m_KeyHeld.Test(static_cast<uint32_t>(keyCode)) || m_KeyDown.Test(static_cast<uint32_t>(keyCode)); }
    bool GetKeyDown(int32_t keyCode) const { return m_KeyDown.Test(static_cast<uint32_t>(keyCode)); }
    bool GetKeyUp(int32_t keyCode) const { return m_KeyUp.Test(static_cast<uint32_t>(keyCode)); }
    bool GetMouseButton(int32_t button) const { return GetKey(kMouseButtonKeyCodeBase + button); }
    bool GetMouseButtonDown(int32_t button) const { return GetKeyDown(kMouseButtonKeyCodeBase + button); }
    bool GetMouseButtonUp(int32_t button) const { return GetKeyUp(kMouseButtonKeyCodeBase + button); }
    bool GetAnyKeyDown() const { return m_KeyDown.Any(); }
    const InputBitSet& GetKeyHeldSet() const { return m_KeyHeld; }
    const InputBitSet& GetKeyDownSet() const { return m_KeyDown; }
    const InputBitSet& GetKeyUpSet() const { return m_KeyUp; }

    // ---- joysticks ----
    // Row 0 stands for all joysticks (rebuilt by Update), rows 1-16 for joysticks 1-16.
    void SetJoystickAxis(int32_t row, int32_t axis, float value);
    float GetJoystickAxis(int32_t row, int32_t axis) const;

    // ---- per-frame cycle ----
    // Early in the frame: joystick row 0 from the largest magnitudes, then the axes.
    void Update();
    // End of frame: key transitions, mouse and scroll movement and the typed text are cleared.
    void InputEndFrame();
    // Axes, key sets, joystick table and movement back to 0.
    void ResetInputAxes();
    // Early in the frame: remembers whether a text field had keyboard focus.
    void CheckTextFieldInput() { m_TextFieldInputAtCheck = m_TextFieldInput; }
    // End of frame: when a text field gained focus during the frame, the input state is reset.
    void ResetInputAxesIfTextFieldFocused();

    // ---- mouse ----
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(const Vector2f& p) { m_MousePosition = p; }
    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(const Vector2f& d) { m_MouseDelta = d; }
    const Vector2f& GetMouseScrollDelta() const { return m_ScrollDelta; }
    void SetMouseScrollDelta(const Vector2f& d) { m_ScrollDelta = d; }
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool on) { m_SimulateMouseWithTouches = on; }

    // ---- text ----
    const core::string& GetInputString() const { return m_InputString; }
    void AppendToInputString(const char* text) { m_InputString.append(text); }
    const core::string& GetCompositionString() const { return m_CompositionString; }
    void SetCompositionString(const core::string& text) { m_CompositionString = text; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& p) { m_CompositionCursorPos = p; }
    int32_t GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(int32_t mode) { m_IMECompositionMode = mode; }
    bool GetTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool focused) { m_TextFieldInput = focused; }

    // ---- quitting ----
    void QuitApplication(int32_t exitCode);
    bool IsQuitRequested() const { return m_QuitRequested; }
    bool ShouldQuit() const { return m_ShouldQuit; }
    // Sets or clears both quit flags, leaving the exit code (the player's quit handling; a quit the
    // scripts refuse clears them).
    void SetQuitFlags(bool requested)
    {
        m_QuitRequested = requested;
        m_ShouldQuit = requested;
    }
    int32_t GetExitCode() const { return m_ExitCode; }

    // Serialized form, version 2: "m_Axes", a vector of "InputAxis" (version 3), then alignment.
    // Transfers use the vocabulary of TagManager::Transfer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    float FindAxisValue(const core::string& name, bool raw) const;

    dynamic_array<InputAxis> m_Axes;
    InputBitSet m_KeyHeld;
    InputBitSet m_KeyDown;
    InputBitSet m_KeyUp;
    Vector2f m_MouseDelta;
    Vector2f m_ScrollDelta;
    Vector2f m_MousePosition;
    float m_JoystickAxes[kJoystickRows][kJoystickAxes] = {};
    core::string m_InputString;
    core::string m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    bool m_TextFieldInputAtCheck = false;
    int32_t m_IMECompositionMode = 0;
    bool m_QuitRequested = false;
    bool m_ShouldQuit = false;
    int32_t m_ExitCode = 0;
    bool m_SimulateMouseWithTouches = true;
};

template<class TransferFunction>
void InputAxis::TransferKey(TransferFunction& transfer, int32_t& keyCode, const char* name)
{
    core::string keyName;
    if (!transfer.IsReading())
        keyName = KeyToString(keyCode);
    transfer.Transfer(keyName, name, 0);
    transfer.Align();
    if (transfer.IsReading() && WasLastFieldRead(transfer))
        keyCode = StringToKey(keyName);
}

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTransferVersion);
    transfer.Transfer(m_Name, "m_Name", 0);
    transfer.Align();
    UpdateNameHash();
    transfer.Transfer(descriptiveName, "descriptiveName", 0);
    transfer.Align();
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName", 0);
    transfer.Align();
    TransferKey(transfer, negativeButton, "negativeButton");
    TransferKey(transfer, positiveButton, "positiveButton");
    TransferKey(transfer, altNegativeButton, "altNegativeButton");
    TransferKey(transfer, altPositiveButton, "altPositiveButton");
    transfer.Transfer(gravity, "gravity", 0);
    transfer.Transfer(dead, "dead", 0);
    transfer.Transfer(sensitivity, "sensitivity", 0);
    transfer.Transfer(snap, "snap", 0);
    transfer.Transfer(invert, "invert", 0);
    transfer.Align();
    transfer.Transfer(type, "type", 0);
    transfer.Transfer(axis, "axis", 0);
    transfer.Transfer(joyNum, "joyNum", 0);
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kTransferVersion);
    // Settings stored before the user-interface axes existed get them after their own.
    bool lacksUIAxes = transfer.IsReading() && transfer.IsVersionAtMost(1);
    transfer.Transfer(m_Axes, "m_Axes", 0);
    transfer.Align();
    if (lacksUIAxes)
        AddDefaultUIAxes();
}

// The manager in context slot 1; null before the project settings are loaded.
InputManager* GetInputManagerPtr();
InputManager& GetInputManager();

// A key from the hardware keyboard or a controller button in the legacy input model: the manager's
// key state, a GUI key event (type 4 down, 5 up; character = the key name's single character for
// codes 1-127 whose name is one character long, else the code for 1-127, else 0), and on a press of
// 1-127 the code as one byte of the text typed this frame. Nothing while the manager does not exist.
void SetLegacyKeyState(int32_t keyCode, bool down);

// Sets both quit flags and the exit code of the global manager (nothing while it does not exist).
void QuitApplication(int32_t exitCode);

// ---- joystick registry ----
// The 0-based joystick index of a named joystick (row = index + 1): platform joysticks first, named
// ones after them. -1 for an empty name, or an unknown one when `registerIfMissing` is false.
int32_t GetJoystickIndex(const core::string& name, bool registerIfMissing);
// Sets the connected flag of every named joystick with exactly this name.
void SetJoystickConnected(const core::string& name, bool connected);
bool IsJoystickConnected(const core::string& name);
// The platform's connected controller names; none by default.
typedef void (*PlatformJoystickNamesFunc)(dynamic_array<core::string>& names);
void SetPlatformJoystickNamesFunc(PlatformJoystickNamesFunc func);

// ---- touch-to-mouse emulation ----
struct TouchForMouse
{
    Vector2f position; // pixels, y from the bottom
    int32_t phase = 0; // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled
    int32_t type = 0;  // 1 = a touch that does not move the emulated mouse
    int32_t tapCount = 0;
};
// After the touches of a frame were processed: presses mouse buttons 0-2 by the count of pressed
// touches, moves the mouse to the touches' average and queues mouse events for display `displayIndex`.
void SimulateMouseWithTouches(int32_t displayIndex, int32_t pressedTouchCount, const TouchForMouse* touches, int32_t touchCount);
// Forgets the previous frame's touch count, button states and position (a new player session).
void ResetMouseEmulationState();
// The screen height in pixels, for event positions counted from the top; 0 by default.
typedef int32_t (*ScreenHeightFunc)();
void SetInputScreenHeightFunc(ScreenHeightFunc func);

// ---- cursor ----
struct CursorRecord
{
    int32_t defaultTextureID = 0;
    Vector2f defaultHotspot;
    int32_t currentTextureID = 0;
    Vector2f currentHotspot;
    bool changed = false;
};
// With a texture: it becomes the default and the current cursor. Null changes nothing.
void SetDefaultCursor(const Object* texture, const Vector2f& hotspot);
// Null until a default cursor was first set.
const CursorRecord* GetCursorRecord();

// Binds the class's factory and its start-up/shutdown callbacks (the key-name map) to its
// class-table entry. Call before RegisterAllClasses.
void BindInputManagerClass();
// Start-up records of the input unit: the event queue and the joystick registry.
void RegisterInputStaticInit();
