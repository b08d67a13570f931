#pragma once
// VivovEngine.Touch: the value type the scripts' input API fills (Input.GetTouch), in the managed
// layout. Its fields are the data part of a touch record, in the same order, so a read-out record
// is copied into it as it is.

#include <cstdint>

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
};
static_assert(sizeof(Touch) == 68, "the managed touch layout is 17 four-byte values");

// The internal calls behind VivovEngine.Input's touch members, by the names scripts resolve.
inline constexpr const char* kInputGetTouchCall = "VivovEngine.Input::GetTouch_Injected";
inline constexpr const char* kInputTouchCountCall = "VivovEngine.Input::get_touchCount";
inline constexpr const char* kInputSetMultiTouchCall = "VivovEngine.Input::set_multiTouchEnabled";
inline constexpr const char* kInputResetInputAxesCall = "VivovEngine.Input::ResetInputAxes";
} // namespace VivovEngine
