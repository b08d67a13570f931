#include "Runtime/Graphics/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
TransformChangeDispatch::Handle g_AddPointSystem = -1;
constexpr float kInf = std::numeric_limits<float>::infinity();

// Test-and-clear of the add-point change of the renderer's transform.
bool ConsumeAddPointChange(Renderer& r)
{
    if (g_AddPointSystem < 0)
        return false;
    Transform* transform = r.GetRenderTransform();
    if (transform == nullptr)
        return false;
    const TransformAccess access = transform->GetTransformAccessNoFence();
    if (access.hierarchy == nullptr)
        return false;
    const uint64_t bit = 1ull << g_AddPointSystem;
    const bool changed = (access.hierarchy->changed[access.index] & bit) != 0;
    access.hierarchy->changed[access.index] &= ~bit;
    return changed;
}

void SetAddPointInterest(Renderer& r, bool on)
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    Transform* transform = r.GetRenderTransform();
    if (dispatch == nullptr || transform == nullptr || g_AddPointSystem < 0)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy != nullptr)
        dispatch->SetSystemInterested(*access.hierarchy, access.index, g_AddPointSystem, on);
}
} // namespace

TrailRenderer::TrailRenderer(MemLabelId label)
    : Renderer(kRendererTrail, label)
    , m_BoxMin(kInf, kInf, kInf)
    , m_BoxMax(-kInf, -kInf, -kInf)
{
    m_Parameters = CreateLineParameters(label);
    m_Points = new TrailPoints(label);
}

TrailRenderer::~TrailRenderer()
{
    m_Parameters->Release();
    m_Points->Release();
}

void TrailRenderer::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
}

void TrailRenderer::CheckConsistency()
{
    UnsharedParameters().CheckConsistency();
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    UnsharedParameters().Reset();
    EmptyPoints();
}

void TrailRenderer::EmptyPoints()
{
    m_Points = m_Points->Unshare();
    std::vector<TrailPoint>().swap(m_Points->items);
    m_Newest = m_Oldest = m_Count = 0;
    m_BoxMin = Vector3f(kInf, kInf, kInf);
    m_BoxMax = Vector3f(-kInf, -kInf, -kInf);
    m_BoxDirty = false;
}

void TrailRenderer::AddToSceneHook()
{
    Super::AddToSceneHook();
    SetAddPointInterest(*this, true);
}

void TrailRenderer::RemoveFromSceneHook()
{
    Super::RemoveFromSceneHook();
    SetAddPointInterest(*this, false);
}

const TrailPoint& TrailRenderer::GetPointFromNewest(int32_t k) const
{
    const int32_t size = GetRingSize();
    return m_Points->items[static_cast<size_t>(((m_Newest - k) % size + size) % size)];
}

const AABB& TrailRenderer::GetPointBox() const
{
    static thread_local AABB box;
    box = AABB((m_BoxMin + m_BoxMax) * 0.5f, (m_BoxMax - m_BoxMin) * 0.5f);
    return box;
}

void TrailRenderer::AddPoint(const Vector3f& position, float now)
{
    m_Points = m_Points->Unshare();
    std::vector<TrailPoint>& ring = m_Points->items;
    int32_t size = static_cast<int32_t>(ring.size());
    if (m_Count == size && size >= kMaxTrailPoints)
    {
        // A full ring at the limit drops its oldest point instead of growing.
        m_Oldest = (m_Oldest + 1) % size;
        --m_Count;
        m_BoxDirty = true;
    }
    if (m_Count == size)
    {
        // The ring grows by one: its points go back in age order from the start.
        std::vector<TrailPoint> ordered;
        ordered.reserve(static_cast<size_t>(size) + 1);
        for (int32_t k = 0; k < m_Count; ++k)
            ordered.push_back(ring[static_cast<size_t>((m_Oldest + k) % size)]);
        ordered.emplace_back();
        ring.swap(ordered);
        ++size;
        m_Oldest = 0;
        m_Newest = m_Count;
    }
    else
    {
        m_Newest = (m_Newest + 1) % size;
    }
    ++m_Count;
    TrailPoint& p = ring[static_cast<size_t>(m_Newest)];
    p.position = position;
    p.time = now;
    p.emitting = m_Emitting ? 1 : 0;
}

void TrailRenderer::AddPointIfFar(const Vector3f& position, float now)
{
    if (m_Count == 0)
    {
        AddPoint(position, now);
        return;
    }
    const Vector3f d = position - m_Points->items[static_cast<size_t>(m_Newest)].position;
    if (d.x * d.x + d.y * d.y + d.z * d.z > m_MinVertexDistance * m_MinVertexDistance)
        AddPoint(position, now);
}

void TrailRenderer::ExpirePoints(float now, bool mayDestroy)
{
    for (;;)
    {
        const int32_t size = GetRingSize();
        if (m_Count >= 2)
        {
            const TrailPoint& second = m_Points->items[static_cast<size_t>((m_Oldest + 1) % size)];
            if (!(second.time + m_Time < now))
                break;
        }
        else if (m_Count == 1)
        {
            if (!(now > m_Points->items[static_cast<size_t>(m_Oldest)].time + m_Time))
                break;
        }
        else
        {
            if (mayDestroy && m_Autodestruct && m_HadPoints && IsWorldPlaying())
                if (GameObject* go = GetGameObject())
                    DestroyAfterDelay(go, -100.0f);
            return;
        }
        m_Oldest = (m_Oldest + 1) % size;
        --m_Count;
        m_BoxDirty = true;
    }
    m_HadPoints = true;
}

void TrailRenderer::Clear()
{
    GetRendererUpdateRegistry().UpdateRenderer(*this);
    EmptyPoints();
}

void TrailRenderer::GrowBox(const Vector3f& p)
{
    for (int a = 0; a < 3; ++a)
    {
        m_BoxMin[a] = std::min(m_BoxMin[a], p[a]);
        m_BoxMax[a] = std::max(m_BoxMax[a], p[a]);
    }
}

void TrailRenderer::RecomputeBox()
{
    m_BoxMin = Vector3f(kInf, kInf, kInf);
    m_BoxMax = Vector3f(-kInf, -kInf, -kInf);
    for (int32_t k = 0; k < m_Count; ++k)
        GrowBox(GetPointFromNewest(k).position);
}

void TrailRenderer::UpdateTransform(Renderer& renderer, uint32_t updateCount)
{
    TrailRenderer& r = static_cast<TrailRenderer&>(renderer);
    Transform* transform = r.GetRenderTransform();
    const Matrix4x4f world = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f().SetIdentity();
    const Vector3f c = world.GetPosition();
    if (ConsumeAddPointChange(r))
    {
        const float now = CurrentLineTime();
        if (r.m_Count == 0 && r.GetTransformUpdateFrame() != -1)
        {
            r.AddPoint(r.m_Data.worldMatrix.GetPosition(), now);
            r.GrowBox(r.m_Data.worldMatrix.GetPosition());
        }
        r.AddPointIfFar(c, now);
        r.ExpirePoints(now, false);
        if (r.m_BoxDirty)
        {
            if (r.m_Count > 0)
                r.RecomputeBox();
            else
                r.m_BoxMin = r.m_BoxMax = c;
            r.m_BoxDirty = false;
        }
        else if (r.m_Count > 0)
            r.GrowBox(r.m_Points->items[static_cast<size_t>(r.m_Newest)].position);
    }
    r.UpdateTransformInfo(updateCount);
    Vector3f lo = r.m_BoxMin, hi = r.m_BoxMax;
    if (lo.x > hi.x)
        lo = hi = Vector3f(0.0f, 0.0f, 0.0f);
    const float grow = r.m_Parameters->widthMultiplier * 0.5f;
    for (int a = 0; a < 3; ++a)
    {
        lo[a] = std::min(lo[a], c[a]) - grow;
        hi[a] = std::max(hi[a], c[a]) + grow;
    }
    r.m_Data.worldBounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
    r.m_Data.localBounds = TransformLineBox(InverseLineMatrix(r.m_Data.worldMatrix), r.m_Data.worldBounds);
    r.UpdateSceneBounds();
}

void TrailRenderer::GatherBuildPoints(const TrailPoints& points, int32_t oldest, int32_t count, const Vector3f& current, float now,
                                      float time, bool emitting, std::vector<Vector3f>& positions, std::vector<float>& widths)
{
    const int32_t size = static_cast<int32_t>(points.items.size());
    const int32_t P = count + 1;
    positions.resize(static_cast<size_t>(P));
    widths.resize(static_cast<size_t>(P));
    positions[0] = current;
    widths[0] = emitting ? 1.0f : 0.0f;
    const int32_t newest = (oldest + count - 1) % size;
    for (int32_t k = 0; k < count; ++k)
    {
        const TrailPoint& p = points.items[static_cast<size_t>(((newest - k) % size + size) % size)];
        positions[static_cast<size_t>(k + 1)] = p.position;
        widths[static_cast<size_t>(k + 1)] = p.emitting != 0 ? 1.0f : 0.0f;
    }
    if (P >= 3)
    {
        // The tail slides towards the next point while the oldest expires.
        const float t0 = points.items[static_cast<size_t>(oldest)].time;
        const float t1 = points.items[static_cast<size_t>((oldest + 1) % size)].time;
        const float f = std::clamp((now - time - t0) / std::max(t1 - t0, 1e-9f), 0.0f, 1.0f);
        Vector3f& last = positions[static_cast<size_t>(P - 1)];
        last = last + (positions[static_cast<size_t>(P - 2)] - last) * f;
    }
}

void TrailRenderer::PrepareGeometry(BaseRenderer* const* renderers, int count, const LineViewFrame& cameraFrame, bool sceneCull)
{
    const float now = CurrentLineTime();
    std::vector<LineBuildSlot> slots;
    std::vector<const TrailRenderer*> trails;
    uint64_t running = 0;
    for (int i = 0; i < count; ++i)
    {
        TrailRenderer& r = *static_cast<TrailRenderer*>(static_cast<Renderer*>(renderers[i]));
        r.m_DrawData.vertexCount = 0;
        r.ExpirePoints(now, true);
        if (r.m_Count == 0)
            continue;
        const LineParameters& p = *r.m_Parameters;
        LineBuildSlot slot;
        slot.drawData = &r.m_DrawData;
        slot.vertices = GetLineVertexCount(r.m_Count + 1, p.numCornerVertices, p.numCapVertices, false);
        slot.stride = p.generateLightingData ? sizeof(LitLineVertex) : sizeof(LineVertex);
        // Trails take the lines' byte limit too: an enormous vertex count only fails later.
        if (slot.vertices * slot.stride > kMaxLineVertexBytes)
        {
            WarningStringObject("Attempting to render too many vertices in a TrailRenderer. Reduce the time, or corner vertex count.",
                                r.GetInstanceID());
            continue;
        }
        if (p.alignment == kLineAlignmentTransformZ)
            slot.frame = ComputeTransformZLineFrame(r.m_Data.worldMatrix, (r.m_BoxMax - r.m_BoxMin) * 0.5f, true);
        else
            slot.frame = cameraFrame;
        slot.bias = sceneCull ? p.shadowBias : 0.0f;
        PlaceLineSlot(slot, running);
        slots.push_back(slot);
        trails.push_back(&r);
    }
    struct Builds
    {
        const std::vector<LineBuildSlot>* slots;
        const std::vector<const TrailRenderer*>* trails;
        float now;
    } builds{&slots, &trails, now};
    BuildLineSlots(
        slots, running,
        [](void* userData, uint32_t index, uint8_t* out) {
            const Builds& b = *static_cast<const Builds*>(userData);
            const LineBuildSlot& slot = (*b.slots)[index];
            const TrailRenderer& r = *(*b.trails)[index];
            std::vector<Vector3f> positions;
            std::vector<float> widths;
            GatherBuildPoints(*r.m_Points, r.m_Oldest, r.m_Count, r.m_Data.worldMatrix.GetPosition(), b.now, r.m_Time, r.m_Emitting,
                              positions, widths);
            BuildLineGeometry(out, *r.m_Parameters, slot.frame.worldToView, slot.frame.viewToWorld, positions.data(), widths.data(),
                              static_cast<int32_t>(positions.size()), false, slot.bias);
        },
        &builds);
}

int TrailRenderer::AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args)
{
    return AddLineRenderNode(*this, m_DrawData, nodes, args);
}

void TrailRenderer::InvokeTypeCallbacks()
{
    m_DrawData.vertexCount = 0;
    Super::InvokeTypeCallbacks();
}

int32_t TrailRenderer::GetAddPointSystem()
{
    return g_AddPointSystem;
}

void RegisterTrailAddPointSystem()
{
    if (g_AddPointSystem >= 0)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        g_AddPointSystem = dispatch->RegisterSystem("gTrailRendererAddPointSystem",
                                                    TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation |
                                                        TransformChangeDispatch::kScale);
}

void UnregisterTrailAddPointSystem()
{
    if (g_AddPointSystem < 0)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(&g_AddPointSystem);
    g_AddPointSystem = -1;
}
