#include "Runtime/ParticleSystem/LineParameters.h"

#include "Runtime/Allocator/MemoryMacros.h"

LineParameters::LineParameters(MemLabelId l) : label(l)
{
    widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
}

LineParameters::LineParameters(MemLabelId l, const LineParameters& other)
    : label(l)
    , widthMultiplier(other.widthMultiplier)
    , startWidth(other.startWidth)
    , endWidth(other.endWidth)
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
    if (refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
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
