#pragma once
// VivovEngine.Input: what the engine's input manager and the host's touch table hold for the
// current frame (touches, mouse, keys, virtual axes and buttons, accelerometer, device orientation,
// text composition). VivovEngine.Touch is the 68-byte record of one touch exactly as the host's
// table holds it, so a read-out entry is copied into it whole.

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
// VivovEngine.TouchPhase.
enum class TouchPhase : int32_t
{
    Began = 0,
    Moved = 1,
    Stationary = 2,
    Ended = 3,
    Canceled = 4,
};

// VivovEngine.TouchType.
enum class TouchType : int32_t
{
    Direct = 0,
    Indirect = 1,
    Stylus = 2,
};

struct Touch
{
    int32_t m_FingerId = 0;
    float m_Position[2] = {0, 0};
    float m_RawPosition[2] = {0, 0};
    float m_PositionDelta[2] = {0, 0};
    float m_TimeDelta = 0.0f;
    int32_t m_TapCount = 0;
    TouchPhase m_Phase = TouchPhase::Began;
    TouchType m_Type = TouchType::Direct;
    float m_Pressure = 0.0f;
    float m_maximumPossiblePressure = 0.0f;
    float m_Radius = 0.0f;
    float m_RadiusVariance = 0.0f;
    float m_AltitudeAngle = 0.0f;
    float m_AzimuthAngle = 0.0f;

    int32_t fingerId() const { return m_FingerId; }
    Vector2 position() const { return {m_Position[0], m_Position[1]}; }
    Vector2 deltaPosition() const { return {m_PositionDelta[0], m_PositionDelta[1]}; }
    float deltaTime() const { return m_TimeDelta; }
    int32_t tapCount() const { return m_TapCount; }
    TouchPhase phase() const { return m_Phase; }
    TouchType type() const { return m_Type; }
};
static_assert(sizeof(Touch) == 68, "the managed touch layout is 17 four-byte values");

class Input
{
public:
    static bool GetKey(int32_t key);
    static bool GetKeyUp(int32_t key);
    static bool GetKeyDown(int32_t key);
    static float GetAxis(Managed::String* axisName);
    static float GetAxisRaw(Managed::String* axisName);
    static bool GetButton(Managed::String* buttonName);
    static bool GetButtonDown(Managed::String* buttonName);
    static bool GetButtonUp(Managed::String* buttonName);
    static bool GetMouseButton(int32_t button);
    static bool GetMouseButtonDown(int32_t button);
    static bool GetMouseButtonUp(int32_t button);
    static void ResetInputAxes();
    // The engine raises ArgumentException "Index out of bounds." for an index outside the touches.
    static Touch GetTouch(int32_t index);
    // Reads the count once, then each touch by index; never null.
    static Managed::ArrayOf<Touch> touches();
    static bool anyKeyDown();
    static Managed::String* inputString();
    static Vector3 mousePosition();
    static Vector2 mouseScrollDelta();
    static int32_t imeCompositionMode();
    static void set_imeCompositionMode(int32_t mode);
    static Managed::String* compositionString();
    static Vector2 compositionCursorPos();
    static void set_compositionCursorPos(Vector2 value);
    static bool mousePresent();
    static int32_t touchCount();
    static bool touchSupported();
    static void set_multiTouchEnabled(bool enabled);
    static int32_t deviceOrientation();
    static Vector3 acceleration();
};

void RegisterInputClasses(Managed::Image* image);
} // namespace VivovEngine
