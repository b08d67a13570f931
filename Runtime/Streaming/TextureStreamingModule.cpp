// Start-up and shut-down of the texture streaming manager, and its place in the texture, renderer,
// material and quality-level notices and in the player loop.

#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureStreamingHooks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Streaming/TextureStreamingManager.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
TextureStreamingManager* g_Manager = nullptr;

void UpdateTextureStreamingEntry()
{
    if (g_Manager != nullptr)
        g_Manager->Update();
}

void CreateTextureStreaming(void*)
{
    g_Manager = new TextureStreamingManager();

    TextureStreamingClientHooks& textures = GetTextureStreamingClientHooks();
    textures.addTexture = [](Texture2D& t) { g_Manager->AddTexture(t); };
    textures.removeTexture = [](Texture2D& t) { return g_Manager->RemoveTexture(t); };
    textures.isStreamingActive = [] { return g_Manager->IsStreamingActive(); };
    textures.getWantedLevel = [](const Texture2D& t) { return g_Manager->GetWantedLevel(t); };
    textures.getMaxLevelReduction = [] { return g_Manager->GetMaxLevelReduction(); };

    RendererStreamingHooks& renderers = GetRendererStreamingHooks();
    renderers.addRenderer = [](Renderer& r) { g_Manager->AddRenderer(r); };
    renderers.removeRenderer = [](Renderer& r) { return g_Manager->RemoveRenderer(r); };

    SetMaterialTexturesChangedHook([](Material& m) { g_Manager->MaterialTexturesChanged(m); });

    QualityApplyHooks& quality = GetQualityApplyHooks();
    quality.setStreamingActive = [](bool active) { g_Manager->SetActive(active); };
    quality.setStreamingMemoryBudget = [](float megabytes) { g_Manager->SetMemoryBudget(megabytes); };
    quality.getStreamingRenderersPerFrame = [] { return g_Manager->GetRenderersPerFrame(); };
    quality.setStreamingRenderersPerFrame = [](int32_t count) { g_Manager->SetRenderersPerFrame(count); };

    SetPlayerLoopSlot(kPlayerLoop_EarlyUpdate_UpdateTextureStreamingManager, &UpdateTextureStreamingEntry);
}

void DestroyTextureStreaming(void*)
{
    SetPlayerLoopSlot(kPlayerLoop_EarlyUpdate_UpdateTextureStreamingManager, nullptr);
    GetTextureStreamingClientHooks() = TextureStreamingClientHooks();
    GetRendererStreamingHooks() = RendererStreamingHooks();
    SetMaterialTexturesChangedHook(nullptr);
    QualityApplyHooks& quality = GetQualityApplyHooks();
    quality.setStreamingActive = nullptr;
    quality.setStreamingMemoryBudget = nullptr;
    quality.getStreamingRenderersPerFrame = nullptr;
    quality.setStreamingRenderersPerFrame = nullptr;
    delete g_Manager;
    g_Manager = nullptr;
}
} // namespace

TextureStreamingManager* GetTextureStreamingManagerPtr()
{
    return g_Manager;
}

void RegisterTextureStreamingModule()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, &CreateTextureStreaming, &DestroyTextureStreaming, 0, nullptr);
}
