// Rendering a camera into the six faces of a cube map, copying one cube texture's faces and mips
// into another, and the full-face quad passes that blend two cube maps and blur a cube map's mip
// chain (how a probe's capture becomes its glossy reflection texture).

#include "Runtime/Graphics/CubemapRendering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRender.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CopyTexture.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int32_t kCubeRenderDimension = 4;
constexpr int kQuadTopology = 2;
constexpr int kFilterPoint = 0;
constexpr int kFilterTrilinear = 2;

// The rows of each face's view rotation, faces +X, -X, +Y, -Y, +Z, -Z.
const float kFaceViewRows[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};
// The directions at the corners c0..c3 of each face's full-face quad.
const float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},  {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},  {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},  {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

enum CubeMaterialKind
{
    kCubeBlend = 0,
    kCubeCopy = 1,
    kCubeBlur = 2,
};
const char* const kCubeShaderNames[3] = {"Hidden/CubeBlend", "Hidden/CubeCopy", "Hidden/CubeBlur"};
// Instance IDs of the cached materials (0 none); a destroyed material is made again.
int32_t g_CubeMaterials[3] = {0, 0, 0};

Material* GetCubeMaterial(int kind)
{
    if (Material* cached = PPtr<Material>(g_CubeMaterials[kind]).Dereference())
        return cached;
    Shader* shader = ScriptMapper::FindShader(kCubeShaderNames[kind]);
    if (shader == nullptr)
        return nullptr;
    // Hidden, never saved, never unloaded with the scene.
    Material* material = Material::CreateMaterial(shader, 61);
    g_CubeMaterials[kind] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void CameraError(const char* format, const Camera& camera)
{
    char message[512];
    std::snprintf(message, sizeof(message), format, camera.GetName());
    ErrorStringObject(message, camera.GetInstanceID());
}

// Projection 0..1 on x and y, near -1, far 100; identity view and world.
void LoadUnitOrtho(GfxDevice& device)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
}

// One face and mip of the target covered by a quad whose texture coordinate is the face direction.
void DrawFaceQuad(RenderTexture* target, int mip, int face, float z, Material& material)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture::SetActive(target, mip, face, 0, 0);
    if (GetGraphicsCaps().needsFullClears)
    {
        const float red[4] = {1, 0, 0, 0};
        device.Clear(kGfxClearColor, red, 1.0f, 0);
    }
    PassStateContext* state = GetPassStateContextPtr();
    if (state == nullptr)
        return;
    const int channels = material.SetPass(0, *state, 0);
    if (channels == -1)
        return;
    const float* corners[4] = {kFaceCorners[face][0], kFaceCorners[face][3], kFaceCorners[face][2], kFaceCorners[face][1]};
    const float x[4] = {0, 0, 1, 1};
    const float y[4] = {0, 1, 1, 0};
    device.ImmediateBegin(kQuadTopology, static_cast<uint32_t>(channels));
    for (int i = 0; i < 4; ++i)
    {
        device.ImmediateTexCoordAll(corners[i][0], corners[i][1], corners[i][2]);
        device.ImmediateVertex(x[i], y[i], z);
    }
    device.ImmediateEnd();
}

void SetFilter(RenderTexture& texture, int mode)
{
    texture.SetFilterMode(mode);
    texture.ApplySettings();
}

// Cube map texture formats the faces can be read back into.
bool IsCubemapRenderFormat(int32_t format)
{
    return format == kTexFormatRGBA32 || format == kTexFormatARGB32 || format == kTexFormatRGB24 || format == kTexFormatRGBAFloat ||
           format == kTexFormatRGBAHalf;
}

// The rendered face into the readable pixels of a cube map texture (uploaded once all faces are in).
bool ReadFaceIntoCubemap(GfxDevice& device, RenderTexture* face, Cubemap& cubemap, int faceIndex)
{
    const int size = cubemap.GetDataWidth();
    ImageView level;
    if (!cubemap.GetWritableImageLevelView(faceIndex, 0, level) || level.GetWidth() != size || level.GetHeight() != size)
        return false;
    std::vector<uint8_t> texels(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u, 0);
    ImageView rgba(size, size, kTexFormatRGBA32, texels.data());
    RenderTexture::SetActive(face);
    if (!device.ReadbackImage(rgba, 0, 0, size, size, 0, 0))
        return false;
    if (device.ReadbackImageIsUpsideDown())
        for (int row = 0; row < size / 2; ++row)
            std::swap_ranges(texels.begin() + row * size * 4, texels.begin() + (row + 1) * size * 4, texels.begin() + (size - 1 - row) * size * 4);
    ImageBlit(level, rgba, kImageBlitCopy);
    return true;
}
} // namespace

bool RenderToCubemap(Camera& camera, Texture* target, int faceMask, int supersampling)
{
    RenderTexture* cubeTexture = nullptr;
    Cubemap* cubemap = nullptr;
    int32_t format = GetGraphicsCaps().GetDefaultRenderTextureFormat();
    int32_t antiAliasing = 1;
    int faceSize = 0;
    if (target != nullptr && target->Is<Cubemap>())
    {
        cubemap = static_cast<Cubemap*>(target);
        if (!cubemap->IsReadable())
        {
            CameraError("Unable to render to cubemap for camera with name '%s'. Make sure it's marked as 'Readable'.", camera);
            return false;
        }
        if (!IsCubemapRenderFormat(cubemap->GetTextureFormat()))
        {
            CameraError("Unsupported texture format while rendering to cubemap for camera with name '%s'. Needs to be RGBA32, ARGB32, RGB24, RGBAFloat or "
                        "RGBAHalf.",
                        camera);
            return false;
        }
        faceSize = cubemap->GetDataWidth();
    }
    else if (target != nullptr && target->Is<RenderTexture>())
    {
        cubeTexture = static_cast<RenderTexture*>(target);
        if (cubeTexture->GetDimension() != kCubeRenderDimension)
        {
            CameraError("Render texture must be a cubemap for camera with name '%s'", camera);
            return false;
        }
        format = cubeTexture->GetDesc().colorFormat;
        antiAliasing = std::max(cubeTexture->GetDesc().antiAliasing, 1);
        faceSize = cubeTexture->GetDataWidth();
    }
    else
    {
        CameraError("A valid cubemap texture or render texture must be provided for camera with name '%s'.", camera);
        return false;
    }
    if (GetGraphicsCaps().hasRenderToCubemap == 0)
        return false;

    GfxDevice& device = GetGfxDevice();
    const bool began = !device.IsInsideFrame();
    if (began)
        device.BeginFrame();
    if (!device.IsValidState())
    {
        if (began)
            device.EndFrame();
        return false;
    }
    CameraPreRenderUpdate();

    const int factor = std::max(supersampling, 1);
    RenderBufferManager& pool = GetRenderBufferManager();
    RenderTexture* temporary = pool.GetTempBuffer(faceSize * factor, faceSize * factor, 2, format, 0, 0, antiAliasing);
    if (temporary == nullptr)
    {
        CameraError("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", camera);
        if (began)
            device.EndFrame();
        return false;
    }

    RenderManager& manager = GetRenderManager();
    Camera* previousCamera = manager.GetCurrentCamera();
    CameraStackState* previousStack = manager.GetCurrentStackState();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const PPtr<RenderTexture> savedTarget = camera.GetTargetTexture();
    const int32_t savedPath = camera.GetRenderingPath();
    const float savedFov = camera.GetFov();
    const float savedAspect = camera.GetAspect();
    const bool savedAutoAspect = camera.GetAutoAspect();
    manager.SetCurrentCamera(&camera, previousStack);
    camera.SetTargetTexture(PPtr<RenderTexture>(temporary));
    camera.SetFov(90.0f);
    camera.SetAspect(1.0f);
    const int32_t path = camera.EffectiveRenderingPath();
    if (path != 1 && path != 3)
        camera.SetRenderingPath(1);

    Transform* transform = camera.QueryComponent<Transform>();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    const bool savedBackface = device.GetUserBackfaceMode();
    // The face views mirror the image.
    device.SetUserBackfaceMode(true);
    if (cubeTexture != nullptr)
        cubeTexture->DiscardContents(true, true);
    bool cubemapChanged = false;
    for (int face = 0; face < 6; ++face)
    {
        if ((faceMask & (1 << face)) == 0)
            continue;
        camera.SetCurrentTargetTexture(temporary->GetInstanceID());
        Matrix4x4f rotation = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.Get(row, column) = kFaceViewRows[face][row][column];
        Matrix4x4f view;
        MultiplyMatrices4x4(rotation, translation, view);
        camera.SetWorldToCameraMatrix(view);
        {
            CullResults results;
            CameraCullingRequest request;
            request.camera = &camera;
            request.flags = camera.GetUseOcclusionCulling() ? 15u : 13u;
            CullCamera(camera, request, results, true);
            camera.UpdateVelocity();
            if (PassStateContext* state = GetPassStateContextPtr())
                RenderFromCullResults(camera, results, *state, 5u, &DefaultPerformRender);
        }
        if (GetCameraServiceHooks().releaseCameraResources != nullptr)
            GetCameraServiceHooks().releaseCameraResources(camera.GetInstanceID());

        // Larger faces are scaled down to the face size first.
        RenderTexture* faceSource = temporary;
        RenderTexture* scaled = nullptr;
        if (factor >= 2)
        {
            scaled = pool.GetTempBuffer(faceSize, faceSize, 0, format, 0, 0, 1);
            if (scaled == nullptr)
            {
                CameraError("Error while rendering to cubemap for camera with name '%s'. Failed to get temporary render texture.", camera);
                continue;
            }
            const float scale[2] = {1.0f, 1.0f};
            const float offset[2] = {0.0f, 0.0f};
            if (PassStateContext* state = GetPassStateContextPtr())
                BlitToTarget(*state, temporary->GetInstanceID(), scaled->GetInstanceID(), 0, scale, offset, kBlitSetRenderTarget);
            faceSource = scaled;
        }
        if (cubemap != nullptr)
            cubemapChanged = ReadFaceIntoCubemap(device, faceSource, *cubemap, face) || cubemapChanged;
        else
            CopyTexture(faceSource, 0, 0, cubeTexture, face, 0);
        if (scaled != nullptr)
            pool.ReleaseTempBuffer(scaled);
    }

    device.SetUserBackfaceMode(savedBackface);
    camera.ResetWorldToCameraMatrix();
    camera.SetRenderingPath(savedPath);
    camera.SetFov(savedFov);
    camera.SetAspect(savedAspect);
    if (savedAutoAspect)
        camera.ResetAspect();
    camera.SetTargetTexture(savedTarget);
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    manager.SetCurrentCamera(previousCamera, previousStack);
    RenderTexture::SetActive(nullptr);
    pool.ReleaseTempBuffer(temporary);
    if (cubemap != nullptr && cubemapChanged)
    {
        // Clamped, with the new pixels and their mips on the device.
        cubemap->SetWrapMode(1);
        cubemap->ApplySettings();
        cubemap->UpdateImageData();
    }
    if (began)
        device.EndFrame();
    return true;
}

bool CopyCubemapMips(RenderTexture* source, RenderTexture* destination)
{
    if (source == nullptr || destination == nullptr || source->GetDimension() != kCubeRenderDimension || destination->GetDimension() != kCubeRenderDimension)
        return false;
    const int mips = std::min(source->CountMipmaps(), destination->CountMipmaps());
    bool all = true;
    for (int mip = 0; mip < mips; ++mip)
        for (int face = 0; face < 6; ++face)
            all = CopyTexture(source, face, mip, destination, face, mip) && all;
    return all;
}

void CleanupCubemapMaterials()
{
    std::fill(std::begin(g_CubeMaterials), std::end(g_CubeMaterials), 0);
}

bool BlendCubemaps(Texture* a, Texture* b, RenderTexture* destination, float t)
{
    Material* material = GetCubeMaterial(kCubeBlend);
    if (material == nullptr || destination == nullptr)
        return false;
    static const int texA = FastPropertyName("_TexA").index;
    static const int texB = FastPropertyName("_TexB").index;
    static const int value = FastPropertyName("_value").index;
    static const int level = FastPropertyName("_Level").index;
    material->SetTexture(texA, a != nullptr ? a->GetInstanceID() : 0);
    material->SetTexture(texB, b != nullptr ? b->GetInstanceID() : 0);
    material->SetFloat(value, std::clamp(t, 0.0f, 1.0f));
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState saved(device);
    LoadUnitOrtho(device);
    const int size = destination->GetDataWidth();
    for (int mip = 0; (size >> mip) > 0; ++mip)
    {
        for (int face = 0; face < 6; ++face)
        {
            material->SetFloat(level, static_cast<float>(mip));
            DrawFaceQuad(destination, mip, face, 1.0f, *material);
        }
        if (!destination->HasMipMap())
            break;
    }
    RenderTexture::SetActive(nullptr);
    return true;
}

int ConvolveCubemap(RenderTexture* source, RenderTexture* destination, int skipCopyFlags, int faceMask, int first, int last, bool finish)
{
    Material* copy = GetCubeMaterial(kCubeCopy);
    Material* blur = GetCubeMaterial(kCubeBlur);
    if (source == nullptr || destination == nullptr || copy == nullptr || blur == nullptr)
        return -1;
    static const int mainTex = FastPropertyName("_MainTex").index;
    static const int level = FastPropertyName("_Level").index;
    static const int texel = FastPropertyName("_Texel").index;
    static const int scale = FastPropertyName("_Scale").index;
    static const int radius = FastPropertyName("_Radius").index;
    RenderTexture* S = source;
    RenderTexture* D = destination;

    SetFilter(*S, kFilterPoint);
    SetFilter(*D, kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    const bool began = !device.IsInsideFrame();
    if (began)
        device.BeginFrame();
    int answer = 0;
    {
        DeviceMVPMatricesState saved(device);
        LoadUnitOrtho(device);
        // Each quad a little nearer than the one before.
        float z = 0.99998474f;
        auto quad = [&](RenderTexture* target, int mip, int face, Material& material) {
            DrawFaceQuad(target, mip, face, z, material);
            z -= 1.0f / 65536.0f;
        };
        auto copyMip = [&](RenderTexture* from, RenderTexture* to, int mip) {
            copy->SetTexture(mainTex, from->GetInstanceID());
            copy->SetFloat(level, static_cast<float>(mip));
            for (int face = 0; face < 6; ++face)
                if ((faceMask & (1 << face)) != 0)
                    quad(to, mip, face, *copy);
        };
        const int size = S->GetDataWidth();
        int levels = 0;
        while ((2 << levels) <= size)
            ++levels;
        // A negative last mip runs the walk down to the one-texel mip: without it the finishing
        // call would leave every mip below the first untouched.
        if (last < 0)
            last = levels;

        // Odd mips are blurred from the source into the destination, even mips back.
        int lastSize = 0;
        for (int i = 1; i <= levels; ++i)
        {
            if (i <= last && i < first && i == first - 1 && (i & 1) != 0 && S != D && (skipCopyFlags & 1) == 0)
                copyMip(S, D, first - 1);
            if (i >= first && i <= last)
            {
                RenderTexture* from = (i & 1) != 0 ? S : D;
                RenderTexture* to = (i & 1) != 0 ? D : S;
                blur->SetTexture(mainTex, from->GetInstanceID());
                blur->SetFloat(texel, static_cast<float>(1 << i) / static_cast<float>(size));
                blur->SetFloat(scale, 1.0f);
                blur->SetFloat(radius, 3.0f);
                blur->SetFloat(level, static_cast<float>(i - 1));
                for (int face = 0; face < 6; ++face)
                    if ((faceMask & (1 << face)) != 0)
                        quad(to, i, face, *blur);
            }
            if (i <= last)
                lastSize = size >> i;
        }

        if (lastSize == 1 && finish)
        {
            // The whole blurred chain into the destination, then the specular pre-filter back
            // into the source's mips.
            if (S != D)
                for (int j = 0; j <= levels; ++j)
                    if (j < first || (j & 1) == 0)
                        copyMip(S, D, j);
            SetFilter(*D, kFilterTrilinear);
            copy->SetTexture(mainTex, D->GetInstanceID());
            for (int k = 1; (size >> k) > 0; ++k)
            {
                float lod = 7.0f;
                if ((size >> k) != 1)
                {
                    const float b = std::pow(1.0f / 6.0f + static_cast<float>(k - 1) / 6.0f, 1.9f) * 2.0f * static_cast<float>(size);
                    int e = 8;
                    while (e > 0 && b < std::ldexp(1.0f, e))
                        --e;
                    const float low = std::ldexp(1.0f, e);
                    lod = static_cast<float>(e - 1) + (b - low) / (2.0f * low - low);
                }
                copy->SetFloat(level, lod);
                for (int face = 0; face < 6; ++face)
                    if ((faceMask & (1 << face)) != 0)
                        quad(S, k, face, *copy);
            }
            answer = (faceMask >> 5) & 1;
        }
        else if (S != D && size >= 2)
        {
            // The odd mips written into the destination go back to the source.
            int s = size / 2;
            for (int i = 1;; i += 2)
            {
                const int roundSize = s;
                if (i >= first && i <= last)
                {
                    copyMip(D, S, i);
                    answer = (s == 1 && (faceMask & 32) != 0) ? 1 : 0;
                }
                s /= 4;
                if (roundSize <= 3)
                    break;
            }
        }
        RenderTexture::SetActive(nullptr);
    }
    if (answer == 1)
        SetFilter(*S, kFilterTrilinear);
    if (began)
        device.EndFrame();
    return answer;
}
