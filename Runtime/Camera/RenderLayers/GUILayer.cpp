#include "Runtime/Camera/RenderLayers/GUILayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderLayers/GUITextureDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializationTypes.h"

namespace
{
GUIElementRegistry* g_Registry = nullptr;

VertexChannelsInfo GUIGridChannels()
{
    VertexChannelsInfo c;
    c.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    c.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    c.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return c;
}

float LocalZ(GUIElement& element)
{
    Transform* t = element.QueryComponent<Transform>();
    return t != nullptr ? t->GetLocalPosition().z : 0.0f;
}

bool LayerInMask(const Vivov::Component& c, uint32_t mask)
{
    const GameObject* go = c.GetGameObject();
    return go != nullptr && (mask & (1u << (go->GetLayer() & 31u))) != 0;
}

GUIElement* ResolveElement(int32_t id)
{
    Object* o = PPtrDereference(id);
    return o != nullptr && o->Is<GUIElement>() ? static_cast<GUIElement*>(o) : nullptr;
}

// Texture-pixel offset as a fraction of the image (0 for an image without size).
float Fraction(int border, int size)
{
    return size > 0 ? static_cast<float>(border) / static_cast<float>(size) : 0.0f;
}

int EffectiveMipLimit(Texture& texture)
{
    return texture.CountMipmaps() > 1 ? Texture::GetMasterTextureLimit() : 0;
}

void GUILayerStaticInitialize()
{
    if (g_Registry == nullptr)
        g_Registry = new GUIElementRegistry();
}

void GUILayerCleanup()
{
    delete g_Registry;
    g_Registry = nullptr;
}

void GUITextureStaticInitialize()
{
    SetGUIManualSRGB(true);
    ResetGUIMappingState();
}

void GUITextureCleanup()
{
    ForgetGUITextureShaders();
}

template<class T>
void BindGUIClass(TypeRecord& record, TypeCallbacks callbacks = {})
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<T>;
    binding.size = sizeof(T);
    binding.callbacks = callbacks;
    BindNativeClass(record, binding);
}
} // namespace

// ---- the registry ----

void GUIElementRegistry::ApplyPendingChanges()
{
    for (const Change& c : m_Pending)
    {
        if (c.add)
            m_Elements.insert(c.instanceID);
        else
            m_Elements.erase(c.instanceID);
    }
    m_Pending.clear();
}

GUIElementRegistry* GetGUIElementRegistryPtr()
{
    return g_Registry;
}

// ---- elements ----

void GUIElement::AddToManager()
{
    if (g_Registry != nullptr)
        g_Registry->QueueAddition(GetInstanceID());
}

void GUIElement::RemoveFromManager()
{
    if (g_Registry != nullptr)
        g_Registry->QueueRemoval(GetInstanceID());
}

bool GUIElement::HitTest(const Vector2f& point, const Rectf& cameraRect)
{
    const Rectf r = GetScreenRect(cameraRect);
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

GUITexture::GUITexture(MemLabelId label) : GUIElement(label)
{
    m_MipLimit = Texture::GetMasterTextureLimit();
}

GUITexture::~GUITexture()
{
    if (m_Sheet != nullptr)
        m_Sheet->Release();
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf();
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

void GUITexture::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    BuildPropertySheet();
}

void GUITexture::CacheTextureState(Texture& texture)
{
    m_ImageWidth = texture.GetDataWidth();
    m_ImageHeight = texture.GetDataHeight();
    m_MipLimit = EffectiveMipLimit(texture);
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture != nullptr ? texture->GetInstanceID() : 0);
    if (texture != nullptr)
        CacheTextureState(*texture);
    else
        m_MipLimit = Texture::GetMasterTextureLimit();
    BuildPropertySheet();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    BuildPropertySheet();
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

void GUITexture::BuildPropertySheet()
{
    LoadGUITextureShaders();
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    if (m_Sheet != nullptr)
        m_Sheet->Release();
    m_Sheet = new ShaderPropertySheet(kMemShader);
    SetGUITextureProperties(*m_Sheet, texture);
}

Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    Vector3f position(0, 0, 0), scale(1, 1, 1);
    if (Transform* t = QueryComponent<Transform>())
    {
        position = t->GetPosition();
        scale = t->GetWorldScaleLossy();
    }
    const float W = cameraRect.width, H = cameraRect.height;
    const Rectf& inset = m_PixelInset;
    const float x = (position.x - scale.x * 0.5f) * W + inset.x;
    const float y = (position.y - scale.y * 0.5f) * H + inset.y;
    const float width = (position.x + scale.x * 0.5f) * W + inset.x + inset.width - x;
    const float height = (position.y + scale.y * 0.5f) * H + inset.y + inset.height - y;
    return Rectf(x, y, width, height);
}

void GUITexture::DrawElement(const Rectf& cameraRect, PassStateContext& state)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    if (texture->GetDataWidth() != m_ImageWidth || texture->GetDataHeight() != m_ImageHeight || EffectiveMipLimit(*texture) != m_MipLimit)
    {
        CacheTextureState(*texture);
        BuildPropertySheet();
    }
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix(), savedView = device.GetViewMatrix(), savedProjection = device.GetProjectionMatrix();
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, cameraRect.width, 0.0f, cameraRect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);

    const Rectf r = GetScreenRect(cameraRect);
    LoadGUITextureShaders();
    const uint32_t color = PackGUIColor(m_Color);
    const float xMin = std::floor(r.x + 0.5f), xMax = std::floor(r.x + r.width + 0.5f);
    const float yMin = std::floor(r.y + 0.5f), yMax = std::floor(r.y + r.height + 0.5f);
    DynamicVBO& vbo = GetDynamicVBO();
    DynamicVBOChunk chunk;
    if (vbo.BeginChunkWith16BitIndices(sizeof(GUIVertex), 16, 54, kPrimitiveTriangles, chunk) && chunk.vertices != nullptr && chunk.indices != nullptr)
    {
        const float xs[4] = {xMin, xMin + m_LeftBorder, xMax - m_RightBorder, xMax};
        const float us[4] = {0.0f, Fraction(m_LeftBorder, m_ImageWidth), 1.0f - Fraction(m_RightBorder, m_ImageWidth), 1.0f};
        const float ys[4] = {yMin, yMin + m_BottomBorder, yMax - m_TopBorder, yMax};
        const float vs[4] = {0.0f, Fraction(m_BottomBorder, m_ImageHeight), 1.0f - Fraction(m_TopBorder, m_ImageHeight), 1.0f};
        GUIVertex* v = static_cast<GUIVertex*>(chunk.vertices);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                v[row * 4 + col] = {xs[col], ys[row], 0.0f, color, us[col], vs[row]};
        std::copy(GetNineSliceIndices(), GetNineSliceIndices() + 54, static_cast<uint16_t*>(chunk.indices));
        vbo.EndChunk(16, 54);
        Material* material = GetGUITextureMaterial();
        Shader* shader = material != nullptr ? material->GetShader() : nullptr;
        RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime != nullptr && !runtime->subShaders.empty())
        {
            std::vector<Pass*>& passes = runtime->GetActiveSubShader().passes;
            for (size_t i = 0; i < passes.size(); ++i)
            {
                // A pass that cannot be used on this device is skipped, as the immediate GUI does.
                if (Pass::ApplyPass(*passes[i], 0, m_Sheet, state, shader, nullptr, nullptr, nullptr) == -1)
                    continue;
                vbo.DrawChunk(device.GetCachedVertexDeclaration(GUIGridChannels(), 2));
            }
        }
    }
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
}

// ---- the layer ----

void GUILayer::DrawElements(uint32_t cullingMask, PassStateContext& state, const Rectf& pixelRect)
{
    if (g_Registry == nullptr)
        return;
    g_Registry->ApplyPendingChanges();
    if (g_Registry->GetElements().empty())
        return;
    std::vector<GUIElement*> elements;
    elements.reserve(g_Registry->GetElements().size());
    for (int32_t id : g_Registry->GetElements())
        if (GUIElement* e = ResolveElement(id))
            elements.push_back(e);
    std::sort(elements.begin(), elements.end(), [](GUIElement* a, GUIElement* b) { return LocalZ(*a) < LocalZ(*b); });
    for (GUIElement* e : elements)
        if (LayerInMask(*e, cullingMask))
            e->DrawElement(pixelRect, state);
}

GUIElement* GUILayer::HitTest(const Vector2f& screenPoint)
{
    Camera* camera = QueryComponent<Camera>();
    if (camera == nullptr || g_Registry == nullptr)
        return nullptr;
    const Vector3f viewport = camera->ScreenToViewportPoint(Vector3f(screenPoint.x, screenPoint.y, 0.0f));
    if (!(viewport.x >= 0.0f && viewport.x < 1.0f && viewport.y >= 0.0f && viewport.y < 1.0f))
        return nullptr;
    const Rectf viewportRect = camera->GetPixelRect();
    const ScreenManager* screen = GetScreenManagerPtr();
    const float sw = screen != nullptr ? static_cast<float>(screen->GetWidth()) : viewportRect.width;
    const float sh = screen != nullptr ? static_cast<float>(screen->GetHeight()) : viewportRect.height;
    const Vector2f hit(viewport.x * sw, viewport.y * sh);
    const uint32_t mask = camera->GetCullingMask() & ~(1u << 2);
    GUIElement* best = nullptr;
    float bestZ = -std::numeric_limits<float>::infinity();
    for (int32_t id : g_Registry->GetElements())
    {
        GUIElement* e = ResolveElement(id);
        if (e == nullptr || !LayerInMask(*e, mask) || !e->HitTest(hit, viewportRect))
            continue;
        const float z = LocalZ(*e);
        if (best == nullptr || z > bestZ)
        {
            best = e;
            bestZ = z;
        }
    }
    return best;
}

void RenderCameraGUILayer(Camera& camera, PassStateContext& state)
{
    GUILayer* layer = camera.QueryComponent<GUILayer>();
    if (layer == nullptr || !layer->GetEnabled())
        return;
    layer->DrawElements(camera.GetCullingMask(), state, camera.GetPixelRect());
}

void BindGUILayerClasses()
{
    TypeCallbacks texture;
    texture.staticInitialize = &GUITextureStaticInitialize;
    texture.cleanup = &GUITextureCleanup;
    BindGUIClass<GUITexture>(NativeType::GUITexture, texture);
    TypeCallbacks layer;
    layer.staticInitialize = &GUILayerStaticInitialize;
    layer.cleanup = &GUILayerCleanup;
    BindGUIClass<GUILayer>(NativeType::GUILayer, layer);
    RegisterObjectTransfer<GUITexture>();
    RegisterObjectTransfer<GUILayer>();
}
