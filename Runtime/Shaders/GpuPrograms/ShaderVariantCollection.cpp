#include "Runtime/Shaders/GpuPrograms/ShaderVariantCollection.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
InstancedWarmUpFunction g_InstancedWarmUp = nullptr;

// The warm-up triangle: three zeroed vertices of every channel (position, normal, tangent, colour,
// two texture coordinates).
constexpr uint32_t kWarmUpVertexStride = 60;
constexpr uint32_t kWarmUpVertexCount = 3;
constexpr int kTrianglesPrimitive = 0;
constexpr ShaderKeyword kInstancingOnKeyword = 25;
constexpr int32_t kLastPassType = 14;

std::vector<ShaderVariantCollection::Entry>::iterator FindEntry(std::vector<ShaderVariantCollection::Entry>& entries, int32_t id)
{
    return std::lower_bound(entries.begin(), entries.end(), id,
                            [](const ShaderVariantCollection::Entry& e, int32_t key) { return e.shader.GetInstanceID() < key; });
}

struct WarmUpDraw
{
    DynamicVBO* vbo;
    VertexDeclaration* declaration;
};

void DrawWarmUpTriangle(void* user)
{
    WarmUpDraw& d = *static_cast<WarmUpDraw*>(user);
    d.vbo->DrawChunk(d.declaration);
}
} // namespace

ShaderVariantCollection::ShaderVariantCollection(MemLabelId label) : NamedObject(label) {}

bool ShaderVariantCollection::Add(Shader* shader, const Variant& variant)
{
    if (shader == nullptr)
        return false;
    const int32_t id = shader->GetInstanceID();
    auto it = FindEntry(m_Shaders, id);
    if (it == m_Shaders.end() || it->shader.GetInstanceID() != id)
    {
        Entry e;
        e.shader = PPtr<Shader>(id);
        it = m_Shaders.insert(it, e);
    }
    if (std::find(it->variants.begin(), it->variants.end(), variant) != it->variants.end())
        return false;
    it->variants.push_back(variant);
    return true;
}

bool ShaderVariantCollection::Remove(Shader* shader, const Variant& variant)
{
    if (shader == nullptr)
        return false;
    auto it = FindEntry(m_Shaders, shader->GetInstanceID());
    if (it == m_Shaders.end() || it->shader.GetInstanceID() != shader->GetInstanceID())
        return false;
    auto v = std::find(it->variants.begin(), it->variants.end(), variant);
    if (v == it->variants.end())
        return false;
    it->variants.erase(v);
    if (it->variants.empty())
        m_Shaders.erase(it);
    return true;
}

bool ShaderVariantCollection::Contains(Shader* shader, const Variant& variant) const
{
    if (shader == nullptr)
        return false;
    for (const Entry& e : m_Shaders)
        if (e.shader.GetInstanceID() == shader->GetInstanceID())
            return std::find(e.variants.begin(), e.variants.end(), variant) != e.variants.end();
    return false;
}

size_t ShaderVariantCollection::GetVariantCount() const
{
    size_t n = 0;
    for (const Entry& e : m_Shaders)
        n += e.variants.size();
    return n;
}

void ShaderVariantCollection::WarmUp()
{
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    if (m_Shaders.empty() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const bool beganFrame = !device.IsInsideFrame();
    if (beganFrame)
    {
        device.BeginFrame();
        if (!device.IsReadyToRender())
        {
            device.EndFrame();
            return;
        }
    }
    DynamicVBO* vbo = nullptr;
    if (device.GetRenderer() != 4)
    {
        DynamicVBO& dynamic = GetDynamicVBO();
        DynamicVBOChunk chunk;
        if (dynamic.BeginChunk(kWarmUpVertexStride, kWarmUpVertexCount, 0, 0, kTrianglesPrimitive, chunk) && chunk.vertices != nullptr)
        {
            std::memset(chunk.vertices, 0, kWarmUpVertexStride * kWarmUpVertexCount);
            dynamic.EndChunk(kWarmUpVertexCount, 0);
            vbo = &dynamic;
        }
    }
    if (vbo != nullptr)
    {
        const Matrix4x4f world = device.GetWorldMatrix();
        const Matrix4x4f view = device.GetViewMatrix();
        const Matrix4x4f projection = device.GetProjectionMatrix();
        Matrix4x4f ortho;
        ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(ortho);
        device.SetViewMatrix(Matrix4x4f::identity);
        WarmUpCollectionVariants(*this, &WarmUpVariantPass, vbo);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
    if (beganFrame)
        device.EndFrame();
}

void WarmUpCollectionVariants(const ShaderVariantCollection& collection, WarmUpPassFunction draw, DynamicVBO* vbo)
{
    PassStateContext context;
    if (const PassStateContext* global = GetPassStateContextPtr())
        context = *global;
    std::vector<std::pair<int, Pass*> > passes;
    for (const ShaderVariantCollection::Entry& entry : collection.GetEntries())
    {
        Shader* shader = entry.shader.Dereference();
        if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
            continue;
        const RuntimeShader& runtime = *shader->GetRuntimeShader();
        for (const ShaderVariantCollection::Variant& variant : entry.variants)
        {
            if (variant.passType < 0 || variant.passType > kLastPassType)
                continue;
            passes.clear();
            for (size_t s = 0; s < runtime.subShaders.size(); ++s)
            {
                const SubShader& sub = *runtime.subShaders[s];
                if (sub.lod > GetGlobalMaximumLOD())
                    continue;
                for (Pass* pass : sub.passes)
                    if (pass != nullptr && pass->kind == Pass::kNormal && pass->lightMode == variant.passType)
                        passes.emplace_back(static_cast<int>(s), pass);
            }
            for (const auto& p : passes)
                if (p.second->kind == Pass::kNormal)
                    draw(*shader, p.first, *p.second, variant, vbo, context);
        }
    }
}

bool WarmUpVariantPass(Shader& shader, int subShaderIndex, Pass& pass, const ShaderVariantCollection::Variant& variant, DynamicVBO* vbo,
                       PassStateContext& context)
{
    (void)subShaderIndex;
    context.keywords = variant.keywords;
    SubProgram* applied[6] = {};
    const RuntimeShader* runtime = shader.GetRuntimeShader();
    const int channels = Pass::ApplyPass(pass, 0, runtime != nullptr ? runtime->defaultProperties : nullptr, context, &shader, nullptr, applied, nullptr);
    if (channels == -1)
        return false;
    GfxDevice& device = GetGfxDevice();
    MeshVertexFormat* format = GetStaticVertexFormat(kStaticFormat3F).GetFormat();
    WarmUpDraw d{vbo, format != nullptr ? format->GetVertexDeclaration(device, static_cast<uint32_t>(channels)) : nullptr};
    if (variant.keywords.IsEnabled(kInstancingOnKeyword) && pass.hasInstancingVariant && g_InstancedWarmUp != nullptr &&
        g_InstancedWarmUp(device, applied, &DrawWarmUpTriangle, &d))
        return true;
    DrawWarmUpTriangle(&d);
    return true;
}

void SetInstancedWarmUpFunction(InstancedWarmUpFunction function)
{
    g_InstancedWarmUp = function;
}

void RegisterShaderVariantCollectionClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<ShaderVariantCollection>;
    binding.size = sizeof(ShaderVariantCollection);
    BindNativeClass(NativeType::ShaderVariantCollection, binding);
    RegisterObjectTransfer<ShaderVariantCollection>();
}
