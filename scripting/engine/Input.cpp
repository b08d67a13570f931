// The script side of the input manager and the touch table: forwards to internal calls.

#include "scripting/engine/Input.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"

using Managed::String;

namespace VivovEngine
{
namespace
{
template<BindingName Name>
bool KeyCall(int32_t key)
{
    return Bound<Name, bool (*)(int32_t)>()(key);
}

template<BindingName Name>
bool NameCall(String* name)
{
    return Bound<Name, bool (*)(String*)>()(name);
}

void GetTouchInto(int32_t index, Touch* touch)
{
    Bound<"VivovEngine.Input::GetTouch_Injected(System.Int32,VivovEngine.Touch&)", void (*)(int32_t, Touch*)>()(index, touch);
}
} // namespace

bool Input::GetKey(int32_t key) { return KeyCall<"VivovEngine.Input::GetKeyInt(VivovEngine.KeyCode)">(key); }
bool Input::GetKeyUp(int32_t key) { return KeyCall<"VivovEngine.Input::GetKeyUpInt(VivovEngine.KeyCode)">(key); }
bool Input::GetKeyDown(int32_t key) { return KeyCall<"VivovEngine.Input::GetKeyDownInt(VivovEngine.KeyCode)">(key); }
float Input::GetAxis(String* axisName)
{
    return Bound<"VivovEngine.Input::GetAxis(System.String)", float (*)(String*)>()(axisName);
}
float Input::GetAxisRaw(String* axisName)
{
    return Bound<"VivovEngine.Input::GetAxisRaw(System.String)", float (*)(String*)>()(axisName);
}
bool Input::GetButton(String* buttonName) { return NameCall<"VivovEngine.Input::GetButton(System.String)">(buttonName); }
bool Input::GetButtonDown(String* buttonName) { return NameCall<"VivovEngine.Input::GetButtonDown(System.String)">(buttonName); }
bool Input::GetButtonUp(String* buttonName) { return NameCall<"VivovEngine.Input::GetButtonUp(System.String)">(buttonName); }
bool Input::GetMouseButton(int32_t button) { return KeyCall<"VivovEngine.Input::GetMouseButton(System.Int32)">(button); }
bool Input::GetMouseButtonDown(int32_t button) { return KeyCall<"VivovEngine.Input::GetMouseButtonDown(System.Int32)">(button); }
bool Input::GetMouseButtonUp(int32_t button) { return KeyCall<"VivovEngine.Input::GetMouseButtonUp(System.Int32)">(button); }
void Input::ResetInputAxes() { Bound<"VivovEngine.Input::ResetInputAxes()", void (*)()>()(); }

Touch Input::GetTouch(int32_t index)
{
    Touch touch{};
    GetTouchInto(index, &touch);
    return touch;
}

Managed::ArrayOf<Touch> Input::touches()
{
    const int32_t count = touchCount();
    Managed::ArrayOf<Touch> result = Managed::ArrayOf<Touch>::New(count);
    for (int32_t i = 0; i < count; ++i)
        GetTouchInto(i, &result->GetUnchecked(i));
    return result;
}

bool Input::anyKeyDown() { return Bound<"VivovEngine.Input::get_anyKeyDown()", bool (*)()>()(); }
String* Input::inputString() { return Bound<"VivovEngine.Input::get_inputString()", String* (*)()>()(); }

Vector3 Input::mousePosition()
{
    Vector3 result{};
    Bound<"VivovEngine.Input::get_mousePosition_Injected(VivovEngine.Vector3&)", void (*)(Vector3*)>()(&result);
    return result;
}

Vector2 Input::mouseScrollDelta()
{
    Vector2 result{};
    Bound<"VivovEngine.Input::get_mouseScrollDelta_Injected(VivovEngine.Vector2&)", void (*)(Vector2*)>()(&result);
    return result;
}

int32_t Input::imeCompositionMode() { return Bound<"VivovEngine.Input::get_imeCompositionMode()", int32_t (*)()>()(); }
void Input::set_imeCompositionMode(int32_t mode)
{
    Bound<"VivovEngine.Input::set_imeCompositionMode(VivovEngine.IMECompositionMode)", void (*)(int32_t)>()(mode);
}
String* Input::compositionString() { return Bound<"VivovEngine.Input::get_compositionString()", String* (*)()>()(); }

Vector2 Input::compositionCursorPos()
{
    Vector2 result{};
    Bound<"VivovEngine.Input::get_compositionCursorPos_Injected(VivovEngine.Vector2&)", void (*)(Vector2*)>()(&result);
    return result;
}

void Input::set_compositionCursorPos(Vector2 value)
{
    Bound<"VivovEngine.Input::set_compositionCursorPos_Injected(VivovEngine.Vector2&)", void (*)(Vector2*)>()(&value);
}

bool Input::mousePresent() { return Bound<"VivovEngine.Input::get_mousePresent()", bool (*)()>()(); }
int32_t Input::touchCount() { return Bound<"VivovEngine.Input::get_touchCount()", int32_t (*)()>()(); }
bool Input::touchSupported() { return Bound<"VivovEngine.Input::get_touchSupported()", bool (*)()>()(); }
void Input::set_multiTouchEnabled(bool enabled)
{
    Bound<"VivovEngine.Input::set_multiTouchEnabled(System.Boolean)", void (*)(bool)>()(enabled);
}
int32_t Input::deviceOrientation() { return Bound<"VivovEngine.Input::get_deviceOrientation()", int32_t (*)()>()(); }

Vector3 Input::acceleration()
{
    Vector3 result{};
    Bound<"VivovEngine.Input::get_acceleration_Injected(VivovEngine.Vector3&)", void (*)(Vector3*)>()(&result);
    return result;
}

void RegisterInputClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineEnum<TouchPhase>(image, "VivovEngine", "TouchPhase")
        .Value("Began", TouchPhase::Began)
        .Value("Moved", TouchPhase::Moved)
        .Value("Stationary", TouchPhase::Stationary)
        .Value("Ended", TouchPhase::Ended)
        .Value("Canceled", TouchPhase::Canceled);
    DefineEnum<TouchType>(image, "VivovEngine", "TouchType")
        .Value("Direct", TouchType::Direct)
        .Value("Indirect", TouchType::Indirect)
        .Value("Stylus", TouchType::Stylus);
    DefineValueType<Touch>(image, "VivovEngine", "Touch")
        .Field("m_FingerId", &Touch::m_FingerId, kFieldPrivate)
        .Field("m_TimeDelta", &Touch::m_TimeDelta, kFieldPrivate)
        .Field("m_TapCount", &Touch::m_TapCount, kFieldPrivate)
        .Field("m_Phase", &Touch::m_Phase, kFieldPrivate)
        .Field("m_Type", &Touch::m_Type, kFieldPrivate)
        .Field("m_Pressure", &Touch::m_Pressure, kFieldPrivate)
        .Field("m_maximumPossiblePressure", &Touch::m_maximumPossiblePressure, kFieldPrivate)
        .Field("m_Radius", &Touch::m_Radius, kFieldPrivate)
        .Field("m_RadiusVariance", &Touch::m_RadiusVariance, kFieldPrivate)
        .Field("m_AltitudeAngle", &Touch::m_AltitudeAngle, kFieldPrivate)
        .Field("m_AzimuthAngle", &Touch::m_AzimuthAngle, kFieldPrivate);
    DefineStubClass(image, "VivovEngine", "Input", Managed::GetCorlibClasses().object);
}
} // namespace VivovEngine
