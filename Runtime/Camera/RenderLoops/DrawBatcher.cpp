#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/InstancedDraw.h"

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

DynamicPropertySheet::DynamicPropertySheet(MemLabelId label) : ShaderPropertySheet(label) {}

void DynamicPropertySheet::ClearAll()
{
    Clear(true);
    m_Pending.clear();
}

bool DynamicPropertySheet::HasRecordedValues() const
{
    return !m_Pending.empty() || GetPropertyCount() != 0;
}

DrawBatcher::DrawBatcher(PassStateContext& state, const RenderNodeQueue& queue, GfxDevice& device, bool dynamicBatching, bool instancing,
                         bool unbatched)
    : m_State(state), m_Queue(queue), m_Device(device), m_DynamicBatching(dynamicBatching),
      m_InstancingAllowed(instancing && IsInstancingSupported()), m_Unbatched(unbatched), m_Sheet(kMemTempAlloc)
{
    m_Pending.reserve(128);
}

int DrawBatcher::ApplyPass(SharedMaterialData& material, Shader* shader, Pass& pass, int passIndex, uint32_t renderFlags, bool multiPass)
{
    (void)renderFlags;
    // The instanced variant when the material asks for it and the pass has one; its layout decides
    // whether the draws really instance.
    const bool instanced = m_InstancingAllowed && !m_Unbatched && (material.flags & SharedMaterialData::kInstancingEnabled) != 0 &&
                           pass.hasInstancingVariant;
    SetInstancingKeywords(m_State.keywords, instanced ? 1 : 0);
    SubProgram* applied[6] = {};
    int hash = Material::ApplySharedPass(material, pass, m_State, shader, applied, m_GrabPassMap);
    bool instancing = false;
    if (instanced && hash != -1)
    {
        instancing = UpdateInstancingLayout(applied);
        if (!instancing)
        {
            SetInstancingKeywords(m_State.keywords, 0);
            hash = Material::ApplySharedPass(material, pass, m_State, shader, nullptr, m_GrabPassMap);
        }
    }
    SetInstancingKeywords(m_State.keywords, 0);
    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    PassApplied(hash, runtime != nullptr ? (runtime->disableBatching & 3) : 0, multiPass);
    if (instancing && hash != -1)
    {
        m_InstancingPass = passIndex;
        m_Layout.materialProperties = &material;
    }
    return m_PassHash;
}

void DrawBatcher::PassApplied(int32_t passHash, int batchingMode, bool multiPass)
{
    m_PassHash = passHash;
    m_PassFlags = static_cast<uint8_t>((passHash != -1 ? 1 : 0) | (multiPass ? 2 : 0) | ((batchingMode & 3) << 2));
    m_InstancingPass = -1;
}

void DrawBatcher::ApplyPassAndDraw(SharedMaterialData& material, Shader* shader, Pass& pass, int passIndex, uint32_t nodeIndex,
                                   uint32_t subMesh, uint32_t renderFlags)
{
    Flush();
    if (ApplyPass(material, shader, pass, passIndex, renderFlags, false) == -1)
        return;
    FinishPass();
    SubmitAlone(nodeIndex, subMesh);
}

bool DrawBatcher::UpdateInstancingLayout(SubProgram* const applied[6])
{
    const GpuProgramParameters* stages[6];
    bool same = true;
    for (int s = 0; s < 6; ++s)
    {
        stages[s] = applied[s] != nullptr ? applied[s]->parameters : nullptr;
        same = same && stages[s] == m_LayoutStages[s];
    }
    if (!same)
    {
        m_Layout.BuildForStages(stages);
        std::memcpy(m_LayoutStages, stages, sizeof(stages));
    }
    return m_Layout.IsUsable();
}

int DrawBatcher::CanJoinBatch(const RenderNode& node, uint32_t renderFlags) const
{
    if (((renderFlags >> 1) & 3u) != 0 && m_InstancingAllowed)
        return kBatchBreakInstancingVariant;
    if (m_HasKey && node.batchWord != m_KeyWord)
        return kBatchBreakBatchWord;
    if (node.customPropertiesHash == m_BatchPropertyHash)
        return kBatchJoins;
    if (m_InstancingPass == -1)
        return kBatchBreakInstancingInactive;
    // Instanced draws take per-renderer values from the blocks when the shader reads them per instance.
    if (node.customProperties == nullptr || m_Layout.IsPropertySheetCompatible(*node.customProperties))
        return kBatchJoins;
    return kBatchBreakPropertyBlock;
}

void DrawBatcher::FillInstanceUnits(const RenderNodeDraw* draws, int count)
{
    uint32_t lightProbeOffset, occlusionOffset, lightmapOffset;
    const uint32_t w = GetInstanceUnitLayout(m_Layout.builtinMask, lightProbeOffset, occlusionOffset, lightmapOffset);
    m_Units.resize_uninitialized(static_cast<size_t>(count) * w);
    const BuiltinShaderParamValues& builtins = m_Device.GetBuiltinParamValues();
    for (int i = 0; i < count; ++i)
    {
        InstanceUnit* u = &m_Units[static_cast<size_t>(i) * w];
        std::memset(u, 0, sizeof(InstanceUnit) * w);
        u[0].words[0] = draws[i].nodeIndex;
        u[0].words[1] = draws[i].subMesh;
        // The lighting the render loop set for the batch (all members share it).
        if (lightProbeOffset != 0)
            for (int k = 0; k < 7; ++k)
                std::memcpy(u[lightProbeOffset + k].values, &builtins.vectors[kShaderVecSHAr + k], 16);
        if (occlusionOffset != 0)
            std::memcpy(u[occlusionOffset].values, &builtins.vectors[kShaderVecProbesOcclusion], 16);
        if (lightmapOffset != 0)
        {
            const RenderNode& node = m_Queue.GetNode(draws[i].nodeIndex);
            std::memcpy(u[lightmapOffset].values, node.lightmapST, 16);
            std::memcpy(u[lightmapOffset + 1].values, node.dynamicLightmapST, 16);
        }
    }
}

bool DrawBatcher::FinishPass()
{
    if (m_PassHash == -1)
    {
        m_Sheet.ClearAll();
        return false;
    }
    if (m_Sheet.HasRecordedValues())
    {
        m_Device.SetShaderProperties(m_Sheet);
        m_Sheet.ClearAll();
    }
    return true;
}

void DrawBatcher::RecordVectorOverride(int32_t nameID, const float value[4])
{
    DynamicPropertySheet::Entry entry;
    entry.nameID = nameID;
    for (int i = 0; i < 4; ++i)
        entry.value[i] = value[i];
    m_Sheet.GetPendingEntries().push_back(entry);
    m_Sheet.SetVector(FastPropertyName::FromID(nameID), value);
}

void DrawBatcher::AddDraw(uint32_t nodeIndex, uint32_t subMesh)
{
    if (!FinishPass())
        return;
    const RenderNode& node = m_Queue.GetNode(nodeIndex);
    if (!m_HasKey || node.drawCallback != m_KeyDraw || node.batchCallback != m_KeyBatch || node.batchFlags != m_KeyFlags ||
        node.batchWord != m_KeyWord)
    {
        Flush();
        m_KeyDraw = node.drawCallback;
        m_KeyBatch = node.batchCallback;
        m_KeyFlags = node.batchFlags;
        m_KeyWord = node.batchWord;
        m_HasKey = true;
    }
    const int mode = (m_PassFlags >> 2) & 3;
    const bool alone = m_Unbatched ||
                       (m_InstancingPass == -1 && ((m_PassFlags & 1) == 0 || (node.batchFlags & kRenderNodeBatchable) == 0 ||
                                                   mode == kBatchNever || (mode == kBatchOnlyWithoutLODFade && node.lodFade != 0.0f)));
    if (alone)
    {
        m_BatchPropertyHash = node.customPropertiesHash;
        SubmitAlone(nodeIndex, subMesh);
        return;
    }
    if (m_Pending.empty())
        m_BatchPropertyHash = node.customPropertiesHash;
    m_Pending.push_back(RenderNodeDraw{nodeIndex, subMesh});
}

void DrawBatcher::Flush()
{
    if (m_Pending.empty())
        return;
    Submit(m_Pending.data(), static_cast<int>(m_Pending.size()));
    m_Pending.clear();
}

void DrawBatcher::SubmitAlone(uint32_t nodeIndex, uint32_t subMesh)
{
    Flush();
    const RenderNodeDraw draw{nodeIndex, subMesh};
    Submit(&draw, 1);
}

void DrawBatcher::Submit(const RenderNodeDraw* draws, int count)
{
    const RenderNode& first = m_Queue.GetNode(draws[0].nodeIndex);
    if (count == 1 && m_InstancingPass == -1)
    {
        m_Device.SetWorldMatrixAndType(first.localToWorld, first.transformType);
        RenderNodeDrawCallback draw = first.drawCallback;
        if (m_Unbatched && (first.batchFlags & kRenderNodeLastFramePositions) != 0 && first.drawCallbackAlt != nullptr)
            draw = first.drawCallbackAlt;
        if (draw != nullptr)
            draw(m_Queue, static_cast<int>(draws[0].nodeIndex), m_PassHash, static_cast<int>(draws[0].subMesh));
        return;
    }
    if (first.batchCallback == nullptr)
    {
        // A node type without a batch callback draws its members one by one.
        for (int i = 0; i < count; ++i)
        {
            const RenderNode& node = m_Queue.GetNode(draws[i].nodeIndex);
            m_Device.SetWorldMatrixAndType(node.localToWorld, node.transformType);
            if (node.drawCallback != nullptr)
                node.drawCallback(m_Queue, static_cast<int>(draws[i].nodeIndex), m_PassHash, static_cast<int>(draws[i].subMesh));
        }
        return;
    }
    RenderNodeBatch batch;
    batch.draws = draws;
    batch.count = count;
    batch.channelMask = m_PassHash;
    const bool multiPass = (m_PassFlags & 2) != 0;
    batch.dynamicBatching = m_DynamicBatching && !multiPass;
    batch.staticBatching = !multiPass;
    if (m_InstancingPass != -1)
    {
        FillInstanceUnits(draws, count);
        batch.instancingLayout = &m_Layout;
        batch.instanceUnits = m_Units.data();
        batch.instanceUnitCount = static_cast<uint32_t>(m_Units.size());
    }
    first.batchCallback(m_Queue, batch);
}
