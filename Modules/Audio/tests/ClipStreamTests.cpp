// vivov: own unit (its fake stream and helpers are this file's own)
// Clips fed from download streams and movies: audio types by URL, the web stream file callbacks
// over a fake download, and the movie queue.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioClipStreams.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
class FakeStream : public IWWWStream
{
public:
    std::vector<uint8_t> data;
    uint32_t downloaded = 0;
    bool error = false, done = false, sizeKnown = true;
    int retains = 0;
    bool HasError() const override { return error; }
    bool IsDone() const override { return done; }
    void Lock() override {}
    void Unlock() override {}
    const uint8_t* GetData() const override { return data.data(); }
    uint32_t GetDownloadedBytes() const override { return downloaded; }
    float GetProgress() const override { return data.empty() ? 0.0f : float(downloaded) / float(data.size()); }
    bool IsTotalSizeKnown() const override { return sizeKnown; }
    uint32_t GetTotalSize() const override { return uint32_t(data.size()); }
    bool AreHeadersDone() const override { return true; }
    void Retain() override { ++retains; }
    void Release() override { --retains; }
};

TEST(ClipStreams, AudioTypeComesFromTheURLsExtension)
{
    struct Case
    {
        const char* url;
        int type;
        bool supported;
    };
    const Case cases[] = {
        {"http://example.invalid/a/Song.OGG", 14, true}, {"https://x.invalid/b.mp3?x=1", 13, false},
        {"file:///c.wav", 20, true},                     {"d.xm", 21, true},
        {"e.mod", 12, true},                             {"f.s3m", 17, true},
        {"g.it", 10, true},                              {"http://x.invalid/dir.ogg/noext", 0, false},
        {"h.aiff", 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(GetAudioTypeFromURL(c.url), c.type);
        EXPECT_EQ(IsSupportedURLAudioType(c.url), c.supported);
    }
}

TEST(ClipStreams, WebStreamFileCallbacksFollowTheDownload)
{
    FakeStream stream;
    stream.data.assign(100, 7);
    stream.downloaded = 40;
    unsigned int size = 0;
    void* handle = nullptr;
    EXPECT_EQ(WebStreamFileOpen("ignored", &size, &handle, nullptr), audio::kErrInvalidParam);
    ASSERT_EQ(WebStreamFileOpen("ignored", &size, &handle, &stream), audio::kOK);
    EXPECT_EQ(size, 100u);
    uint8_t buffer[64];
    unsigned int read = 0;
    EXPECT_EQ(WebStreamFileRead(handle, buffer, 64, &read, &stream), audio::kOK);
    EXPECT_EQ(read, 40u); // what is downloaded so far
    EXPECT_EQ(WebStreamFileRead(handle, buffer, 64, &read, &stream), audio::kErrNotReady);
    EXPECT_EQ(WebStreamFileSeek(handle, 0, &stream), audio::kErrFileCouldNotSeek); // still downloading
    stream.error = true;
    EXPECT_EQ(WebStreamFileRead(handle, buffer, 64, &read, &stream), audio::kErrFileEOF);
    stream.error = false;
    stream.downloaded = 100;
    stream.done = true;
    EXPECT_EQ(WebStreamFileSeek(handle, 101, &stream), audio::kErrFileEOF);
    EXPECT_EQ(WebStreamFileSeek(handle, 90, &stream), audio::kOK);
    EXPECT_EQ(WebStreamFileRead(handle, buffer, 64, &read, &stream), audio::kOK);
    EXPECT_EQ(read, 10u);
    EXPECT_EQ(WebStreamFileRead(handle, buffer, 64, &read, &stream), audio::kErrFileEOF);
    EXPECT_EQ(WebStreamFileClose(handle, &stream), audio::kOK);
    EXPECT_EQ(WebStreamFileClose(nullptr, &stream), audio::kErrInvalidParam);
    // A stream in error is refused at open.
    stream.error = true;
    EXPECT_EQ(WebStreamFileOpen("ignored", &size, &handle, &stream), audio::kErrFileEOF);
}
TEST(ClipStreams, InitStreamRefusesUnknownAndStreamedTrackerTypesAndMoviesTakeWholeRequests)
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), TypeOf<AudioClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    FakeStream stream;
    EXPECT_FALSE(clip->InitStream(&stream, "http://x.invalid/noext", nullptr, true, false, 0));
    EXPECT_FALSE(clip->InitStream(&stream, "http://x.invalid/tune.xm", nullptr, true, false, 0));
    EXPECT_EQ(stream.retains, 0);

    int movie = 0;
    clip->SetMovie(&movie);
    EXPECT_EQ(clip->GetMovie(), &movie);
    EXPECT_EQ(clip->GetFrequency(), 22050);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    std::vector<uint8_t> pcm(4000, 3);
    clip->QueueAudioData(pcm.data(), 4000);
    std::vector<uint8_t> out(4096, 0);
    EXPECT_FALSE(clip->GetQueuedAudioData(out.data(), 4096)); // a short queue gives nothing
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(clip->GetQueuedAudioData(out.data(), 4000));
    EXPECT_EQ(out[3999], 3);
    EXPECT_FALSE(clip->GetQueuedAudioData(out.data(), 1));
    DeleteObject(clip);
}
} // namespace
