#pragma once
// The per-job draw batcher: a scratch job applies a shader pass, then hands render-node draws to the
// batcher, which collects consecutive compatible draws and submits them as one call of the node's
// batch callback (or alone through its single-draw callback). Per-draw built-in values that change
// inside a batch are recorded into the batcher's dynamic property sheet.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/InstancedFill.h"
#include "Runtime/Camera/RenderLoops/InstancingLayout.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

class GfxDevice;
class Pass;
class Shader;
class SubProgram;
class SharedMaterialData;
struct PassStateContext;
struct BuiltinShaderParamValues;

// A property sheet with a list of pending per-draw entries, which the batcher writes and consumes.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct Entry
    {
        int32_t nameID = -1;
        float value[4] = {0, 0, 0, 0};
    };

    explicit DynamicPropertySheet(MemLabelId label);
    bool HasDynamicProperties() const override { return !m_Pending.empty(); }
    std::vector<Entry>& GetPendingEntries() { return m_Pending; }
    // Empties the base sheet and the pending entries.
    void ClearAll();
    // Whether anything was recorded (base properties or pending entries).
    bool HasRecordedValues() const;

private:
    std::vector<Entry> m_Pending;
};

// Shader batching modes (passFlags bits 2-3).
enum ShaderBatchingMode
{
    kBatchFreely = 0,
    kBatchNever = 1,
    kBatchOnlyWithoutLODFade = 2,
};

// Why a draw did not join the current batch.
enum DrawBatchBreak
{
    kBatchJoins = 0,
    kBatchBreakInstancingVariant = 1,
    kBatchBreakInstancingInactive = 12,
    kBatchBreakPropertyBlock = 13,
    kBatchBreakBatchWord = 29,
};

class DrawBatcher
{
public:
    DrawBatcher(PassStateContext& state, const RenderNodeQueue& queue, GfxDevice& device, bool dynamicBatching, bool instancing, bool unbatched);
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // Applies the material's pass; answers the pass hash (its vertex channel mask) or -1.
    int ApplyPass(SharedMaterialData& material, Shader* shader, Pass& pass, int passIndex, uint32_t renderFlags, bool multiPass);
    // What ApplyPass records once the shader system answered: the pass hash (-1: not applied), the
    // shader's batching mode and the multi-pass bit.
    void PassApplied(int32_t passHash, int batchingMode, bool multiPass);
    // ApplyPass, then the one draw submitted alone.
    void ApplyPassAndDraw(SharedMaterialData& material, Shader* shader, Pass& pass, int passIndex, uint32_t nodeIndex, uint32_t subMesh,
                          uint32_t renderFlags);
    void AddDraw(uint32_t nodeIndex, uint32_t subMesh);
    void Flush();
    // 0 when the next draw of the same state can join the pending batch, else a DrawBatchBreak.
    int CanJoinBatch(const RenderNode& node, uint32_t renderFlags) const;
    // Hands the recorded per-draw values to the device; false when no pass is applied.
    bool FinishPass();

    // Records a per-draw vector: written to the device's built-in block and kept as an override.
    void RecordVectorOverride(int32_t nameID, const float value[4]);

    DynamicPropertySheet& GetPropertySheet() { return m_Sheet; }
    GfxDevice& GetDevice() const { return m_Device; }
    PassStateContext& GetShaderState() const { return m_State; }
    const RenderNodeQueue& GetQueue() const { return m_Queue; }
    int32_t GetPassHash() const { return m_PassHash; }
    uint8_t GetPassFlags() const { return m_PassFlags; }
    bool IsInstancingActive() const { return m_InstancingPass != -1; }
    const InstancingLayout& GetInstancingLayout() const { return m_Layout; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    // The render loop's grab passes, handed to every pass applied (null: grabs happen at once).
    void SetGrabPassMap(void* map) { m_GrabPassMap = map; }

private:
    void SubmitAlone(uint32_t nodeIndex, uint32_t subMesh);
    void Submit(const RenderNodeDraw* draws, int count);
    // Builds (or keeps) the layout of the applied stage programs; true when it can instance.
    bool UpdateInstancingLayout(SubProgram* const applied[6]);
    void FillInstanceUnits(const RenderNodeDraw* draws, int count);

    PassStateContext& m_State;
    const RenderNodeQueue& m_Queue;
    GfxDevice& m_Device;
    void* m_GrabPassMap = nullptr;
    bool m_DynamicBatching;
    bool m_InstancingAllowed;
    bool m_Unbatched;

    // The batch key: the first pending node's callbacks, flags and word.
    RenderNodeDrawCallback m_KeyDraw = nullptr;
    RenderNodeBatchCallback m_KeyBatch = nullptr;
    uint32_t m_KeyFlags = 0;
    uint32_t m_KeyWord = 0;
    bool m_HasKey = false;

    int32_t m_PassHash = -1;
    uint8_t m_PassFlags = 0; // bit 0 applied and batchable, bit 1 multi-pass, bits 2-3 batching mode
    std::vector<RenderNodeDraw> m_Pending;
    int32_t m_InstancingPass = -1;
    InstancingLayout m_Layout;
    const GpuProgramParameters* m_LayoutStages[6] = {};
    dynamic_array<InstanceUnit> m_Units{kMemTempAlloc};
    uint32_t m_BatchPropertyHash = 0;
    DynamicPropertySheet m_Sheet;
};
