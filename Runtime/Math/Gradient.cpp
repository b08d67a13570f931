// Gradient key setting, repair, equality, evaluation and baking.

#include "Runtime/Math/Gradient.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kTimeStep = 1.5259022e-05f; // one step of the 16-bit time scale

uint16_t ToKeyTime(float t)
{
    const float c = std::clamp(t, 0.0f, 1.0f);
    return (uint16_t)(uint32_t)(c * 65535.0f + 0.5f);
}

// Gnome sort of key slots by time; equal times keep their order.
template<class Swap>
void GnomeSort(const uint16_t* times, int n, Swap swap)
{
    int j = 0;
    while (j + 1 < n)
    {
        if (times[j + 1] < times[j])
        {
            swap(j, j + 1);
            j = std::max(j - 1, 0);
        }
        else
        {
            ++j;
        }
    }
}

uint8_t ToByte(float v)
{
    return (uint8_t)(int)(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Blends one channel over the keys at times[0..n) with values value(i).
template<class Value>
float BlendChannel(float t, const uint16_t* times, int n, Value value)
{
    const float tc = std::clamp(t * 65535.0f, (float)times[0], (float)times[n - 1]);
    // At or before the first key the first key's value holds.
    float result = value(0);
    for (int i = 0; i + 1 < n; ++i)
    {
        const float ts = times[i], te = times[i + 1];
        if (ts < tc && te >= tc)
        {
            const float f = std::min((tc - ts) / std::max(te - ts, 1e-6f), 1.0f);
            result = value(i) + (value(i + 1) - value(i)) * f;
            break;
        }
    }
    return result;
}

template<class Value>
float FixedChannel(float t, const uint16_t* times, int n, Value value)
{
    const float tc = std::clamp(t * 65535.0f, (float)times[0], (float)times[n - 1]);
    for (int i = 0; i < n; ++i)
        if ((float)times[i] >= tc)
            return value(i);
    return value(n - 1);
}
} // namespace

ColorRGBA32 ToColorRGBA32(const ColorRGBAf& c)
{
    return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}

ColorRGBAf ToColorRGBAf(const ColorRGBA32& c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

void Gradient::Reset()
{
    m_Mode = kModeBlend;
    m_NumColorKeys = 2;
    m_NumAlphaKeys = 2;
    for (int i = 0; i < kMaxKeys; ++i)
    {
        m_Keys[i] = i < 2 ? ColorRGBAf(1, 1, 1, 1) : ColorRGBAf(0, 0, 0, 0);
        m_ColorTimes[i] = 0;
        m_AlphaTimes[i] = 0;
    }
    m_ColorTimes[1] = 65535;
    m_AlphaTimes[1] = 65535;
}

GradientColorKey Gradient::GetColorKey(int i) const
{
    GradientColorKey k;
    if (i < 0 || i >= m_NumColorKeys)
        return k;
    k.color = ColorRGBAf(m_Keys[i].r, m_Keys[i].g, m_Keys[i].b, 1.0f);
    k.time = m_ColorTimes[i] / 65535.0f;
    return k;
}

GradientAlphaKey Gradient::GetAlphaKey(int i) const
{
    GradientAlphaKey k;
    if (i < 0 || i >= m_NumAlphaKeys)
        return k;
    k.alpha = m_Keys[i].a;
    k.time = m_AlphaTimes[i] / 65535.0f;
    return k;
}

void Gradient::SetColorKeys(const GradientColorKey* keys, int count)
{
    const int n = std::clamp(count, 0, (int)kMaxKeys);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].r = keys[i].color.r;
        m_Keys[i].g = keys[i].color.g;
        m_Keys[i].b = keys[i].color.b;
        m_ColorTimes[i] = ToKeyTime(keys[i].time);
    }
    m_NumColorKeys = (uint8_t)n;
    if (n >= 2)
    {
        GnomeSort(m_ColorTimes, n, [this](int a, int b) {
            std::swap(m_ColorTimes[a], m_ColorTimes[b]);
            std::swap(m_Keys[a].r, m_Keys[b].r);
            std::swap(m_Keys[a].g, m_Keys[b].g);
            std::swap(m_Keys[a].b, m_Keys[b].b);
        });
    }
    else
    {
        ValidateColorKeys();
    }
}

void Gradient::SetAlphaKeys(const GradientAlphaKey* keys, int count)
{
    const int n = std::clamp(count, 0, (int)kMaxKeys);
    for (int i = 0; i < n; ++i)
    {
        m_Keys[i].a = keys[i].alpha;
        m_AlphaTimes[i] = ToKeyTime(keys[i].time);
    }
    m_NumAlphaKeys = (uint8_t)n;
    if (n >= 2)
    {
        GnomeSort(m_AlphaTimes, n, [this](int a, int b) {
            std::swap(m_AlphaTimes[a], m_AlphaTimes[b]);
            std::swap(m_Keys[a].a, m_Keys[b].a);
        });
    }
    else
    {
        ValidateAlphaKeys();
    }
}

void Gradient::ValidateColorKeys()
{
    if (m_NumColorKeys > kMaxKeys)
        m_NumColorKeys = kMaxKeys;
    if (m_NumColorKeys < 2)
    {
        m_NumColorKeys = 2;
        m_Keys[1].r = m_Keys[0].r;
        m_Keys[1].g = m_Keys[0].g;
        m_Keys[1].b = m_Keys[0].b;
        m_ColorTimes[0] = 0;
        m_ColorTimes[1] = 65535;
    }
}

void Gradient::ValidateAlphaKeys()
{
    if (m_NumAlphaKeys > kMaxKeys)
        m_NumAlphaKeys = kMaxKeys;
    if (m_NumAlphaKeys < 2)
    {
        m_NumAlphaKeys = 2;
        m_Keys[1].a = m_Keys[0].a;
        m_AlphaTimes[0] = 0;
        m_AlphaTimes[1] = 65535;
    }
}

bool Gradient::operator==(const Gradient& o) const
{
    if (m_Mode != o.m_Mode || m_NumColorKeys != o.m_NumColorKeys || m_NumAlphaKeys != o.m_NumAlphaKeys)
        return false;
    for (int i = 0; i < m_NumColorKeys && i < kMaxKeys; ++i)
    {
        if (m_ColorTimes[i] != o.m_ColorTimes[i] || m_Keys[i].r != o.m_Keys[i].r || m_Keys[i].g != o.m_Keys[i].g ||
            m_Keys[i].b != o.m_Keys[i].b)
            return false;
    }
    for (int i = 0; i < m_NumAlphaKeys && i < kMaxKeys; ++i)
    {
        if (m_AlphaTimes[i] != o.m_AlphaTimes[i] || m_Keys[i].a != o.m_Keys[i].a)
            return false;
    }
    return true;
}

void Gradient::EvaluateBlend4(const float times[4], float r[4], float g[4], float b[4], float a[4]) const
{
    const int nc = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int na = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    for (int k = 0; k < 4; ++k)
    {
        r[k] = g[k] = b[k] = a[k] = 1.0f;
        if (nc >= 2)
        {
            r[k] = BlendChannel(times[k], m_ColorTimes, nc, [this](int i) { return m_Keys[i].r; });
            g[k] = BlendChannel(times[k], m_ColorTimes, nc, [this](int i) { return m_Keys[i].g; });
            b[k] = BlendChannel(times[k], m_ColorTimes, nc, [this](int i) { return m_Keys[i].b; });
        }
        if (na >= 2)
            a[k] = BlendChannel(times[k], m_AlphaTimes, na, [this](int i) { return m_Keys[i].a; });
    }
}

void Gradient::EvaluateFixed4(const float times[4], float r[4], float g[4], float b[4], float a[4]) const
{
    const int nc = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int na = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    for (int k = 0; k < 4; ++k)
    {
        r[k] = g[k] = b[k] = a[k] = 1.0f;
        if (nc >= 2)
        {
            r[k] = FixedChannel(times[k], m_ColorTimes, nc, [this](int i) { return m_Keys[i].r; });
            g[k] = FixedChannel(times[k], m_ColorTimes, nc, [this](int i) { return m_Keys[i].g; });
            b[k] = FixedChannel(times[k], m_ColorTimes, nc, [this](int i) { return m_Keys[i].b; });
        }
        if (na >= 2)
            a[k] = FixedChannel(times[k], m_AlphaTimes, na, [this](int i) { return m_Keys[i].a; });
    }
}

void Gradient::EvaluatePacked4(const float times[4], uint32_t out[4]) const
{
    float r[4], g[4], b[4], a[4];
    if (m_Mode == kModeBlend)
        EvaluateBlend4(times, r, g, b, a);
    else
        EvaluateFixed4(times, r, g, b, a);
    for (int k = 0; k < 4; ++k)
        out[k] = ColorRGBA32(ToByte(r[k]), ToByte(g[k]), ToByte(b[k]), ToByte(a[k])).ToPacked();
}

ColorRGBAf Gradient::Evaluate(float time) const
{
    const float t4[4] = { time, time, time, time };
    float r[4], g[4], b[4], a[4];
    if (m_Mode == kModeBlend)
        EvaluateBlend4(t4, r, g, b, a);
    else
        EvaluateFixed4(t4, r, g, b, a);
    return ColorRGBAf(r[0], g[0], b[0], a[0]);
}

void Gradient::Bake(BakedGradient& out) const
{
    float t[17];
    int n = 0;
    const int nc = std::min<int>(m_NumColorKeys, kMaxKeys);
    const int na = std::min<int>(m_NumAlphaKeys, kMaxKeys);
    for (int i = 0; i < nc; ++i)
        t[n++] = m_ColorTimes[i] * kTimeStep;
    for (int i = 0; i < na; ++i)
        t[n++] = m_AlphaTimes[i] / 65535.0f;

    // Exact duplicates: later equal entries are replaced by the current last entry.
    for (int i = 0; i < n; ++i)
    {
        int j = i + 1;
        while (j < n)
        {
            if (t[j] == t[i])
                t[j] = t[--n];
            else
                ++j;
        }
    }
    if (m_Mode != kModeBlend)
        for (int i = 0; i < n; ++i)
            t[i] -= kTimeStep;

    if (n < 2)
    {
        t[n++] = 1.0f;
    }
    else
    {
        int j = 0;
        while (j + 1 < n)
        {
            if (t[j] > t[j + 1])
            {
                std::swap(t[j], t[j + 1]);
                j = std::max(j - 1, 0);
            }
            else
            {
                ++j;
            }
        }
        if (n == 16)
            t[15] = 1.0f;
        else
            t[n++] = 1.0f;
    }
    out.count = n;
    for (int i = 0; i < 16; ++i)
        out.times[i] = i < n ? t[i] : 1.0f;
    const int padded = (n + 3) & ~3;
    for (int i = 0; i < padded; i += 4)
        EvaluatePacked4(&out.times[i], &out.colors[i]);
    for (int i = padded; i < 16; ++i)
        out.colors[i] = out.colors[padded - 1];

    out.invDeltas[0] = 0.0f;
    for (int i = 1; i < 16; ++i)
    {
        if (i >= n)
        {
            out.invDeltas[i] = 0.0f;
            continue;
        }
        const float d = std::max(out.times[i] - out.times[i - 1], 1e-6f);
        float x = 1.0f / d;
        x = x * (2.0f - d * x);
        x = x * (2.0f - d * x);
        out.invDeltas[i] = x;
    }
}
