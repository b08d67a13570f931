#pragma once
// Colour-over-time gradient: up to eight colour keys and eight alpha keys on 16-bit times
// (0..65535 for 0..1), evaluated by blending or by stepping, plus a 16-sample baked table.

#include <cstdint>

#include "Runtime/Math/Color.h"

struct GradientColorKey
{
    ColorRGBAf color;   // alpha ignored
    float time = 0.0f;
};

struct GradientAlphaKey
{
    float alpha = 1.0f;
    float time = 0.0f;
};

struct BakedGradient
{
    uint32_t colors[16];    // packed r | g << 8 | b << 16 | a << 24
    float times[16];        // ascending, padded with 1.0
    float invDeltas[16];    // [0] = 0, [i] = 1 / max(times[i] - times[i-1], 1e-6)
    int32_t count;          // samples in use, 1..16
};

class Gradient
{
public:
    enum { kMaxKeys = 8 };
    enum Mode { kModeBlend = 0, kModeFixed = 1 };

    Gradient() { Reset(); }
    // Mode blend; white opaque keys at 0 and 1; unused keys zero.
    void Reset();

    void SetColorKeys(const GradientColorKey* keys, int count);
    void SetAlphaKeys(const GradientAlphaKey* keys, int count);
    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    GradientColorKey GetColorKey(int i) const;
    GradientAlphaKey GetAlphaKey(int i) const;
    int GetMode() const { return m_Mode; }
    void SetMode(int mode) { m_Mode = mode; }

    // Repair after reading stored data: fewer than two keys become two, more than eight become eight.
    void ValidateColorKeys();
    void ValidateAlphaKeys();

    // Mode, counts, used times, the r, g, b of the used colour keys and the a of the used alpha keys.
    bool operator==(const Gradient& o) const;
    bool operator!=(const Gradient& o) const { return !(*this == o); }

    void Bake(BakedGradient& out) const;
    // Colours at four times in [0, 1], as four-float columns r[4], g[4], b[4], a[4].
    void EvaluateBlend4(const float times[4], float r[4], float g[4], float b[4], float a[4]) const;
    void EvaluateFixed4(const float times[4], float r[4], float g[4], float b[4], float a[4]) const;
    // Four packed colours (blend for mode 0, fixed otherwise).
    void EvaluatePacked4(const float times[4], uint32_t out[4]) const;
    ColorRGBAf Evaluate(float time) const;

    // Serialized fields, in order.
    ColorRGBAf m_Keys[kMaxKeys];        // r, g, b of colour key i; a of alpha key i
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};
