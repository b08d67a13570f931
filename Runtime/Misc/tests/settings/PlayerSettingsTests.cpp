// Player settings: defaults, the stored layout's round trip, the consistency step, the byte after
// m_MTRendering, older field names and the old splash colour.

#include "Runtime/Misc/tests/settings/SettingsTestSupport.h"

#include <cmath>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
TEST(PlayerSettings, DefaultsAndOrientationQueries)
{
    PlayerSettings* s = MakeManager<PlayerSettings>();
    EXPECT_EQ(s->defaultScreenOrientation, 4);
    EXPECT_EQ(s->accelerometerFrequency, 60);
    EXPECT_EQ(s->bundleVersion, "1.0");
    EXPECT_EQ(s->macAppStoreCategory, "public.app-category.games");
    ASSERT_EQ(s->m_StackTraceTypes.size(), 6u);
    EXPECT_EQ(s->m_StackTraceTypes[5], 1);
    ASSERT_EQ(s->m_ColorGamuts.size(), 1u);
    EXPECT_EQ(s->m_ColorGamuts[0], 0);
    EXPECT_EQ(s->xboxOneXResolution, 3);
    EXPECT_FLOAT_EQ(s->androidMaxAspectRatio, 2.1f);
    EXPECT_EQ(s->vrSettings.daydream.maximumSupportedHeadTracking, 1);
    EXPECT_TRUE(s->vrSettings.hololens.depthBufferSharingEnabled);
    EXPECT_EQ(s->GetSplashScreenSettings().m_SplashScreenBackgroundColor.r, 35.0f / 255.0f);

    s->allowedAutorotateToLandscapeLeft = false;
    EXPECT_TRUE(s->GetAutorotationAllowed(0));
    EXPECT_FALSE(s->GetAutorotationAllowed(3));
    EXPECT_FALSE(s->GetAutorotationAllowed(4));
    DeleteObject(s);
}

TEST(PlayerSettings, ConsistencyBringsStoredValuesIntoRange)
{
    PlayerSettings* s = MakeManager<PlayerSettings>();
    struct Case
    {
        int density, expectedDensity, colorSpace, expectedColorSpace;
        uint32_t threshold, expectedThreshold;
    } cases[] = {{0, 30, 2, 1, 250, 100}, {5000, 1000, -1, 0, 100, 100}, {400, 400, 1, 1, 7, 7}};
    for (const Case& c : cases)
    {
        s->targetPixelDensity = c.density;
        s->m_ActiveColorSpace = c.colorSpace;
        s->xboxOnePresentImmediateThreshold = c.threshold;
        s->m_StackTraceTypes.clear();
        s->m_StackTraceTypes.resize_initialized(3, 2);
        s->CheckConsistency();
        EXPECT_EQ(s->targetPixelDensity, c.expectedDensity);
        EXPECT_EQ(s->m_ActiveColorSpace, c.expectedColorSpace);
        EXPECT_EQ(s->xboxOnePresentImmediateThreshold, c.expectedThreshold);
        ASSERT_EQ(s->m_StackTraceTypes.size(), 6u);
        EXPECT_EQ(s->m_StackTraceTypes[2], 2);
        EXPECT_EQ(s->m_StackTraceTypes[3], 1);
    }
    DeleteObject(s);
}

TEST(PlayerSettings, RoundTripThroughTheBinaryImage)
{
    PlayerSettings* a = MakeManager<PlayerSettings>();
    PlayerSettings* b = MakeManager<PlayerSettings>();
    a->productName = "Play World";
    a->companyName = "Vivov";
    a->productGUID.data[2] = 0xdeadbeef;
    a->defaultScreenOrientation = 1;
    a->m_StackTraceTypes[0] = 2;
    a->xboxSpeechDB = 77;
    a->m_SupportedAspectRatios.others = false;
    a->vrSettings.daydream.minimumSupportedHeadTracking = 5;
    a->m_ColorGamuts.push_back(3);
    a->legacyClampBlendShapeWeights = true;
    a->GetSplashScreenSettings().m_SplashScreenOverlayOpacity = 0.25f;
    a->mobileMTRenderingBaked = true; // not written: the byte after m_MTRendering is padding

    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*a, image, 0);
    ASSERT_TRUE(ReadObjectFromMemory(*b, image, 0));
    EXPECT_EQ(b->productName, "Play World");
    EXPECT_EQ(b->companyName, "Vivov");
    EXPECT_EQ(b->productGUID.data[2], 0xdeadbeefu);
    EXPECT_EQ(b->defaultScreenOrientation, 1);
    EXPECT_EQ(b->m_StackTraceTypes[0], 2);
    EXPECT_EQ(b->xboxSpeechDB, 77u);
    EXPECT_FALSE(b->m_SupportedAspectRatios.others);
    EXPECT_TRUE(b->m_SupportedAspectRatios.ratio16x9);
    EXPECT_EQ(b->vrSettings.daydream.minimumSupportedHeadTracking, 5);
    ASSERT_EQ(b->m_ColorGamuts.size(), 2u);
    EXPECT_TRUE(b->legacyClampBlendShapeWeights);
    EXPECT_EQ(b->GetSplashScreenSettings().m_SplashScreenOverlayOpacity, 0.25f);
    EXPECT_FALSE(b->mobileMTRenderingBaked);

    // The reader takes the byte after m_MTRendering: find m_MTRendering's byte by flipping it.
    dynamic_array<uint8_t> flipped(kMemTempAlloc);
    a->m_MTRendering = false;
    WriteObjectToMemory(*a, flipped, 0);
    ASSERT_EQ(flipped.size(), image.size());
    size_t at = 0;
    while (at < image.size() && image[at] == flipped[at])
        ++at;
    ASSERT_LT(at + 1, image.size());
    EXPECT_EQ(image[at + 1], 0);
    image[at + 1] = 1;
    ASSERT_TRUE(ReadObjectFromMemory(*b, image, 0));
    EXPECT_TRUE(b->mobileMTRenderingBaked);
    EXPECT_TRUE(b->m_MTRendering);
    EXPECT_EQ(b->defaultScreenWidth, 1024);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(PlayerSettings, TypeTreeNamesTheStoredFields)
{
    PlayerSettings* s = MakeManager<PlayerSettings>();
    TypeTree tree;
    BuildObjectTypeTree(*s, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.GetNode().m_Version, 18);
    bool sawSpaced = false, sawAspect = false, sawBaked = false;
    for (TypeTreeIterator child = root.Children(); !child.IsNull(); child = child.NextSibling())
    {
        std::string name = child.Name();
        sawSpaced |= name == "Prepare IOS For Recording";
        sawAspect |= name == "m_SupportedAspectRatios" && std::string(child.TypeName()) == "AspectRatios";
        sawBaked |= name == "mobileMTRenderingBaked";
    }
    EXPECT_TRUE(sawSpaced);
    EXPECT_TRUE(sawAspect);
    EXPECT_FALSE(sawBaked);
    DeleteObject(s);
}

// Data stored by an older version: older field names and the old splash colour.
struct OldPlayerSettings
{
    int version = 12;
    ColorRGBAf m_SplashScreenBackgroundColor = ColorRGBAf(34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f);
    core::string iPhoneBundleVersion = core::string("3.2.1");
    int32_t defaultWebScreenWidth = 640;
    bool enableHWStatistics = false;
    bool mobileMTRenderingBaked = true;

    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_SplashScreenBackgroundColor, "m_SplashScreenBackgroundColor");
        transfer.Transfer(iPhoneBundleVersion, "iPhoneBundleVersion");
        transfer.Transfer(defaultWebScreenWidth, "defaultWebScreenWidth");
        transfer.Transfer(enableHWStatistics, "enableHWStatistics");
        transfer.Transfer(mobileMTRenderingBaked, "mobileMTRenderingBaked");
        transfer.Align();
    }
};

TEST(PlayerSettings, ConvertingReadTakesOlderNamesAndTheOldSplashColour)
{
    PlayerSettings* s = MakeManager<PlayerSettings>();
    OldPlayerSettings old;
    ASSERT_TRUE(ConvertInto(*s, old));
    EXPECT_EQ(s->bundleVersion, "3.2.1");
    EXPECT_EQ(s->defaultScreenWidthWeb, 640);
    EXPECT_FALSE(s->submitAnalytics);
    EXPECT_TRUE(s->mobileMTRenderingBaked);
    EXPECT_EQ(s->defaultScreenHeight, 768); // missing: keeps its value
    const ColorRGBAf& c = s->GetSplashScreenSettings().m_SplashScreenBackgroundColor;
    EXPECT_EQ(c.r, 35.0f / 255.0f);
    EXPECT_EQ(c.g, 31.0f / 255.0f);
    EXPECT_EQ(c.b, 32.0f / 255.0f);

    // The same colour in current data stays, and so does a colour one step away in old data.
    OldPlayerSettings current;
    current.version = 18;
    ASSERT_TRUE(ConvertInto(*s, current));
    EXPECT_EQ(s->GetSplashScreenSettings().m_SplashScreenBackgroundColor.g, 44.0f / 255.0f);
    OldPlayerSettings near;
    near.m_SplashScreenBackgroundColor.b = std::nextafter(54.0f / 255.0f, 1.0f);
    ASSERT_TRUE(ConvertInto(*s, near));
    EXPECT_EQ(s->GetSplashScreenSettings().m_SplashScreenBackgroundColor.g, 44.0f / 255.0f);
    DeleteObject(s);
}
} // namespace

namespace
{
// Stored aspect ratios without "Others".
struct OldAspectRatios
{
    bool r43 = false, r54 = true, r1610 = true, r169 = true;
    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r43, "4:3");
        transfer.Transfer(r54, "5:4");
        transfer.Transfer(r1610, "16:10");
        transfer.Transfer(r169, "16:9");
        transfer.Align();
    }
};
struct OldWithAspects
{
    OldAspectRatios m_SupportedAspectRatios;
    static const char* GetTypeString() { return "PlayerSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(18);
        transfer.Transfer(m_SupportedAspectRatios, "m_SupportedAspectRatios");
    }
};

TEST(PlayerSettings, StoredAspectRatiosWithoutOthersKeepOthers)
{
    PlayerSettings* s = MakeManager<PlayerSettings>();
    s->m_SupportedAspectRatios.others = false;
    OldWithAspects old;
    ASSERT_TRUE(ConvertInto(*s, old));
    EXPECT_FALSE(s->m_SupportedAspectRatios.ratio4x3);
    EXPECT_TRUE(s->m_SupportedAspectRatios.ratio5x4);
    EXPECT_FALSE(s->m_SupportedAspectRatios.others);
    DeleteObject(s);
}
} // namespace
