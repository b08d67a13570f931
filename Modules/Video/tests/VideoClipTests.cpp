// The video clip asset: its stored form (order, round trip, older layouts) and its live count.

#include <gtest/gtest.h>

#include "Modules/Video/VideoClip.h"
#include "Modules/Video/tests/StoredFields.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "tests/support/ConvertingReadHelpers.h"

namespace
{
video::VideoClip* NewClip()
{
    return static_cast<video::VideoClip*>(
        Object::Produce(TypeOf<video::VideoClip>(), TypeOf<video::VideoClip>(), 0, kMemBaseObject, kCreateObjectDefault));
}

TEST(VideoClipAsset, IsStoredInItsFieldOrderAndReadsBack)
{
    const int liveBefore = video::VideoClip::GetLiveCount();
    video::VideoClip* clip = NewClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(video::VideoClip::GetLiveCount(), liveBefore + 1);
    // The constructed description: an unknown kind, a square pixel, no tracks.
    EXPECT_EQ(clip->m_Format, 6);
    EXPECT_EQ(clip->m_PixelAspecRatioNum, 1u);
    EXPECT_EQ(clip->m_PixelAspecRatioDen, 1u);
    EXPECT_EQ(clip->GetAudioTrackCount(), 0);

    TypeTree tree;
    BuildObjectTypeTree(*clip, tree, 0);
    const char* const fields[][2] = {
        {"m_Name", "string"},
        {"m_OriginalPath", "string"},
        {"m_ProxyWidth", "unsigned int"},
        {"m_ProxyHeight", "unsigned int"},
        {"Width", "unsigned int"},
        {"Height", "unsigned int"},
        {"m_PixelAspecRatioNum", "unsigned int"},
        {"m_PixelAspecRatioDen", "unsigned int"},
        {"m_FrameRate", "double"},
        {"m_FrameCount", "UInt64"},
        {"m_Format", "int"},
        {"m_AudioChannelCount", "vector"},
        {"m_AudioSampleRate", "vector"},
        {"m_AudioLanguage", "vector"},
        {"m_ExternalResources", "StreamedResource"},
        {"m_HasSplitAlpha", "bool"},
    };
    ExpectStoredFields(tree.Root().FindByPath("m_Name"), fields);
    EXPECT_STREQ(tree.Root().FindByPath("m_AudioChannelCount.Array.data").TypeName(), "UInt16");
    EXPECT_STREQ(tree.Root().FindByPath("m_AudioSampleRate.Array.data").TypeName(), "unsigned int");
    EXPECT_STREQ(tree.Root().FindByPath("m_AudioLanguage.Array.data").TypeName(), "string");
    const char* const resource[][2] = {{"m_Source", "string"}, {"m_Offset", "UInt64"}, {"m_Size", "UInt64"}};
    ExpectStoredFields(tree.Root().FindByPath("m_ExternalResources").Children(), resource);

    clip->SetName("intro");
    clip->m_OriginalPath = "Assets/Movies/intro.webm";
    clip->m_ProxyWidth = 64;
    clip->m_ProxyHeight = 36;
    clip->m_Width = 640;
    clip->m_Height = 360;
    clip->m_PixelAspecRatioNum = 4;
    clip->m_PixelAspecRatioDen = 3;
    clip->m_FrameRate = 29.97;
    clip->m_FrameCount = (uint64_t(1) << 33) + 5; // beyond 32 bits
    clip->m_Format = 4;
    clip->m_AudioChannelCount.push_back(2);
    clip->m_AudioChannelCount.push_back(1);
    clip->m_AudioSampleRate.push_back(48000);
    clip->m_AudioSampleRate.push_back(22050);
    clip->m_AudioLanguage.push_back(core::string("en"));
    clip->m_AudioLanguage.push_back(core::string("fra"));
    clip->m_ExternalResources.m_Source = "sharedassets0.resource";
    clip->m_ExternalResources.m_Offset = 4096;
    clip->m_ExternalResources.m_Size = 123457;
    clip->m_HasSplitAlpha = true;

    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write(0);
        write.BeginWriting(&writer);
        TransferObject(*clip, write);
        ASSERT_TRUE(write.FinishWriting());
    }
    video::VideoClip* copy = NewClip();
    MemoryCacheReader reader(data.data(), data.size());
    BinaryReadTransfer read(0);
    read.BeginReading(&reader, 0, data.size());
    TransferObject(*copy, read);
    EXPECT_EQ(read.FinishReading(), data.size());
    EXPECT_STREQ(copy->GetName(), "intro");
    EXPECT_EQ(copy->m_OriginalPath, clip->m_OriginalPath);
    EXPECT_EQ(copy->m_ProxyWidth, 64u);
    EXPECT_EQ(copy->m_ProxyHeight, 36u);
    EXPECT_EQ(copy->m_Width, 640u);
    EXPECT_EQ(copy->m_Height, 360u);
    EXPECT_EQ(copy->m_PixelAspecRatioNum, 4u);
    EXPECT_EQ(copy->m_PixelAspecRatioDen, 3u);
    EXPECT_DOUBLE_EQ(copy->m_FrameRate, 29.97);
    EXPECT_EQ(copy->m_FrameCount, clip->m_FrameCount);
    EXPECT_EQ(copy->m_Format, 4);
    ASSERT_EQ(copy->GetAudioTrackCount(), 2);
    EXPECT_EQ(copy->m_AudioChannelCount[1], 1);
    EXPECT_EQ(copy->m_AudioSampleRate[1], 22050u);
    EXPECT_EQ(copy->m_AudioLanguage[1], "fra");
    EXPECT_EQ(copy->m_ExternalResources.m_Source, "sharedassets0.resource");
    EXPECT_EQ(copy->m_ExternalResources.m_Offset, 4096u);
    EXPECT_EQ(copy->m_ExternalResources.m_Size, 123457u);
    EXPECT_TRUE(copy->m_HasSplitAlpha);

    DeleteObject(copy);
    DeleteObject(clip);
    EXPECT_EQ(video::VideoClip::GetLiveCount(), liveBefore);
}

// A clip written before split alpha and the pixel aspect ratio were recorded.
struct OlderClip
{
    core::string m_Name{"old"};
    core::string m_OriginalPath{"Assets/old.webm"};
    double m_FrameRate = 25.0;
    uint64_t m_FrameCount = 50;
    int32_t m_Format = 4;
    static const char* GetTypeString() { return "VideoClip"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_OriginalPath, "m_OriginalPath");
        transfer.Transfer(m_FrameRate, "m_FrameRate");
        transfer.Transfer(m_FrameCount, "m_FrameCount");
        transfer.Transfer(m_Format, "m_Format");
    }
};

TEST(VideoClipAsset, AnOlderLayoutKeepsTheDefaultsOfFieldsItLacks)
{
    video::VideoClip* clip = NewClip();
    OlderClip stored;
    ASSERT_TRUE(ConvertInto(*clip, stored));
    EXPECT_STREQ(clip->GetName(), "old");
    EXPECT_EQ(clip->m_OriginalPath, "Assets/old.webm");
    EXPECT_DOUBLE_EQ(clip->m_FrameRate, 25.0);
    EXPECT_EQ(clip->m_FrameCount, 50u);
    EXPECT_EQ(clip->m_Format, 4);
    EXPECT_FALSE(clip->m_HasSplitAlpha);
    EXPECT_EQ(clip->m_PixelAspecRatioNum, 1u);
    EXPECT_EQ(clip->m_PixelAspecRatioDen, 1u);
    DeleteObject(clip);
}
} // namespace
