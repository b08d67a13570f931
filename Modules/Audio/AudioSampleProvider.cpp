// vivov: own unit (fade helpers and registry names stay private to this file)
#include "Modules/Audio/AudioSampleProvider.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <shared_mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// 65 gains: entry i = 0.5 - 0.5 cos(i pi / 64), the last 1.
const float* FadeTable()
{
    static const std::vector<float> s_Table = [] {
        std::vector<float> t(65);
        for (int i = 0; i < 64; ++i)
            t[size_t(i)] = 0.5f - 0.5f * std::cos(float(i) * 3.14159265358979f / 64.0f);
        t[64] = 1.0f;
        return t;
    }();
    return s_Table.data();
}

float FadeGain(float x)
{
    const float* table = FadeTable();
    x = std::clamp(x, 0.0f, 64.0f);
    const int i = std::min(int(x), 63);
    const float f = x - float(i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Multiplies `frames` frames by the fade from `from` to `to` (0 silent, 1 full).
void Fade(float* samples, uint32_t frames, uint32_t channels, float from, float to)
{
    if (frames == 0)
        return;
    float x = from * 64.0f;
    const float step = (to - from) / float(frames) * 64.0f;
    for (uint32_t f = 0; f < frames; ++f, x += step)
    {
        const float gain = FadeGain(x);
        for (uint32_t c = 0; c < channels; ++c)
            samples[size_t(f) * channels + c] *= gain;
    }
}

std::shared_mutex& RegistryLock()
{
    static std::shared_mutex s_Lock;
    return s_Lock;
}

std::map<uint32_t, SampleProviderRef>*& Registry()
{
    static std::map<uint32_t, SampleProviderRef>* s_Registry = nullptr;
    return s_Registry;
}

std::atomic<uint32_t> g_LastID{0};

uint32_t NextID()
{
    uint32_t id = ++g_LastID;
    while (id == 0)
        id = ++g_LastID;
    return id;
}
} // namespace

AudioSampleProvider::AudioSampleProvider(uint16_t channels, uint32_t sampleRate)
    : m_ID(NextID()), m_Channels(channels), m_SampleRate(sampleRate), m_Capacity(uint32_t(channels) * sampleRate)
{
    m_Storage.assign(m_Capacity, 0.0f);
}

AudioSampleProvider::~AudioSampleProvider()
{
    std::lock_guard<std::mutex> guard(m_ScriptLock);
    if (m_Script.HasTarget())
        ScriptingGCHandleRelease(m_Script);
}

uint32_t AudioSampleProvider::Readable() const
{
    return uint32_t(m_Write.load(std::memory_order_acquire) - m_Read.load(std::memory_order_acquire));
}

uint32_t AudioSampleProvider::GetFreeSampleFrameCount() const
{
    return m_Channels == 0 ? 0 : (m_Capacity - Readable()) / m_Channels;
}

uint32_t AudioSampleProvider::GetAvailableSampleFrameCount() const
{
    return m_Channels == 0 ? 0 : Readable() / m_Channels;
}

uint32_t AudioSampleProvider::WriteSamples(const float* samples, uint32_t count)
{
    const uint64_t write = m_Write.load(std::memory_order_relaxed);
    const uint32_t free = m_Capacity - uint32_t(write - m_Read.load(std::memory_order_acquire));
    uint32_t n = std::min(count, free), done = 0;
    while (done < n)
    {
        const uint32_t at = uint32_t((write + done) % m_Capacity);
        const uint32_t piece = std::min(n - done, m_Capacity - at);
        std::memcpy(m_Storage.data() + at, samples + done, sizeof(float) * piece);
        done += piece;
        m_Write.store(write + done, std::memory_order_release);
    }
    return n;
}

uint32_t AudioSampleProvider::ReadSamples(float* samples, uint32_t count)
{
    const uint64_t read = m_Read.load(std::memory_order_relaxed);
    uint32_t n = std::min(count, uint32_t(m_Write.load(std::memory_order_acquire) - read)), done = 0;
    while (done < n)
    {
        const uint32_t at = uint32_t((read + done) % m_Capacity);
        const uint32_t piece = std::min(n - done, m_Capacity - at);
        std::memcpy(samples + done, m_Storage.data() + at, sizeof(float) * piece);
        done += piece;
        m_Read.store(read + done, std::memory_order_release);
    }
    return n;
}

uint32_t AudioSampleProvider::DiscardSamples(uint32_t count)
{
    const uint64_t read = m_Read.load(std::memory_order_relaxed);
    const uint32_t n = std::min(count, uint32_t(m_Write.load(std::memory_order_acquire) - read));
    m_Read.store(read + n, std::memory_order_release);
    return n;
}

void AudioSampleProvider::NotifyScript(uint32_t tableEntry, uint32_t count)
{
    std::lock_guard<std::mutex> guard(m_ScriptLock);
    Scripting::ObjectPtr object = m_Script.HasTarget() ? ScriptingGCHandleTarget(m_Script) : nullptr;
    if (object == nullptr)
        return;
    ScriptingThreadAttachScope attach;
    Scripting::MethodPtr m = GetAudioScriptingClasses().GetMethod(tableEntry);
    if (m == nullptr)
        return;
    ScriptingInvocation invocation(object, m);
    invocation.arguments.AddInt(static_cast<int32_t>(count));
    Scripting::ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* frames, uint32_t frameCount)
{
    if (frames == nullptr || !m_QueueingEnabled || m_Channels == 0 || frameCount == 0)
        return 0;
    const int64_t freeFrames = GetFreeSampleFrameCount();
    const uint64_t wanted = uint64_t(frameCount) * m_Channels;
    const uint32_t written = WriteSamples(frames, uint32_t(std::min<uint64_t>(wanted, 0xFFFFFFFFu))) / m_Channels;
    const int64_t t = m_Threshold;
    if ((freeFrames > t && freeFrames - written <= t) || (freeFrames <= t && m_LastAnnounced < t))
    {
        m_LastAnnounced = m_Threshold;
        int64_t available = int64_t(GetAvailableSampleFrameCount()) - m_PendingSkip.load();
        if (available < 0)
            available = 0;
        if (!m_FadeInPending)
            available = std::max<int64_t>(available - kFadeFrames, 0);
        if (m_AvailableHandler != nullptr)
            m_AvailableHandler(m_AvailableUserData, m_ID, uint32_t(available));
        if (m_ScriptEvents)
            NotifyScript(kAudio_AudioSampleProvider_InvokeSampleFramesAvailable, uint32_t(available));
    }
    if (written < frameCount)
    {
        const uint32_t dropped = frameCount - written;
        if (m_OverflowHandler != nullptr)
            m_OverflowHandler(m_OverflowUserData, m_ID, dropped);
        NotifyScript(kAudio_AudioSampleProvider_InvokeSampleFramesOverflow, dropped);
        WarningString(FormatString("AudioSampleProvider buffer overflow. %u sample frames discarded.", dropped).c_str());
    }
    return written;
}

void AudioSampleProvider::FadeIn(float* samples, uint32_t frames)
{
    Fade(samples, std::min(frames, kFadeFrames), m_Channels, 0.0f, 1.0f);
    m_FadeInPending = false;
}

void AudioSampleProvider::FadeOut(float* samples, uint32_t frames)
{
    const uint32_t n = std::min(frames, kFadeFrames);
    Fade(samples + size_t(frames - n) * m_Channels, n, m_Channels, 1.0f, 0.0f);
    m_FadeInPending = true;
}

uint32_t AudioSampleProvider::ReadAtSpeed(float* out, uint32_t frames)
{
    if (m_Speed <= 0.0f || frames == 0)
        return 0;
    const uint32_t a = frames * m_Channels;
    if (m_Speed == 1.0f)
    {
        m_Seed = 0;
        return ReadSamples(out, a) / m_Channels;
    }
    const uint32_t e = m_Channels * uint32_t(m_Speed * float(frames));
    if (e == a)
        return ReadSamples(out, a) / m_Channels;
    m_Seed = int32_t(int64_t(m_Seed) * 1103515245 + 12345);
    const uint64_t product = uint64_t(uint32_t(m_Seed));
    m_Chunk.resize(e);
    const uint32_t r = ReadSamples(m_Chunk.data(), e);
    if (r == 0)
        return 0;
    if (m_Speed > 1.0f)
    {
        // Faster: keep the chunk's head and its tail, cross-faded where they meet; the middle goes.
        const uint32_t n = std::min(a, r);
        const uint32_t o = std::min(n, m_Channels * uint32_t(64.0f * (m_Speed - 0.5f)));
        const uint32_t span = (n - o) / m_Channels;
        const uint32_t t = n > o && span > 0 ? m_Channels * uint32_t(product % span) : 0;
        std::memcpy(out, m_Chunk.data(), sizeof(float) * std::min(t + o, r));
        const float* tail = m_Chunk.data() + (r - (n - t));
        for (uint32_t i = 0; i < n - t; ++i)
        {
            const uint32_t frame = i / m_Channels;
            if (i < o)
            {
                const float w = FadeGain(float(frame) / float(std::max(o / m_Channels, 1u)) * 64.0f);
                out[t + i] = out[t + i] * (1.0f - w) + tail[i] * w;
            }
            else
                out[t + i] = tail[i];
        }
        return n / m_Channels;
    }
    // Slower: the chunk, then its own end repeated from a random point until the block is full,
    // each seam cross-faded.
    std::memcpy(out, m_Chunk.data(), sizeof(float) * r);
    uint32_t filled = r;
    const uint32_t o = std::min(r, m_Channels * uint32_t(128.0f * m_Speed));
    while (filled < a)
    {
        const uint32_t frames_r = r / m_Channels;
        const uint32_t back = m_Channels * (1 + uint32_t(product % std::max(frames_r, 1u)));
        const uint32_t start = r - std::min(back, r);
        const uint32_t piece = std::min(a - filled, r - start);
        // Half the piece at most is cross-faded, so every round moves on.
        const uint32_t fade = std::min({o, filled, (piece / 2) / m_Channels * m_Channels});
        for (uint32_t i = 0; i < piece; ++i)
        {
            if (i < fade)
            {
                const float w = FadeGain(float(i / m_Channels) / float(std::max(fade / m_Channels, 1u)) * 64.0f);
                out[filled - fade + i] = out[filled - fade + i] * (1.0f - w) + m_Chunk[start + i] * w;
            }
            else
                out[filled - fade + i] = m_Chunk[start + i];
        }
        filled += piece - fade;
        if (piece == fade)
            break;
    }
    return std::min(filled, a) / m_Channels;
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(float* block, uint32_t frames)
{
    if (m_Channels == 0 || block == nullptr || frames == 0)
        return 0;
    if (Readable() == 0)
    {
        if (!m_SilencePadding)
            return 0;
        std::fill(block, block + size_t(frames) * m_Channels, 0.0f);
        return frames;
    }
    uint32_t position = 0; // frames of the block already written
    uint32_t readFrames = 0;
    const int32_t skip = m_PendingSkip.load();
    if (skip > 0)
    {
        uint32_t faded = 0;
        if (!m_FadeInPending)
        {
            faded = ReadAtSpeed(block, std::min(kFadeFrames, frames));
            FadeOut(block, faded);
            position = faded;
        }
        const uint32_t skipFrames = std::min<uint32_t>(uint32_t(skip), GetAvailableSampleFrameCount());
        const uint32_t discard = skipFrames > faded ? skipFrames - faded : 0;
        const uint32_t discarded = DiscardSamples(discard * m_Channels) / m_Channels;
        // The producer may add to the skip meanwhile: lower it by what was used, never below 0.
        const int32_t used = int32_t(discarded + faded);
        int32_t expected = m_PendingSkip.load();
        while (!m_PendingSkip.compare_exchange_weak(expected, std::max(expected - used, 0)))
        {
        }
    }
    else if (m_ConsumptionEnabled && m_FadeInPending)
    {
        const uint32_t silent = std::min(kFadeFrames, frames);
        std::fill(block, block + size_t(silent) * m_Channels, 0.0f);
        position = silent;
    }
    bool exhausted = false;
    if (m_ConsumptionEnabled && position < frames)
    {
        float* start = block + size_t(position) * m_Channels;
        readFrames = ReadAtSpeed(start, frames - position);
        exhausted = Readable() == 0;
        if (readFrames > 0 && m_FadeInPending)
            FadeIn(start, readFrames);
        if (readFrames < frames - position || exhausted)
        {
            if (readFrames > 0)
                FadeOut(start, readFrames);
            else
                m_FadeInPending = true;
        }
        position += readFrames;
    }
    if (position < frames && m_SilencePadding)
    {
        std::fill(block + size_t(position) * m_Channels, block + size_t(frames) * m_Channels, 0.0f);
        position = frames;
    }
    return position;
}

void AudioSampleProvider::SetSilencePadding(bool on)
{
    m_SilencePadding = on;
    m_FadeInPending = true;
}

void AudioSampleProvider::SetSpeed(float speed)
{
    if (speed >= 0.0f && std::isfinite(speed))
        m_Speed = speed;
}

void AudioSampleProvider::SetSampleFramesAvailableHandler(FramesHandler handler, void* userData)
{
    m_AvailableHandler = handler;
    m_AvailableUserData = userData;
}

void AudioSampleProvider::SetSampleFramesOverflowHandler(FramesHandler handler, void* userData)
{
    m_OverflowHandler = handler;
    m_OverflowUserData = userData;
}

void AudioSampleProvider::SetScriptingObject(Scripting::ObjectPtr object)
{
    std::lock_guard<std::mutex> guard(m_ScriptLock);
    if (m_Script.HasTarget())
        ScriptingGCHandleRelease(m_Script);
    if (object != nullptr)
        ScriptingGCHandleAcquireStrong(m_Script, object);
}

uint32_t CreateSampleProvider(uint16_t channels, uint32_t sampleRate)
{
    auto provider = std::make_shared<AudioSampleProvider>(channels, sampleRate);
    const uint32_t id = provider->GetID();
    std::unique_lock<std::shared_mutex> guard(RegistryLock());
    if (Registry() == nullptr)
        Registry() = new std::map<uint32_t, SampleProviderRef>();
    (*Registry())[id] = std::move(provider);
    return id;
}

bool DestroySampleProvider(uint32_t id)
{
    SampleProviderRef dropped;
    {
        std::unique_lock<std::shared_mutex> guard(RegistryLock());
        if (Registry() == nullptr)
            return false;
        auto it = Registry()->find(id);
        if (it == Registry()->end())
            return false;
        dropped = std::move(it->second);
        Registry()->erase(it);
    }
    return true; // the last reference goes outside the lock
}

bool AcquireSampleProvider(uint32_t id, SampleProviderRef& out)
{
    std::shared_lock<std::shared_mutex> guard(RegistryLock());
    if (Registry() == nullptr)
        return false;
    auto it = Registry()->find(id);
    if (it == Registry()->end())
        return false;
    out = it->second;
    return true;
}

void SetNextSampleProviderID(uint32_t next)
{
    g_LastID = next - 1;
}
