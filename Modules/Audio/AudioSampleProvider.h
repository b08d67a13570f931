#pragma once
// Sample providers: a one-second queue of interleaved float frames that one producer fills (a
// movie's sound track) and one consumer drains on the mixer thread. It answers free and queued
// frames, announces when the free space falls to a threshold and when frames had to be dropped,
// plays at an adjustable speed, fades every gap in and out over 64 frames, skips frames on request
// and can pad with silence. Providers are found by ID in one process-wide registry.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

class AudioSampleProvider
{
public:
    using FramesHandler = void (*)(void* userData, uint32_t providerID, uint32_t frameCount);
    static constexpr uint32_t kFadeFrames = 64;

    AudioSampleProvider(uint16_t channels, uint32_t sampleRate);
    ~AudioSampleProvider();
    AudioSampleProvider(const AudioSampleProvider&) = delete;
    AudioSampleProvider& operator=(const AudioSampleProvider&) = delete;

    uint32_t GetID() const { return m_ID; }
    uint16_t GetChannelCount() const { return m_Channels; }
    uint32_t GetSampleRate() const { return m_SampleRate; }

    // Producer: answers the frames queued; what does not fit is dropped with a notice.
    uint32_t QueueSampleFrames(const float* frames, uint32_t frameCount);
    // Consumer: fills up to `frames` frames of the block; answers the frames produced.
    uint32_t ConsumeSampleFrames(float* block, uint32_t frames);

    uint32_t GetFreeSampleFrameCount() const;
    uint32_t GetAvailableSampleFrameCount() const;
    uint32_t GetMaxSampleFrameCount() const { return m_Capacity / (m_Channels ? m_Channels : 1); }
    void AddPendingSkip(int32_t frames) { m_PendingSkip.fetch_add(frames); }
    void SetPendingSkipToQueued() { m_PendingSkip.store(static_cast<int32_t>(GetAvailableSampleFrameCount())); }

    void SetQueueingEnabled(bool on) { m_QueueingEnabled = on; }
    bool GetQueueingEnabled() const { return m_QueueingEnabled; }
    void SetConsumptionEnabled(bool on) { m_ConsumptionEnabled = on; }
    bool GetConsumptionEnabled() const { return m_ConsumptionEnabled; }
    void SetSilencePadding(bool on);
    bool GetSilencePadding() const { return m_SilencePadding; }
    // Negative speeds are ignored.
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    void SetFreeSampleFrameCountLowThreshold(int32_t frames) { m_Threshold = frames; }
    void SetSampleFramesAvailableHandler(FramesHandler handler, void* userData);
    void SetSampleFramesOverflowHandler(FramesHandler handler, void* userData);
    void SetEnableSampleFramesAvailableEvents(bool on) { m_ScriptEvents = on; }

    // The script object that hears the notifications (null: none).
    void SetScriptingObject(Scripting::ObjectPtr object);

private:
    uint32_t Readable() const;
    uint32_t WriteSamples(const float* samples, uint32_t count);
    uint32_t ReadSamples(float* samples, uint32_t count);
    uint32_t DiscardSamples(uint32_t count);
    // Reads `frames` frames at the current speed; answers frames written.
    uint32_t ReadAtSpeed(float* out, uint32_t frames);
    void FadeIn(float* samples, uint32_t frames);
    void FadeOut(float* samples, uint32_t frames);
    // Calls the audio table's method entry (frames available or overflow) on the script object.
    void NotifyScript(uint32_t tableEntry, uint32_t count);

    uint32_t m_ID;
    uint16_t m_Channels;
    uint32_t m_SampleRate;
    uint32_t m_Capacity; // samples
    std::vector<float> m_Storage;
    alignas(64) std::atomic<uint64_t> m_Write{0};
    alignas(64) std::atomic<uint64_t> m_Read{0};
    std::atomic<int32_t> m_PendingSkip{0};
    int32_t m_Threshold = 0;
    int32_t m_LastAnnounced = 0;
    bool m_ScriptEvents = false;
    bool m_SilencePadding = false;
    bool m_ConsumptionEnabled = true;
    bool m_QueueingEnabled = true;
    bool m_FadeInPending = true;
    float m_Speed = 1.0f;
    int32_t m_Seed = 0;
    std::vector<float> m_Chunk;
    FramesHandler m_AvailableHandler = nullptr;
    void* m_AvailableUserData = nullptr;
    FramesHandler m_OverflowHandler = nullptr;
    void* m_OverflowUserData = nullptr;
    std::mutex m_ScriptLock;
    ScriptingGCHandle m_Script;
};

using SampleProviderRef = std::shared_ptr<AudioSampleProvider>;

// The registry: IDs are never 0 and do not repeat until the 32-bit counter wraps.
uint32_t CreateSampleProvider(uint16_t channels, uint32_t sampleRate);
bool DestroySampleProvider(uint32_t id);
bool AcquireSampleProvider(uint32_t id, SampleProviderRef& out);
// The ID counter's next value (tests of the wrap).
void SetNextSampleProviderID(uint32_t next);
