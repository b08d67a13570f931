// Sounds: creation from files (through the hooks, at an offset) and from PCM callbacks, samples
// held as PCM bytes, streams read as they play, and the sound's own operations.

#include "platform/audio/AudioInternal.h"

#include <algorithm>
#include <cstring>

namespace audio
{
namespace
{
using Lock = std::lock_guard<std::recursive_timed_mutex>;
constexpr uint64_t kMaxSampleBytes = 0x7FFFFFFFu;
constexpr unsigned int kDefaultDecodeFrames = 4096;
constexpr unsigned int kMaxDecodeFrames = 1u << 20;
constexpr unsigned int kStreamChunkFrames = 2048;

uint64_t ToFrames(const SoundState& sound, unsigned int value, TimeUnit unit, bool* ok)
{
    *ok = true;
    switch (unit)
    {
    case kTimeUnitPCM: return value;
    case kTimeUnitMS: return uint64_t(double(value) * double(sound.frequency) / 1000.0);
    case kTimeUnitPCMBytes:
    {
        int frameBytes = BytesPerSample(sound.format) * sound.channels;
        return frameBytes ? value / unsigned(frameBytes) : 0;
    }
    default: *ok = false; return 0;
    }
}
} // namespace

Result SystemState::CreateSoundInternal(const char* name, Mode mode, CreateSoundInfo* info, Sound** out)
{
    if (!out)
        return kErrInvalidParam;
    *out = nullptr;
    if (!initialized)
        return kErrInvalidParam;
    auto sound = std::make_unique<SoundState>();
    sound->system = this;
    sound->name = name ? name : "";
    sound->mode = mode;
    // The caller's user data is in place before any callback of this sound runs.
    sound->userData = info ? info->userData : nullptr;
    const bool stream = (mode & kModeCreateStream) != 0;
    Result result = kOK;
    if (mode & kModeOpenUser)
    {
        if (!info || BytesPerSample(info->format) == 0 || info->numChannels < 1 ||
            info->numChannels > kMaxChannelsPerSound || info->defaultFrequency < 1)
            return kErrInvalidParam;
        sound->type = kSoundTypeUser;
        sound->format = info->format;
        sound->channels = info->numChannels;
        sound->frequency = float(info->defaultFrequency);
        const unsigned int frameBytes = unsigned(BytesPerSample(info->format) * info->numChannels);
        sound->endless = info->length == 0xFFFFFFFFu;
        sound->lengthFrames = sound->endless ? 0 : info->length / frameBytes;
        sound->pcmRead = info->pcmReadCallback;
        sound->pcmSetPos = info->pcmSetPosCallback;
        sound->decodeFrames = std::clamp(info->decodeBufferSize ? info->decodeBufferSize : kDefaultDecodeFrames,
                                         1u, kMaxDecodeFrames);
        if (stream)
        {
            if (!sound->pcmRead)
                return kErrInvalidParam;
            sound->isStream = true;
        }
        else
        {
            if (sound->endless)
                return kErrInvalidParam;
            uint64_t bytes = sound->lengthFrames * frameBytes;
            if (bytes > kMaxSampleBytes)
                return kErrMemory;
            sound->data.assign(size_t(bytes), 0);
            // Without a reader the sample starts silent and is filled through lock.
            for (uint64_t at = 0; sound->pcmRead && at < bytes && result == kOK;)
            {
                unsigned int chunk = unsigned(std::min<uint64_t>(uint64_t(sound->decodeFrames) * frameBytes, bytes - at));
                result = sound->pcmRead(sound.get(), sound->data.data() + at, chunk);
                at += chunk;
            }
        }
    }
    else
    {
        auto file = std::make_unique<FileSource>();
        result = file->Open(*this, name, info);
        std::unique_ptr<Decoder> decoder;
        if (result == kOK)
            result = OpenDecoder(std::move(file), mode, info, &decoder);
        if (result == kOK)
        {
            sound->type = decoder->type;
            sound->format = decoder->format;
            sound->channels = decoder->channels;
            sound->frequency = float(decoder->rate);
            if (stream)
            {
                sound->isStream = true;
                sound->lengthFrames = decoder->frames;
                sound->decoder = std::move(decoder);
            }
            else
            {
                result = ReadAllPCM(*decoder, &sound->data);
                sound->lengthFrames = decoder->frames;
            }
        }
    }
    if (result != kOK && !(mode & kModeNonBlocking))
        return result;
    sound->reportedFormat = sound->format;
    if (!stream && (mode & kModeCreateCompressedSample) && sound->type == kSoundTypeOggVorbis)
        sound->reportedFormat = kFormatCompressed;
    sound->loopStart = 0;
    sound->loopEnd = sound->lengthFrames > 0 ? sound->lengthFrames - 1 : 0;
    if (mode & kModeNonBlocking)
    {
        // The open finished here, but it is reported only from the next update on.
        sound->openState = kOpenStateLoading;
        sound->pendingOpenState = result == kOK ? kOpenStateReady : kOpenStateError;
        sound->openPending = true;
        if (result != kOK)
        {
            sound->data.clear();
            sound->decoder.reset();
            sound->isStream = false;
            sound->lengthFrames = 0;
        }
    }
    sounds.push_back(std::move(sound));
    *out = sounds.back().get();
    return kOK;
}

void SystemState::DestroySound(SoundState* sound)
{
    StopChannelsOf(sound);
    auto it = std::find_if(sounds.begin(), sounds.end(), [&](auto& s) { return s.get() == sound; });
    if (it != sounds.end())
    {
        if (mixing)
            retiredSounds.push_back(std::move(*it));
        sounds.erase(it);
    }
}

void SystemState::SeekStream(SoundState& sound, uint64_t frame)
{
    sound.cache.clear();
    sound.cacheStart = frame;
    sound.cacheFrames = 0;
    sound.decodeCursor = frame;
    sound.decoderAtEnd = false;
    if (sound.decoder)
    {
        if (sound.decoder->SeekFrame(frame) != kOK)
            sound.decoderAtEnd = true;
    }
    else if (sound.pcmSetPos)
        sound.pcmSetPos(&sound, 0, unsigned(std::min<uint64_t>(frame, 0xFFFFFFFFu)), kTimeUnitPCM);
}

bool SystemState::FillStreamCache(SoundState& sound, uint64_t frame)
{
    if (frame >= sound.cacheStart && frame < sound.cacheStart + sound.cacheFrames)
        return true;
    const uint64_t end = sound.cacheStart + sound.cacheFrames;
    if (frame < sound.cacheStart || frame > end + kStreamChunkFrames)
        SeekStream(sound, frame);
    const int channelCount = sound.channels;
    while (frame >= sound.cacheStart + sound.cacheFrames)
    {
        if (sound.decoderAtEnd)
            return false;
        if (!sound.endless && sound.lengthFrames > 0 && sound.decodeCursor >= sound.lengthFrames)
            return false;
        // Keep the newest frame for interpolation across chunks.
        if (sound.cacheFrames > 0)
        {
            std::vector<float> last(sound.cache.end() - channelCount, sound.cache.end());
            sound.cacheStart += sound.cacheFrames - 1;
            sound.cache = std::move(last);
            sound.cacheFrames = 1;
        }
        else
        {
            sound.cache.clear();
            sound.cacheStart = sound.decodeCursor;
        }
        int got = 0;
        std::vector<float> chunk;
        if (sound.decoder)
        {
            chunk.resize(size_t(kStreamChunkFrames) * channelCount);
            got = sound.decoder->Read(chunk.data(), int(kStreamChunkFrames));
            if (got <= 0)
            {
                sound.decoderAtEnd = true;
                return false;
            }
        }
        else
        {
            // A user stream: the caller's reader fills one decode buffer per call.
            const int bytes = BytesPerSample(sound.format);
            uint64_t frames = sound.decodeFrames;
            if (!sound.endless && sound.lengthFrames > 0)
                frames = std::min<uint64_t>(frames, sound.lengthFrames - sound.decodeCursor);
            sound.userChunk.assign(size_t(frames) * channelCount * bytes, 0);
            Result result = sound.pcmRead ? sound.pcmRead(&sound, sound.userChunk.data(), unsigned(sound.userChunk.size()))
                                          : kErrFileEOF;
            chunk.assign(size_t(frames) * channelCount, 0.0f);
            // A reader that has nothing yet (not ready) plays silence instead of stalling.
            if (result == kOK)
                for (size_t i = 0; i < chunk.size(); ++i)
                    chunk[i] = SampleToFloat(sound.userChunk.data() + i * bytes, sound.format);
            got = int(frames);
        }
        chunk.resize(size_t(got) * channelCount);
        sound.cache.insert(sound.cache.end(), chunk.begin(), chunk.end());
        sound.cacheFrames += uint64_t(got);
        sound.decodeCursor += uint64_t(got);
    }
    return frame >= sound.cacheStart;
}

// ---------------------------------------------------------------------------------------------
// Sound

#define SOUND_STATE()                                                                              \
    auto* snd = static_cast<SoundState*>(this);                                                    \
    SystemState* s = snd->system;                                                                  \
    Lock guard(s->lock)

Result Sound::release()
{
    SOUND_STATE();
    // Its channels end and hear of it in the next update.
    s->DestroySound(snd);
    return kOK;
}

Result Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                   unsigned int* len2)
{
    SOUND_STATE();
    if (!ptr1 || !len1)
        return kErrInvalidParam;
    *ptr1 = nullptr;
    *len1 = 0;
    if (ptr2)
        *ptr2 = nullptr;
    if (len2)
        *len2 = 0;
    if (snd->isStream || snd->reportedFormat == kFormatCompressed || snd->data.empty())
        return kErrInvalidParam;
    const size_t size = snd->data.size();
    if (offset >= size || length == 0)
        return kErrInvalidParam;
    unsigned int first = unsigned(std::min<size_t>(length, size - offset));
    unsigned int second = unsigned(std::min<size_t>(length - first, size));
    *ptr1 = snd->data.data() + offset;
    *len1 = first;
    if (second > 0)
    {
        if (!ptr2 || !len2)
            return kErrInvalidParam;
        *ptr2 = snd->data.data();
        *len2 = second;
    }
    return kOK;
}

Result Sound::unlock(void* ptr1, void*, unsigned int, unsigned int)
{
    SOUND_STATE();
    // The parts point into the sound's own bytes, so what was written already plays.
    if (!ptr1)
        return kErrInvalidParam;
    return kOK;
}

Result Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SOUND_STATE();
    if (frequency)
        *frequency = snd->frequency;
    if (volume)
        *volume = snd->defaultVolume;
    if (pan)
        *pan = snd->defaultPan;
    if (priority)
        *priority = snd->defaultPriority;
    return kOK;
}

Result Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    SOUND_STATE();
    if (frequency <= 0.0f || priority < 0 || priority > 256)
        return kErrInvalidParam;
    snd->frequency = frequency;
    snd->defaultVolume = volume;
    snd->defaultPan = std::clamp(pan, -1.0f, 1.0f);
    snd->defaultPriority = priority;
    return kOK;
}

Result Sound::getSubSound(int, Sound** subSound)
{
    SOUND_STATE();
    if (subSound)
        *subSound = nullptr;
    return kErrInvalidParam; // no containers: a sound has no sub-sounds
}

Result Sound::getNumSubSounds(int* count)
{
    SOUND_STATE();
    if (!count)
        return kErrInvalidParam;
    *count = 0;
    return kOK;
}

Result Sound::getLength(unsigned int* length, TimeUnit unit)
{
    SOUND_STATE();
    if (!length)
        return kErrInvalidParam;
    if (snd->endless)
    {
        *length = 0xFFFFFFFFu;
        return kOK;
    }
    uint64_t value = snd->lengthFrames;
    if (unit == kTimeUnitMS)
        value = snd->frequency > 0 ? uint64_t(double(value) * 1000.0 / double(snd->frequency)) : 0;
    else if (unit == kTimeUnitPCMBytes)
        value *= uint64_t(BytesPerSample(snd->format) * snd->channels);
    else if (unit != kTimeUnitPCM)
        return kErrInvalidParam;
    *length = unsigned(std::min<uint64_t>(value, 0xFFFFFFFFu));
    return kOK;
}

Result Sound::getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits)
{
    SOUND_STATE();
    if (type)
        *type = snd->type;
    if (format)
        *format = snd->reportedFormat;
    if (channels)
        *channels = snd->channels;
    if (bits)
        *bits = BytesPerSample(snd->format) * 8;
    return kOK;
}

Result Sound::getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving, bool* diskBusy)
{
    SOUND_STATE();
    if (state)
        *state = snd->openState;
    if (percentBuffered)
        *percentBuffered = snd->openState == kOpenStateReady ? 100 : 0;
    if (starving)
        *starving = false;
    if (diskBusy)
        *diskBusy = false;
    return kOK;
}

Result Sound::setLoopPoints(unsigned int loopStart, TimeUnit startUnit, unsigned int loopEnd, TimeUnit endUnit)
{
    SOUND_STATE();
    bool ok1 = false, ok2 = false;
    uint64_t start = ToFrames(*snd, loopStart, startUnit, &ok1);
    uint64_t end = ToFrames(*snd, loopEnd, endUnit, &ok2);
    if (!ok1 || !ok2 || start >= end || (snd->lengthFrames > 0 && end >= snd->lengthFrames))
        return kErrInvalidParam;
    snd->loopStart = start;
    snd->loopEnd = end;
    return kOK;
}

Result Sound::getLoopPoints(unsigned int* loopStart, TimeUnit startUnit, unsigned int* loopEnd, TimeUnit endUnit)
{
    SOUND_STATE();
    if (startUnit != kTimeUnitPCM || endUnit != kTimeUnitPCM)
        return kErrInvalidParam;
    if (loopStart)
        *loopStart = unsigned(snd->loopStart);
    if (loopEnd)
        *loopEnd = unsigned(snd->loopEnd);
    return kOK;
}

Result Sound::getMode(Mode* mode)
{
    SOUND_STATE();
    if (!mode)
        return kErrInvalidParam;
    *mode = snd->mode;
    return kOK;
}

Result Sound::setUserData(void* userData)
{
    SOUND_STATE();
    snd->userData = userData;
    return kOK;
}

Result Sound::getUserData(void** userData)
{
    SOUND_STATE();
    if (!userData)
        return kErrInvalidParam;
    *userData = snd->userData;
    return kOK;
}

Result Sound::getSystemObject(System** system)
{
    SOUND_STATE();
    if (!system)
        return kErrInvalidParam;
    *system = s;
    return kOK;
}
} // namespace audio
