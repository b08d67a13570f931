#pragma once
// TrailRenderer: records the world positions its transform moves through (farther than a minimum
// distance apart), lets each live for a fixed time and draws them newest first as one open ribbon
// starting at the object's current position, its tail sliding towards the next point while the
// oldest expires. Points live in a ring inside a reference-counted block; drawing goes through the
// line renderers' shared buffers and node fill.

#include <cstdint>

#include "Runtime/Graphics/LineRenderer.h"

struct TrailPoint
{
    Vector3f position;
    float time = 0.0f;
    uint8_t emitting = 1;
};
typedef LineSharedArray<TrailPoint> TrailPoints;

// A ring never holds more points than this: the oldest go first.
inline constexpr int32_t kMaxTrailPoints = 16384;

class TrailRenderer : public Renderer, public LineParametersHolder
{
    DECLARE_NATIVE_CLASS(TrailRenderer, Renderer, TrailRenderer)
public:
    explicit TrailRenderer(MemLabelId label);
    ~TrailRenderer() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void AddToSceneHook() override;
    void RemoveFromSceneHook() override;
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;
    void InvokeTypeCallbacks() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float d) { m_MinVertexDistance = d; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool on) { m_Autodestruct = on; }
    bool GetEmitting() const { return m_Emitting; }
    void SetEmitting(bool on) { m_Emitting = on; }

    // ---- points ----
    void AddPoint(const Vector3f& position, float now);
    void AddPointIfFar(const Vector3f& position, float now);
    void ExpirePoints(float now, bool mayDestroy);
    // Consumes pending transform changes (which may record a point), then forgets every point.
    void Clear();
    int32_t GetPointCount() const { return m_Count; }
    int32_t GetRingSize() const { return static_cast<int32_t>(m_Points->items.size()); }
    // Point k counted from the newest (0) to the oldest (count - 1).
    const TrailPoint& GetPointFromNewest(int32_t k) const;
    bool HadPoints() const { return m_HadPoints; }
    const AABB& GetPointBox() const;

    LineDrawData& GetDrawData() { return m_DrawData; }

    static void UpdateTransform(Renderer& renderer, uint32_t updateCount);
    static void PrepareGeometry(BaseRenderer* const* renderers, int count, const LineViewFrame& cameraFrame, bool sceneCull);
    // The positions and width factors a build draws (current position first) with the tail moved.
    static void GatherBuildPoints(const TrailPoints& points, int32_t oldest, int32_t count, const Vector3f& current, float now,
                                  float time, bool emitting, std::vector<Vector3f>& positions, std::vector<float>& widths);

    static void InitializeClass();
    static void CleanupClass();
    static int32_t GetAddPointSystem();

private:
    void EmptyPoints();
    void RecomputeBox();
    void GrowBox(const Vector3f& p);

    bool m_BoxDirty = true;
    bool m_HadPoints = false;
    TrailPoints* m_Points = nullptr;
    int32_t m_Newest = 0;
    int32_t m_Oldest = 0;
    int32_t m_Count = 0;
    Vector3f m_BoxMin;
    Vector3f m_BoxMax;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
    bool m_Emitting = true;
    LineDrawData m_DrawData;
};

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    m_Parameters = m_Parameters->Unshare();
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Align();
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Transfer(m_Emitting, "m_Emitting");
    transfer.Align();
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        if (transfer.IsVersionAtMost(1))
        {
            float startWidth = 1.0f, endWidth = 1.0f;
            transfer.Transfer(startWidth, "m_StartWidth");
            transfer.Transfer(endWidth, "m_EndWidth");
            SetLineWidthsFromOldData(*m_Parameters, startWidth, endWidth);
            // "m_Colors": five colours from "m_Color[0]" to "m_Color[4]" at times 0, 0.25 ... 1.
            static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            ColorRGBA32 colors[5];
            for (ColorRGBA32& c : colors)
                c = ColorRGBA32(255, 255, 255, 255);
            if (transfer.BeginTransfer("m_Colors", "DeprecatedColors", nullptr, false) != 0)
            {
                for (int i = 0; i < 5; ++i)
                    transfer.Transfer(colors[i], kNames[i]);
                transfer.EndTransfer();
            }
            GradientColorKey colorKeys[5];
            GradientAlphaKey alphaKeys[5];
            for (int i = 0; i < 5; ++i)
            {
                const ColorRGBAf c = ToColorRGBAf(colors[i]);
                colorKeys[i] = {c, static_cast<float>(i) * 0.25f};
                alphaKeys[i] = {c.a, static_cast<float>(i) * 0.25f};
            }
            m_Parameters->colorGradient.SetColorKeys(colorKeys, 5);
            m_Parameters->colorGradient.SetAlphaKeys(alphaKeys, 5);
        }
    }
    if constexpr (TransferFunction::kIsReading)
        if (!m_Autodestruct)
            m_HadPoints = false;
}
