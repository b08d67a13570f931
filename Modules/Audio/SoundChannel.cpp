// Sound channel instances: parameters buffered until the engine channel attaches, then pushed in a
// fixed order; destroyed by the engine's end callback.

#include "Modules/Audio/SoundChannel.h"

#include "Modules/Audio/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int g_LiveChannels = 0;

void AssertMainThread(const char* function)
{
    if (!CurrentThread::IsMainThread())
        ErrorString(FormatString("Function %s may only be called from main thread!", function).c_str());
}
} // namespace

SoundChannelInstance::SoundChannelInstance()
    : m_Block(std::make_shared<SoundChannelBlock>())
{
    m_Block->instance = this;
    ++g_LiveChannels;
}

SoundChannelInstance::~SoundChannelInstance()
{
    m_Block->instance = nullptr;
    if (!m_Channel.IsNull())
    {
        m_Channel.setUserData(nullptr);
        m_Channel.setCallback(nullptr);
    }
    --g_LiveChannels;
}

int SoundChannelInstance::GetLiveCount()
{
    return g_LiveChannels;
}

void SoundChannelInstance::Attach(audio::Channel channel)
{
    AssertMainThread("SoundChannelInstance::Attach");
    m_Channel = channel;
    m_Channel.setUserData(this);
    m_Channel.setCallback(&SoundChannelInstance::EndCallback);
    // Everything set while unattached goes to the engine now, the delay before the pause lifts.
    m_Pending = ~0u;
    if (m_Group != nullptr)
        AudioCheck(m_Channel.setChannelGroup(m_Group), "channel->setChannelGroup");
    m_Channel.setMode(m_Loop ? audio::kModeLoopNormal : audio::kModeLoopOff);
    m_Channel.setPriority(m_Priority);
    m_Channel.setVolume(m_Volume);
    ApplyFrequency();
    m_Channel.setPan(m_Pan);
    m_Channel.setMute(m_Mute);
    m_Channel.set3DPanLevel(m_PanLevel);
    m_Channel.set3DSpread(m_Spread);
    m_Channel.set3DAttributes(&m_Position, &m_Velocity);
    audio::ReverbChannelProperties reverb;
    reverb.room = m_ReverbRoom;
    m_Channel.setReverbProperties(&reverb);
    if (m_PositionSamples != 0)
        m_Channel.setPosition(m_PositionSamples, audio::kTimeUnitPCM);
    if (m_DelayStart != 0)
        m_Channel.setDelay(audio::kDelayTypeDSPClockStart, static_cast<unsigned int>(m_DelayStart >> 32),
                           static_cast<unsigned int>(m_DelayStart));
    m_Channel.setPaused(m_Paused);
    m_Pending = 0;
}

void SoundChannelInstance::ApplyFrequency()
{
    if (!m_Channel.IsNull())
        m_Channel.setFrequency(m_BaseFrequency * m_Pitch);
}

void SoundChannelInstance::SetVolume(float volume)
{
    m_Volume = volume;
    if (m_Channel.IsNull())
        m_Pending |= kPendingVolume;
    else
        m_Channel.setVolume(volume);
}

void SoundChannelInstance::SetPitch(float pitch)
{
    m_Pitch = pitch;
    if (m_Channel.IsNull())
        m_Pending |= kPendingFrequency;
    else
        ApplyFrequency();
}

void SoundChannelInstance::SetFrequency(float frequency)
{
    m_BaseFrequency = frequency;
    SetPitch(m_Pitch);
}

void SoundChannelInstance::SetPan(float pan)
{
    m_Pan = pan;
    if (m_Channel.IsNull())
        m_Pending |= kPendingPan;
    else
        m_Channel.setPan(pan);
}

void SoundChannelInstance::SetPaused(bool paused)
{
    m_Paused = paused;
    if (m_Channel.IsNull())
        m_Pending |= kPendingPaused;
    else
        m_Channel.setPaused(paused);
}

void SoundChannelInstance::SetMute(bool mute)
{
    m_Mute = mute;
    if (m_Channel.IsNull())
        m_Pending |= kPendingMute;
    else
        m_Channel.setMute(mute);
}

void SoundChannelInstance::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsNull())
        m_Pending |= kPendingLoop;
    else
        m_Channel.setMode(loop ? audio::kModeLoopNormal : audio::kModeLoopOff);
}

void SoundChannelInstance::SetPriority(int priority)
{
    m_Priority = priority;
    if (m_Channel.IsNull())
        m_Pending |= kPendingPriority;
    else
        m_Channel.setPriority(priority);
}

void SoundChannelInstance::SetPosition(uint32_t samples)
{
    m_PositionSamples = samples;
    if (m_Channel.IsNull())
    {
        m_Pending |= kPendingPosition;
        return;
    }
    // A stream that is not ready yet takes the position when it is.
    if (m_Channel.setPosition(samples, audio::kTimeUnitPCM) == audio::kErrNotReady)
        m_Pending |= kPendingPosition;
}

uint32_t SoundChannelInstance::GetPosition() const
{
    if (m_Channel.IsNull())
        return m_PositionSamples;
    unsigned int position = 0;
    audio::Channel c = m_Channel;
    c.getPosition(&position, audio::kTimeUnitPCM);
    return position;
}

void SoundChannelInstance::SetScheduledStart(uint64_t dspClock)
{
    m_DelayStart = dspClock;
    if (m_Channel.IsNull())
        m_Pending |= kPendingDelay;
    else
        m_Channel.setDelay(audio::kDelayTypeDSPClockStart, static_cast<unsigned int>(dspClock >> 32),
                           static_cast<unsigned int>(dspClock));
}

void SoundChannelInstance::SetChannelGroup(audio::ChannelGroup* group)
{
    m_Group = group;
    if (m_Channel.IsNull())
        m_Pending |= kPendingGroup;
    else if (group != nullptr)
        AudioCheck(m_Channel.setChannelGroup(group), "channel->setChannelGroup");
}

void SoundChannelInstance::Set3DAttributes(const audio::Vector& position, const audio::Vector& velocity)
{
    m_Position = position;
    m_Velocity = velocity;
    if (m_Channel.IsNull())
        m_Pending |= kPending3D;
    else
        m_Channel.set3DAttributes(&position, &velocity);
}

void SoundChannelInstance::Set3DPanLevel(float level)
{
    m_PanLevel = level;
    if (m_Channel.IsNull())
        m_Pending |= kPendingPanLevel;
    else
        m_Channel.set3DPanLevel(level);
}

void SoundChannelInstance::SetSpread(float degrees)
{
    m_Spread = degrees;
    if (m_Channel.IsNull())
        m_Pending |= kPendingSpread;
    else
        m_Channel.set3DSpread(degrees);
}

void SoundChannelInstance::SetReverbLevel(int room)
{
    m_ReverbRoom = room;
    if (m_Channel.IsNull())
    {
        m_Pending |= kPendingReverb;
        return;
    }
    audio::ReverbChannelProperties reverb;
    reverb.room = room;
    m_Channel.setReverbProperties(&reverb);
}

bool SoundChannelInstance::IsPlaying() const
{
    if (m_Channel.IsNull())
        return false;
    bool playing = false;
    audio::Channel c = m_Channel;
    return c.isPlaying(&playing) == audio::kOK && playing;
}

void SoundChannelInstance::Stop()
{
    AssertMainThread("SoundChannelInstance::Stop");
    if (m_Channel.IsNull() || m_Channel.stop() != audio::kOK)
        delete this; // no end callback will come for it
}

audio::Result SoundChannelInstance::EndCallback(audio::Channel channel, audio::ChannelCallbackType type, void*, void*)
{
    if (type != audio::kChannelCallbackEnd)
        return audio::kOK;
    void* user = nullptr;
    channel.getUserData(&user);
    delete static_cast<SoundChannelInstance*>(user);
    return audio::kOK;
}
