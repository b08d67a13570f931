// Bodies of the Input internal calls that the input manager answers: keys and mouse buttons by
// code, virtual axes and buttons by name, mouse, text and IME values. Without an input manager (no
// project settings loaded) every query reads as nothing pressed.

#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallBodies.h"

using namespace Scripting;

namespace
{
constexpr int32_t kLastKeyCode = 669;
constexpr int32_t kMouseButtonCount = 7;

// Checks the code before any state is read; 0 is "no key" and reads as false.
bool ValidKey(int32_t keyCode)
{
    if (keyCode == 0)
        return false;
    if (keyCode < 1 || keyCode > kLastKeyCode)
        RaiseArgumentException("Invalid KeyCode enum.");
    return true;
}

void CheckMouseButton(int32_t button)
{
    if (static_cast<uint32_t>(button) >= static_cast<uint32_t>(kMouseButtonCount))
        RaiseArgumentException("Invalid mouse button index.");
}

template<class F>
auto WithName(StringPtr name, F&& f)
{
    ScriptingStringArgument text(name);
    return f(text.ToCoreString());
}
} // namespace

namespace InputBindings
{
bool GetKeyInt(int32_t key)
{
    InputManager* m = GetInputManagerPtr();
    return ValidKey(key) && m != nullptr && m->GetKey(key);
}

bool GetKeyDownInt(int32_t key)
{
    InputManager* m = GetInputManagerPtr();
    return ValidKey(key) && m != nullptr && m->GetKeyDown(key);
}

bool GetKeyUpInt(int32_t key)
{
    InputManager* m = GetInputManagerPtr();
    return ValidKey(key) && m != nullptr && m->GetKeyUp(key);
}

bool GetMouseButton(int32_t button)
{
    CheckMouseButton(button);
    InputManager* m = GetInputManagerPtr();
    return m != nullptr && m->GetMouseButton(button);
}

bool GetMouseButtonDown(int32_t button)
{
    CheckMouseButton(button);
    InputManager* m = GetInputManagerPtr();
    return m != nullptr && m->GetMouseButtonDown(button);
}

bool GetMouseButtonUp(int32_t button)
{
    CheckMouseButton(button);
    InputManager* m = GetInputManagerPtr();
    return m != nullptr && m->GetMouseButtonUp(button);
}

bool GetAnyKeyDown()
{
    InputManager* m = GetInputManagerPtr();
    return m != nullptr && m->GetAnyKeyDown();
}

float GetAxis(StringPtr name)
{
    return WithName(name, [](const core::string& n) {
        InputManager* m = GetInputManagerPtr();
        return m != nullptr ? m->GetAxis(n) : 0.0f;
    });
}

float GetAxisRaw(StringPtr name)
{
    return WithName(name, [](const core::string& n) {
        InputManager* m = GetInputManagerPtr();
        return m != nullptr ? m->GetAxisRaw(n) : 0.0f;
    });
}

bool GetButton(StringPtr name)
{
    return WithName(name, [](const core::string& n) {
        InputManager* m = GetInputManagerPtr();
        return m != nullptr && m->GetButton(n);
    });
}

bool GetButtonDown(StringPtr name)
{
    return WithName(name, [](const core::string& n) {
        InputManager* m = GetInputManagerPtr();
        return m != nullptr && m->GetButtonDown(n);
    });
}

bool GetButtonUp(StringPtr name)
{
    return WithName(name, [](const core::string& n) {
        InputManager* m = GetInputManagerPtr();
        return m != nullptr && m->GetButtonUp(n);
    });
}

void GetMousePosition(Vector3f* out)
{
    InputManager* m = GetInputManagerPtr();
    Vector2f p = m != nullptr ? m->GetMousePosition() : Vector2f(0.0f, 0.0f);
    *out = Vector3f(p.x, p.y, 0.0f);
}

void GetMouseScrollDelta(Vector2f* out)
{
    InputManager* m = GetInputManagerPtr();
    *out = m != nullptr ? m->GetMouseScrollDelta() : Vector2f(0.0f, 0.0f);
}

void GetCompositionCursorPos(Vector2f* out)
{
    InputManager* m = GetInputManagerPtr();
    *out = m != nullptr ? m->GetCompositionCursorPos() : Vector2f(0.0f, 0.0f);
}

void SetCompositionCursorPos(const Vector2f* value)
{
    if (InputManager* m = GetInputManagerPtr())
        m->SetCompositionCursorPos(*value);
}

int32_t GetIMECompositionMode()
{
    InputManager* m = GetInputManagerPtr();
    return m != nullptr ? m->GetIMECompositionMode() : 0;
}

void SetIMECompositionMode(int32_t mode)
{
    if (InputManager* m = GetInputManagerPtr())
        m->SetIMECompositionMode(mode);
}

StringPtr GetInputString()
{
    InputManager* m = GetInputManagerPtr();
    if (m == nullptr)
        return ScriptingStringNew("");
    const core::string& s = m->GetInputString();
    return ScriptingStringNewLength(s.c_str(), s.size());
}

StringPtr GetCompositionString()
{
    InputManager* m = GetInputManagerPtr();
    if (m == nullptr)
        return ScriptingStringNew("");
    const core::string& s = m->GetCompositionString();
    return ScriptingStringNewLength(s.c_str(), s.size());
}

bool GetTouchSupported() { return true; }
bool GetMousePresent() { return false; }
} // namespace InputBindings
