#pragma once
// The internal calls behind VivovEngine.Input's touch members, by the names scripts resolve. The
// touch record itself is the engine API's VivovEngine.Touch.

#include "scripting/engine/Input.h"

namespace VivovEngine
{
inline constexpr const char* kInputGetTouchCall = "VivovEngine.Input::GetTouch_Injected";
inline constexpr const char* kInputTouchCountCall = "VivovEngine.Input::get_touchCount";
inline constexpr const char* kInputSetMultiTouchCall = "VivovEngine.Input::set_multiTouchEnabled";
inline constexpr const char* kInputResetInputAxesCall = "VivovEngine.Input::ResetInputAxes";
} // namespace VivovEngine
