// fuzz-deps: vivov_video_module vivov_image vorbisenc vorbis ogg vpx
// Fuzz target for video clips: a clip comes from the app's data or a download, and its container
// elements, track headers and Vorbis set-up packets decide what the media allocates and decodes.
// Every byte sequence must open and play or be refused with a logged error.

#include "fuzz/WebmMediaFuzz.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/tests/WebmWriter.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A fuzzed clip's frame count is the file's claim: stop after this many frames.
constexpr int kMaxFrames = 400;

[[maybe_unused]] bool WebMFuzzQuiet(int32_t, const char*, va_list)
{
    return false;
}

const std::string& WebMFuzzPath()
{
    static const std::string path = "/tmp/vivov-webm-fuzz-" + std::to_string(getpid()) + ".webm";
    return path;
}

void PlayAll(video::VideoMedia& media, bool planes)
{
    const size_t tracks = media.GetAttributes().audioTracks.size();
    const uint32_t width = media.GetAttributes().width, height = media.GetAttributes().height;
    // Pictures of the container's size (bounded here: the fuzzer's memory, not the media's rule).
    const bool pictures = width > 0 && height > 0 && uint64_t(width) * height <= 512u * 512u;
    ImageBuffer rgba, y, u, v;
    if (pictures)
    {
        rgba.Allocate(int32_t(width), int32_t(height), 0, kTexFormatRGBA32);
        y.Allocate(int32_t(width) * 2, int32_t(height), 0, kTexFormatAlpha8);
        u.Allocate(int32_t(width), int32_t(height + 1) / 2, 0, kTexFormatAlpha8);
        v.Allocate(int32_t(width), int32_t(height + 1) / 2, 0, kTexFormatAlpha8);
    }
    std::vector<float> samples;
    video::FrameInfo info;
    for (int frame = 0; frame < kMaxFrames; ++frame)
    {
        const bool decoded = !pictures ? media.DecodeNextFrame(&info)
                             : planes  ? media.DecodeFrameYUV(&y, &u, &v, &info)
                                       : media.DecodeFrame(&rgba, &info);
        if (!decoded)
            break;
        for (size_t t = 0; t < tracks && t < 8; ++t)
        {
            samples.assign(512, 0.0f);
            media.ReadAudioSamples(static_cast<uint16_t>(t), samples);
        }
    }
    media.GetFrameCount();
    media.GetTime();
}
} // namespace

bool WebmMediaFuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = WebMFuzzPath();
    if (!webm_test::Write(path, webm_test::Bytes(data, data + size)))
        return false;
    std::unique_ptr<video::VideoMedia> media = video::CreateMedia(video::kMediaKindWebM);
    const bool opened = media->Open(path, 0, 0);
    if (opened)
    {
        for (size_t t = 0; t < media->GetAttributes().audioTracks.size() && t < 8; ++t)
            media->SetAudioTrackEnabled(static_cast<uint16_t>(t), true);
        PlayAll(*media, false);
        if (media->Rewind())
            PlayAll(*media, true);
        if (media->Seek(0.5, 0.0))
            PlayAll(*media, false);
        media->Close();
    }
    media.reset();
    std::remove(path.c_str());
    return opened;
}

std::vector<std::string> BuildWebmMediaFuzzSamples()
{
    webm_test::Clip one;
    one.seconds = 0.3;
    one.audio[0].channels = 1;
    one.audio[0].rate = 8000;
    webm_test::Clip two = one;
    two.audio.push_back(one.audio[0]);
    two.audio[1].channels = 2;
    two.defaultDurationNs = 0;
    // Pictures with an alpha stream in block additions, and cues to seek through.
    webm_test::Clip three = one;
    three.seconds = 1.2;
    three.alpha = {200, 40};
    three.cues = true;
    std::vector<std::string> samples;
    for (const webm_test::Clip* c : {&one, &two, &three})
    {
        const webm_test::Bytes bytes = webm_test::Build(*c);
        samples.emplace_back(bytes.begin(), bytes.end());
    }
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Quiet = (SetConsoleHook(&WebMFuzzQuiet), true);
    (void)s_Quiet;
    WebmMediaFuzzOneInput(data, size);
    return 0;
}
#endif
