#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/InstancedDraw.h"
#include "Runtime/Camera/RenderLoops/InstancingLayout.h"
#include "Runtime/Camera/RenderLoops/RenderPathSwitches.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDeviceData.h"
#include "Runtime/Graphics/ProceduralDrawing.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Renderer/RenderNodeDrawing.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Payload bytes after the code (padding included), 8-byte payload alignment, trailing element size.
const RenderingCommandLayout kLayouts[kCmdCount] = {
    {12, false, 0},  {80, false, 0}, {88, false, 0}, {88, false, 0}, {16, false, 0}, {24, false, 0}, {12, false, 1},  {28, false, 0},
    {16, false, 0},  {28, false, 0}, {20, true, 0},  {28, false, 0}, {144, false, 0}, {16, false, 0}, {12, true, 0},  {0, false, 0},
    {16, false, 0},  {16, false, 0}, {0, false, 0},  {68, false, 0}, {16, false, 0}, {48, false, 0}, {28, false, 0}, {56, false, 0},
    {4, false, 0},   {8, false, 0},  {20, false, 0}, {68, false, 0}, {16, false, 0}, {8, false, 0},  {8, false, 4},  {8, false, 16},
    {8, false, 64},  {8, false, 0},  {132, false, 0}, {8, false, 0}, {16, false, 0}, {12, true, 0}, {4, true, 0},   {4, true, 0},
    {12, true, 0},   {12, true, 0},  {4, false, 0},  {8, false, 0},  {20, true, 0},  {44, true, 0},  {20, true, 0},  {4, false, 0},
    {20, true, 0},   {44, true, 0},
};

constexpr size_t Align(size_t value, size_t alignment)
{
    return (value + alignment - 1) & ~(alignment - 1);
}

CommandBufferServices g_CommandBufferServices;

RenderTexture* DefaultBuiltinTarget(int type)
{
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackState* stack = manager != nullptr ? manager->GetCurrentStackState() : nullptr;
    if (manager == nullptr || manager->GetCurrentCamera() == nullptr || stack == nullptr)
        return nullptr;
    return PPtr<RenderTexture>(stack->PeekBuiltinTexture(type)).Dereference();
}

int DefaultAddRendererNode(int32_t rendererID, RenderNodeQueue& queue)
{
    Object* o = PPtrDereference(rendererID);
    if (o == nullptr || !o->Is<Renderer>())
        return -1;
    BaseRenderer& renderer = *static_cast<Renderer*>(o);
    std::vector<RenderNode>& storage = queue.GetNodeStorage();
    const int index = static_cast<int>(queue.GetSize());
    storage.resize(static_cast<size_t>(index) + 1);
    RenderNodeFillArgs args;
    args.outIndex = index;
    args.queue = &queue;
    if (renderer.AddAsRenderNode(storage.data(), args) == -1)
    {
        storage.resize(static_cast<size_t>(index));
        return -1;
    }
    queue.AddExtraCount(1);
    return index;
}

// Reads a record's payload fields in order.
struct PayloadReader
{
    const uint8_t* p;
    template<class T>
    T Read()
    {
        T value;
        std::memcpy(&value, p, sizeof(T));
        p += sizeof(T);
        return value;
    }
    Matrix4x4f ReadMatrix()
    {
        Matrix4x4f m;
        std::memcpy(m.m_Data, p, 64);
        p += 64;
        return m;
    }
};

// Matrices whose axes are unit length draw as plain transforms, equal axes as uniform scale.
int MatrixTransformType(const Matrix4x4f& m)
{
    float lengths[3];
    for (int axis = 0; axis < 3; ++axis)
        lengths[axis] = m.Get(0, axis) * m.Get(0, axis) + m.Get(1, axis) * m.Get(1, axis) + m.Get(2, axis) * m.Get(2, axis);
    bool unit = true;
    for (float l : lengths)
        unit = unit && l >= 1.0f - 1e-5f && l <= 1.0f + 1e-5f;
    if (unit)
        return 0;
    const float longest = std::sqrt(std::max({lengths[0], lengths[1], lengths[2]}));
    const float shortest = std::sqrt(std::min({lengths[0], lengths[1], lengths[2]}));
    return shortest != 0.0f && longest / shortest < 1.0f + 1e-5f ? 1 : 2;
}

bool IsAllowedOnComputeQueue(int32_t code)
{
    return (code >= 6 && code <= 10) || code == 19 || (code >= 37 && code <= 41);
}

FastPropertyName NameFromID(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}
} // namespace

const RenderingCommandLayout& GetRenderingCommandLayout(int32_t code)
{
    return kLayouts[code >= 0 && code < kCmdCount ? code : 0];
}

CommandBufferServices& GetCommandBufferServices()
{
    return g_CommandBufferServices;
}

// ---- the buffer ----

RenderingCommandBuffer::RenderingCommandBuffer() = default;

RenderingCommandBuffer::RenderingCommandBuffer(const RenderingCommandBuffer& other)
    : stream(other.stream), propertySheets(other.propertySheets), drawTable(other.drawTable), textureTable(other.textureTable),
      materialTable(other.materialTable), renderTargetTable(other.renderTargetTable), flags(other.flags), name(other.name),
      queueType(kDefaultQueue)
{
    for (ShaderPropertySheet* sheet : propertySheets)
        if (sheet != nullptr)
            sheet->AddRef();
}

RenderingCommandBuffer::~RenderingCommandBuffer()
{
    stream.clear();
    for (ShaderPropertySheet* sheet : propertySheets)
        if (sheet != nullptr)
            sheet->Release();
}

void RenderingCommandBuffer::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// ---- execution ----

namespace
{
struct CommandBufferState
{
    RenderingCommandBuffer* buffer = nullptr;
    bool setUp = false;
    std::vector<TempRTPair>* active = nullptr;
    std::vector<TempRTPair> own;
    RenderTexture* builtin[20] = {};
    std::vector<RenderTexture*> renderTargets;
    std::vector<Texture*> textures;
    std::vector<Material*> materials;
    std::vector<SharedMaterialData*> shared;
    std::vector<int> nodes;
    RenderNodeQueue* queue = nullptr;
    bool targetsChanged = false;
    bool scissorTouched = false;

    TempRTPair* FindTempRTPair(int32_t nameID)
    {
        if (!setUp)
        {
            ErrorString(FormatString("CommandBufferState %s FindTempRTPair %d called while command buffer is not setup for execution", buffer->name.c_str(),
                                     nameID)
                            .c_str());
            return nullptr;
        }
        for (TempRTPair& pair : *active)
            if (pair.nameID == nameID)
                return &pair;
        return nullptr;
    }

    bool GetAndCheckRT(int32_t type, int32_t nameID, const char* context, RenderTexture*& texture)
    {
        if (!setUp)
        {
            ErrorString(FormatString("CommandBufferState %s GetAndCheckRT called while command buffer is not setup for execution", buffer->name.c_str())
                            .c_str());
            return false;
        }
        if (type == 1)
        {
            texture = RenderTexture::GetActive(0);
            return true;
        }
        if (type >= 2 && type <= 19)
        {
            texture = builtin[type];
            if (texture != nullptr || type == 2)
                return true;
            LogMessageOnce(FormatString("CommandBuffer: built-in render texture type %i not found while executing %s (%s)", type, buffer->name.c_str(), context)
                               .c_str(),
                           kScriptingWarning, 0);
            return false;
        }
        if (nameID == -1)
            return true;
        TempRTPair* pair = FindTempRTPair(nameID);
        if (pair != nullptr && pair->texture != nullptr)
        {
            texture = pair->texture;
            return true;
        }
        texture = nullptr;
        const char* propertyName = NameFromID(nameID).GetName();
        LogMessageOnce(FormatString("CommandBuffer: temporary render texture %s not found while executing %s (%s)", propertyName != nullptr ? propertyName : "",
                                    buffer->name.c_str(), context)
                           .c_str(),
                       kScriptingWarning, 0);
        return false;
    }

    template<class T>
    static T* Resolve(const std::vector<T*>& table, int32_t index)
    {
        return index >= 0 && static_cast<size_t>(index) < table.size() ? table[static_cast<size_t>(index)] : nullptr;
    }
};

void Setup(CommandBufferState& state, RenderingCommandBuffer& buffer, RenderNodeQueue* queue, std::vector<TempRTPair>* pairs, RenderTexture* target2)
{
    state.buffer = &buffer;
    state.queue = queue;
    for (int32_t id : buffer.renderTargetTable)
        state.renderTargets.push_back(PPtr<RenderTexture>(id).Dereference());
    for (int32_t id : buffer.textureTable)
        state.textures.push_back(PPtr<Texture>(id).Dereference());
    for (int32_t id : buffer.materialTable)
    {
        Material* material = PPtr<Material>(id).Dereference();
        state.materials.push_back(material);
        state.shared.push_back(material != nullptr ? material->AcquireSharedMaterialData() : nullptr);
    }
    const CommandBufferServices& services = g_CommandBufferServices;
    for (int type = 0; type < 20; ++type)
        state.builtin[type] = services.builtinTarget != nullptr ? services.builtinTarget(type) : nullptr;
    if (target2 != nullptr)
        state.builtin[2] = target2;
    for (const CommandBufferDrawEntry& entry : buffer.drawTable)
    {
        Material* material = CommandBufferState::Resolve(state.materials, entry.materialIndex);
        int node = -1;
        if (entry.rendererID != 0 && PPtrDereference(entry.rendererID) != nullptr && material != nullptr)
            node = queue != nullptr && services.addRendererNode != nullptr ? services.addRendererNode(entry.rendererID, *queue) : -1;
        else if (material == nullptr || PPtr<Mesh>(entry.meshID).Dereference() == nullptr)
            node = -1;
        else if ((entry.flags & 1) != 0 && (material->GetSharedMaterialData() == nullptr ||
                                             (material->GetSharedMaterialData()->flags & SharedMaterialData::kInstancingEnabled) == 0))
        {
            LogMessageOnce(FormatString("CommandBuffer: material '%s' cannot be used with DrawMeshInstanced because it doesn't enable instancing.",
                                        material->GetName())
                               .c_str(),
                           kError, material->GetInstanceID());
        }
        else
            node = -2; // drawn from its mesh at the command
        state.nodes.push_back(node);
    }
    state.active = pairs != nullptr ? pairs : &state.own;
    state.setUp = true;
}

void Teardown(CommandBufferState& state)
{
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        for (TempRTPair& pair : state.own)
            if (pair.texture != nullptr)
                pool->ReleaseTempBuffer(pair.texture);
    state.own.clear();
    state.active = nullptr;
    for (SharedMaterialData* shared : state.shared)
        if (shared != nullptr)
            shared->Release();
    state.shared.clear();
    state.setUp = false;
}

// The passes a draw command applies: every pass for -1, else the one (logged once when invalid).
bool PassRange(const char* command, Shader* shader, int32_t pass, int& first, int& end)
{
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int count = runtime != nullptr && !runtime->subShaders.empty() ? static_cast<int>(runtime->GetActiveSubShader().passes.size()) : 0;
    if (pass == -1)
    {
        first = 0;
        end = count;
        return true;
    }
    if (pass < 0 || pass >= count)
    {
        LogMessageOnce(FormatString("RenderingCommandBuffer: invalid pass index %i in %s", pass, command).c_str(), kError, 0);
        return false;
    }
    first = pass;
    end = pass + 1;
    return true;
}

// Applies each chosen pass with the material's keywords added for the command; `draw` gets the
// pass's vertex channels.
template<class Draw>
void ForEachAppliedPass(const char* command, CommandBufferState& state, PassStateContext& context, int32_t materialIndex, int32_t pass,
                        ShaderPropertySheet* sheet, Draw draw, SubProgram** appliedPrograms = nullptr)
{
    Material* material = CommandBufferState::Resolve(state.materials, materialIndex);
    SharedMaterialData* shared =
        materialIndex >= 0 && static_cast<size_t>(materialIndex) < state.shared.size() ? state.shared[static_cast<size_t>(materialIndex)] : nullptr;
    if (material == nullptr || shared == nullptr)
        return;
    Shader* shader = material->GetShader();
    int first = 0, end = 0;
    if (!PassRange(command, shader, pass, first, end))
        return;
    const ShaderKeywordSet saved = context.keywords;
    for (int i = 0; i < 4; ++i)
        context.keywords.words[i] |= shared->keywords.words[i];
    RuntimeShader* runtime = shader->GetRuntimeShader();
    for (int p = first; p < end; ++p)
    {
        Pass* applied = runtime->GetActiveSubShader().passes[static_cast<size_t>(p)];
        if (applied == nullptr)
            continue;
        const int channels = Material::ApplySharedPass(*shared, *applied, context, shader, appliedPrograms);
        if (channels < 0)
            continue;
        if (sheet != nullptr)
            GetGfxDevice().SetShaderProperties(*sheet);
        draw(channels);
    }
    context.keywords = saved;
}

ShaderPropertySheet* SheetAt(const RenderingCommandBuffer& buffer, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < buffer.propertySheets.size() ? buffer.propertySheets[static_cast<size_t>(index)] : nullptr;
}

// One applied pass of DrawMeshInstanced: the instancing layout of the pass's programs, the
// per-instance data from the command's sheet, the submesh of the mesh.
void DrawMeshInstancedPass(GfxDevice& device, Mesh& mesh, int subMesh, uint32_t channels, SubProgram* const applied[6],
                           const SharedMaterialData& material, ShaderPropertySheet& instances)
{
    const GpuProgramParameters* stages[6];
    for (int i = 0; i < 6; ++i)
        stages[i] = applied[i] != nullptr ? applied[i]->parameters : nullptr;
    InstancingLayout layout;
    layout.BuildForStages(stages);
    if (!layout.IsUsable())
        return;
    layout.materialProperties = &material;
    MeshDrawBuffers buffers;
    if (!GetMeshDrawBuffers(mesh, channels, buffers) || buffers.streamCount == 0)
        return;
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    const uint32_t clamped = subMeshCount == 0 ? 0u : std::min(static_cast<uint32_t>(std::max(subMesh, 0)), subMeshCount - 1);
    const MeshDrawRange m = GetSubMeshDrawRange(mesh, clamped, false);
    if (m.vertexCount == 0)
        return;
    InstancedDrawBuffers drawBuffers;
    drawBuffers.indexBuffer = buffers.indexBuffer;
    drawBuffers.streamCount = static_cast<int>(std::min<uint32_t>(buffers.streamCount, 4));
    for (int i = 0; i < drawBuffers.streamCount; ++i)
        drawBuffers.streams[i] = {buffers.streams[i].buffer, buffers.streams[i].stride};
    drawBuffers.declaration = buffers.declaration;
    DrawBuffersRange range;
    range.topology = m.topology;
    range.firstIndexByte = m.firstByte;
    range.indexCount = m.indexCount;
    range.baseVertex = m.baseVertex;
    range.firstVertex = m.firstVertex;
    range.vertexCount = m.vertexCount;
    DrawInstancedFromArrays(device, layout, instances, InstancedLighting(), drawBuffers, range);
}

void PerformCommand(int32_t code, PayloadReader r, CommandBufferState& state, PassStateContext& context)
{
    GfxDevice& device = GetGfxDevice();
    RenderingCommandBuffer& buffer = *state.buffer;
    switch (code)
    {
        case kCmdDrawRenderer:
        {
            const int32_t materialIndex = r.Read<int32_t>();
            const int16_t subMesh = r.Read<int16_t>();
            const int16_t pass = r.Read<int16_t>();
            const int32_t drawIndex = r.Read<int32_t>();
            const int node = drawIndex >= 0 && static_cast<size_t>(drawIndex) < state.nodes.size() ? state.nodes[drawIndex] : -1;
            if (node < 0 || state.queue == nullptr)
                return;
            const RenderNode& n = state.queue->GetNode(static_cast<size_t>(node));
            SetObjectWorldMatrix(device, n.localToWorld, n.transformType);
            const int firstSubMesh = n.staticBatchSubMeshCount != 0 ? n.staticBatchFirstSubMesh : 0;
            ForEachAppliedPass("DrawRenderer", state, context, materialIndex, pass, nullptr, [&](int channels) {
                if (n.drawCallback != nullptr)
                    n.drawCallback(*state.queue, node, channels, subMesh + firstSubMesh);
            });
            return;
        }
        case kCmdDrawMesh:
        {
            const Matrix4x4f matrix = r.ReadMatrix();
            const int32_t materialIndex = r.Read<int32_t>();
            const int16_t subMesh = r.Read<int16_t>();
            const int16_t pass = r.Read<int16_t>();
            ShaderPropertySheet* sheet = SheetAt(buffer, r.Read<int32_t>());
            const int32_t drawIndex = r.Read<int32_t>();
            if (drawIndex < 0 || static_cast<size_t>(drawIndex) >= state.nodes.size() || state.nodes[drawIndex] == -1)
                return;
            Mesh* mesh = PPtr<Mesh>(buffer.drawTable[drawIndex].meshID).Dereference();
            if (mesh == nullptr)
                return;
            const int type = MatrixTransformType(matrix);
            ForEachAppliedPass("DrawMesh", state, context, materialIndex, pass, sheet, [&](int channels) {
                SetObjectWorldMatrix(device, matrix, type);
                DrawMeshNow(static_cast<uint32_t>(channels), *mesh, matrix, subMesh);
            });
            return;
        }
        case kCmdDrawMeshInstanced:
        {
            const int32_t materialIndex = r.Read<int32_t>();
            const int16_t subMesh = r.Read<int16_t>();
            const int16_t pass = r.Read<int16_t>();
            ShaderPropertySheet* sheet = SheetAt(buffer, r.Read<int32_t>());
            const int32_t drawIndex = r.Read<int32_t>();
            if (drawIndex < 0 || static_cast<size_t>(drawIndex) >= state.nodes.size() || state.nodes[drawIndex] == -1 || sheet == nullptr)
                return;
            Mesh* mesh = PPtr<Mesh>(buffer.drawTable[drawIndex].meshID).Dereference();
            SharedMaterialData* shared = materialIndex >= 0 && static_cast<size_t>(materialIndex) < state.shared.size()
                                             ? state.shared[static_cast<size_t>(materialIndex)]
                                             : nullptr;
            if (mesh == nullptr || shared == nullptr)
                return;
            const ShaderKeywordSet saved = context.keywords;
            SetInstancingKeywords(context.keywords, 1);
            SubProgram* applied[6] = {};
            ForEachAppliedPass("DrawMeshInstanced", state, context, materialIndex, pass, nullptr, [&](int channels) {
                DrawMeshInstancedPass(device, *mesh, subMesh, static_cast<uint32_t>(channels), applied, *shared, *sheet);
            }, applied);
            context.keywords = saved;
            return;
        }
        case kCmdDrawProcedural:
        case kCmdDrawProceduralIndirect:
        {
            const Matrix4x4f matrix = r.ReadMatrix();
            const int32_t materialIndex = r.Read<int32_t>();
            const int32_t pass = r.Read<int32_t>();
            const int32_t topology = r.Read<int32_t>();
            const int32_t a = r.Read<int32_t>();
            const int32_t b = r.Read<int32_t>();
            ShaderPropertySheet* sheet = SheetAt(buffer, r.Read<int32_t>());
            const bool indirect = code == kCmdDrawProceduralIndirect;
            ForEachAppliedPass(indirect ? "DrawProceduralIndirect" : "DrawProcedural", state, context, materialIndex, pass, sheet, [&](int) {
                SetObjectWorldMatrix(device, matrix, 1);
                if (indirect)
                {
                    const CommandBufferServices& services = g_CommandBufferServices;
                    GfxBuffer* arguments = a != 0 && services.resolveBuffer != nullptr ? services.resolveBuffer(a) : nullptr;
                    DrawProceduralIndirect(device, topology, arguments, static_cast<uint32_t>(b));
                }
                else
                    DrawProcedural(device, topology, a, b);
            });
            return;
        }
        case kCmdSetRenderTarget:
        {
            const int32_t index = r.Read<int32_t>();
            const int32_t type = r.Read<int32_t>();
            const int32_t nameID = r.Read<int32_t>();
            const int32_t mip = r.Read<int32_t>();
            const int32_t face = r.Read<int32_t>();
            const int32_t slice = r.Read<int32_t>();
            RenderTexture* texture = CommandBufferState::Resolve(state.renderTargets, index);
            if (!state.GetAndCheckRT(type, nameID, "SetRenderTarget", texture))
                return;
            RenderTexture::SetActive(texture, std::max(mip, 0), face, slice);
            state.targetsChanged = true;
            return;
        }
        case kCmdSetViewport:
        case kCmdEnableScissorRect:
        {
            const float x = r.Read<float>(), y = r.Read<float>(), w = r.Read<float>(), h = r.Read<float>();
            const GfxRectInt rect{static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h)};
            if (code == kCmdSetViewport)
                device.SetViewport(rect);
            else
            {
                device.SetScissorRect(rect);
                state.scissorTouched = true;
            }
            return;
        }
        case kCmdDisableScissorRect:
            device.DisableScissor();
            state.scissorTouched = true;
            return;
        case kCmdClearRenderTarget:
        {
            float color[4];
            for (float& c : color)
                c = r.Read<float>();
            const float depth = r.Read<float>();
            const uint32_t clearFlags = r.Read<uint32_t>();
            const uint32_t stencil = r.Read<uint32_t>();
            device.Clear(clearFlags, color, depth, stencil);
            return;
        }
        case kCmdGetTemporaryRT:
        {
            const int32_t nameID = r.Read<int32_t>();
            RenderTextureDesc desc;
            std::memcpy(&desc, r.p, sizeof(desc));
            r.p += sizeof(desc);
            const int32_t filter = r.Read<int32_t>();
            const uint8_t antiAliasingFromDevice = r.Read<uint8_t>();
            if (antiAliasingFromDevice != 0)
            {
                RenderTexture* active = RenderTexture::GetActive(0);
                desc.antiAliasing = active != nullptr && active->GetDesc().antiAliasing > 1 ? 2 : 0;
            }
            RenderBufferManager* pool = GetRenderBufferManagerPtr();
            RenderTexture* texture = pool != nullptr ? pool->GetTempBuffer(desc) : nullptr;
            if (texture == nullptr)
                return;
            texture->SetFilterMode(filter);
            state.active->push_back(TempRTPair{nameID, texture});
            context.properties.SetTextureByID(NameFromID(nameID), texture->GetTextureID(), texture->GetDimension(), 0);
            return;
        }
        case kCmdReleaseTemporaryRT:
        {
            const int32_t nameID = r.Read<int32_t>();
            std::vector<TempRTPair>& pairs = *state.active;
            for (size_t i = 0; i < pairs.size(); ++i)
            {
                if (pairs[i].nameID != nameID)
                    continue;
                if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                    pool->ReleaseTempBuffer(pairs[i].texture);
                pairs[i] = pairs.back();
                pairs.pop_back();
                return;
            }
            return;
        }
        case kCmdSetGlobalFloat:
        {
            const int32_t nameID = r.Read<int32_t>();
            context.properties.SetFloat(NameFromID(nameID), r.Read<float>());
            return;
        }
        case kCmdSetGlobalVector:
        case kCmdSetGlobalMatrix:
        {
            const int32_t nameID = r.Read<int32_t>();
            const uint32_t tag = static_cast<uint32_t>(nameID) >> 30;
            const int slot = nameID & 0x3FFFFFFF;
            if (code == kCmdSetGlobalVector)
            {
                float v[4];
                for (float& c : v)
                    c = r.Read<float>();
                if (tag == 1)
                    device.GetBuiltinParamValuesForWriting().SetVector(slot, BuiltinVectorValue{v[0], v[1], v[2], v[3]});
                else
                    context.properties.SetVector(NameFromID(nameID), v);
            }
            else
            {
                const Matrix4x4f m = r.ReadMatrix();
                if (tag == 2)
                    device.GetBuiltinParamValuesForWriting().SetMatrix(slot, m);
                else
                    context.properties.SetMatrix(NameFromID(nameID), m.m_Data);
            }
            return;
        }
        case kCmdSetGlobalTexture:
        {
            const int32_t nameID = r.Read<int32_t>();
            const int32_t index = r.Read<int32_t>();
            const int32_t type = r.Read<int32_t>();
            const int32_t refName = r.Read<int32_t>();
            Texture* texture = CommandBufferState::Resolve(state.textures, index);
            if (type != -1)
            {
                RenderTexture* target = nullptr;
                if (!state.GetAndCheckRT(type, refName, "SetGlobalTexture", target))
                    return;
                texture = target;
            }
            if (texture != nullptr)
                context.properties.SetTextureByID(NameFromID(nameID), texture->GetTextureID(), texture->GetDimension(), 0);
            return;
        }
        case kCmdSetShaderKeyword:
        {
            const int32_t keyword = r.Read<int32_t>();
            if (r.Read<uint8_t>() != 0)
                context.keywords.Enable(static_cast<ShaderKeyword>(keyword));
            else
                context.keywords.Disable(static_cast<ShaderKeyword>(keyword));
            return;
        }
        case kCmdSetViewAndProjectionMatrices:
        {
            const Matrix4x4f projection = r.ReadMatrix();
            const Matrix4x4f view = r.ReadMatrix();
            const bool hasProjection = r.Read<uint8_t>() != 0;
            const bool hasView = r.Read<uint8_t>() != 0;
            if (hasProjection)
                device.SetProjectionMatrix(projection);
            if (hasView)
                device.SetViewMatrix(view);
            else if (hasProjection)
                device.SetViewMatrix(device.GetViewMatrix());
            return;
        }
        case kCmdSetGlobalDepthBias:
        {
            const float bias = r.Read<float>();
            device.SetUserDepthBias(bias, r.Read<float>());
            return;
        }
        case kCmdGenerateMips:
            if (RenderTexture* texture = PPtr<RenderTexture>(r.Read<int32_t>()).Dereference())
                texture->GenerateMips();
            return;
        case kCmdSetReverseWinding:
            device.SetUserBackfaceMode(r.Read<uint8_t>() != 0);
            return;
        default:
            // Compute, copies, blits, plug-in events, fences and readbacks have nothing to drive on
            // the devices of this player; their records are stepped over.
            return;
    }
}
} // namespace

void RenderingCommandBuffer::Execute(PassStateContext& context, RenderNodeQueue* queue, bool skipRestore, std::vector<TempRTPair>* pairs,
                                     int32_t executionQueue, RenderTexture* builtinTarget2)
{
    CommandBufferState state;
    Setup(state, *this, queue, pairs, builtinTarget2);
    if (!stream.empty())
    {
        GfxDevice& device = GetGfxDevice();
        float savedBias = 0.0f, savedSlopeBias = 0.0f;
        device.GetUserDepthBias(savedBias, savedSlopeBias);
        const bool savedScissorEnabled = device.IsScissorEnabled();
        const GfxRectInt savedScissor = device.GetScissorRect();
        const Matrix4x4f savedWorld = device.GetWorldMatrix(), savedView = device.GetViewMatrix(), savedProjection = device.GetProjectionMatrix();
        RenderTexture* savedTarget = RenderTexture::GetActive(0);
        if (executionQueue != kDefaultQueue)
            device.SetAsyncComputeQueue(executionQueue);

        size_t position = 0;
        int32_t previous = -1;
        bool asyncReported = false;
        while (position < stream.size())
        {
            position = Align(position, 4);
            if (position + 4 > stream.size())
                break;
            int32_t code;
            std::memcpy(&code, stream.data() + position, 4);
            if (code < 0 || code >= kCmdCount)
            {
                LogMessageOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previous, name.c_str()).c_str(),
                               kError, 0);
                break;
            }
            const RenderingCommandLayout& layout = kLayouts[code];
            size_t payload = position + 4;
            if (layout.aligned8)
                payload = Align(payload, 8);
            size_t length = layout.payload;
            if (layout.elementSize != 0 && payload + layout.payload <= stream.size())
            {
                // The element count sits just before the elements.
                int32_t count;
                std::memcpy(&count, stream.data() + payload + layout.payload - 4, 4);
                length += static_cast<size_t>(std::max(count, 0)) * layout.elementSize;
            }
            // A record running past the end is a damaged stream: stop rather than read past it.
            if (payload + length > stream.size())
            {
                LogMessageOnce(FormatString("Unknown RenderingCommandBuffer command: %d (previous command: %d) in %s", code, previous, name.c_str()).c_str(),
                               kError, 0);
                break;
            }
            PerformCommand(code, PayloadReader{stream.data() + payload}, state, context);
            if (executionQueue != kDefaultQueue && !IsAllowedOnComputeQueue(code) && !asyncReported)
            {
                LogMessageOnce(FormatString("Command buffer %s contains at least one command (command type: %d) that is not suitable to be executed in async "
                                            "compute: (previous command: %d)",
                                            name.c_str(), code, previous)
                                   .c_str(),
                               kError, 0);
                asyncReported = true;
            }
            previous = code;
            position = payload + length;
        }

        if (executionQueue != kDefaultQueue)
            device.SetAsyncComputeQueue(kDefaultQueue);
        if (!skipRestore)
        {
            if (state.targetsChanged)
                RenderTexture::SetActive(savedTarget);
            device.SetUserDepthBias(savedBias, savedSlopeBias);
            if (state.scissorTouched)
            {
                if (savedScissorEnabled)
                    device.SetScissorRect(savedScissor);
                else
                    device.DisableScissor();
            }
            device.SetProjectionMatrix(savedProjection);
            device.SetViewMatrix(savedView);
            device.SetWorldMatrix(savedWorld);
        }
    }
    Teardown(state);
}

// ---- event lists ----

CommandBufferEventLists::CommandBufferEventLists(int eventCount) : m_Buffers(static_cast<size_t>(std::max(eventCount, 0))), m_Masks(m_Buffers.size())
{
}

CommandBufferEventLists::CommandBufferEventLists(const CommandBufferEventLists& other) : m_Buffers(other.m_Buffers.size()), m_Masks(other.m_Masks)
{
    for (size_t e = 0; e < other.m_Buffers.size(); ++e)
        for (RenderingCommandBuffer* buffer : other.m_Buffers[e])
            m_Buffers[e].push_back(new RenderingCommandBuffer(*buffer));
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    ClearAll();
}

void CommandBufferEventLists::Add(int event, RenderingCommandBuffer* buffer, uint32_t mask)
{
    if (event < 0 || event >= GetEventCount() || buffer == nullptr)
        return;
    buffer->AddRef();
    m_Buffers[static_cast<size_t>(event)].push_back(buffer);
    m_Masks[static_cast<size_t>(event)].push_back(mask);
}

void CommandBufferEventLists::ClearEvent(int event)
{
    if (event < 0 || event >= GetEventCount())
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[static_cast<size_t>(event)])
        buffer->Release();
    m_Buffers[static_cast<size_t>(event)].clear();
    m_Masks[static_cast<size_t>(event)].clear();
}

void CommandBufferEventLists::ClearAll()
{
    for (int e = 0; e < GetEventCount(); ++e)
        ClearEvent(e);
}

size_t CommandBufferEventLists::GetTotalCount() const
{
    size_t total = 0;
    for (const auto& list : m_Buffers)
        total += list.size();
    return total;
}

void CommandBufferEventLists::ExecuteEvent(int event, uint32_t mask, PassStateContext& context, RenderNodeQueue* queue)
{
    if (event < 0 || event >= GetEventCount())
        return;
    // Copied: a buffer's commands cannot change the list, but its owner may while it runs.
    const std::vector<RenderingCommandBuffer*> buffers = m_Buffers[static_cast<size_t>(event)];
    const std::vector<uint32_t> masks = m_Masks[static_cast<size_t>(event)];
    for (size_t i = 0; i < buffers.size(); ++i)
        if ((masks[i] & mask) != 0)
            buffers[i]->Execute(context, queue, false, nullptr, buffers[i]->queueType, nullptr);
}

// ---- cameras ----

namespace
{

std::unordered_map<int32_t, CommandBufferEventLists*>& CameraLists()
{
    static auto* lists = new std::unordered_map<int32_t, CommandBufferEventLists*>();
    return *lists;
}

void ExecuteCameraCommandBuffers(Camera& camera, int point)
{
    auto& lists = CameraLists();
    auto it = lists.find(camera.GetInstanceID());
    if (it == lists.end() || it->second->GetTotalCount() == 0)
        return;
    PassStateContext* context = GetPassStateContextPtr();
    if (context == nullptr)
        return;
    RenderNodeQueue queue;
    it->second->ExecuteEvent(point, 0xFFFFFFFFu, *context, &queue);
}

void ForgetCamera(Camera& camera)
{
    ReleaseCameraCommandBuffers(camera.GetInstanceID());
}
} // namespace

CommandBufferEventLists& GetCameraCommandBuffers(int32_t cameraInstanceID)
{
    CommandBufferEventLists*& lists = CameraLists()[cameraInstanceID];
    if (lists == nullptr)
        lists = new CommandBufferEventLists(kCameraEventCount);
    return *lists;
}

void ReleaseCameraCommandBuffers(int32_t cameraInstanceID)
{
    auto& lists = CameraLists();
    auto it = lists.find(cameraInstanceID);
    if (it == lists.end())
        return;
    delete it->second;
    lists.erase(it);
}

void RegisterCommandBufferExecution()
{
    CommandBufferServices& services = g_CommandBufferServices;
    services.builtinTarget = &DefaultBuiltinTarget;
    services.addRendererNode = &DefaultAddRendererNode;
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    hooks.executeCommandBuffers = &ExecuteCameraCommandBuffers;
    hooks.cameraDestroyed = &ForgetCamera;
}
