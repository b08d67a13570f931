#pragma once
// The parameter block of a line renderer, shared copy-on-write between renderers until one of them
// changes it, and the width-multiplier accessors that animation bindings drive.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"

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

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 1.0f;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
    float shadowBias = 0.5f;
    bool generateLightingData = false;
    // Over the line from 0 to 1: the width factor and the colour.
    AnimationCurve widthCurve;
    Gradient colorGradient;
};

LineParameters* CreateLineParameters(MemLabelId label);

// What a line renderer holds: its parameter block.
struct LineParametersHolder
{
    LineParameters* m_Parameters = nullptr;
};

// The binding functions of "m_Parameters.widthMultiplier": the setter makes the holder's block its
// own first, so every other holder of the old block keeps the old value.
float GetWidthMultiplierForBinding(const LineParametersHolder& renderer);
void SetWidthMultiplierForBinding(LineParametersHolder& renderer, float value);
