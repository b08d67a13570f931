#pragma once
// The global interface slots through which the engine reaches its optional modules (physics, 2D
// physics, animation, audio, particles, text rendering, immediate-mode GUI, ...). A module's start-up
// stores its implementation object in its slot and its clean-up stores null again. Callers test the
// getter's result every time and take the path without the feature when it is null. The slots are
// written only on the main thread during start-up and shutdown; no lock guards them.

class Object;
struct TypeRecord;

// Immediate-mode GUI. Script behaviours with a GUI method register here.
class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    virtual void RegisterGUIBehaviour(Object* behaviour) = 0;
};

// 3D physics.
class IPhysics
{
public:
    virtual ~IPhysics() = default;
    // Stores the capsule collider's height and updates its physics shape.
    virtual void SetCapsuleColliderHeight(Object* capsuleCollider, float height) = 0;
};

namespace TextRendering
{
class ITextRendering
{
public:
    virtual ~ITextRendering() = default;
};
} // namespace TextRendering

class IUISystem
{
public:
    virtual ~IUISystem() = default;
};

class IVideo
{
public:
    virtual ~IVideo() = default;
};

// A property binding that the animation system drives (owned by the registering class).
class IAnimationBinding;

class IAnimation
{
public:
    virtual ~IAnimation() = default;
    // Registers the binding for a class under a binding type number.
    virtual void RegisterBinding(const TypeRecord* type, int bindingType, IAnimationBinding* binding) = 0;
};

class ICaptureScreenshot
{
public:
    virtual ~ICaptureScreenshot() = default;
};

class IWind
{
public:
    virtual ~IWind() = default;
};

class IParticleSystem
{
public:
    virtual ~IParticleSystem() = default;
};

class IPhysics2D
{
public:
    virtual ~IPhysics2D() = default;
};

class IRaycast
{
public:
    virtual ~IRaycast() = default;
};

class IAnalytics
{
public:
    virtual ~IAnalytics() = default;
};

class IAnimationStateNetworkProvider
{
public:
    virtual ~IAnimationStateNetworkProvider() = default;
};

class IAssetBundle
{
public:
    virtual ~IAssetBundle() = default;
    // Whether the record is the asset-bundle type.
    virtual bool IsAssetBundleType(const TypeRecord* type) const = 0;
};

class IAudio
{
public:
    virtual ~IAudio() = default;
};

// The global-illumination runtime.
class IEnlighten
{
public:
    virtual ~IEnlighten() = default;
};

class IVRDevice;

IIMGUI* GetIIMGUI();
void SetIIMGUI(IIMGUI* module);
IPhysics* GetIPhysics();
void SetIPhysics(IPhysics* module);
TextRendering::ITextRendering* GetITextRendering();
void SetITextRendering(TextRendering::ITextRendering* module);
// Filled by the UI module's canvas manager; nothing reads it.
void SetIUISystem(IUISystem* module);
// Filled by the video module; nothing reads it.
void SetIVideo(IVideo* module);
IAnimation* GetIAnimation();
void SetIAnimation(IAnimation* module);
ICaptureScreenshot* GetICaptureScreenshot();
void SetICaptureScreenshot(ICaptureScreenshot* module);
IWind* GetIWind();
void SetIWind(IWind* module);
IParticleSystem* GetIParticleSystem();
void SetIParticleSystem(IParticleSystem* module);
IPhysics2D* GetIPhysics2D();
void SetIPhysics2D(IPhysics2D* module);
IRaycast* GetIRaycast();
void SetIRaycast(IRaycast* module);
// Filled by the analytics module; nothing reads it.
void SetIAnalytics(IAnalytics* module);
IAnimationStateNetworkProvider* GetIAnimationStateNetworkProvider();
void SetIAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module);
IAssetBundle* GetIAssetBundle();
void SetIAssetBundle(IAssetBundle* module);
IAudio* GetIAudio();
void SetIAudio(IAudio* module);
IEnlighten* GetIEnlighten();
void SetIEnlighten(IEnlighten* module);
// No module of this system provides a VR device: always null, so callers take their non-VR path.
IVRDevice* GetVRDevice();
