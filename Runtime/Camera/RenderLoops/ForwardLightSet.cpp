#include "Runtime/Camera/RenderLoops/ForwardLightSet.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
bool LightIsDirectional(const CulledLight& light)
{
    return light.light != nullptr && light.light->m_Type == kLightDirectional;
}

bool LightForcedPixel(const CulledLight& light)
{
    return light.renderMode == 1;
}

bool LightForcedVertex(const CulledLight& light)
{
    return light.renderMode == 2;
}

// Nothing bars a culled light from being the main light on this platform yet.
bool LightSkipsMain(const CulledLight&)
{
    return false;
}

float CutFade(const RendererLightEntry* c, int k, int n)
{
    if (k < 1 || k > n - 2)
        return 1.0f;
    const float span = c[k - 1].importance - c[k + 1].importance;
    if (!(span < 1000.0f))
        return 1.0f;
    return std::clamp((c[k].importance - c[k + 1].importance) / (span + 0.001f), 0.0f, 1.0f);
}
} // namespace

bool ForwardLightSet::SameAs(const ForwardLightSet& o) const
{
    return mainLight == o.mainLight && pixelCount == o.pixelCount && vertexCount == o.vertexCount && shSource == o.shSource &&
           lights == o.lights && std::fabs(pixelFade - o.pixelFade) <= 1e-6f && std::fabs(vertexFade - o.vertexFade) <= 1e-6f;
}

void AddLightToSH(const AABB& bounds, const CulledLight& light, SphericalHarmonicsL2& sh, float weight)
{
    if (light.light == nullptr)
        return;
    const LightSettingsBlock& l = *light.light;
    Vector3f direction;
    ColorRGBAf color = l.m_FinalColor;
    if (l.m_Type == kLightDirectional)
    {
        direction = -l.m_LocalToWorld.GetColumn3(2);
    }
    else
    {
        const Vector3f c = bounds.m_Center;
        const Vector3f e = bounds.m_Extent;
        const Vector3f v = l.m_LocalToWorld.GetPosition() - c;
        const float lengthSquared = SqrMagnitude(v);
        direction = lengthSquared <= 1e-30f ? Vector3f(0, 0, 0) : v / std::sqrt(lengthSquared);
        const float range = l.GetEffectiveRange();
        const float r2 = range * range;
        const float e2 = SqrMagnitude(e);
        const float d2 = std::max(lengthSquared, e2);
        float attenuation = 1.0f / (1.0f + 25.0f * d2 / r2);
        if (e2 > r2)
            attenuation *= r2 / e2;
        color = color * attenuation;
    }
    sh.AddDirectionalLight(direction, color * weight);
}

void BuildForwardLightSet(ForwardLightSet& out, const RendererLightEntry* candidatesIn, int countIn, const ForwardLightInputs& inputs,
                          const ForwardLightSettings& settings, bool filterBakedOnly, float occlusionOffset)
{
    out = ForwardLightSet();
    const uint32_t flags = settings.flags;
    const bool vertexLit = (flags & kForwardVertexLit) != 0;
    // 1. Baked-only lights filtered out.
    std::vector<RendererLightEntry> filtered;
    const RendererLightEntry* candidates = candidatesIn;
    int count = countIn;
    if (filterBakedOnly && !vertexLit)
    {
        for (int i = 0; i < countIn; ++i)
            if (candidatesIn[i].lightIndex < inputs.lightCount && inputs.lights[candidatesIn[i].lightIndex].bakeCategory != 2)
                filtered.push_back(candidatesIn[i]);
        candidates = filtered.data();
        count = static_cast<int>(filtered.size());
    }
    auto lightOf = [&inputs](const RendererLightEntry& e) -> const CulledLight* {
        return e.lightIndex < inputs.lightCount ? &inputs.lights[e.lightIndex] : nullptr;
    };
    // 2.
    out.shSource = static_cast<int32_t>((flags >> kForwardSHSourceShift) & 7u);
    SphericalHarmonicsL2 sh;
    std::vector<const CulledLight*> pixel, vertex;
    // 3. Vertex-lit: the first eight candidates.
    if (vertexLit)
    {
        for (int i = 0; i < std::min(count, 8); ++i)
            if (const CulledLight* l = lightOf(candidates[i]))
                vertex.push_back(l);
    }
    else
    {
        // 4. Main light.
        if (inputs.hasMainLight && inputs.lightCount > 0)
        {
            const CulledLight& main = inputs.lights[0];
            if ((main.cullingMask & (1u << (inputs.layer & 31))) != 0 && !LightSkipsMain(main))
                out.mainLight = &main;
        }
        if ((out.shSource == 0 || out.shSource == 1) && settings.ambient != nullptr)
            sh = *settings.ambient;
        // 5. The candidates.
        int lastPixel = -1;
        int lastVertex = -1;
        std::vector<int> vertexCandidate;
        if ((flags & kForwardNoAdditional) == 0)
        {
            for (int i = 0; i < count; ++i)
            {
                const CulledLight* l = lightOf(candidates[i]);
                if (l == nullptr)
                    continue;
                if (candidates[i].lightIndex == 0 && out.mainLight != nullptr && inputs.hasMainLight)
                    continue;
                if (out.mainLight == nullptr && LightIsDirectional(*l) && !LightForcedVertex(*l) && !LightSkipsMain(*l))
                {
                    out.mainLight = l;
                    continue;
                }
                bool isPixel = LightForcedPixel(*l) ||
                               (!LightForcedVertex(*l) && static_cast<int>(pixel.size()) < settings.pixelLightLimit);
                if ((flags & kForwardNoPixelAdditional) != 0)
                    isPixel = false;
                if (isPixel)
                {
                    pixel.push_back(l);
                    if (static_cast<int>(pixel.size()) == settings.pixelLightLimit && !LightForcedPixel(*l))
                        lastPixel = i;
                    continue;
                }
                if ((flags & kForwardLightmapped) != 0)
                    continue;
                if (LightIsDirectional(*l) || vertex.size() >= 4)
                {
                    AddLightToSH(inputs.bounds, *l, sh, 1.0f);
                }
                else
                {
                    vertex.push_back(l);
                    vertexCandidate.push_back(i);
                }
            }
            // 6. Pixel fade.
            out.pixelFade = CutFade(candidates, lastPixel, count);
            if (out.pixelFade != 1.0f && (flags & kForwardLightmapped) == 0)
            {
                const CulledLight* l = lightOf(candidates[lastPixel]);
                if (LightIsDirectional(*l))
                {
                    AddLightToSH(inputs.bounds, *l, sh, 1.0f - out.pixelFade);
                }
                else
                {
                    const bool full = vertex.size() >= 4;
                    vertex.insert(vertex.begin(), l);
                    vertexCandidate.insert(vertexCandidate.begin(), lastPixel);
                    if (full)
                    {
                        vertex.pop_back();
                        vertexCandidate.pop_back();
                    }
                }
            }
            // 7. Vertex fade at the last vertex light.
            if (!vertex.empty())
            {
                lastVertex = vertexCandidate.back();
                out.vertexFade = CutFade(candidates, lastVertex, count);
            }
        }
        // 8. SH from probes needs probe data, which no scene has yet.
        GetShaderConstants(sh, out.sh);
    }
    if (vertexLit)
        out.sh.SetDefault();
    out.pixelCount = static_cast<int32_t>(pixel.size());
    out.vertexCount = static_cast<int32_t>(vertex.size());
    out.lights = pixel;
    out.lights.insert(out.lights.end(), vertex.begin(), vertex.end());
    // 10. Occlusion: without probe or property-block data every light is unoccluded.
    (void)occlusionOffset;
    out.occlusion.assign(out.lights.size(), 1.0f);
}

void SetupForwardBaseLights(const ForwardLightSet& set, GfxDevice& device, PassStateContext& state, const LightPassTextures& textures)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    if (set.vertexCount > 0)
    {
        float posX[4] = {0, 0, 0, 0}, posY[4] = {0, 0, 0, 0}, posZ[4] = {0, 0, 0, 0}, atten[4] = {1, 1, 1, 1};
        for (int i = 0; i < 4; ++i)
        {
            BuiltinVectorValue color{0, 0, 0, 0};
            if (i < set.vertexCount && i < 4)
            {
                const size_t index = static_cast<size_t>(set.pixelCount + i);
                const LightSettingsBlock& l = *set.lights[index]->light;
                float weight = 1.0f;
                if (i == 0 && set.pixelFade != 1.0f)
                    weight = 1.0f - set.pixelFade;
                else if (i == std::min(set.vertexCount, 4) - 1)
                    weight = set.vertexFade;
                weight *= set.occlusion[index];
                const Vector3f p = l.m_LocalToWorld.GetPosition();
                posX[i] = p.x;
                posY[i] = p.y;
                posZ[i] = p.z;
                const float range = l.GetEffectiveRange();
                atten[i] = 25.0f / (range * range);
                const ColorRGBAf c = LightColorForShaders(l);
                color = BuiltinVectorValue{c.r * weight, c.g * weight, c.b * weight, c.a * weight};
            }
            values.SetVector(kShaderVecLightColor0 + i, color);
        }
        values.SetVector(kShaderVec4LightPosX0, BuiltinVectorValue{posX[0], posX[1], posX[2], posX[3]});
        values.SetVector(kShaderVec4LightPosX0 + 1, BuiltinVectorValue{posY[0], posY[1], posY[2], posY[3]});
        values.SetVector(kShaderVec4LightPosX0 + 2, BuiltinVectorValue{posZ[0], posZ[1], posZ[2], posZ[3]});
        values.SetVector(kShaderVec4LightPosX0 + 3, BuiltinVectorValue{atten[0], atten[1], atten[2], atten[3]});
        state.keywords.Enable(kKeywordVertexLightOn);
    }
    else
    {
        state.keywords.Disable(kKeywordVertexLightOn);
    }
    if (set.mainLight != nullptr && set.mainLight->light != nullptr)
    {
        // The main light is directional: its pass set-up is the one of any pass light.
        state.keywords.words[0] = SetupLightForPass(*set.mainLight->light, state.keywords.words[0], values, state.properties, textures, set.mainOcclusion);
    }
    else
    {
        values.SetVector(kShaderVecMainLightColor0, BuiltinVectorValue{0, 0, 0, 0});
        values.SetVector(kShaderVecWorldSpaceLightPos0, BuiltinVectorValue{0, 0, 0, 0});
    }
}

void GatherFixedFunctionLights(const ForwardLightSet& set, GfxDevice& device, PassStateContext& state)
{
    LightShaderData records[8];
    for (LightShaderData& r : records)
    {
        const float initial[15] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0};
        std::copy(initial, initial + 15, r.words);
        r.type = kLightDirectional;
    }
    const int count = std::min(set.vertexCount, 8);
    for (int i = 0; i < count; ++i)
    {
        const size_t index = static_cast<size_t>(set.pixelCount + i);
        const CulledLight& culled = *set.lights[index];
        if (culled.light == nullptr)
            continue;
        LightShaderData& r = records[i];
        r = culled.light->m_ShaderData;
        const float scale = culled.fade * set.occlusion[index];
        r.words[8] *= scale;
        r.words[9] *= scale;
        r.words[10] *= scale;
        r.words[11] = 1.0f;
    }
    SetupFixedFunctionLights(count, records, device, state);
}

void SetupFixedFunctionLights(int count, const LightShaderData* records, GfxDevice& device, PassStateContext& state)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    const Matrix4x4f view = device.GetViewMatrix();
    bool anySpot = false, anyLocal = false;
    count = std::clamp(count, 0, 8);
    for (int i = 0; i < count; ++i)
    {
        const float* w = records[i].words;
        values.SetVector(kShaderVecLightColor0 + i, BuiltinVectorValue{w[8], w[9], w[10], w[11]});
        const int type = records[i].type;
        if (type == kLightDirectional)
        {
            const Vector3f d = view.MultiplyVector3(Vector3f(w[0], w[1], w[2]));
            values.SetVector(kShaderVecLightPosition0 + i, BuiltinVectorValue{-d.x, -d.y, -d.z, 0.0f});
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(Vector3f(w[0], w[1], w[2]));
            values.SetVector(kShaderVecLightPosition0 + i, BuiltinVectorValue{p.x, p.y, p.z, 1.0f});
            anyLocal = true;
        }
        const float range = w[12];
        const float rangeSquared = range * range;
        const float falloff = rangeSquared > 0.0f ? 25.0f / rangeSquared : 0.0f;
        if (w[14] > 0.0f)
        {
            anySpot = true;
            const Vector3f s = view.MultiplyVector3(Vector3f(w[4], w[5], w[6]));
            values.SetVector(kShaderVecSpotDirection0 + i, BuiltinVectorValue{-s.x, -s.y, -s.z, 0.0f});
            const float a = w[14] * (3.14159265358979f / 180.0f); // degrees to radians
            const float outer = std::cos(a * 0.5f);
            const float difference = std::cos(a * 0.25f) - outer;
            values.SetVector(kShaderVecLightAtten0 + i, BuiltinVectorValue{outer, difference != 0.0f ? 1.0f / difference : 1.0f, falloff, rangeSquared});
        }
        else
        {
            values.SetVector(kShaderVecSpotDirection0 + i, BuiltinVectorValue{0.0f, 0.0f, 1.0f, 0.0f});
            values.SetVector(kShaderVecLightAtten0 + i, BuiltinVectorValue{-1.0f, 1.0f, falloff, rangeSquared});
        }
    }
    for (int i = count; i < 8; ++i)
    {
        values.SetVector(kShaderVecLightColor0 + i, BuiltinVectorValue{0.0f, 0.0f, 0.0f, 0.0f});
        values.SetVector(kShaderVecLightPosition0 + i, BuiltinVectorValue{0.0f, 0.0f, 1.0f, 0.0f});
    }
    values.SetVector(kShaderVecVertexLightParams, BuiltinVectorValue{static_cast<float>(count), 0.0f, 1.0f, 0.0f});
    uint64_t& keywords = state.keywords.words[0];
    keywords &= ~uint64_t(0x1F);
    if (anySpot)
        keywords |= 1u;
    else if (anyLocal)
        keywords |= 8u;
}
