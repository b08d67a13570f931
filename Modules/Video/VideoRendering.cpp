#include "Modules/Video/VideoRendering.h"

#include <cctype>
#include <cmath>
#include <string>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/ScreenProjection.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/Word.h"

namespace video
{
const char* const kVideoDecodeShaderName = "Hidden/VideoDecode";
const char* const kVideoDecodePassNames[7] = {"YCbCr_TO_RGB1",
                                              "YCbCrA_TO_RGBAFull",
                                              "YCbCrA_TO_RGBA",
                                              "Flip_RGBA_To_RGBA",
                                              "Flip_RGBASplit_To_RGBA",
                                              "Flip_SemiPlanarYCbCr_To_RGB1",
                                              "Flip_SemiPlanarYCbCrA_To_RGBA"};

namespace
{
constexpr const char* kCompositePassName = "Composite_RGBA_TO_RGBA";
// Hidden and never saved.
constexpr uint32_t kDecodeMaterialHideFlags = 61;
// The device's immediate-mode quads.
constexpr int kImmediateQuads = 2;

struct DecodeTable
{
    bool built = false;
    Material* material = nullptr;
    VideoDecodePass entries[kVideoDecodePassCount];
    VideoDecodePass composite;
};
DecodeTable g_Table;

struct PropertyIds
{
    int32_t mainTex = FastPropertyName("_MainTex").index;
    int32_t secondTex = FastPropertyName("_SecondTex").index;
    int32_t thirdTex = FastPropertyName("_ThirdTex").index;
    int32_t alphaParam = FastPropertyName("_AlphaParam").index;
    int32_t rightEyeOffset = FastPropertyName("_RightEyeUVOffset").index;
};
const PropertyIds& Ids()
{
    static const PropertyIds ids;
    return ids;
}

std::string Upper(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

Material* CreateVideoDecodeMaterial()
{
    Shader* shader = ScriptMapper::FindShader(kVideoDecodeShaderName);
    if (shader == nullptr)
    {
        ErrorString(FormatString("Could not find material %s", kVideoDecodeShaderName).c_str());
        return nullptr;
    }
    if (shader->GetRuntimeShader() == nullptr)
    {
        ErrorString(FormatString("Shader %s in material %s contains no internal shader.", shader->GetName(), kVideoDecodeShaderName).c_str());
        return nullptr;
    }
    Material* material = Material::CreateMaterial(shader, kDecodeMaterialHideFlags);
    if (material == nullptr)
        ErrorString(FormatString("Could not find material %s", kVideoDecodeShaderName).c_str());
    else if (material->GetShader() == nullptr)
        ErrorString(FormatString("Material %s contains no shader.", material->GetName()).c_str());
    return material;
}

VideoDecodePass FindVideoDecodePass(Material* material, const char* name)
{
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime != nullptr && !runtime->subShaders.empty())
    {
        const std::string wanted = Upper(name);
        const std::vector<Pass*>& passes = runtime->subShaders[0]->passes;
        for (size_t i = 0; i < passes.size(); ++i)
            if (passes[i] != nullptr && Upper(std::string(passes[i]->name.c_str())) == wanted)
                return {int32_t(i), material};
    }
    ErrorString(FormatString("Could not find video decode shader pass %s in shader %s", name, shader != nullptr ? shader->GetName() : "<not found>")
                    .c_str());
    return {};
}

bool Blit(int32_t entry, int32_t source, int32_t second, int32_t third, int32_t destination)
{
    const VideoDecodePass pass = GetVideoDecodePass(entry);
    PassStateContext* context = GetPassStateContextPtr();
    if (pass.material == nullptr || pass.pass < 0 || context == nullptr)
        return false;
    Material& material = *pass.material;
    if (second != 0)
        material.SetTexture(Ids().secondTex, second);
    if (third != 0 && entry <= 2)
        material.SetTexture(Ids().thirdTex, third);
    material.SetFloat(Ids().alphaParam, 1.0f);
    const float zero[4] = {0, 0, 0, 0};
    material.SetVector(Ids().rightEyeOffset, zero);
    if (RenderTexture* target = PPtr<RenderTexture>(destination).Dereference())
        target->DiscardContents(true, true);
    RenderTexture* previous = RenderTexture::GetActive();
    const float scale[2] = {1, 1}, offset[2] = {0, 0};
    BlitWithMaterial(*context, source, destination, 0, material, pass.pass, kBlitSetRenderTarget | kBlitSetMainTexture, -1, scale, offset);
    RenderTexture::SetActive(previous);
    return true;
}
} // namespace

void PrepareVideoDecodePasses()
{
    if (g_Table.built)
        return;
    g_Table.built = true;
    g_Table.material = CreateVideoDecodeMaterial();
    if (g_Table.material == nullptr)
        return;
    for (int i = 0; i < 7; ++i)
        g_Table.entries[i] = FindVideoDecodePass(g_Table.material, kVideoDecodePassNames[i]);
    g_Table.composite = FindVideoDecodePass(g_Table.material, kCompositePassName);
}

VideoDecodePass GetVideoDecodePass(int32_t entry)
{
    PrepareVideoDecodePasses();
    return entry >= 0 && entry < kVideoDecodePassCount ? g_Table.entries[entry] : VideoDecodePass();
}

VideoDecodePass GetVideoCompositePass()
{
    PrepareVideoDecodePasses();
    return g_Table.composite;
}

bool IsVideoDecodeShaderAvailable()
{
    return GetVideoDecodePass(0).material != nullptr;
}

bool VideoDecodeBlit(int32_t entry, int32_t source, int32_t destination)
{
    return Blit(entry, source, 0, 0, destination);
}

bool VideoDecodeBlit(int32_t entry, int32_t source, int32_t second, int32_t destination)
{
    return Blit(entry, source, second, 0, destination);
}

bool VideoDecodeBlit(int32_t entry, int32_t source, int32_t second, int32_t third, int32_t destination)
{
    return Blit(entry, source, second, third, destination);
}

void ReleaseVideoDecodeMaterials()
{
    if (g_Table.material != nullptr)
        DeleteObject(g_Table.material);
    g_Table = DecodeTable();
}

void ResetVideoDecodeAuxPasses()
{
    PrepareVideoDecodePasses();
    g_Table.entries[7] = VideoDecodePass();
    g_Table.entries[8] = VideoDecodePass();
}

VideoQuadUV ApplyVideo3DLayout(int32_t layout, float uLo, float vLo, float uHi, float vHi)
{
    VideoQuadUV q{uLo, vLo, uHi, vHi, {0, 0, 0, 0}};
    if (layout == kVideo3DSideBySide)
    {
        // The left eye samples the left half; the right eye one offset to the right.
        q.rightEyeOffset[0] = (uHi - uLo) * 0.5f;
        q.uHi = uLo + q.rightEyeOffset[0];
    }
    else if (layout == kVideo3DOverUnder)
    {
        // The left eye samples the upper half; the right eye the lower, one offset away.
        q.rightEyeOffset[1] = (vHi - vLo) * -0.5f;
        q.vLo = vLo - q.rightEyeOffset[1];
    }
    return q;
}

bool DrawVideoQuad(int32_t texture, int32_t layout, float x0, float y0, float x1, float y1, float z, float uLo, float vLo, float uHi,
                   float vHi, float alpha)
{
    const VideoDecodePass pass = GetVideoCompositePass();
    PassStateContext* context = GetPassStateContextPtr();
    if (pass.material == nullptr || pass.pass < 0 || context == nullptr)
        return true;
    Material& material = *pass.material;
    material.SetTexture(Ids().mainTex, texture);
    material.SetFloat(Ids().alphaParam, alpha);
    const VideoQuadUV q = ApplyVideo3DLayout(layout, uLo, vLo, uHi, vHi);
    material.SetVector(Ids().rightEyeOffset, q.rightEyeOffset);
    GfxDevice& device = GetGfxDevice();
    if (material.SetPass(pass.pass, *context, 0) != -1)
    {
        device.ImmediateBegin(kImmediateQuads, 0);
        device.ImmediateColor(1, 1, 1, 1);
        device.ImmediateTexCoordAll(q.uLo, q.vLo, 0);
        device.ImmediateVertex(x0, y0, z);
        device.ImmediateTexCoordAll(q.uLo, q.vHi, 0);
        device.ImmediateVertex(x0, y1, z);
        device.ImmediateTexCoordAll(q.uHi, q.vHi, 0);
        device.ImmediateVertex(x1, y1, z);
        device.ImmediateTexCoordAll(q.uHi, q.vLo, 0);
        device.ImmediateVertex(x1, y0, z);
        device.ImmediateEnd();
    }
    material.SetTexture(Ids().mainTex, 0);
    return true;
}

VideoRect ComputeVideoRect(int32_t aspectRatio, float W, float H, float vw, float vh, float ox)
{
    const float vwNZ = vw != 0.0f ? vw : 1.0f, vhNZ = vh != 0.0f ? vh : 1.0f, hNZ = H != 0.0f ? H : 1.0f;
    const float k = 1.0f + std::fabs(ox);
    auto fitVertically = [&] {
        const float s = vw * (H / vhNZ);
        return VideoRect{(W / 2 - s / 2) / W + ox / 2, 0.0f, s / W, 1.0f};
    };
    auto fitHorizontally = [&] {
        const float t = (W / vwNZ) * k * vh;
        return VideoRect{ox < 0.0f ? ox : 0.0f, (H / 2 - t / 2) / H, k, t / H};
    };
    const float a = vw / vhNZ, b = (W / hNZ) * k;
    switch (aspectRatio)
    {
        case kAspectNoScaling: return {(W / 2 - vw / 2) / W + ox / 2, (H / 2 - vh / 2) / H, vw / W, vh / H};
        case kAspectFitVertically: return fitVertically();
        case kAspectFitHorizontally: return fitHorizontally();
        case kAspectFitInside: return a > b ? fitHorizontally() : fitVertically();
        case kAspectFitOutside: return a < b ? fitHorizontally() : fitVertically();
        default: return {ox < 0.0f ? ox : 0.0f, 0.0f, k, 1.0f};
    }
}

int ChooseVideoCubeLayout(float c)
{
    if (c <= 0.4583333f)
        return 2;
    if (c < 1.0f)
        return 0;
    if (c < 3.6666667f)
        return 1;
    return 3;
}

const VideoCubeLayout& GetVideoCubeLayout(int layout)
{
    static const VideoCubeLayout kLayouts[4] = {
        {3, 4, {{2, 2}, {0, 2}, {1, 3}, {1, 1}, {1, 2}, {1, 0}}},
        {4, 3, {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {1, 1}, {3, 1}}},
        {1, 6, {{0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
        {6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
    };
    return kLayouts[layout >= 0 && layout < 4 ? layout : 0];
}

void RenderVideoToTarget(int32_t texture, const VideoDrawSettings& settings, RenderTexture* target, int width, int height, float ox)
{
    GfxDevice& device = GetGfxDevice();
    RenderTexture* previous = RenderTexture::GetActive();
    const bool toTexture = settings.renderMode == 2;
    if (toTexture && target != nullptr)
    {
        RenderTexture::SetActive(target, 0, -1);
        width = target->GetDataWidth();
        height = target->GetDataHeight();
        ox = 0.0f;
    }
    float vw = float(settings.videoWidth);
    if (settings.pixelAspectDenominator != 0 && !toTexture)
        vw = vw * float(settings.pixelAspectNumerator) / float(settings.pixelAspectDenominator);
    const float vh = float(settings.videoHeight);
    {
        DeviceMVPMatricesState saved(device);
        const VideoRect r = ComputeVideoRect(settings.aspectRatio, float(width), float(height), vw, vh, ox);
        const float sx = r.width != 0.0f ? r.width : 1.0f, sy = r.height != 0.0f ? r.height : 1.0f;
        Matrix4x4f projection, identity;
        projection.SetOrtho(-r.x / sx, (1.0f - r.x) / sx, -r.y / sy, (1.0f - r.y) / sy, -1.0f, 100.0f);
        identity.SetIdentity();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        if (texture != 0)
        {
            if (toTexture)
            {
                if (target != nullptr)
                {
                    const float clear[4] = {0, 0, 0, 0};
                    device.Clear(kGfxClearAll, clear, 1.0f, 0);
                }
                DrawVideoQuad(texture, kVideo3DNone, 0, 0, 1, 1, 0.0f, 0, 0, 1, 1, 1.0f);
            }
            else
            {
                // The far plane lies at the projection's far end; the near plane just inside 1.
                const float z = settings.renderMode == 0 ? -100.0f : 0.999999f;
                DrawVideoQuad(texture, settings.layout3D, 0, 0, 1, 1, z, 0, 0, 1, 1, settings.alpha);
            }
        }
    }
    RenderTexture::SetActive(previous);
}

void RenderVideoToCubemap(int32_t texture, int textureWidth, int textureHeight, RenderTexture* cube)
{
    if (texture == 0 || cube == nullptr || textureHeight == 0)
        return;
    const int layoutIndex = ChooseVideoCubeLayout(float(textureWidth) / float(textureHeight));
    const VideoCubeLayout& layout = GetVideoCubeLayout(layoutIndex);
    GfxDevice& device = GetGfxDevice();
    RenderTexture* previous = RenderTexture::GetActive();
    {
        DeviceMVPMatricesState saved(device);
        Matrix4x4f projection, identity;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        identity.SetIdentity();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(identity);
        device.SetWorldMatrix(identity);
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(cube, 0, face);
            const float column = float(layout.cells[face][0]), row = float(layout.cells[face][1]);
            const float columns = float(layout.columns), rows = float(layout.rows);
            // Faces are drawn flipped vertically; the bottom face of the vertical cross also
            // horizontally.
            const bool mirrored = layoutIndex == 0 && face == 5;
            DrawVideoQuad(texture, kVideo3DNone, mirrored ? 1.0f : 0.0f, mirrored ? 0.0f : 1.0f, mirrored ? 0.0f : 1.0f,
                          mirrored ? 1.0f : 0.0f, 0.0f, column / columns, row / rows, (column + 1.0f) / columns, (row + 1.0f) / rows,
                          1.0f);
        }
    }
    RenderTexture::SetActive(previous);
}
} // namespace video
