// vivov: own unit
// The splash sequence: state and timing, the background and logo choices, and the frame drawing.

#include "Runtime/Graphics/SplashScreen.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/RenderTargetUtilities.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Time/RealtimeClock.h"

namespace SplashScreen
{
namespace
{
const char* const kEngineLogoName = "VivovSplash-cube.png";
// Configured logos use the first; the engine logo the one its style picks (0 dark, 1 light).
const ColorRGBAf kLogoColors[2] = {ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), ColorRGBAf(0.137f, 0.122f, 0.125f, 1.0f)};

struct SplashState
{
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    int32_t state = kNotStarted;
    float totalDuration = 0.0f;
    double startTime = 0.0;
    double stateStartTime = 0.0;
    double stepDuration = 0.0;
    double pauseStart = 0.0;
    double pausedTime = 0.0;
    Sprite* engineLogo = nullptr;
    Texture2D* logoTexture = nullptr;
    Material* logoMaterial = nullptr;
    Rect logoUVs;
    int32_t logoIndex = 0;
    float logoAspect = 1.0f;
    float engineLogoAspect = 1.0f;
    ColorRGBAf logoColor = kLogoColors[0];
    bool rendering = false;
    bool paused = false;
    bool engineLogoSeparate = false;
    bool showingEngineLogo = false;
    Texture2D* backgroundImage = nullptr;
    std::vector<void (*)(int32_t)> callbacks;
};
SplashState g_Splash;

double Now()
{
    return GetRealtimeSinceStartup();
}

const SplashScreenSettings* (*g_SettingsSource)() = nullptr;

const SplashScreenSettings* Settings()
{
    if (g_SettingsSource != nullptr)
        return g_SettingsSource();
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? &settings->GetSplashScreenSettings() : nullptr;
}

void SetState(int32_t state)
{
    g_Splash.state = state;
    const std::vector<void (*)(int32_t)> callbacks = g_Splash.callbacks;
    for (auto* callback : callbacks)
        callback(state);
}

float Linear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

ColorRGBAf Linearized(const ColorRGBAf& c)
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->GetActiveColorSpace() != 1)
        return c;
    return ColorRGBAf(Linear(c.r), Linear(c.g), Linear(c.b), c.a);
}

Rect SpriteUVs(const Sprite& sprite, const Texture2D& texture)
{
    const SpriteRect& r = sprite.GetRenderData().textureRect;
    const float w = static_cast<float>(std::max(texture.GetDataWidth(), 1)), h = static_cast<float>(std::max(texture.GetDataHeight(), 1));
    return Rect{r.x / w, r.y / h, r.width / w, r.height / h};
}

float SpriteAspect(const Sprite& sprite)
{
    const SpriteRect& r = sprite.GetRect();
    return r.height > 0.0f ? r.width / r.height : 1.0f;
}

void ShowEngineLogo(float duration)
{
    g_Splash.showingEngineLogo = true;
    g_Splash.stepDuration = std::max(duration, 2.0f);
    g_Splash.logoAspect = g_Splash.engineLogoAspect;
    Texture2D* texture = g_Splash.engineLogo != nullptr ? static_cast<Texture2D*>(g_Splash.engineLogo->GetRenderData().texture) : nullptr;
    g_Splash.logoTexture = texture;
    if (texture != nullptr)
        g_Splash.logoUVs = SpriteUVs(*g_Splash.engineLogo, *texture);
    const SplashScreenSettings* settings = Settings();
    g_Splash.logoColor = LogoColor(settings != nullptr ? settings->m_SplashScreenLogoStyle : 1);
}

bool SelectLogo(int32_t index)
{
    const SplashScreenSettings* settings = Settings();
    if (settings == nullptr || index < 0 || static_cast<size_t>(index) >= settings->m_SplashScreenLogos.size())
        return false;
    g_Splash.logoIndex = index;
    const SplashScreenLogo& entry = settings->m_SplashScreenLogos[index];
    Sprite* sprite = entry.logo;
    if (sprite != nullptr && sprite == g_Splash.engineLogo)
    {
        ShowEngineLogo(entry.duration);
        return true;
    }
    g_Splash.showingEngineLogo = false;
    g_Splash.stepDuration = std::max(entry.duration, 2.0f);
    Texture2D* texture = sprite != nullptr ? static_cast<Texture2D*>(sprite->GetRenderData().texture) : nullptr;
    g_Splash.logoTexture = texture;
    if (sprite != nullptr && texture != nullptr)
    {
        g_Splash.logoAspect = SpriteAspect(*sprite);
        g_Splash.logoColor = kLogoColors[0];
        g_Splash.logoUVs = SpriteUVs(*sprite, *texture);
    }
    return true;
}

Sprite* LoadEngineLogo()
{
    if (!AreBuiltinResourcesInitialized())
        return nullptr;
    return static_cast<Sprite*>(GetBuiltinResourceManager().GetResource(TypeOf<Sprite>(), kEngineLogoName));
}

// One textured quad in pixel coordinates; the colour is halved as the GUI texture shader doubles it.
void DrawQuad(Texture2D* texture, const Rect& uvs, const Rect& where, const ColorRGBAf& color)
{
    GfxDevice* device = GetGfxDevicePtr();
    PassStateContext* context = GetPassStateContextPtr();
    if (device == nullptr)
        return;
    if (g_Splash.logoMaterial != nullptr && context != nullptr)
    {
        g_Splash.logoMaterial->SetTexture(FastPropertyName("_MainTex").index, texture != nullptr ? texture->GetInstanceID() : 0);
        g_Splash.logoMaterial->SetPass(0, *context, 0);
    }
    device->ImmediateBegin(2, 0);
    device->ImmediateColor(color.r * 0.5f, color.g * 0.5f, color.b * 0.5f, color.a * 0.5f);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& c : corners)
    {
        device->ImmediateTexCoordAll(uvs.x + c[0] * uvs.width, uvs.y + c[1] * uvs.height, 0.0f);
        device->ImmediateVertex(where.x + c[0] * where.width, where.y + c[1] * where.height, 0.1f);
    }
    device->ImmediateEnd();
}

void DrawLogo(Texture2D* texture, const Rect& uvs, float aspect, const Rect& target, bool lower, bool zoom, float maxAlpha, double start,
              double end, const ColorRGBAf& color)
{
    const double now = Now();
    const float alpha = std::min(LogoAlpha(now, start, end), maxAlpha);
    if (alpha <= 0.0f)
        return;
    const float factor = zoom ? 1.0f / (static_cast<float>(end - now) * g_Splash.logoZoom * 0.05f + 1.0f) : 1.0f;
    ColorRGBAf c = Linearized(color);
    c.a *= alpha;
    DrawQuad(texture, uvs, PlaceLogo(aspect, 1.0f, target, lower, factor), c);
}
} // namespace

// ---- the sequence ----

void Begin(bool rendering)
{
    SetState(kShowingLogos);
    const SplashScreenSettings* settings = Settings();
    const int32_t animation = settings != nullptr ? settings->m_SplashScreenAnimation : 0;
    if (animation == 2 && settings != nullptr)
    {
        g_Splash.backgroundZoom = settings->m_SplashScreenBackgroundAnimationZoom;
        g_Splash.logoZoom = settings->m_SplashScreenLogoAnimationZoom;
    }
    else if (animation == 1)
        g_Splash.backgroundZoom = 0.2f, g_Splash.logoZoom = 0.6f;
    else
        g_Splash.backgroundZoom = g_Splash.logoZoom = 0.0f;

    g_Splash.engineLogo = LoadEngineLogo();
    float total = 0.0f;
    bool engineLogoListed = false;
    if (settings != nullptr)
        for (const SplashScreenLogo& logo : settings->m_SplashScreenLogos)
        {
            total += std::max(logo.duration, 2.0f);
            if (g_Splash.engineLogo != nullptr && static_cast<Sprite*>(logo.logo) == g_Splash.engineLogo)
                engineLogoListed = true;
        }
    g_Splash.totalDuration = std::max(total, 2.0f);
    if (g_Splash.engineLogo != nullptr)
    {
        if (g_Splash.logoMaterial == nullptr)
            if (Shader* shader = ScriptMapper::FindShader("Hidden/Internal-GUITexture"))
                g_Splash.logoMaterial = Material::CreateMaterial(shader, 61);
        g_Splash.engineLogoAspect = SpriteAspect(*g_Splash.engineLogo);
    }
    const bool wantEngineLogo = settings != nullptr && settings->m_ShowVivovSplashLogo && g_Splash.engineLogo != nullptr;
    g_Splash.engineLogoSeparate = wantEngineLogo && !engineLogoListed;
    if (!SelectLogo(0))
    {
        if (wantEngineLogo)
            ShowEngineLogo(0.0f);
        else
            g_Splash.stepDuration = 0.0;
    }
    g_Splash.startTime = g_Splash.stateStartTime = Now();
    g_Splash.rendering = rendering;
}

void Update()
{
    if (g_Splash.paused)
        return;
    if (g_Splash.state == kNotStarted)
        Begin(true);
    if (g_Splash.state == kFinished)
        return;
    const double now = Now();
    if (now - g_Splash.stateStartTime < g_Splash.stepDuration)
        return;
    if (g_Splash.state == kShowingLogos)
    {
        if (!SelectLogo(g_Splash.logoIndex + 1))
        {
            SetState(kFadingOut);
            g_Splash.stepDuration = 0.5;
        }
    }
    else if (g_Splash.state == kFadingOut)
    {
        SetState(kFinished);
        g_Splash.rendering = false;
    }
    g_Splash.stateStartTime = now;
}

bool IsFinished()
{
    return g_Splash.state > kShowingLogos;
}

bool IsDone()
{
    if (g_Splash.state != kNotStarted)
    {
        Update();
        return g_Splash.state == kFinished;
    }
    const SplashScreenSettings* settings = Settings();
    return settings == nullptr || !settings->GetShowVivovSplashScreen();
}

void SetPaused(bool paused)
{
    if (paused == g_Splash.paused)
        return;
    g_Splash.paused = paused;
    if (paused)
        g_Splash.pauseStart = Now();
    else
        g_Splash.pausedTime += Now() - g_Splash.pauseStart;
}

void Unload()
{
    if (g_Splash.engineLogo != nullptr && AreBuiltinResourcesInitialized())
    {
        GetBuiltinResourceManager().UnloadResource(TypeOf<Sprite>(), kEngineLogoName);
        GetBuiltinResourceManager().UnloadResource(TypeOf<Texture2D>(), kEngineLogoName);
    }
    g_Splash.engineLogo = nullptr;
    g_Splash.logoTexture = nullptr;
}

void SetSettingsSource(const SplashScreenSettings* (*source)())
{
    g_SettingsSource = source;
}

int32_t GetState()
{
    return g_Splash.state;
}

void AddStateCallback(void (*callback)(int32_t))
{
    g_Splash.callbacks.push_back(callback);
}

void RemoveStateCallback(void (*callback)(int32_t))
{
    auto& list = g_Splash.callbacks;
    list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

void Reset()
{
    if (g_Splash.logoMaterial != nullptr)
        DeleteObject(g_Splash.logoMaterial);
    std::vector<void (*)(int32_t)> callbacks;
    callbacks.swap(g_Splash.callbacks);
    g_Splash = SplashState();
    g_Splash.callbacks.swap(callbacks);
}

// ---- helpers ----

Texture2D* ChooseBackgroundImage(const SplashScreenSettings& settings, float screenWidth, float screenHeight, float& aspect, Rect& uvs)
{
    Texture2D* portrait = settings.m_SplashScreenBackgroundPortrait;
    const bool usePortrait = screenHeight > screenWidth && portrait != nullptr;
    const SplashScreenSettings::UVRect& r = usePortrait ? settings.GetBackgroundPortraitUvs() : settings.GetBackgroundLandscapeUvs();
    aspect = usePortrait ? settings.GetBackgroundPortraitAspect() : settings.GetBackgroundLandscapeAspect();
    uvs = Rect{r.x, r.y, r.width, r.height};
    return usePortrait ? portrait : static_cast<Texture2D*>(settings.m_SplashScreenBackgroundLandscape);
}

Rect FitBackgroundRect(const Rect& uvs, float a, float w, float h)
{
    Rect r = uvs;
    if (a <= 0.0f || w <= 0.0f || h <= 0.0f)
        return r;
    if (w > a * h)
        r.height = uvs.height * (1.0f - (w / a - h) / (w / a));
    else
        r.width = uvs.width * (1.0f - (a * h - w) / (a * h));
    r.x = uvs.x + (uvs.width - r.width) * 0.5f;
    r.y = uvs.y + (uvs.height - r.height) * 0.5f;
    return r;
}

ColorRGBAf BackgroundColor(const SplashScreenSettings& settings, bool hasImage)
{
    if (hasImage)
        return kLogoColors[0];
    const ColorRGBAf& c = settings.m_SplashScreenBackgroundColor;
    const float o = settings.GetOverlayOpacity();
    if (o > 0.0f)
    {
        if (settings.m_SplashScreenLogoStyle == 1)
        {
            const float m = std::max({c.r, c.g, c.b});
            if (m > 0.5f)
            {
                const float k = (1.0f - 0.5f / m) * o;
                return ColorRGBAf(c.r * (1 - k), c.g * (1 - k), c.b * (1 - k), 1.0f);
            }
        }
        else
        {
            const float m = std::min({c.r, c.g, c.b});
            if (m < 0.5f)
            {
                const float k = (1.0f - 0.5f / (1.0f - m)) * o;
                return ColorRGBAf(k + c.r * (1 - k), k + c.g * (1 - k), k + c.b * (1 - k), 1.0f);
            }
        }
    }
    return ColorRGBAf(c.r, c.g, c.b, 1.0f);
}

float LogoAlpha(double t, double start, double end)
{
    const double a = std::min(std::min(end - t, t - start) / 0.8, 1.0);
    return static_cast<float>(std::max(a, 0.0));
}

Rect PlaceLogo(float aspect, float scale, const Rect& target, bool lower, float zoomFactor)
{
    float w = target.width, h = target.height;
    if (aspect > 0.0f && h > 0.0f)
    {
        if (w / h > aspect)
            w = aspect * h;
        else
            h = w / aspect;
    }
    Rect r;
    r.width = zoomFactor * scale * w;
    r.height = zoomFactor * scale * h;
    r.x = target.x + (target.width - r.width) * 0.5f;
    r.y = lower ? target.y : target.y + (target.height - r.height) * 0.5f;
    return r;
}

ColorRGBAf LogoColor(int32_t style)
{
    return style == 0 ? kLogoColors[1] : kLogoColors[0];
}

// ---- the frame ----

void Draw()
{
    if (!IsDone())
    {
        DrawSplashFrame(g_Splash.state < kFadingOut);
        return;
    }
    g_Splash.backgroundImage = nullptr;
    Unload();
}

void DrawSplashFrame(bool clearBackground)
{
    Update();
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    if (!device->IsValidState())
    {
        device->HandleInvalidState();
        return;
    }
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
        device->BeginFrame();
    const SplashScreenSettings* settings = Settings();
    if (clearBackground && settings != nullptr)
    {
        const ColorRGBAf c = Linearized(settings->m_SplashScreenBackgroundColor);
        const float color[4] = {c.r, c.g, c.b, c.a};
        if (PassStateContext* context = GetPassStateContextPtr())
            ClearRenderTarget(7, color, 1.0f, 0, *context);
        else
            device->Clear(7, color, 1.0f, 0);
    }
    const Matrix4x4f world = device->GetWorldMatrix(), view = device->GetViewMatrix(), projection = device->GetProjectionMatrix();
    const float W = static_cast<float>(device->GetActiveRenderTargetWidth()), H = static_cast<float>(device->GetActiveRenderTargetHeight());
    device->SetViewport(GfxRectInt{0, 0, static_cast<int32_t>(W), static_cast<int32_t>(H)});
    Matrix4x4f identity, ortho;
    identity.SetIdentity();
    ortho.SetOrtho(0.0f, W, 0.0f, H, -1.0f, 100.0f);
    device->SetWorldMatrix(identity);
    device->SetViewMatrix(identity);
    device->SetProjectionMatrix(ortho);

    if (g_Splash.state != kFinished && settings != nullptr)
    {
        const double now = Now();
        float aspect = 1.0f;
        Rect uvs;
        g_Splash.backgroundImage = ChooseBackgroundImage(*settings, W, H, aspect, uvs);
        ColorRGBAf background = Linearized(BackgroundColor(*settings, g_Splash.backgroundImage != nullptr));
        if (g_Splash.state == kFadingOut && !g_Splash.paused)
        {
            const float t = std::clamp(2.0f * static_cast<float>(std::min(now - g_Splash.stateStartTime, 0.5)), 0.0f, 1.0f);
            background.a *= 1.0f - (3.0f * t * t - 2.0f * t * t * t);
        }
        const Rect screen{0.0f, 0.0f, W, H};
        if (g_Splash.backgroundImage != nullptr)
        {
            Rect fitted = FitBackgroundRect(uvs, aspect, W, H);
            const float z = g_Splash.backgroundZoom * 0.05f, D = g_Splash.totalDuration;
            const float B = (z * (D - static_cast<float>(now - g_Splash.startTime)) + 1.0f) / (z * D + 1.0f);
            const Rect shrunk{fitted.x + fitted.width * (1 - B) * 0.5f, fitted.y + fitted.height * (1 - B) * 0.5f, fitted.width * B, fitted.height * B};
            DrawQuad(g_Splash.backgroundImage, shrunk, screen, background);
        }
        else
            DrawQuad(builtintex::GetWhiteTexture(), Rect{0, 0, 1, 1}, screen, background);

        if (g_Splash.state == kShowingLogos)
        {
            const float m = std::min(W, H);
            const Rect area{(W - m) / 4, (H - m) / 4, (W + m) / 2, (H + m) / 2};
            const double stepEnd = g_Splash.stateStartTime + g_Splash.stepDuration;
            if (g_Splash.engineLogoSeparate)
            {
                DrawLogo(g_Splash.logoTexture, g_Splash.logoUVs, g_Splash.logoAspect, Rect{area.x, H / 2, area.width, H / 2}, true, true, 0.8f,
                         g_Splash.stateStartTime, stepEnd, g_Splash.logoColor);
                Texture2D* engineTexture = static_cast<Texture2D*>(g_Splash.engineLogo->GetRenderData().texture);
                const Rect engineUVs = engineTexture != nullptr ? SpriteUVs(*g_Splash.engineLogo, *engineTexture) : Rect{0, 0, 1, 1};
                const float h = 0.21f * m;
                DrawLogo(engineTexture, engineUVs, g_Splash.engineLogoAspect,
                         Rect{area.x, area.y + 0.15f * area.height + area.height / 8 - h / 2, area.width, h}, false, false, 1.0f, g_Splash.startTime,
                         g_Splash.startTime + g_Splash.totalDuration, LogoColor(settings->m_SplashScreenLogoStyle));
            }
            else
            {
                Rect target = area;
                if (g_Splash.showingEngineLogo)
                {
                    target.height = 0.21f * m;
                    target.y = area.y + (area.height - target.height) / 2;
                }
                DrawLogo(g_Splash.logoTexture, g_Splash.logoUVs, g_Splash.logoAspect, target, false, true, g_Splash.showingEngineLogo ? 1.0f : 0.8f,
                         g_Splash.stateStartTime, stepEnd, g_Splash.logoColor);
            }
        }
    }
    device->SetWorldMatrix(world);
    device->SetViewMatrix(view);
    device->SetProjectionMatrix(projection);
    if (beganFrame)
        device->EndFrame();
}
} // namespace SplashScreen
