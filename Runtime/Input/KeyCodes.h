#pragma once
// Key codes of the legacy input model: 0-669, 0 = no key. Each code has a fixed name (possibly empty);
// the names are the only mapping between stored data and codes. Mouse button i is 323 + i, "joystick
// button B" (any joystick) is 330 + B and joystick N's button B is 330 + 20 N + B.

#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

inline constexpr int32_t kKeyCodeCount = 670;
inline constexpr int32_t kMouseButtonKeyCodeBase = 323;
inline constexpr int32_t kJoystickButtonKeyCodeBase = 330;
inline constexpr int32_t kJoystickButtonCount = 20;
inline constexpr int32_t kMaxJoysticks = 16;

// 0 for an empty name or one the table does not hold.
int32_t StringToKey(const core::string& name);
int32_t StringToKey(const char* name);
// The table name for 0-669; the empty string otherwise.
const core::string& KeyToString(int32_t keyCode);
// 330 + 20 * joystick + button; 0 when button is outside 0-19 or joystick above 16.
int32_t GetJoystickButtonKeyCode(int32_t joystick, int32_t button);

// Builds and frees the name-to-code map (the input manager class's start-up and shutdown). A lookup
// before start-up builds the map itself.
void InitializeKeyNameMap();
void CleanupKeyNameMap();
