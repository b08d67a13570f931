#include "Runtime/Camera/Skybox.h"

#include <cmath>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"

Skybox::Skybox(MemLabelId label) : Behaviour(label) {}

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox.Dereference();
}

namespace
{
constexpr uint32_t kWhite = 0xFFFFFFFFu;

struct CubeFace
{
    float corner[4][5]; // position and (u, v)
};

// Faces in pass order +Z, -Z, +X, -X, +Y, -Y; each quad's corners 0..3, drawn as (0,1,2), (0,2,3).
constexpr CubeFace kCubeFaces[6] = {
    {{{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}}},
    {{{1, 1, -1, 0, 1}, {-1, 1, -1, 1, 1}, {-1, -1, -1, 1, 0}, {1, -1, -1, 0, 0}}},
    {{{1, 1, 1, 0, 1}, {1, 1, -1, 1, 1}, {1, -1, -1, 1, 0}, {1, -1, 1, 0, 0}}},
    {{{-1, 1, -1, 0, 1}, {-1, 1, 1, 1, 1}, {-1, -1, 1, 1, 0}, {-1, -1, -1, 0, 0}}},
    {{{-1, 1, -1, 0, 1}, {1, 1, -1, 1, 1}, {1, 1, 1, 1, 0}, {-1, 1, 1, 0, 0}}},
    {{{-1, -1, 1, 0, 1}, {1, -1, 1, 1, 1}, {1, -1, -1, 1, 0}, {-1, -1, -1, 0, 0}}},
};

struct SkyStaticTables
{
    SkyboxCubeVertex cube[36];
    Vector3f faceOrientations[6][3];

    SkyStaticTables()
    {
        static const int order[6] = {0, 1, 2, 0, 2, 3};
        for (int f = 0; f < 6; ++f)
            for (int i = 0; i < 6; ++i)
            {
                const float* c = kCubeFaces[f].corner[order[i]];
                cube[f * 6 + i] = SkyboxCubeVertex{c[0], c[1], c[2], kWhite, c[3], c[4]};
            }
        static const float orientation[6][3][3] = {
            {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
            {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        };
        for (int e = 0; e < 6; ++e)
            for (int v = 0; v < 3; ++v)
                faceOrientations[e][v] = Vector3f(orientation[e][v][0], orientation[e][v][1], orientation[e][v][2]);
    }
};

const SkyStaticTables& Tables()
{
    static const SkyStaticTables tables;
    return tables;
}

struct SphereVertex
{
    Vector3f position;
    uint32_t color;
    Vector3f uv;
};
static_assert(sizeof(SphereVertex) == 28, "sky sphere vertices are 28 bytes");
static_assert(sizeof(SkyboxCubeVertex) == 24, "sky cube vertices are 24 bytes");

// Device-owned, made on first use; the device's clean-up forgets them.
GfxBuffer* s_SphereBuffer = nullptr;
uint32_t s_SphereVertexCount = 0;
MeshVertexFormat* s_SphereFormat = nullptr;
GfxBuffer* s_CubeBuffer = nullptr;

VertexChannelsInfo SkyChannels(int uvDimension)
{
    VertexChannelsInfo channels{};
    auto set = [&channels](int channel, int offset, int format, int dimension) {
        channels.channels[channel] = VertexChannelsInfo::Channel{0, static_cast<uint8_t>(offset), static_cast<uint8_t>(format), static_cast<uint8_t>(dimension)};
    };
    set(kShaderChannelVertex, 0, kVertexFormatFloat, 3);
    set(kShaderChannelColor, 12, kVertexFormatColor, 4);
    set(kShaderChannelTexCoord0, 16, kVertexFormatFloat, uvDimension);
    return channels;
}

GfxBuffer* MakeSkyBuffer(const void* data, uint32_t size, uint32_t stride, const char* name)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kGfxBufferTargetVertex;
    desc.stride = stride;
    return CreateFilledBuffer(GetGfxDevice(), desc, data, name);
}

Vector3f NormalizedMidpoint(const Vector3f& a, const Vector3f& b)
{
    return Normalize(a * 0.5f + b * 0.5f);
}

void EmitTriangle(std::vector<Vector3f>& out, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    out.push_back(a);
    out.push_back(b);
    out.push_back(c);
}

void Subdivide(const std::vector<Vector3f>& in, std::vector<Vector3f>& out)
{
    for (size_t t = 0; t + 2 < in.size(); t += 3)
    {
        const Vector3f& a = in[t];
        const Vector3f& b = in[t + 1];
        const Vector3f& c = in[t + 2];
        const Vector3f ab = NormalizedMidpoint(a, b), bc = NormalizedMidpoint(b, c), ca = NormalizedMidpoint(c, a);
        EmitTriangle(out, a, ab, ca);
        EmitTriangle(out, ab, b, bc);
        EmitTriangle(out, bc, ca, ab);
        EmitTriangle(out, c, ca, bc);
    }
}

// Splits the triangles near the horizon once more: the sky's colour changes fastest there.
void RefineHorizon(const std::vector<Vector3f>& in, std::vector<Vector3f>& out, float threshold)
{
    for (size_t t = 0; t + 2 < in.size(); t += 3)
    {
        const Vector3f& a = in[t];
        const Vector3f& b = in[t + 1];
        const Vector3f& c = in[t + 2];
        const float highest = std::max(std::fabs(a.y), std::max(std::fabs(b.y), std::fabs(c.y)));
        if (highest > threshold)
        {
            EmitTriangle(out, a, b, c);
            continue;
        }
        const float dab = std::fabs(b.y - a.y), dbc = std::fabs(b.y - c.y), dca = std::fabs(c.y - a.y);
        Vector3f s, e, p;
        if (dab < dbc && dab < dca)
        {
            s = a;
            e = b;
            p = c;
        }
        else if (dab > dbc && dbc < dca)
        {
            s = b;
            e = c;
            p = a;
        }
        else
        {
            s = c;
            e = a;
            p = b;
        }
        const Vector3f m1 = NormalizedMidpoint(p, s), m2 = NormalizedMidpoint(p, e);
        EmitTriangle(out, p, m1, m2);
        if (SqrMagnitude(m2 - s) > SqrMagnitude(m1 - e))
        {
            EmitTriangle(out, m1, s, e);
            EmitTriangle(out, m2, m1, e);
        }
        else
        {
            EmitTriangle(out, m2, m1, s);
            EmitTriangle(out, m2, s, e);
        }
    }
}

bool CreateSphereBuffer()
{
    if (s_SphereBuffer != nullptr)
        return true;
    std::vector<Vector3f> positions;
    BuildSkyboxSphereVertices(positions);
    std::vector<SphereVertex> vertices(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        vertices[i] = SphereVertex{positions[i], kWhite, positions[i]};
    s_SphereBuffer = MakeSkyBuffer(vertices.data(), static_cast<uint32_t>(vertices.size() * sizeof(SphereVertex)), sizeof(SphereVertex),
                                   "SkyboxSphere");
    s_SphereVertexCount = static_cast<uint32_t>(vertices.size());
    if (s_SphereFormat == nullptr)
        s_SphereFormat = GetMeshVertexFormat(SkyChannels(3));
    return s_SphereBuffer != nullptr;
}

bool CreateCubeBuffer()
{
    if (s_CubeBuffer == nullptr)
        s_CubeBuffer = MakeSkyBuffer(GetSkyboxCubeVertices(), sizeof(SkyboxCubeVertex) * 36, sizeof(SkyboxCubeVertex), "SkyboxCube");
    return s_CubeBuffer != nullptr;
}

MeshVertexFormat* CubeFormat()
{
    static MeshVertexFormat* format = GetMeshVertexFormat(SkyChannels(2));
    return format;
}

// Applies pass `pass` of the active sub-shader; the vertex channels it reads, or -1 when it is
// skipped or cannot be applied.
int ApplySkyPass(Material& material, int pass)
{
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return -1;
    Shader* shader = material.GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const int subShader = runtime != nullptr ? runtime->activeSubShader : 0;
    return material.SetPass(pass, *state, subShader);
}

void DrawSkyGeometry(GfxBuffer* buffer, MeshVertexFormat& format, uint32_t stride, int channels, uint32_t firstVertex, uint32_t count)
{
    GfxDevice& device = GetGfxDevice();
    VertexDeclaration* declaration = format.GetVertexDeclaration(device, static_cast<uint32_t>(channels));
    VertexStreamSource stream{buffer, stride};
    DrawBuffersRange range;
    range.topology = 0;
    range.firstVertex = firstVertex;
    range.vertexCount = count;
    DrawBuffersSimple(device, nullptr, &stream, 1, &range, 1, declaration);
}

// Pass kinds the sphere draws: normal passes and the two kinds that behave like them in the sky.
bool IsSphereSkyPassKind(int32_t kind)
{
    return kind == 0 || kind == 1 || kind == 4;
}

SubShader* ActiveSubShader(Material& material)
{
    Shader* shader = material.GetShader();
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->subShaders.empty())
        return nullptr;
    return &runtime->GetActiveSubShader();
}
} // namespace

void SetSkyMainLight(const Camera& camera)
{
    Light* light = nullptr;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        light = PPtr<Light>(settings->GetSun()).Dereference();
    if (light == nullptr)
        light = FindMainLightForMask(false, camera.GetSceneCullingMask());
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValuesForWriting();
    BuiltinVectorValue color{0, 0, 0, 0};
    Vector3f direction(0.0f, 0.0f, -1.0f);
    if (light != nullptr)
    {
        // A reflection capture leaves the sun out of the sky it captures.
        if (GetCubeCapturesInProgress() == 0)
        {
            const ColorRGBAf c = LightColorForShaders(*light->GetSharedLightData());
            color = BuiltinVectorValue{c.r, c.g, c.b, c.a};
        }
        if (Transform* transform = light->GetLightTransform())
            direction = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    }
    values.SetVector(kShaderVecMainLightColor0, color);
    values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{direction.x, direction.y, direction.z, 0.0f});
}

void BuildSkyboxSphereVertices(std::vector<Vector3f>& out)
{
    const Vector3f up(0, 1, 0), down(0, -1, 0), px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    std::vector<Vector3f> current = {up, nz, px, up, px, pz, up, pz, nx, up, nx, nz, down, px, nz, down, pz, px, down, nx, pz, down, nz, nx};
    std::vector<Vector3f> next;
    for (int pass = 0; pass < 3; ++pass)
    {
        next.clear();
        Subdivide(current, next);
        current.swap(next);
    }
    for (int k = 0; k < 2; ++k)
    {
        next.clear();
        RefineHorizon(current, next, std::pow(0.5f, static_cast<float>(k + 1)));
        current.swap(next);
    }
    out.swap(current);
}

const Vector3f (&GetCubemapFaceOrientations())[6][3]
{
    return Tables().faceOrientations;
}

const SkyboxCubeVertex (&GetSkyboxCubeVertices())[36]
{
    return Tables().cube;
}

Matrix4x4f CalculateSkyboxProjection(const Camera& camera, float nearDistance, float projectionEpsilonFactor)
{
    Matrix4x4f projection;
    if (camera.GetOrthographic())
        projection.SetIdentity();
    else
        projection = camera.GetSkyboxProjectionMatrix(nearDistance);
    const float eps = 1e-6f * projectionEpsilonFactor;
    projection.Get(2, 2) = eps - 1.0f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = nearDistance * (eps - 2.0f);
    return projection;
}

void DrawSkyboxFace(Material& material, int face)
{
    if (face < 0 || face >= 6 || !CreateCubeBuffer())
        return;
    SubShader* sub = ActiveSubShader(material);
    if (sub == nullptr || face >= static_cast<int>(sub->passes.size()))
        return;
    const int channels = ApplySkyPass(material, face);
    if (channels == -1)
        return;
    DrawSkyGeometry(s_CubeBuffer, *CubeFormat(), sizeof(SkyboxCubeVertex), channels, static_cast<uint32_t>(face * 6), 6);
}

void DrawSkyboxSphere(Material& material)
{
    if (!CreateSphereBuffer())
        return;
    SubShader* sub = ActiveSubShader(material);
    if (sub == nullptr)
        return;
    const int passes = static_cast<int>(sub->passes.size());
    for (int p = 0; p < passes; ++p)
    {
        if (!IsSphereSkyPassKind(sub->passes[static_cast<size_t>(p)]->kind))
            continue;
        const int channels = ApplySkyPass(material, p);
        if (channels == -1)
            continue;
        DrawSkyGeometry(s_SphereBuffer, *s_SphereFormat, sizeof(SphereVertex), channels, 0, s_SphereVertexCount);
    }
}

void RenderSkybox(Material* material, const Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);

    Vector3f position(0.0f, 0.0f, 0.0f);
    if (Transform* transform = camera.IsAttached() ? camera.QueryComponent<Transform>() : nullptr)
        position = transform->GetPosition();
    // Ten times the far plane with an infinite far plane in the projection: never clipped.
    const float scale = camera.GetFar() * 10.0f;
    Matrix4x4f world;
    world.SetScale(Vector3f(scale, scale, scale));
    world.Get(0, 3) = position.x;
    world.Get(1, 3) = position.y;
    world.Get(2, 3) = position.z;
    device.SetProjectionMatrix(CalculateSkyboxProjection(camera, camera.GetNear() * 0.01f, 1.0f));
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(world);

    SetSkyMainLight(camera);

    SubShader* sub = ActiveSubShader(*material);
    if (sub != nullptr && sub->passes.size() == 6)
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyboxFace(*material, face);
    }
    else
    {
        DrawSkyboxSphere(*material);
    }
}

void ReleaseSkyboxBuffers()
{
    if (IsGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        if (s_SphereBuffer != nullptr)
            device.DeleteBuffer(s_SphereBuffer);
        if (s_CubeBuffer != nullptr)
            device.DeleteBuffer(s_CubeBuffer);
    }
    s_SphereBuffer = nullptr;
    s_CubeBuffer = nullptr;
    s_SphereVertexCount = 0;
    s_SphereFormat = nullptr;
}

namespace
{
void OnSkyDeviceCleanup(GfxDevice*)
{
    ReleaseSkyboxBuffers();
}

void SkyboxStaticInitialize()
{
    (void)Tables();
    CallbackArray<GfxDevice*>& cleanup = GetGfxDeviceCleanupCallbacks();
    if (!cleanup.IsRegistered(&OnSkyDeviceCleanup))
        cleanup.Register(&OnSkyDeviceCleanup);
}
} // namespace

void BindSkyboxClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<Skybox>;
    binding.size = sizeof(Skybox);
    binding.callbacks.staticInitialize = &SkyboxStaticInitialize;
    BindNativeClass(NativeType::Skybox, binding);
    RegisterObjectTransfer<Skybox>();
}
