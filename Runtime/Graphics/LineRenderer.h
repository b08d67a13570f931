#pragma once
// LineRenderer: a renderer drawing a polyline of positions that scripts set (the world's cables and
// ropes) as a ribbon of the shared line parameters. Positions and parameters live in reference
// counted blocks that every writer first makes its own. Once per camera render the visible line
// renderers have their vertices written into one shared vertex buffer, and each is drawn as one
// triangle strip from it. Also here: what the line and trail renderers share (the draw data of the
// last preparation, the per-camera vertex buffer and the node fill).

#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Graphics/LineBuilder.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/ParticleSystem/LineParameters.h"

struct GfxBuffer;
class Camera;

// A reference-counted array shared by a renderer and the builds reading it.
template<class T>
struct LineSharedArray
{
    explicit LineSharedArray(MemLabelId l) : label(l) {}
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    std::vector<T> items;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            std::atomic_thread_fence(std::memory_order_seq_cst);
            delete this;
        }
    }
    // This block when it has no other holder, else a private copy (the shared one loses a reference).
    LineSharedArray* Unshare()
    {
        if (refCount.load(std::memory_order_acquire) == 1)
            return this;
        LineSharedArray* copy = new LineSharedArray(label);
        copy->items = items;
        Release();
        return copy;
    }
};
typedef LineSharedArray<Vector3f> LinePositions;

// What the last preparation produced for drawing (vertexCount 0: nothing).
struct LineDrawData
{
    uint32_t fence = 0xFFFFFFFFu;
    GfxBuffer* buffer = nullptr;
    int32_t byteOffset = 0;
    uint8_t lit = 0;
    uint64_t vertexCount = 0;
};

// Above this many vertex bytes a line is not drawn.
inline constexpr uint64_t kMaxLineVertexBytes = 104857600;

class LineRenderer : public Renderer, public LineParametersHolder
{
    DECLARE_NATIVE_CLASS(LineRenderer, Renderer, LineRenderer)
public:
    explicit LineRenderer(MemLabelId label);
    ~LineRenderer() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    int AddAsRenderNode(RenderNode* nodes, const RenderNodeFillArgs& args) override;
    void InvokeTypeCallbacks() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- positions ----
    int32_t GetPositionCount() const { return static_cast<int32_t>(m_Positions->items.size()); }
    void SetPositionsCount(int32_t count);
    void SetPosition(int32_t index, const Vector3f& position);
    Vector3f GetPosition(int32_t index) const;
    // Copies the first min(count, position count) points; the count does not change.
    void SetPositions(const Vector3f* positions, size_t count);
    const std::vector<Vector3f>& GetPositions() const { return m_Positions->items; }

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool on);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool on) { m_Loop = on; }

    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineDrawData& GetDrawData() { return m_DrawData; }

    // Called by the renderer update registry: the world matrix and the bounds of the positions.
    static void UpdateTransform(Renderer& renderer, uint32_t updateCount);
    // Writes the geometry of the visible line renderers for a camera (depth bias in widths: the
    // parameters' shadow bias for a scene render, 0 otherwise).
    static void PrepareGeometry(BaseRenderer* const* renderers, int count, const LineViewFrame& cameraFrame, bool sceneCull);

    static void InitializeClass();
    static void CleanupClass();

private:
    LinePositions* m_Positions = nullptr;
    LineDrawData m_DrawData;
    bool m_UseWorldSpace = true;
    bool m_Loop = false;
};

// ---- what lines and trails share ----

// One renderer's share of a camera's line buffer: the frame its vertices are built in, their count
// and size, and where they go.
struct LineBuildSlot
{
    LineDrawData* drawData = nullptr;
    LineViewFrame frame;
    uint64_t vertices = 0;
    uint32_t stride = 0;
    uint64_t offset = 0;
    float bias = 0.0f;
};
// Places the slot after `running` bytes (aligned to its vertex size) and moves `running` past it.
void PlaceLineSlot(LineBuildSlot& slot, uint64_t& running);
// Builds every slot's vertices into one per-camera buffer of `running` bytes, kept until the
// device's frame ends (then reused) and written straight through the device's mapping, or through a
// staging copy when the device maps nothing: build(userData, i, destination) runs once per slot, as
// one job each on the workers when there are several and a job queue. Each slot's draw data then
// points at its vertices; nothing is drawn when there is no device, no buffer or more than 4 GiB.
void BuildLineSlots(const std::vector<LineBuildSlot>& slots, uint64_t running,
                    void (*build)(void* userData, uint32_t index, uint8_t* destination), void* userData);
// The node of a line or trail with its draw data (-1 when there is nothing to draw).
int AddLineRenderNode(Renderer& renderer, const LineDrawData& data, RenderNode* nodes, const RenderNodeFillArgs& args);
// The box (centre, half extents) through a matrix (absolute values of its 3x3 part for the extents).
AABB TransformLineBox(const Matrix4x4f& matrix, const AABB& box);
// The affine inverse, or zeros when the matrix collapses.
Matrix4x4f InverseLineMatrix(const Matrix4x4f& matrix);
// The frame of a camera as the ribbon builder takes it.
LineViewFrame CameraLineFrame(const Camera& camera);
// The current game time (0 without a time manager).
float CurrentLineTime();

// Registers both renderer classes with their start-up work (called from the player's module list).
void RegisterLineRendererModule();
void BindLineRendererClasses();
// The script calls of both renderers.
void RegisterLineRendererInternalCalls();

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    m_Positions = m_Positions->Unshare();
    m_Parameters = m_Parameters->Unshare();
    transfer.Transfer(m_Positions->items, "m_Positions");
    transfer.Align();
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Align();
}
