#pragma once
// Colour services: the project's active colour space, colour names and #-hex colour strings
// (rich-text colour tags), and colour temperature to RGB.

#include <cstdint>
#include <string_view>

#include "Runtime/Math/Color.h"

enum ColorSpace : int32_t
{
    kUninitializedColorSpace = -1,   // no player settings
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

// The "m_ActiveColorSpace" of the player settings, or -1 when there are none. The player
// settings owner installs the provider; without one there are no player settings.
int GetActiveColorSpace();
typedef int (*ActiveColorSpaceProvider)();
void SetActiveColorSpaceProvider(ActiveColorSpaceProvider provider);

// Parses a colour name (case-insensitive) or #RGB, #RGBA, #RRGGBB, #RRGGBBAA into r, g, b, a bytes
// packed with r lowest. Every failure leaves opaque white (0xFFFFFFFF) and returns false.
bool ParseColorString(std::string_view text, uint32_t& out);

// Rational fit of the black-body colour; kelvin below 1000 count as 1000, above 40000 as 40000.
ColorRGBAf ColorTemperatureToRGB(float kelvin);
