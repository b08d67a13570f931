#pragma once
// The project's player settings: names, screen and orientation defaults, rendering switches, input,
// audio-session and analytics switches, the splash screen, the supported aspect ratios, the VR
// device settings and the settings of other platforms that are stored and carried along. Loaded from
// "globalgamemanagers" into manager slot 0.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/AssetTypeForwards.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/SplashScreenSettings.h"
#include "Runtime/Utilities/dynamic_array.h"

// The aspect ratios the player supports. Stored in the order 4:3, 5:4, 16:10, 16:9, Others.
struct AspectRatios
{
    bool others = true;
    bool ratio4x3 = true;
    bool ratio5x4 = true;
    bool ratio16x10 = true;
    bool ratio16x9 = true;

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(ratio4x3, "4:3");
        transfer.Transfer(ratio5x4, "5:4");
        transfer.Transfer(ratio16x10, "16:10");
        transfer.Transfer(ratio16x9, "16:9");
        transfer.Transfer(others, "Others");
        transfer.Align();
    }
};

// The VR device settings, stored and carried along.
struct VRSettings
{
    struct DeviceNone
    {
        static const char* GetTypeString() { return "DeviceNone"; }
        template<class TransferFunction>
        void Transfer(TransferFunction&) {}
    };
    struct Cardboard
    {
        int32_t depthFormat = 0;
        bool enableTransitionView = false;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            // An alignment of the binary form only (it never adds bytes after an int).
            if constexpr (!TransferFunction::kIsTypeTreeBuild)
                transfer.Align();
            transfer.Transfer(enableTransitionView, "enableTransitionView");
            transfer.Align();
        }
    };
    struct Daydream
    {
        int32_t depthFormat = 0;
        bool useSustainedPerformanceMode = false;
        bool enableVideoLayer = false;
        bool useProtectedVideoMemory = false;
        int32_t minimumSupportedHeadTracking = 0;
        int32_t maximumSupportedHeadTracking = 1;
        static const char* GetTypeString() { return "Google"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(useSustainedPerformanceMode, "useSustainedPerformanceMode");
            transfer.Transfer(enableVideoLayer, "enableVideoLayer");
            transfer.Transfer(useProtectedVideoMemory, "useProtectedVideoMemory");
            transfer.Align();
            transfer.Transfer(minimumSupportedHeadTracking, "minimumSupportedHeadTracking");
            transfer.Transfer(maximumSupportedHeadTracking, "maximumSupportedHeadTracking");
            transfer.Align();
        }
    };
    struct HoloLens
    {
        int32_t depthFormat = 1;
        bool depthBufferSharingEnabled = true;
        static const char* GetTypeString() { return "HoloLens"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(depthFormat, "depthFormat");
            transfer.Transfer(depthBufferSharingEnabled, "depthBufferSharingEnabled");
            transfer.Align();
        }
    };
    struct Oculus
    {
        bool sharedDepthBuffer = true;
        bool dashSupport = true;
        bool lowOverheadMode = false;
        bool protectedContext = false;
        bool v2Signing = false;
        static const char* GetTypeString() { return "Oculus"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(sharedDepthBuffer, "sharedDepthBuffer");
            transfer.Transfer(dashSupport, "dashSupport");
            transfer.Transfer(lowOverheadMode, "lowOverheadMode");
            transfer.Transfer(protectedContext, "protectedContext");
            transfer.Transfer(v2Signing, "v2Signing");
            transfer.Align();
        }
    };

    DeviceNone none;
    Cardboard cardboard;
    Daydream daydream;
    HoloLens hololens;
    Oculus oculus;
    bool enable360StereoCapture = false;

    static const char* GetTypeString() { return "VRSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(none, "none");
        transfer.Align();
        transfer.Transfer(cardboard, "cardboard");
        transfer.Transfer(daydream, "daydream");
        transfer.Transfer(hololens, "hololens");
        transfer.Transfer(oculus, "oculus");
        transfer.Transfer(enable360StereoCapture, "enable360StereoCapture");
        transfer.Align();
    }
};

class PlayerSettings : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(PlayerSettings, GlobalGameManager, PlayerSettings)
public:
    static constexpr int kStackTraceTypeCount = 6;

    explicit PlayerSettings(MemLabelId label);
    ~PlayerSettings() override = default;

    void Reset() override;
    // Brings stored values into range, without a message.
    void CheckConsistency() override;
    // Hands the stack-trace settings to the log system.
    void AwakeAfterLoad(int32_t mode) override;

    // Index 0 portrait, 1 upside down, 2 landscape right, 3 landscape left; others log
    // "orientation out of range" and answer false.
    bool GetAutorotationAllowed(int orientation) const;
    int GetActiveColorSpace() const { return m_ActiveColorSpace; }
    SplashScreenSettings& GetSplashScreenSettings() { return m_SplashScreen; }
    const SplashScreenSettings& GetSplashScreenSettings() const { return m_SplashScreen; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    VivovGUID productGUID;
    bool AndroidProfiler = false;
    bool AndroidFilterTouchesWhenObscured = false;
    bool AndroidEnableSustainedPerformanceMode = false;
    int32_t defaultScreenOrientation = 4;
    int32_t targetDevice = 2;
    bool useOnDemandResources = false;
    int32_t accelerometerFrequency = 60;
    core::string companyName;
    core::string productName;
    PPtr<Texture2D> defaultCursor;
    Vector2f cursorHotspot;
    PPtr<Texture2D> m_HolographicTrackingLossScreen;
    int32_t defaultScreenWidth = 1024;
    int32_t defaultScreenHeight = 768;
    int32_t defaultScreenWidthWeb = 960;
    int32_t defaultScreenHeightWeb = 600;
    int32_t m_StereoRenderingPath = 0;
    int32_t m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool mobileMTRenderingBaked = false;
    dynamic_array<int32_t> m_StackTraceTypes;
    int32_t iosShowActivityIndicatorOnLoading = -1;
    int32_t androidShowActivityIndicatorOnLoading = -1;
    int32_t displayResolutionDialog = 1;
    bool iosUseCustomAppBackgroundBehavior = false;
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool preserveFramebufferAlpha = false;
    bool disableDepthAndStencilBuffers = false;
    bool androidStartInFullscreen = true;
    bool androidRenderOutsideSafeArea = false;
    int32_t androidBlitType = 0;
    bool defaultIsNativeResolution = true;
    bool macRetinaSupport = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool muteOtherAudioSources = false;
    bool prepareIOSForRecording = false;
    bool forceIOSSpeakersWhenRecording = false;
    int32_t deferSystemGesturesMode = 0;
    bool hideHomeButton = false;
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    core::string macAppStoreCategory;
    bool gpuSkinning = false;
    bool graphicsJobs = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = true;
    bool allowFullscreenSwitch = true;
    int32_t graphicsJobMode = 0;
    int32_t fullscreenMode = 1;
    uint32_t xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool xboxEnablePIXSampling = false;
    bool metalFramebufferOnly = false;
    int32_t xboxOneResolution = 0;
    int32_t xboxOneSResolution = 0;
    int32_t xboxOneXResolution = 3;
    int32_t xboxOneMonoLoggingLevel = 0;
    int32_t xboxOneLoggingLevel = 1;
    bool xboxOneDisableEsram = false;
    bool xboxOneEnableTypeOptimization = false;
    uint32_t xboxOnePresentImmediateThreshold = 0;
    int32_t switchQueueCommandMemory = 1048576;
    int32_t switchQueueControlMemory = 16384;
    int32_t switchQueueComputeMemory = 262144;
    int32_t switchNVNShaderPoolsGranularity = 33554432;
    int32_t switchNVNDefaultPoolsGranularity = 16777216;
    int32_t switchNVNOtherPoolsGranularity = 16777216;
    int32_t switchNVNMaxPublicTextureIDCount = 0;
    int32_t switchNVNMaxPublicSamplerIDCount = 0;
    bool vulkanEnableSetSRGBWrite = false;
    AspectRatios m_SupportedAspectRatios;
    core::string bundleVersion;
    dynamic_array<PPtr<Object> > preloadedAssets;
    int32_t metroInputSource = 0;
    bool wsaTransparentSwapchain = false;
    bool m_HolographicPauseOnTrackingLoss = true;
    bool xboxOneDisableKinectGpuReservation = false;
    bool xboxOneEnable7thCore = true;
    bool isWsaHolographicRemotingEnabled = false;
    VRSettings vrSettings;
    bool protectGraphicsMemory = false;
    bool enableFrameTimingStats = false;
    bool useHDRDisplay = false;
    dynamic_array<int32_t> m_ColorGamuts;
    int32_t targetPixelDensity = 0;
    int32_t resolutionScalingMode = 0;
    int32_t androidSupportedAspectRatio = 1;
    float androidMaxAspectRatio = 2.1f;
    core::string cloudProjectId;
    int32_t framebufferDepthMemorylessMode = 0;
    core::string projectName;
    core::string organizationId;
    bool cloudEnabled = false;
    bool enableNativePlatformBackendsForNewInputSystem = false;
    bool disableOldInputManagerSupport = false;
    bool legacyClampBlendShapeWeights = false;

private:
    SplashScreenSettings m_SplashScreen;
};

// The manager in context slot 0; null before it is loaded.
PlayerSettings* GetPlayerSettingsPtr();
PlayerSettings& GetPlayerSettings();

// Binds the class's factory, registers its transfers and the older field names it still reads.
void BindPlayerSettingsClass();

template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(18);
    transfer.Transfer(productGUID, "productGUID");
    transfer.Transfer(AndroidProfiler, "AndroidProfiler");
    transfer.Transfer(AndroidFilterTouchesWhenObscured, "AndroidFilterTouchesWhenObscured");
    transfer.Transfer(AndroidEnableSustainedPerformanceMode, "AndroidEnableSustainedPerformanceMode");
    transfer.Align();
    transfer.Transfer(defaultScreenOrientation, "defaultScreenOrientation");
    transfer.Transfer(targetDevice, "targetDevice");
    transfer.Transfer(useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    transfer.Transfer(accelerometerFrequency, "accelerometerFrequency");
    transfer.Align();
    transfer.Transfer(companyName, "companyName");
    transfer.Transfer(productName, "productName");
    transfer.Transfer(defaultCursor, "defaultCursor");
    transfer.Transfer(cursorHotspot, "cursorHotspot");

    m_SplashScreen.Transfer(transfer);
    // Data of version 12 and older kept the old default background colour; it reads as today's.
    if constexpr (TransferFunction::kIsConvertingRead)
    {
        ColorRGBAf& c = m_SplashScreen.m_SplashScreenBackgroundColor;
        if (transfer.IsVersionAtMost(12) && c.r == 34.0f / 255.0f && c.g == 44.0f / 255.0f && c.b == 54.0f / 255.0f &&
            c.a == 1.0f)
            c = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    }

    transfer.Transfer(m_HolographicTrackingLossScreen, "m_HolographicTrackingLossScreen");
    transfer.Transfer(defaultScreenWidth, "defaultScreenWidth");
    transfer.Transfer(defaultScreenHeight, "defaultScreenHeight");
    transfer.Transfer(defaultScreenWidthWeb, "defaultScreenWidthWeb");
    transfer.Transfer(defaultScreenHeightWeb, "defaultScreenHeightWeb");
    transfer.Transfer(m_StereoRenderingPath, "m_StereoRenderingPath");
    transfer.Transfer(m_ActiveColorSpace, "m_ActiveColorSpace");
    transfer.Transfer(m_MTRendering, "m_MTRendering");
    // Readers take the byte after m_MTRendering; writers leave it as padding.
    if constexpr (TransferFunction::kIsReading)
        transfer.Transfer(mobileMTRenderingBaked, "mobileMTRenderingBaked");
    transfer.Align();
    transfer.Transfer(m_StackTraceTypes, "m_StackTraceTypes");
    transfer.Transfer(iosShowActivityIndicatorOnLoading, "iosShowActivityIndicatorOnLoading");
    transfer.Transfer(androidShowActivityIndicatorOnLoading, "androidShowActivityIndicatorOnLoading");
    transfer.Transfer(displayResolutionDialog, "displayResolutionDialog");
    transfer.Transfer(iosUseCustomAppBackgroundBehavior, "iosUseCustomAppBackgroundBehavior");
    transfer.Transfer(iosAllowHTTPDownload, "iosAllowHTTPDownload");
    transfer.Transfer(allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    transfer.Transfer(allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    transfer.Transfer(allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    transfer.Transfer(allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    transfer.Transfer(useOSAutorotation, "useOSAutorotation");
    transfer.Transfer(use32BitDisplayBuffer, "use32BitDisplayBuffer");
    transfer.Transfer(preserveFramebufferAlpha, "preserveFramebufferAlpha");
    transfer.Transfer(disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Transfer(androidStartInFullscreen, "androidStartInFullscreen");
    transfer.Transfer(androidRenderOutsideSafeArea, "androidRenderOutsideSafeArea");
    transfer.Align();
    transfer.Transfer(androidBlitType, "androidBlitType");
    transfer.Align();
    transfer.Transfer(defaultIsNativeResolution, "defaultIsNativeResolution");
    transfer.Transfer(macRetinaSupport, "macRetinaSupport");
    transfer.Transfer(runInBackground, "runInBackground");
    transfer.Transfer(captureSingleScreen, "captureSingleScreen");
    transfer.Transfer(muteOtherAudioSources, "muteOtherAudioSources");
    transfer.Transfer(prepareIOSForRecording, "Prepare IOS For Recording");
    transfer.Transfer(forceIOSSpeakersWhenRecording, "Force IOS Speakers When Recording");
    transfer.Align();
    transfer.Transfer(deferSystemGesturesMode, "deferSystemGesturesMode");
    transfer.Transfer(hideHomeButton, "hideHomeButton");
    transfer.Transfer(submitAnalytics, "submitAnalytics");
    transfer.Transfer(usePlayerLog, "usePlayerLog");
    transfer.Transfer(bakeCollisionMeshes, "bakeCollisionMeshes");
    transfer.Transfer(forceSingleInstance, "forceSingleInstance");
    transfer.Transfer(resizableWindow, "resizableWindow");
    transfer.Align();
    transfer.Transfer(macAppStoreCategory, "macAppStoreCategory");
    transfer.Transfer(gpuSkinning, "gpuSkinning");
    transfer.Transfer(graphicsJobs, "graphicsJobs");
    transfer.Transfer(xboxPIXTextureCapture, "xboxPIXTextureCapture");
    transfer.Transfer(xboxEnableAvatar, "xboxEnableAvatar");
    transfer.Transfer(xboxEnableKinect, "xboxEnableKinect");
    transfer.Transfer(xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    transfer.Transfer(xboxEnableFitness, "xboxEnableFitness");
    transfer.Transfer(visibleInBackground, "visibleInBackground");
    transfer.Transfer(allowFullscreenSwitch, "allowFullscreenSwitch");
    transfer.Align();
    transfer.Transfer(graphicsJobMode, "graphicsJobMode");
    transfer.Transfer(fullscreenMode, "fullscreenMode");
    transfer.Align();
    transfer.Transfer(xboxSpeechDB, "xboxSpeechDB");
    transfer.Transfer(xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    transfer.Align();
    transfer.Transfer(xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    transfer.Transfer(xboxEnablePIXSampling, "xboxEnablePIXSampling");
    transfer.Align();
    transfer.Transfer(metalFramebufferOnly, "metalFramebufferOnly");
    transfer.Align();
    transfer.Transfer(xboxOneResolution, "xboxOneResolution");
    transfer.Transfer(xboxOneSResolution, "xboxOneSResolution");
    transfer.Transfer(xboxOneXResolution, "xboxOneXResolution");
    transfer.Transfer(xboxOneMonoLoggingLevel, "xboxOneMonoLoggingLevel");
    transfer.Transfer(xboxOneLoggingLevel, "xboxOneLoggingLevel");
    transfer.Transfer(xboxOneDisableEsram, "xboxOneDisableEsram");
    transfer.Align();
    transfer.Transfer(xboxOneEnableTypeOptimization, "xboxOneEnableTypeOptimization");
    transfer.Align();
    transfer.Transfer(xboxOnePresentImmediateThreshold, "xboxOnePresentImmediateThreshold");
    transfer.Transfer(switchQueueCommandMemory, "switchQueueCommandMemory");
    transfer.Transfer(switchQueueControlMemory, "switchQueueControlMemory");
    transfer.Transfer(switchQueueComputeMemory, "switchQueueComputeMemory");
    transfer.Transfer(switchNVNShaderPoolsGranularity, "switchNVNShaderPoolsGranularity");
    transfer.Transfer(switchNVNDefaultPoolsGranularity, "switchNVNDefaultPoolsGranularity");
    transfer.Transfer(switchNVNOtherPoolsGranularity, "switchNVNOtherPoolsGranularity");
    transfer.Transfer(switchNVNMaxPublicTextureIDCount, "switchNVNMaxPublicTextureIDCount");
    transfer.Transfer(switchNVNMaxPublicSamplerIDCount, "switchNVNMaxPublicSamplerIDCount");
    transfer.Align();
    transfer.Transfer(vulkanEnableSetSRGBWrite, "vulkanEnableSetSRGBWrite");
    transfer.Align();
    transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    transfer.Transfer(bundleVersion, "bundleVersion");
    transfer.Transfer(preloadedAssets, "preloadedAssets");
    transfer.Transfer(metroInputSource, "metroInputSource");
    transfer.Transfer(wsaTransparentSwapchain, "wsaTransparentSwapchain");
    transfer.Align();
    transfer.Transfer(m_HolographicPauseOnTrackingLoss, "m_HolographicPauseOnTrackingLoss");
    transfer.Transfer(xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Transfer(xboxOneEnable7thCore, "xboxOneEnable7thCore");
    transfer.Align();
    transfer.Transfer(isWsaHolographicRemotingEnabled, "isWsaHolographicRemotingEnabled");
    transfer.Align();
    transfer.Transfer(vrSettings, "vrSettings");
    transfer.Align();
    transfer.Transfer(protectGraphicsMemory, "protectGraphicsMemory");
    transfer.Transfer(enableFrameTimingStats, "enableFrameTimingStats");
    transfer.Align();
    transfer.Transfer(useHDRDisplay, "useHDRDisplay");
    transfer.Align();
    transfer.Transfer(m_ColorGamuts, "m_ColorGamuts");
    transfer.Transfer(targetPixelDensity, "targetPixelDensity");
    transfer.Transfer(resolutionScalingMode, "resolutionScalingMode");
    transfer.Transfer(androidSupportedAspectRatio, "androidSupportedAspectRatio");
    transfer.Transfer(androidMaxAspectRatio, "androidMaxAspectRatio");
    transfer.Align();
    transfer.Transfer(cloudProjectId, "cloudProjectId");
    transfer.Transfer(framebufferDepthMemorylessMode, "framebufferDepthMemorylessMode");
    transfer.Transfer(projectName, "projectName");
    transfer.Transfer(organizationId, "organizationId");
    transfer.Transfer(cloudEnabled, "cloudEnabled");
    transfer.Transfer(enableNativePlatformBackendsForNewInputSystem, "enableNativePlatformBackendsForNewInputSystem");
    transfer.Transfer(disableOldInputManagerSupport, "disableOldInputManagerSupport");
    transfer.Transfer(legacyClampBlendShapeWeights, "legacyClampBlendShapeWeights");
}
