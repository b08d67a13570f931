#include "Runtime/Camera/FlareManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/TransientGeometry.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Camera/Light.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializationTypes.h"

namespace
{
int32_t g_FlareSystems[2] = {-1, -1};

void SetSlotTransform(FlareSlot& slot, Transform* transform)
{
    if (slot.transform == transform)
        return;
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    const int32_t system = g_FlareSystems[slot.hierarchyIndex == 0 ? 0 : 1];
    if (dispatch != nullptr && system != -1)
    {
        if (slot.transform != nullptr && slot.transform->GetHierarchyInternal() != nullptr)
            dispatch->SetSystemInterested(*slot.transform->GetHierarchyInternal(), slot.transform->GetTransformIndexInternal(), system, false);
        if (transform != nullptr && transform->GetHierarchyInternal() != nullptr)
            dispatch->SetSystemInterested(*transform->GetHierarchyInternal(), transform->GetTransformIndexInternal(), system, true);
    }
    slot.transform = transform;
}

void OnFlareTransformsReplaced(const TransformAccess* changes, uint32_t count)
{
    GetFlareManager().OnTransformsReplaced(changes, count);
}

VertexChannelsInfo FlareChannels()
{
    VertexChannelsInfo c;
    c.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    c.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    c.channels[kShaderChannelTexCoord0] = {0, 16, kVertexFormatFloat, 2};
    return c;
}

float LinearToGamma(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return 12.92f * b;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 1.0f / 2.4f) - 0.055f;
    if (b == 1.0f)
        return 1.0f;
    return std::pow(b, 1.0f / 2.2f);
}

float GammaToLinear(float x)
{
    if (x <= 0.04045f)
        return x / 12.92f;
    if (x < 1.0f)
        return std::pow((x + 0.055f) / 1.055f, 2.4f);
    if (x == 1.0f)
        return 1.0f;
    return std::pow(x, 2.2f);
}

uint8_t ToByte(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t PackFlareColor(const ColorRGBAf& c, bool linear)
{
    uint8_t b[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
    if (linear)
        for (int i = 0; i < 3; ++i)
            b[i] = ToByte(GammaToLinear(b[i] / 255.0f));
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// The first two axes of a look rotation whose forward is `forward`; false when degenerate.
bool LookAxes(const Vector3f& forward, const Vector3f& up, Vector3f& right, Vector3f& upOut)
{
    const float length = Magnitude(forward);
    if (!(length > 1e-5f))
        return false;
    const Vector3f f = forward / length;
    const Vector3f r = Cross(up, f);
    const float rl = Magnitude(r);
    if (!(rl > 1e-5f))
        return false;
    right = r / rl;
    upOut = Cross(f, right);
    return true;
}

template<class T>
void BindFlareClass(TypeRecord& record)
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<T>;
    binding.size = sizeof(T);
    BindNativeClass(record, binding);
}
} // namespace

// ---- the asset and the layer ----

void Flare::Reset()
{
    Super::Reset();
    m_Elements.assign(1, FlareElement());
    m_TextureLayout = 0;
    m_UseFog = true;
}

void FlareLayer::AddToManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().AddCamera(*camera);
}

void FlareLayer::RemoveFromManager()
{
    if (Camera* camera = QueryComponent<Camera>())
        GetFlareManager().RemoveCamera(*camera);
}

// ---- geometry ----

void GetFlareImageRect(int layout, uint32_t image, float hu, float hv, float out[4])
{
    const int i = static_cast<int>(image);
    float uA, vA, uB, vB;
    if (layout == 0)
    {
        if (i == 0)
        {
            uA = hu, vA = hv, uB = 1 - hu, vB = 0.5f - hv;
        }
        else
        {
            const int k = i - 1, c = k % 2, r = k / 2;
            uA = 0.5f * c + hu, vA = 0.25f * r + 0.5f + hv, uB = 0.5f * (c + 1) - hu, vB = 0.25f * (r + 1) + 0.5f - hv;
        }
    }
    else if (layout == 1)
    {
        if (i == 0)
            uA = 0, vA = 0, uB = 1 - hu, vB = 0.5f - hv;
        else if (i == 1)
            uA = 0, vA = 0.5f, uB = 0.5f - hu, vB = 0.75f - hv;
        else if (i == 2)
            uA = 0, vA = 0.75f, uB = 0.5f - hu, vB = 1 - hv;
        else
        {
            const int k = i - 3, c = k % 2, r = k / 2;
            uA = 0.25f * c + 0.5f + hu, vA = 0.125f * r + 0.5f + hv, uB = 0.25f * (c + 1) + 0.5f - hu, vB = 0.125f * (r + 1) + 0.5f - hv;
        }
    }
    else
    {
        const int n = std::max(layout - 1, 1), c = i % n, r = i / n;
        const float s = 1.0f / static_cast<float>(n);
        uA = s * c + hu, vA = s * r + hv, uB = s * (c + 1) - hu, vB = s * (r + 1) - hv;
    }
    out[0] = uA;
    out[1] = vA;
    out[2] = uB;
    out[3] = vB;
}

void FillFlareGeometry(const FlareGeometryInput& in, FlareVertex* vertices, uint16_t* indices, uint16_t baseVertex)
{
    for (int k = 0; k < in.elementCount; ++k)
    {
        const uint16_t b = static_cast<uint16_t>(baseVertex + 4 * k);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        std::copy(quad, quad + 6, indices + 6 * k);
    }
    const Vector3f p = in.directional ? in.cameraMatrix.MultiplyVector3(in.position * -in.nearPlane) : in.cameraMatrix.MultiplyPoint3(in.position);
    const float xyLength = std::sqrt(p.x * p.x + p.y * p.y);
    const float dx = xyLength > 0.00001f ? p.x / xyLength : 1.0f, dy = xyLength > 0.00001f ? p.y / xyLength : 0.0f;
    const float d = p.z;
    float b = in.brightness;
    if (in.useFog)
        b *= std::exp(-(in.fogDensity * d) * (in.fogDensity * d));
    const float g = LinearToGamma(b);
    for (int k = 0; k < in.elementCount; ++k)
    {
        const FlareElement& e = in.elements[k];
        float rect[4];
        GetFlareImageRect(in.textureLayout, e.m_ImageIndex, in.halfTexelU, in.halfTexelV, rect);
        const float uA = rect[0], uB = rect[2], vA = 1.0f - rect[1], vB = 1.0f - rect[3];
        const float h = d * e.m_Size * (e.m_Zoom ? b * 0.01f : 0.01f);
        const float ex = e.m_Rotate ? h * 1.4f * dx : h, ey = e.m_Rotate ? h * 1.4f * dy : h;
        ColorRGBAf c;
        if (e.m_UseLightColor)
        {
            c = ColorRGBAf(in.color.r * e.m_Color.r, in.color.g * e.m_Color.g, in.color.b * e.m_Color.b, in.color.a * e.m_Color.a);
            if (e.m_Fade)
                c = ColorRGBAf(c.r * g, c.g * g, c.b * g, c.a * g);
        }
        else
            c = ColorRGBAf(e.m_Color.r * g, e.m_Color.g * g, e.m_Color.b * g, e.m_Color.a * g);
        const uint32_t color = PackFlareColor(c, in.linear);
        const float t = e.m_Position;
        const Vector3f centre(p.x * (1.0f - t), p.y * (1.0f - t), d);
        FlareVertex* v = vertices + 4 * k;
        if (!in.worldSpace)
        {
            v[0] = {centre + Vector3f(-ex, -ey, 0), color, uB, vA};
            v[1] = {centre + Vector3f(ey, -ex, 0), color, uA, vA};
            v[2] = {centre + Vector3f(ex, ey, 0), color, uA, vB};
            v[3] = {centre + Vector3f(-ey, ex, 0), color, uB, vB};
            continue;
        }
        const Vector3f w = in.inverseCameraMatrix.MultiplyPoint3(centre);
        Vector3f right(1, 0, 0), up(0, 1, 0);
        if (!LookAxes(in.cameraPosition - w, Vector3f(0, 1, 0), right, up))
            LookAxes(in.cameraPosition - w, e.m_Rotate ? Vector3f(1, 0, 0) : in.cameraUp, right, up);
        v[0] = {w - right * ex - up * ey, color, uA, vA};
        v[1] = {w + right * ey - up * ex, color, uB, vA};
        v[2] = {w + right * ex + up * ey, color, uB, vB};
        v[3] = {w - right * ey + up * ex, color, uA, vB};
    }
}

// ---- the manager ----

int32_t FlareManager::AddFlare(int32_t hierarchyIndex)
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (!m_Slots[i].used)
        {
            m_Slots[i].used = true;
            for (auto& camera : m_Cameras)
                camera.second[i] = 0.0f;
            return static_cast<int32_t>(i);
        }
    FlareSlot slot;
    slot.hierarchyIndex = hierarchyIndex;
    slot.used = true;
    m_Slots.push_back(slot);
    for (auto& camera : m_Cameras)
        camera.second.push_back(0.0f);
    return static_cast<int32_t>(m_Slots.size() - 1);
}

void FlareManager::UpdateFlare(int32_t slot, int32_t flare, Transform* transform, bool directional, const ColorRGBAf& color,
                               uint32_t layerMask, uint32_t ignoredLayers, float brightness, float fadeSpeed)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_Slots.size())
        return;
    FlareSlot& s = m_Slots[static_cast<size_t>(slot)];
    s.used = true;
    SetSlotTransform(s, transform);
    s.flare = flare;
    s.directional = directional;
    s.color = color;
    s.layerMask = layerMask;
    s.ignoredLayers = ignoredLayers;
    s.brightness = brightness;
    s.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int32_t slot)
{
    if (slot < 0 || static_cast<size_t>(slot) >= m_Slots.size())
        return;
    SetSlotTransform(m_Slots[static_cast<size_t>(slot)], nullptr);
    m_Slots[static_cast<size_t>(slot)].used = false;
}

void FlareManager::OnTransformsReplaced(const TransformAccess* changes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (changes[i].hierarchy == nullptr || changes[i].hierarchy->owner == nullptr)
            continue;
        Transform* transform = changes[i].hierarchy->owner[changes[i].index];
        Light* light = transform != nullptr ? transform->QueryComponent<Light>() : nullptr;
        if (light != nullptr && light->GetFlareSlot() >= 0 && static_cast<size_t>(light->GetFlareSlot()) < m_Slots.size())
            m_Slots[static_cast<size_t>(light->GetFlareSlot())].transform = transform;
    }
}

const FlareSlot* FlareManager::GetSlot(int32_t slot) const
{
    return slot >= 0 && static_cast<size_t>(slot) < m_Slots.size() ? &m_Slots[static_cast<size_t>(slot)] : nullptr;
}

size_t FlareManager::GetUsedCount() const
{
    return static_cast<size_t>(std::count_if(m_Slots.begin(), m_Slots.end(), [](const FlareSlot& s) { return s.used; }));
}

void FlareManager::AddCamera(Camera& camera)
{
    m_Cameras[&camera].assign(m_Slots.size(), 0.0f);
}

void FlareManager::RemoveCamera(Camera& camera)
{
    m_Cameras.erase(&camera);
}

const std::vector<float>* FlareManager::GetFades(const Camera& camera) const
{
    auto it = m_Cameras.find(&camera);
    return it != m_Cameras.end() ? &it->second : nullptr;
}

bool FlareManager::UpdateFades(Camera& camera, float deltaTime)
{
    auto it = m_Cameras.find(&camera);
    if (it == m_Cameras.end())
        return false;
    std::vector<float>& fades = it->second;
    fades.resize(m_Slots.size(), 0.0f);
    Transform* cameraTransform = camera.QueryComponent<Transform>();
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    const float farPlane = camera.GetFar();
    const CameraServiceHooks& hooks = GetCameraServiceHooks();
    GameObject* scene = camera.GetGameObject();
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        FlareSlot& s = m_Slots[i];
        if (!s.used)
            continue;
        if (s.transform != nullptr)
            s.position = s.directional ? s.transform->TransformDirection(Vector3f(0, 0, 1)) : s.transform->GetPosition();
        s.viewportPoint = camera.WorldToViewportPoint(s.directional ? cameraPosition + s.position : s.position);
        const Vector3f& vp = s.viewportPoint;
        float target = 0.0f;
        // A light behind the camera projects into the screen too: it needs a positive depth.
        if ((s.directional || (farPlane > vp.z && vp.z > 0.0f)) && vp.x > 0.0f && vp.x < 1.0f && vp.y > 0.0f && vp.y < 1.0f)
        {
            Ray ray;
            ray.origin = cameraPosition;
            float length = 10000.0f;
            if (s.directional)
                ray.direction = -s.position;
            else
            {
                const Vector3f to = s.position - cameraPosition;
                length = Magnitude(to);
                ray.direction = length > 0.0f ? to / length : Vector3f(0, 0, 1);
            }
            const uint32_t mask = ~s.ignoredLayers;
            const bool hit = (hooks.raycast3D != nullptr && hooks.raycast3D(scene, ray, length, mask) != nullptr) ||
                             (hooks.raycast2D != nullptr && hooks.raycast2D(scene, ray, length, mask) != nullptr);
            target = hit ? 0.0f : 1.0f;
        }
        const float step = s.fadeSpeed * deltaTime;
        float& fade = fades[i];
        if (target > fade)
            fade = std::min(1.0f, fade + step);
        else if (target < fade)
            fade = std::max(0.0f, fade - step * 0.5f);
    }
    return true;
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    PrepareBuiltinShaderMaterial(settings->SettingsForBuiltinKind(kBuiltinShaderLensFlare), m_Material, 1);
    Shader* shader = m_Material != nullptr ? m_Material->GetShader() : nullptr;
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (shader == nullptr || camera == nullptr)
        return;
    const RenderSettings* render = GetRenderSettingsPtr();
    const float fogDensity = render != nullptr && render->GetFogEnabled() ? render->GetFogDensity() : 0.0f;
    const float nearPlane = 2.0f * camera->GetNear();
    const bool worldSpace = camera->IsStereoEnabled();
    const TimeManager* time = GetTimeManagerPtr();
    const float dt = IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    if (!UpdateFades(*camera, dt) || m_Slots.empty())
        return;
    const std::vector<float>& fades = m_Cameras[camera];

    struct Listed
    {
        size_t slot;
        Flare* flare;
        Texture* texture;
    };
    std::vector<Listed> list;
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        if (!m_Slots[i].used || !(fades[i] > 0.0f))
            continue;
        Object* o = PPtrDereference(m_Slots[i].flare);
        Flare* flare = o != nullptr && o->Is<Flare>() ? static_cast<Flare*>(o) : nullptr;
        Texture* texture = flare != nullptr ? static_cast<Texture*>(flare->m_FlareTexture) : nullptr;
        if (texture != nullptr && !flare->m_Elements.empty())
            list.push_back({i, flare, texture});
    }
    if (list.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix(), savedWorld = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);
    if (!worldSpace)
        device.SetViewMatrix(Matrix4x4f::identity);
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(worldToCamera, cameraToWorld);
    Transform* cameraTransform = camera->QueryComponent<Transform>();
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    PassStateContext* state = GetPassStateContextPtr();
    RuntimeShader* runtime = shader->GetRuntimeShader();
    const int subShader = runtime != nullptr ? runtime->activeSubShader : 0;
    static const FastPropertyName flareTexture("_FlareTexture");
    DynamicVBO& vbo = GetDynamicVBO();
    // Consecutive flares with one texture share a draw.
    for (size_t first = 0; first < list.size();)
    {
        size_t end = first + 1;
        while (end < list.size() && list[end].texture == list[first].texture)
            ++end;
        uint32_t elements = 0;
        for (size_t i = first; i < end; ++i)
            elements += static_cast<uint32_t>(list[i].flare->m_Elements.size());
        DynamicVBOChunk chunk;
        if (elements * 4 <= 0xFFFFu &&
            vbo.BeginChunkWith16BitIndices(sizeof(FlareVertex), elements * 4, elements * 6, kPrimitiveTriangles, chunk) && chunk.vertices != nullptr &&
            chunk.indices != nullptr)
        {
            uint32_t written = 0;
            for (size_t i = first; i < end; ++i)
            {
                const FlareSlot& s = m_Slots[list[i].slot];
                FlareGeometryInput in;
                in.cameraMatrix = worldToCamera;
                in.inverseCameraMatrix = cameraToWorld;
                in.cameraPosition = cameraPosition;
                in.cameraUp = cameraToWorld.MultiplyVector3(Vector3f(0, 1, 0));
                in.brightness = s.brightness * fades[list[i].slot];
                in.color = s.color;
                in.textureLayout = list[i].flare->m_TextureLayout;
                in.fogDensity = fogDensity;
                in.nearPlane = nearPlane;
                in.directional = s.directional;
                in.useFog = list[i].flare->m_UseFog;
                in.worldSpace = worldSpace;
                in.linear = linear;
                in.position = s.position;
                float tu = 1.0f, tv = 1.0f;
                list[i].texture->GetTexelSize(tu, tv);
                in.halfTexelU = tu * 0.5f;
                in.halfTexelV = tv * 0.5f;
                in.elements = list[i].flare->m_Elements.data();
                in.elementCount = static_cast<int>(list[i].flare->m_Elements.size());
                FillFlareGeometry(in, static_cast<FlareVertex*>(chunk.vertices) + written * 4, static_cast<uint16_t*>(chunk.indices) + written * 6,
                                  static_cast<uint16_t>(written * 4));
                written += static_cast<uint32_t>(in.elementCount);
            }
            vbo.EndChunk(elements * 4, elements * 6);
            if (ShaderPropertySheet* global = GetGlobalShaderProperties())
                global->SetTextureByID(flareTexture, static_cast<int32_t>(list[first].texture->GetTextureID()), list[first].texture->GetDimension(), 0);
            if (state != nullptr && m_Material->SetPass(0, *state, subShader) != -1)
                vbo.DrawChunk(device.GetCachedVertexDeclaration(FlareChannels(), 2));
        }
        first = end;
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

FlareManager& GetFlareManager()
{
    static FlareManager manager;
    return manager;
}

void CreateFlareManager()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    for (int i = 0; i < 2; ++i)
        if (g_FlareSystems[i] == -1)
        {
            char name[64];
            std::snprintf(name, sizeof(name), "s_HierarchySystemFlareTransformReplacement%d", i);
            g_FlareSystems[i] = dispatch->RegisterSystem(name, TransformHierarchyChangeDispatch::kComponentReplaced, &OnFlareTransformsReplaced);
        }
}

void DestroyFlareManager()
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
    for (int32_t& system : g_FlareSystems)
    {
        if (dispatch != nullptr && system != -1)
            dispatch->UnregisterSystem(&system);
        system = -1;
    }
    GetFlareManager().ForgetMaterial();
}

void BindFlareClasses()
{
    BindFlareClass<Flare>(NativeType::Flare);
    BindFlareClass<FlareLayer>(NativeType::FlareLayer);
    RegisterObjectTransfer<Flare>();
    RegisterObjectTransfer<FlareLayer>();
}
