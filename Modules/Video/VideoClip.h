#pragma once
// The imported-movie asset. It holds no picture data: the encoded movie lives in a resource file
// (a window of offset and size onto it), and the clip carries the description the importer wrote,
// which the player reads to open a playback and to answer frame rate and count before one is ready.

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace video
{
class VideoClip : public NamedObject
{
    DECLARE_NATIVE_CLASS(VideoClip, NamedObject, VideoClip)
public:
    explicit VideoClip(MemLabelId label);
    ~VideoClip() override;

    // The named part, then the fifteen fields in their stored order.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // One entry of the channel counts per audio track.
    uint16_t GetAudioTrackCount() const { return uint16_t(m_AudioChannelCount.size()); }

    // Clips alive now (diagnostics).
    static int GetLiveCount();

    int32_t m_Format = 6; // media kind; 6: resolved from the resource path when opened
    uint32_t m_ProxyWidth = 0;
    uint32_t m_ProxyHeight = 0;
    uint64_t m_FrameCount = 0;
    double m_FrameRate = 0.0;
    core::string m_OriginalPath;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_HasSplitAlpha = false;
    uint32_t m_PixelAspecRatioNum = 1;
    uint32_t m_PixelAspecRatioDen = 1;
    dynamic_array<uint16_t> m_AudioChannelCount{kMemVideo};
    dynamic_array<uint32_t> m_AudioSampleRate{kMemVideo};
    dynamic_array<core::string> m_AudioLanguage{kMemVideo};
    StreamedResource m_ExternalResources;

private:
    static std::atomic<int> s_Live;
};

// Binds the clip's factory and stored form (the video module's class binder calls it).
void BindVideoClipClass();
} // namespace video
