#pragma once
// The appearance settings a line or trail renderer shares with the geometry jobs drawing it: width
// multiplier and curve, colour gradient, corner and cap vertex counts, alignment, texture mode,
// shadow bias and the lighting-data switch. The block is reference counted: a renderer holds one
// reference, each pending geometry job another, and every writer first makes the block its own
// (Unshare), so a job keeps drawing with the settings it started with.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "serialization/SerializationTypes.h"

enum LineAlignment : int32_t
{
    kLineAlignmentFaceCamera = 0,
    kLineAlignmentTransformZ = 1,
};

enum LineTextureMode : int32_t
{
    kLineTextureDistanceStretch = 0,
    kLineTextureDistanceTile = 1,
    kLineTextureSegmentStretch = 2,
    kLineTextureSegmentTile = 3,
};

inline constexpr int32_t kMaxLineExtraVertices = 90;

struct LineParameters
{
    // The width curve starts as the constant 1 over the line.
    explicit LineParameters(MemLabelId l);
    LineParameters(MemLabelId l, const LineParameters& other);

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block with the last reference.
    void Release();
    // The same block when this holder is the only one; otherwise a copy with count 1, the shared
    // block losing one reference.
    LineParameters* Unshare();

    // The defaults: multiplier 1, constant width 1, white opaque, no corners or caps, facing the
    // camera, stretched texture, shadow bias 0.5, no lighting data.
    void Reset();
    // Clamps what setters store unchecked: a multiplier not above 0 (or NaN) becomes 0, the vertex
    // counts go to 0..90, a shadow bias not above 0 becomes 0.
    void CheckConsistency();

    float GetStartWidth() const;
    float GetEndWidth() const;
    void SetStartWidth(float width);
    void SetEndWidth(float width);
    // The first (last) gradient entry at 8 bits a channel.
    ColorRGBAf GetStartColor() const;
    void SetStartColor(const ColorRGBAf& color);
    void SetEndColor(const ColorRGBAf& color);

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 1.0f;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = kLineAlignmentFaceCamera;
    int32_t textureMode = kLineTextureDistanceStretch;
    float shadowBias = 0.5f;
    bool generateLightingData = false;
    // Over the line from 0 to 1: the width factor and the colour.
    AnimationCurve widthCurve;
    Gradient colorGradient;
};

LineParameters* CreateLineParameters(MemLabelId label);

// Colours as the scripts see them: every channel clamped to 0..1 and rounded to 8 bits.
ColorRGBAf QuantizeLineColor(const ColorRGBAf& color);
// The width curve of old data: (0, start / multiplier) and (1, end / multiplier), the multiplier
// being the larger width when above 1.
void SetLineWidthsFromOldData(LineParameters& parameters, float startWidth, float endWidth);

// What a line or trail renderer holds: its parameter block.
struct LineParametersHolder
{
    LineParameters* m_Parameters = nullptr;
    // The block this holder may write (copied first when a job still reads it).
    LineParameters& UnsharedParameters()
    {
        m_Parameters = m_Parameters->Unshare();
        return *m_Parameters;
    }
};

// The binding functions of "m_Parameters.widthMultiplier": the setter makes the holder's block its
// own first, so every other holder of the old block keeps the old value.
float GetWidthMultiplierForBinding(const LineParametersHolder& renderer);
void SetWidthMultiplierForBinding(LineParametersHolder& renderer, float value);

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(shadowBias, "shadowBias");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            // Missing old fields read as width 1 and white.
            float startWidth = 1.0f, endWidth = 1.0f;
            ColorRGBA32 startColor(255, 255, 255, 255), endColor(255, 255, 255, 255);
            transfer.Transfer(startWidth, "startWidth");
            transfer.Transfer(endWidth, "endWidth");
            transfer.Transfer(startColor, "m_StartColor");
            transfer.Transfer(endColor, "m_EndColor");
            SetLineWidthsFromOldData(*this, startWidth, endWidth);
            const ColorRGBAf s = ToColorRGBAf(startColor), e = ToColorRGBAf(endColor);
            GradientColorKey colors[2] = {{s, 0.0f}, {e, 1.0f}};
            GradientAlphaKey alphas[2] = {{s.a, 0.0f}, {e.a, 1.0f}};
            colorGradient.SetColorKeys(colors, 2);
            colorGradient.SetAlphaKeys(alphas, 2);
        }
        if (transfer.IsVersionAtMost(2))
            shadowBias = 0.0f;
    }
}
