// The module interface slots.

#include "Runtime/BaseClasses/ModuleInterfaces.h"

namespace
{
IIMGUI* g_IMGUI = nullptr;
IPhysics* g_Physics = nullptr;
TextRendering::ITextRendering* g_TextRendering = nullptr;
IUISystem* g_UISystem = nullptr;
IVideo* g_Video = nullptr;
IAnimation* g_Animation = nullptr;
ICaptureScreenshot* g_CaptureScreenshot = nullptr;
IWind* g_Wind = nullptr;
IParticleSystem* g_ParticleSystem = nullptr;
IPhysics2D* g_Physics2D = nullptr;
IRaycast* g_Raycast = nullptr;
IAnalytics* g_Analytics = nullptr;
IAnimationStateNetworkProvider* g_AnimationStateNetworkProvider = nullptr;
IAssetBundle* g_AssetBundle = nullptr;
IAudio* g_Audio = nullptr;
IEnlighten* g_Enlighten = nullptr;
} // namespace

IIMGUI* GetIIMGUI() { return g_IMGUI; }
void SetIIMGUI(IIMGUI* module) { g_IMGUI = module; }
IPhysics* GetIPhysics() { return g_Physics; }
void SetIPhysics(IPhysics* module) { g_Physics = module; }
TextRendering::ITextRendering* GetITextRendering() { return g_TextRendering; }
void SetITextRendering(TextRendering::ITextRendering* module) { g_TextRendering = module; }
void SetIUISystem(IUISystem* module) { g_UISystem = module; }
void SetIVideo(IVideo* module) { g_Video = module; }
IAnimation* GetIAnimation() { return g_Animation; }
void SetIAnimation(IAnimation* module) { g_Animation = module; }
ICaptureScreenshot* GetICaptureScreenshot() { return g_CaptureScreenshot; }
void SetICaptureScreenshot(ICaptureScreenshot* module) { g_CaptureScreenshot = module; }
IWind* GetIWind() { return g_Wind; }
void SetIWind(IWind* module) { g_Wind = module; }
IParticleSystem* GetIParticleSystem() { return g_ParticleSystem; }
void SetIParticleSystem(IParticleSystem* module) { g_ParticleSystem = module; }
IPhysics2D* GetIPhysics2D() { return g_Physics2D; }
void SetIPhysics2D(IPhysics2D* module) { g_Physics2D = module; }
IRaycast* GetIRaycast() { return g_Raycast; }
void SetIRaycast(IRaycast* module) { g_Raycast = module; }
void SetIAnalytics(IAnalytics* module) { g_Analytics = module; }
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider() { return g_AnimationStateNetworkProvider; }
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module) { g_AnimationStateNetworkProvider = module; }
IAssetBundle* GetIAssetBundle() { return g_AssetBundle; }
void SetIAssetBundle(IAssetBundle* module) { g_AssetBundle = module; }
IAudio* GetIAudio() { return g_Audio; }
void SetIAudio(IAudio* module) { g_Audio = module; }
IEnlighten* GetIEnlighten() { return g_Enlighten; }
void SetIEnlighten(IEnlighten* module) { g_Enlighten = module; }
IVRDevice* GetVRDevice() { return nullptr; }
