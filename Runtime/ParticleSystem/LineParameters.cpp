#include "Runtime/ParticleSystem/LineParameters.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"

LineParameters::LineParameters(MemLabelId l) : label(l)
{
    Reset();
}

LineParameters::LineParameters(MemLabelId l, const LineParameters& other)
    : label(l)
    , widthMultiplier(other.widthMultiplier)
    , numCornerVertices(other.numCornerVertices)
    , numCapVertices(other.numCapVertices)
    , alignment(other.alignment)
    , textureMode(other.textureMode)
    , shadowBias(other.shadowBias)
    , generateLightingData(other.generateLightingData)
    , widthCurve(other.widthCurve)
    , colorGradient(other.colorGradient)
{
}

void LineParameters::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const MemLabelId l = label;
        VIVOV_DELETE(this, l);
    }
}

LineParameters* LineParameters::Unshare()
{
    if (refCount.load(std::memory_order_acquire) == 1)
        return this;
    LineParameters* copy = VIVOV_NEW(LineParameters, label, label, *this);
    Release();
    return copy;
}

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve.RemoveKeys(0, widthCurve.GetKeyCount());
    widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    colorGradient.Reset();
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = kLineAlignmentFaceCamera;
    textureMode = kLineTextureDistanceStretch;
    shadowBias = 0.5f;
    generateLightingData = false;
}

void LineParameters::CheckConsistency()
{
    if (!(widthMultiplier > 0.0f))
        widthMultiplier = 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, kMaxLineExtraVertices);
    numCapVertices = std::clamp(numCapVertices, 0, kMaxLineExtraVertices);
    if (!(shadowBias > 0.0f))
        shadowBias = 0.0f;
}

namespace
{
// A width stored against the multiplier; a multiplier of 0 stores the width itself.
float StoredWidth(float width, float multiplier)
{
    return multiplier != 0.0f ? width / multiplier : width;
}

uint8_t QuantizeChannel(float c)
{
    return static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
}
} // namespace

float LineParameters::GetStartWidth() const
{
    return widthCurve.GetKeyCount() > 0 ? widthCurve.GetKey(0).value * widthMultiplier : 0.0f;
}

float LineParameters::GetEndWidth() const
{
    const int n = widthCurve.GetKeyCount();
    return n > 0 ? widthCurve.GetKey(n - 1).value * widthMultiplier : 0.0f;
}

void LineParameters::SetStartWidth(float width)
{
    // A curve without keys gets its first key at time 0.
    if (widthCurve.GetKeyCount() == 0)
        widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, 0.0f));
    widthCurve.GetKeyWritable(0).value = StoredWidth(width, widthMultiplier);
    widthCurve.ResetCaches();
}

void LineParameters::SetEndWidth(float width)
{
    const int n = widthCurve.GetKeyCount();
    const float stored = StoredWidth(width, widthMultiplier);
    if (n > 1)
    {
        widthCurve.GetKeyWritable(n - 1).value = stored;
        widthCurve.ResetCaches();
        return;
    }
    if (n == 1 && widthCurve.GetKey(0).time == 1.0f)
        return;
    widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, stored));
}

ColorRGBAf QuantizeLineColor(const ColorRGBAf& c)
{
    return ColorRGBAf(QuantizeChannel(c.r) / 255.0f, QuantizeChannel(c.g) / 255.0f, QuantizeChannel(c.b) / 255.0f,
                      QuantizeChannel(c.a) / 255.0f);
}

ColorRGBAf LineParameters::GetStartColor() const
{
    return QuantizeLineColor(colorGradient.m_Keys[0]);
}

void LineParameters::SetStartColor(const ColorRGBAf& color)
{
    colorGradient.m_Keys[0] = QuantizeLineColor(color);
}

void LineParameters::SetEndColor(const ColorRGBAf& color)
{
    Gradient& g = colorGradient;
    if (g.m_NumColorKeys < 2)
    {
        g.m_NumColorKeys = 2;
        g.m_ColorTimes[1] = 65535;
    }
    if (g.m_NumAlphaKeys < 2)
    {
        g.m_NumAlphaKeys = 2;
        g.m_AlphaTimes[1] = 65535;
    }
    const ColorRGBAf q = QuantizeLineColor(color);
    if (g.m_NumColorKeys == g.m_NumAlphaKeys)
    {
        g.m_Keys[g.m_NumColorKeys - 1] = q;
        return;
    }
    ColorRGBAf& rgb = g.m_Keys[g.m_NumColorKeys - 1];
    rgb.r = q.r;
    rgb.g = q.g;
    rgb.b = q.b;
    g.m_Keys[g.m_NumAlphaKeys - 1].a = q.a;
}

void SetLineWidthsFromOldData(LineParameters& p, float startWidth, float endWidth)
{
    const float larger = std::max(startWidth, endWidth);
    p.widthMultiplier = larger > 1.0f ? larger : 1.0f;
    p.widthCurve.RemoveKeys(0, p.widthCurve.GetKeyCount());
    p.widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, startWidth / p.widthMultiplier));
    p.widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, endWidth / p.widthMultiplier));
}

LineParameters* CreateLineParameters(MemLabelId label)
{
    return VIVOV_NEW(LineParameters, label, label);
}

float GetWidthMultiplierForBinding(const LineParametersHolder& renderer)
{
    return renderer.m_Parameters != nullptr ? renderer.m_Parameters->widthMultiplier : 1.0f;
}

void SetWidthMultiplierForBinding(LineParametersHolder& renderer, float value)
{
    if (renderer.m_Parameters == nullptr)
        return;
    renderer.m_Parameters = renderer.m_Parameters->Unshare();
    renderer.m_Parameters->widthMultiplier = value;
}
