#include "Runtime/Misc/PlayerSettings.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"

PlayerSettings::PlayerSettings(MemLabelId label)
    : GlobalGameManager(label)
    , m_StackTraceTypes(kMemDynamicArray)
    , preloadedAssets(kMemDynamicArray)
    , m_ColorGamuts(kMemDynamicArray)
    , m_SplashScreen(this)
{
    Reset();
}

void PlayerSettings::Reset()
{
    Super::Reset();
    productGUID = VivovGUID();
    companyName.clear();
    productName.clear();
    defaultCursor = PPtr<Texture2D>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_SplashScreen.Reset();
    m_HolographicTrackingLossScreen = PPtr<Texture2D>();
    m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    macAppStoreCategory = core::string("public.app-category.games");
    m_SupportedAspectRatios = AspectRatios();
    bundleVersion = core::string("1.0");
    preloadedAssets.clear();
    vrSettings = VRSettings();
    m_ColorGamuts.clear();
    m_ColorGamuts.push_back(0);
    cloudProjectId.clear();
    projectName.clear();
    organizationId.clear();
    AndroidProfiler = false;
    AndroidFilterTouchesWhenObscured = false;
    AndroidEnableSustainedPerformanceMode = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    m_StereoRenderingPath = 0;
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    mobileMTRenderingBaked = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    displayResolutionDialog = 1;
    iosUseCustomAppBackgroundBehavior = false;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    preserveFramebufferAlpha = false;
    disableDepthAndStencilBuffers = false;
    androidStartInFullscreen = true;
    androidRenderOutsideSafeArea = false;
    androidBlitType = 0;
    defaultIsNativeResolution = true;
    macRetinaSupport = true;
    runInBackground = false;
    captureSingleScreen = false;
    muteOtherAudioSources = false;
    prepareIOSForRecording = false;
    forceIOSSpeakersWhenRecording = false;
    deferSystemGesturesMode = 0;
    hideHomeButton = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    gpuSkinning = false;
    graphicsJobs = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = true;
    allowFullscreenSwitch = true;
    graphicsJobMode = 0;
    fullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    xboxEnablePIXSampling = false;
    metalFramebufferOnly = false;
    xboxOneResolution = 0;
    xboxOneSResolution = 0;
    xboxOneXResolution = 3;
    xboxOneMonoLoggingLevel = 0;
    xboxOneLoggingLevel = 1;
    xboxOneDisableEsram = false;
    xboxOneEnableTypeOptimization = false;
    xboxOnePresentImmediateThreshold = 0;
    switchQueueCommandMemory = 1048576;
    switchQueueControlMemory = 16384;
    switchQueueComputeMemory = 262144;
    switchNVNShaderPoolsGranularity = 33554432;
    switchNVNDefaultPoolsGranularity = 16777216;
    switchNVNOtherPoolsGranularity = 16777216;
    switchNVNMaxPublicTextureIDCount = 0;
    switchNVNMaxPublicSamplerIDCount = 0;
    vulkanEnableSetSRGBWrite = false;
    metroInputSource = 0;
    wsaTransparentSwapchain = false;
    m_HolographicPauseOnTrackingLoss = true;
    xboxOneDisableKinectGpuReservation = false;
    xboxOneEnable7thCore = true;
    isWsaHolographicRemotingEnabled = false;
    protectGraphicsMemory = false;
    enableFrameTimingStats = false;
    useHDRDisplay = false;
    targetPixelDensity = 0;
    resolutionScalingMode = 0;
    androidSupportedAspectRatio = 1;
    androidMaxAspectRatio = 2.1f;
    framebufferDepthMemorylessMode = 0;
    cloudEnabled = false;
    enableNativePlatformBackendsForNewInputSystem = false;
    disableOldInputManagerSupport = false;
    legacyClampBlendShapeWeights = false;
}

void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_ActiveColorSpace < 0)
        m_ActiveColorSpace = 0;
    if (m_ActiveColorSpace > 1)
        m_ActiveColorSpace = 1;
    if (targetPixelDensity < 30)
        targetPixelDensity = 30;
    if (targetPixelDensity > 1000)
        targetPixelDensity = 1000;
    if (m_StackTraceTypes.size() != kStackTraceTypeCount)
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    if (xboxOnePresentImmediateThreshold > 100)
        xboxOnePresentImmediateThreshold = 100;
}

void PlayerSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    // The awake step may come before the consistency step: it needs all six entries either way.
    if (m_StackTraceTypes.size() != kStackTraceTypeCount)
        m_StackTraceTypes.resize_initialized(kStackTraceTypeCount, 1);
    // A value forced on the command line wins inside the log system.
    for (int type = 0; type < kStackTraceTypeCount; ++type)
        SetStackTraceLogType(type, m_StackTraceTypes[type]);
}

bool PlayerSettings::GetAutorotationAllowed(int orientation) const
{
    switch (orientation)
    {
        case 0: return allowedAutorotateToPortrait;
        case 1: return allowedAutorotateToPortraitUpsideDown;
        case 2: return allowedAutorotateToLandscapeRight;
        case 3: return allowedAutorotateToLandscapeLeft;
        default: ErrorString("orientation out of range"); return false;
    }
}

PlayerSettings* GetPlayerSettingsPtr()
{
    return static_cast<PlayerSettings*>(GetManagerPtrFromContext(ManagerContext::kPlayerSettings));
}

PlayerSettings& GetPlayerSettings()
{
    return *GetPlayerSettingsPtr();
}

void BindPlayerSettingsClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<PlayerSettings>;
    binding.size = sizeof(PlayerSettings);
    BindNativeClass(NativeType::PlayerSettings, binding);
    RegisterObjectTransfer<PlayerSettings>();

    // Fields stored under older names.
    RegisterAllowedNameConversion("PlayerSettings", "defaultWebScreenWidth", "defaultScreenWidthWeb");
    RegisterAllowedNameConversion("PlayerSettings", "defaultWebScreenHeight", "defaultScreenHeightWeb");
    RegisterAllowedNameConversion("PlayerSettings", "iPhoneBundleVersion", "bundleVersion");
    RegisterAllowedNameConversion("PlayerSettings", "enableHWStatistics", "submitAnalytics");
    RegisterAllowedNameConversion("PlayerSettings", "preloadShaders", "keepLoadedShadersAlive");
    RegisterAllowedNameConversion("PlayerSettings", "Override IPod Music", "muteOtherAudioSources");
    RegisterAllowedNameConversion("PlayerSettings", "singlePassStereoRendering", "m_StereoRenderingPath");
}
