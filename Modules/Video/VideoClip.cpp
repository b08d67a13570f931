#include "Modules/Video/VideoClip.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "serialization/ObjectTransferRegistration.h"

namespace video
{
std::atomic<int> VideoClip::s_Live{0};

VideoClip::VideoClip(MemLabelId label) : NamedObject(label)
{
    ++s_Live;
}

VideoClip::~VideoClip()
{
    --s_Live;
}

int VideoClip::GetLiveCount()
{
    return s_Live.load();
}

template<class TransferFunction>
void VideoClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OriginalPath, "m_OriginalPath");
    transfer.Transfer(m_ProxyWidth, "m_ProxyWidth");
    transfer.Transfer(m_ProxyHeight, "m_ProxyHeight");
    transfer.Transfer(m_Width, "Width");
    transfer.Transfer(m_Height, "Height");
    transfer.Transfer(m_PixelAspecRatioNum, "m_PixelAspecRatioNum");
    transfer.Transfer(m_PixelAspecRatioDen, "m_PixelAspecRatioDen");
    transfer.Transfer(m_FrameRate, "m_FrameRate");
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_Format, "m_Format");
    transfer.Transfer(m_AudioChannelCount, "m_AudioChannelCount");
    transfer.Transfer(m_AudioSampleRate, "m_AudioSampleRate");
    transfer.Transfer(m_AudioLanguage, "m_AudioLanguage");
    transfer.Transfer(m_ExternalResources, "m_ExternalResources");
    transfer.Transfer(m_HasSplitAlpha, "m_HasSplitAlpha");
}

void BindVideoClipClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<VideoClip>;
    binding.size = sizeof(VideoClip);
    BindNativeClass(NativeType::VideoClip, binding);
    RegisterObjectTransfer<VideoClip>();
}
} // namespace video
