// Audio clips, the shared sounds of the sound manager and the engine's file hooks.

#include "Modules/Audio/AudioClip.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
std::vector<AudioClip*> g_LiveClips;

// A path from stored data stays inside the folders the file system serves.
bool IsSafeResourcePath(const char* name)
{
    if (name == nullptr || name[0] == 0)
        return false;
    const char* p = name;
    while (*p != 0)
    {
        const char* end = p;
        while (*end != 0 && *end != '/' && *end != '\\')
            ++end;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return false;
        p = *end != 0 ? end + 1 : end;
    }
    return true;
}

audio::Mode ModeOfLoadType(int loadType)
{
    audio::Mode mode = audio::kModeSoftware | audio::kMode3D | audio::kModeLoopOff | audio::kModeIgnoreTags;
    if (loadType == 2)
        return mode | audio::kModeCreateStream | audio::kModeAccurateTime;
    if (loadType == 1)
        return mode | audio::kModeCreateCompressedSample;
    return mode | audio::kModeCreateSample;
}

// Bytes per sample of the PCM formats clips can read and write; 0 for anything else.
int BytesPerSample(audio::SoundFormat format)
{
    switch (format)
    {
        case audio::kFormatPCM8: return 1;
        case audio::kFormatPCM16: return 2;
        case audio::kFormatPCM24: return 3;
        case audio::kFormatPCMFloat: return 4;
        default: return 0;
    }
}

float ReadSample(const uint8_t* p, audio::SoundFormat format)
{
    switch (format)
    {
        case audio::kFormatPCM8: return static_cast<float>(static_cast<int8_t>(p[0])) / 128.0f;
        case audio::kFormatPCM16:
        {
            int16_t v;
            std::memcpy(&v, p, 2);
            return static_cast<float>(v) / 32768.0f;
        }
        case audio::kFormatPCM24:
        {
            int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >> 8;
            return static_cast<float>(v) / 8388608.0f;
        }
        default:
        {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void WriteSample(uint8_t* p, audio::SoundFormat format, float v)
{
    v = std::clamp(v, -1.0f, 1.0f);
    switch (format)
    {
        case audio::kFormatPCM8: p[0] = static_cast<uint8_t>(static_cast<int8_t>(std::lround(v * 127.0f))); break;
        case audio::kFormatPCM16:
        {
            int16_t s = static_cast<int16_t>(std::lround(v * 32767.0f));
            std::memcpy(p, &s, 2);
            break;
        }
        case audio::kFormatPCM24:
        {
            int32_t s = static_cast<int32_t>(std::lround(static_cast<double>(v) * 8388607.0));
            p[0] = static_cast<uint8_t>(s);
            p[1] = static_cast<uint8_t>(s >> 8);
            p[2] = static_cast<uint8_t>(s >> 16);
            break;
        }
        default: std::memcpy(p, &v, 4); break;
    }
}

// Runs fn(bytePointer, sampleIndex) over `count` samples of the sound from sample `first` (wrapping
// at the end of the data); false when the sound is not lockable PCM.
template<class F>
bool ForEachLockedSample(audio::Sound* sound, uint32_t first, uint32_t count, F fn)
{
    audio::SoundType type;
    audio::SoundFormat format = audio::kFormatNone;
    int channels = 0, bits = 0;
    if (sound == nullptr || sound->getFormat(&type, &format, &channels, &bits) != audio::kOK)
        return false;
    int bytes = BytesPerSample(format);
    if (bytes == 0)
        return false;
    void *p1 = nullptr, *p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    if (!AudioCheck(sound->lock(first * bytes, count * bytes, &p1, &p2, &l1, &l2), "sound->lock"))
        return false;
    uint32_t i = 0;
    for (unsigned int b = 0; b + bytes <= l1; b += bytes)
        fn(static_cast<uint8_t*>(p1) + b, format, i++);
    for (unsigned int b = 0; b + bytes <= l2; b += bytes)
        fn(static_cast<uint8_t*>(p2) + b, format, i++);
    sound->unlock(p1, p2, l1, l2);
    return true;
}
} // namespace

// ---- file hooks ----

audio::Result AudioFileOpen(const char* name, unsigned int* fileSize, void** handle, void*)
{
    if (!IsSafeResourcePath(name))
        return audio::kErrFileNotFound;
    // Stored paths are relative to the data folder, the file system's current directory.
    core::string path(name);
    if (FileSystem* fs = GetFileSystem())
        path = fs->ToAbsolutePath(name);
    FileAccessor* file = new FileAccessor();
    if (!file->Open(path.c_str(), kFileModeRead))
    {
        delete file;
        return audio::kErrFileNotFound;
    }
    uint64_t size = file->GetSize();
    *fileSize = static_cast<unsigned int>(std::min<uint64_t>(size, 0xFFFFFFFFu));
    *handle = file;
    return audio::kOK;
}

audio::Result AudioFileClose(void* handle, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return audio::kErrFileBad;
    bool closed = file->Close();
    delete file;
    return closed ? audio::kOK : audio::kErrFileBad;
}

audio::Result AudioFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return audio::kErrInvalidHandle;
    uint64_t read = 0;
    if (!file->Read(sizeBytes, buffer, &read))
        return audio::kErrFileBad;
    *bytesRead = static_cast<unsigned int>(read);
    return read < sizeBytes ? audio::kErrFileEOF : audio::kOK;
}

audio::Result AudioFileSeek(void* handle, unsigned int position, void*)
{
    FileAccessor* file = static_cast<FileAccessor*>(handle);
    if (file == nullptr)
        return audio::kErrInvalidHandle;
    return file->Seek(position, kFileSeekBegin) ? audio::kOK : audio::kErrFileBad;
}

const std::vector<AudioClip*>& GetLiveAudioClips()
{
    return g_LiveClips;
}

// ---- sound manager ----

namespace
{
void ReleaseEngineSound(SoundInstance& instance)
{
    if (instance.sound != nullptr)
        AudioCheck(instance.sound->release(), "m_Sound->release()");
    instance.sound = nullptr;
}

void LeaveCloneRing(SoundInstance& instance)
{
    instance.clonePrev->cloneNext = instance.cloneNext;
    instance.cloneNext->clonePrev = instance.clonePrev;
    instance.cloneNext = instance.clonePrev = &instance;
}

void StopChannels(SoundInstance& instance)
{
    std::vector<SoundChannel> channels;
    channels.swap(instance.channels);
    for (SoundChannel& c : channels)
        if (SoundChannelInstance* channel = c.Get())
            channel->Stop();
    instance.deferred.clear();
}

// The last handle is gone. With a manager the record waits for its per-frame pass, so that an
// engine sound is never released from inside an engine callback or while it is still opening.
void DropSoundInstance(SoundInstance* instance)
{
    // Not yet disposed, or queued and waiting: the pass releases the sound and frees the record.
    // Disposed and already released: nothing waits, so the record goes now.
    if (instance->manager != nullptr && (!instance->disposed || instance->inDisposedList))
    {
        instance->orphaned = true;
        instance->manager->DisposeSound(*instance); // nothing when already queued
        return;
    }
    LeaveCloneRing(*instance);
    ReleaseEngineSound(*instance);
    delete instance;
}

bool StillOpening(SoundInstance& instance)
{
    if (instance.loadState != SoundInstance::kLoading)
        return false;
    audio::OpenState state = audio::kOpenStateReady;
    if (instance.sound == nullptr || instance.sound->getOpenState(&state, nullptr, nullptr, nullptr) != audio::kOK)
        state = audio::kOpenStateError;
    if (state == audio::kOpenStateReady)
        instance.loadState = SoundInstance::kLoaded;
    else if (state == audio::kOpenStateError)
        instance.loadState = SoundInstance::kFailed;
    return instance.loadState == SoundInstance::kLoading;
}

template<class T>
void EraseValue(std::vector<T>& v, const T& value)
{
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}
} // namespace

SoundManager::~SoundManager()
{
    // Let the engine finish every open it started, then release everything this manager made.
    bool opening = true;
    while (opening)
    {
        opening = false;
        for (const SoundHandle& instance : m_Loading)
            opening |= instance->loadState == SoundInstance::kLoading;
        if (opening)
        {
            Update();
            m_System->update();
        }
    }
    for (SoundInstance* instance : std::vector<SoundInstance*>(m_Loaded))
        DisposeSound(*instance);
    FlushDisposedSounds();
    // Records still held by handles outlive the manager without an engine sound.
    for (SoundInstance* instance : m_Live)
    {
        ReleaseEngineSound(*instance);
        instance->manager = nullptr;
    }
    m_Live.clear();
    m_Loaded.clear();
    m_Loading.clear();
}

SoundHandle SoundManager::MakeInstance(audio::Sound* sound, const SampleClip* clip)
{
    SoundHandle handle(new SoundInstance(), &DropSoundInstance);
    handle->sound = sound;
    handle->clip = clip;
    handle->manager = this;
    handle->self = handle;
    m_Live.push_back(handle.get());
    return handle;
}

SoundHandle SoundManager::OpenSound(const std::tuple<core::string, uint64_t, uint64_t, uint32_t>& key, uint32_t flags,
                                    const SampleClip* clip, audio::Result* result)
{
    const uint64_t offset = std::get<1>(key), size = std::get<2>(key);
    const audio::Mode mode = std::get<3>(key);
    if (offset > 0xFFFFFFFFu || size > 0xFFFFFFFFu)
    {
        *result = audio::kErrInvalidParam;
        return nullptr;
    }
    audio::CreateSoundInfo info;
    info.fileOffset = static_cast<unsigned int>(offset);
    info.length = static_cast<unsigned int>(size);
    info.suggestedSoundType = audio::kSoundTypeBlocking;
    audio::Sound* sound = nullptr;
    *result = m_System->createSound(std::get<0>(key).c_str(), mode, &info, &sound);
    if (*result == audio::kErrFormat)
        *result = m_System->createSound(std::get<0>(key).c_str(), mode, &info, &sound); // the engine may need a second look
    if (*result != audio::kOK)
        return nullptr;
    SoundHandle handle = MakeInstance(sound, clip);
    handle->key = key;
    handle->keyed = true;
    handle->flags = flags;
    if ((mode & audio::kModeNonBlocking) != 0)
    {
        audio::OpenState state = audio::kOpenStateReady;
        sound->getOpenState(&state, nullptr, nullptr, nullptr);
        if (state != audio::kOpenStateReady)
        {
            handle->loadState = SoundInstance::kLoading;
            m_Loading.push_back(handle);
            return handle;
        }
    }
    m_Loaded.push_back(handle.get());
    return handle;
}

SoundHandle SoundManager::OpenSharedSound(const core::string& path, uint64_t offset, uint64_t size, audio::Mode mode,
                                          audio::Result* result, uint32_t flags, const SampleClip* clip)
{
    auto key = std::make_tuple(path, offset, size, uint32_t(mode));
    if ((flags & SoundInstance::kOneChannel) == 0)
    {
        for (SoundInstance* instance : m_Loaded)
        {
            if (instance->keyed && instance->key == key && !instance->disposed && instance->sound != nullptr &&
                (instance->flags & SoundInstance::kOneChannel) == 0)
            {
                if (SoundHandle alive = instance->self.lock())
                {
                    *result = audio::kOK;
                    return alive;
                }
            }
        }
    }
    return OpenSound(key, flags, clip, result);
}

void SoundManager::Update()
{
    std::vector<SoundHandle> loading;
    loading.swap(m_Loading);
    for (SoundHandle& instance : loading)
    {
        if (instance->disposed)
            continue; // the disposed pass waits for its open to end
        if (StillOpening(*instance))
        {
            m_Loading.push_back(instance);
            continue;
        }
        if (instance->loadState == SoundInstance::kLoaded)
        {
            if (std::find(m_Loaded.begin(), m_Loaded.end(), instance.get()) == m_Loaded.end())
                m_Loaded.push_back(instance.get());
            StartDeferred(*instance);
            if (!instance->deferred.empty())
                m_Loading.push_back(instance); // the engine is not ready yet: again next frame
        }
        else
        {
            StopChannels(*instance);
            DisposeSound(*instance);
        }
    }
    // Disposed sounds are released once the engine no longer opens them.
    std::vector<SoundInstance*> disposed;
    disposed.swap(m_Disposed);
    for (SoundInstance* instance : disposed)
    {
        if (StillOpening(*instance))
        {
            m_Disposed.push_back(instance);
            continue;
        }
        instance->inDisposedList = false;
        ReleaseInstance(*instance);
        if (instance->orphaned)
        {
            instance->manager = nullptr;
            delete instance;
        }
    }
}

void SoundManager::ReleaseInstance(SoundInstance& instance)
{
    StopChannels(instance);
    LeaveCloneRing(instance);
    ReleaseEngineSound(instance);
    EraseValue(m_Loaded, &instance);
    EraseValue(m_Live, &instance);
}

void SoundManager::DisposeSound(SoundInstance& instance)
{
    if (instance.disposed)
        return;
    instance.disposed = true;
    instance.inDisposedList = true;
    m_Disposed.push_back(&instance);
}

void SoundManager::Dispose(SoundInstance& instance)
{
    StopChannels(instance);
    LeaveCloneRing(instance);
    DisposeSound(instance);
}

void SoundManager::FlushDisposedSounds()
{
    while (!m_Disposed.empty())
    {
        Update();
        m_System->update();
        if (!m_Disposed.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void SoundManager::UnloadClip(const SampleClip* clip)
{
    std::vector<SoundInstance*> matches;
    for (const SoundHandle& instance : m_Loading)
        if (instance->clip == clip)
            matches.push_back(instance.get());
    for (SoundInstance* instance : m_Loaded)
        if (instance->clip == clip)
            matches.push_back(instance);
    for (SoundInstance* instance : matches)
        Dispose(*instance);
    FlushDisposedSounds();
}

size_t SoundManager::GetCloneCount(const SoundInstance& instance)
{
    size_t n = 1;
    for (const SoundInstance* i = instance.cloneNext; i != &instance; i = i->cloneNext)
        ++n;
    return n;
}

void SoundManager::StartDeferred(SoundInstance& instance)
{
    std::vector<SoundChannel> waiting;
    waiting.swap(instance.deferred);
    for (SoundChannel& c : waiting)
    {
        SoundChannelInstance* channel = c.Get();
        if (channel == nullptr)
            continue; // stopped while it waited
        audio::Channel engineChannel;
        audio::Result result = m_System->playSound(-1, instance.sound, true, &engineChannel);
        if (result != audio::kOK)
        {
            WarningString(FormatString("Streaming system overload -- deferring playback. FMOD Error: %s",
                                       (audio::ErrorString)(result)).c_str());
            instance.deferred.push_back(c);
            continue;
        }
        float frequency = 44100.0f;
        engineChannel.getFrequency(&frequency);
        channel->m_BaseFrequency = frequency;
        channel->Attach(engineChannel);
    }
}

SoundHandle SoundManager::AdoptSound(audio::Sound* sound, const SampleClip* clip)
{
    SoundHandle handle = MakeInstance(sound, clip);
    m_Loaded.push_back(handle.get());
    return handle;
}

SoundChannelInstance* SoundManager::CreateChannel(SoundHandle& sound, audio::Result* result)
{
    if (!sound || sound->sound == nullptr)
    {
        *result = audio::kErrInvalidHandle;
        return nullptr;
    }
    if (sound->disposed)
    {
        ErrorString("Error: Trying to play disposed sound!\n");
        *result = audio::kErrInvalidHandle;
        return nullptr;
    }
    auto& channels = sound->channels;
    channels.erase(std::remove_if(channels.begin(), channels.end(), [](const SoundChannel& c) { return !c.IsValid(); }),
                   channels.end());
    if ((sound->flags & SoundInstance::kOneChannel) != 0 && !channels.empty() && sound->keyed)
    {
        // The engine plays a one-channel sound once: a second channel gets a sound of its own.
        SoundHandle fresh = OpenSound(sound->key, sound->flags, sound->clip, result);
        if (!fresh)
            return nullptr;
        fresh->cloneNext = sound.get();
        fresh->clonePrev = sound->clonePrev;
        sound->clonePrev->cloneNext = fresh.get();
        sound->clonePrev = fresh.get();
        sound = fresh;
    }
    audio::Channel channel;
    *result = sound->loadState == SoundInstance::kLoading ? audio::kErrNotReady
                                                           : m_System->playSound(-1, sound->sound, true, &channel);
    if (*result == audio::kErrNotReady)
    {
        if (sound->loadState != SoundInstance::kLoading)
            WarningString(FormatString("Streaming system overload -- deferring playback. FMOD Error: %s",
                                       (audio::ErrorString)(*result)).c_str());
        // Started by the per-frame pass once the sound can play.
        SoundChannelInstance* waiting = new SoundChannelInstance();
        waiting->SetPaused(true);
        waiting->HoldSound(sound);
        sound->deferred.push_back(waiting->GetHandle());
        sound->channels.push_back(waiting->GetHandle());
        if (sound->loadState != SoundInstance::kLoading &&
            std::find(m_Loading.begin(), m_Loading.end(), sound) == m_Loading.end())
            m_Loading.push_back(sound);
        *result = audio::kOK;
        return waiting;
    }
    if (*result != audio::kOK)
        return nullptr; // nothing was made for the refused play
    float frequency = 44100.0f;
    channel.getFrequency(&frequency);
    SoundChannelInstance* instance = new SoundChannelInstance();
    instance->m_BaseFrequency = frequency;
    instance->SetPaused(true);
    instance->HoldSound(sound);
    instance->Attach(channel);
    sound->channels.push_back(instance->GetHandle());
    return instance;
}

size_t SoundManager::GetSharedCount()
{
    size_t n = 0;
    for (SoundInstance* instance : m_Loaded)
        if (instance->keyed && !instance->disposed)
            ++n;
    return n;
}

// ---- clips ----

AudioClip::AudioClip(MemLabelId label)
    : SampleClip(label)
{
    g_LiveClips.push_back(this);
}

AudioClip::~AudioClip()
{
    g_LiveClips.erase(std::remove(g_LiveClips.begin(), g_LiveClips.end(), this), g_LiveClips.end());
}

void AudioClip::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (m_PreloadAudioData && !m_Script)
        LoadSound();
}

void AudioClip::CleanupBeforeDestroy()
{
    UnloadSound();
    ReleaseStream();
    Super::CleanupBeforeDestroy();
}

bool AudioClip::LoadSound()
{
    if (IsLoaded())
        return true;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSoundManager() == nullptr)
        return false;
    if (m_Script)
        return InitScriptClip(m_Script->lengthSamples, m_Channels, m_Frequency, m_Script->stream, m_Script->reader,
                              m_Script->setPosition, m_Script->userData);
    if (m_Legacy && m_Legacy->hasStreamSource)
        return LoadStreamSound();
    if (m_Resource.m_Source.empty())
        return false;
    audio::Result result = audio::kOK;
    // Clips loaded in the background open without blocking; their channels wait for the sound.
    const audio::Mode mode = ModeOfLoadType(m_LoadType) | (m_LoadInBackground ? audio::kModeNonBlocking : 0);
    // A streamed clip reads its file through one position, so each channel needs a sound of its own.
    const uint32_t flags = m_LoadType == 2 ? SoundInstance::kOneChannel : 0u;
    m_Sound = manager->GetSoundManager()->OpenSharedSound(m_Resource.m_Source, m_Resource.m_Offset, m_Resource.m_Size,
                                                          mode, &result, flags, this);
    if (!m_Sound)
    {
        ErrorStringObject(FormatString("Error: Cannot create FMOD::Sound instance for clip \"%s\" (FMOD error: %s)", GetName(),
                                       (audio::ErrorString)(result)).c_str(), GetInstanceID());
        return false;
    }
    // The header of the data is the authority on the format.
    float frequency = 0.0f;
    if (m_Sound->sound->getDefaults(&frequency, nullptr, nullptr, nullptr) == audio::kOK && frequency > 0.0f)
        m_Frequency = static_cast<int32_t>(frequency);
    audio::SoundType type;
    audio::SoundFormat format;
    int channels = 0, bits = 0;
    if (m_Sound->sound->getFormat(&type, &format, &channels, &bits) == audio::kOK && channels > 0)
        m_Channels = channels;
    unsigned int ms = 0;
    if (m_Sound->sound->getLength(&ms, audio::kTimeUnitMS) == audio::kOK && m_Length <= 0.0f)
        m_Length = static_cast<float>(ms) / 1000.0f;
    return true;
}

void AudioClip::UnloadSound()
{
    SoundHandle released;
    released.swap(m_Sound);
    AudioManager* manager = GetAudioManagerPtr();
    SoundManager* sounds = manager != nullptr ? manager->GetSoundManager() : nullptr;
    if (sounds != nullptr && !m_Resource.m_Source.empty())
    {
        released.reset();
        sounds->UnloadClip(this); // stops this clip's channels and releases its sounds now
    }
    else if (released && released->clip == this)
        released->clip = nullptr; // a channel may keep the sound playing after the clip is gone
}

void AudioClip::ReloadSound()
{
    UnloadSound();
    LoadSound();
}

SoundChannelInstance* AudioClip::CreateChannel(AudioSource* source, uint64_t delaySamples)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetSoundManager() == nullptr || !LoadSound())
        return nullptr;
    audio::Result result = audio::kOK;
    SoundChannelInstance* channel = manager->GetSoundManager()->CreateChannel(m_Sound, &result);
    if (channel == nullptr)
    {
        if (result == audio::kErrChannelAlloc)
            WarningStringObject("Audio source failed to initialize audio spatializer. Too many voices playing.", GetInstanceID());
        else
            AudioCheck(result, "m_FMODSystem->playSound");
        return nullptr;
    }
    channel->m_Source = source;
    if (delaySamples > 0)
        channel->SetScheduledStart(manager->GetDSPClock() + delaySamples);
    return channel;
}

uint32_t AudioClip::GetSampleCount() const
{
    unsigned int n = 0;
    if (audio::Sound* s = GetEngineSound())
        s->getLength(&n, audio::kTimeUnitPCM);
    return n;
}

bool AudioClip::GetData(float* data, uint32_t floatCount, uint32_t offset)
{
    audio::Sound* sound = GetEngineSound();
    if (sound == nullptr || m_Channels <= 0)
        return false;
    uint32_t total = GetSampleCount() * static_cast<uint32_t>(m_Channels);
    if (floatCount > total)
    {
        WarningStringObject(FormatString("Data too long to fit the audioclip: %s. %u sample(s) discarded", GetName(),
                                         floatCount - total).c_str(), GetInstanceID());
        floatCount = total;
    }
    if (total == 0)
        return true;
    uint32_t first = (offset % GetSampleCount()) * static_cast<uint32_t>(m_Channels);
    return ForEachLockedSample(sound, first, floatCount, [data](uint8_t* p, audio::SoundFormat f, uint32_t i) {
        data[i] = ReadSample(p, f);
    });
}

bool AudioClip::SetData(const float* data, uint32_t floatCount, uint32_t offset)
{
    audio::Sound* sound = GetEngineSound();
    if (sound == nullptr || m_Channels <= 0)
        return false;
    uint32_t total = GetSampleCount() * static_cast<uint32_t>(m_Channels);
    if (floatCount > total)
    {
        WarningStringObject(FormatString("Data too long to fit the audioclip: %s. %u sample(s) discarded", GetName(),
                                         floatCount - total).c_str(), GetInstanceID());
        floatCount = total;
    }
    if (total == 0)
        return true;
    uint32_t first = (offset % GetSampleCount()) * static_cast<uint32_t>(m_Channels);
    return ForEachLockedSample(sound, first, floatCount, [data](uint8_t* p, audio::SoundFormat f, uint32_t i) {
        WriteSample(p, f, data[i]);
    });
}

audio::Result AudioClip::ScriptPCMRead(audio::Sound* sound, void* data, unsigned int length)
{
    void* user = nullptr;
    sound->getUserData(&user);
    ScriptData* script = static_cast<ScriptData*>(user);
    int count = static_cast<int>(length / sizeof(float));
    std::memset(data, 0, length);
    if (script != nullptr && script->reader != nullptr)
        script->reader(script->userData, static_cast<float*>(data), count);
    return audio::kOK;
}

audio::Result AudioClip::ScriptPCMSetPos(audio::Sound* sound, int, unsigned int position, audio::TimeUnit)
{
    void* user = nullptr;
    sound->getUserData(&user);
    ScriptData* script = static_cast<ScriptData*>(user);
    if (script != nullptr && script->setPosition != nullptr)
        script->setPosition(script->userData, static_cast<int>(position));
    return audio::kOK;
}

bool AudioClip::InitScriptClip(int lengthSamples, int channels, int frequency, bool stream, PCMReader reader,
                               PCMSetPosition setPosition, void* userData)
{
    if (lengthSamples <= 0 || channels <= 0 || channels > audio::kMaxChannelsPerSound || frequency <= 0)
        return false;
    if (!m_Script)
        m_Script.reset(new ScriptData());
    m_Script->lengthSamples = lengthSamples;
    m_Script->stream = stream;
    m_Script->reader = reader;
    m_Script->setPosition = setPosition;
    m_Script->userData = userData;
    m_Channels = channels;
    m_Frequency = frequency;
    m_BitsPerSample = 32;
    m_Length = static_cast<float>(lengthSamples) / static_cast<float>(frequency);
    m_LoadType = stream ? 2 : 0;

    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr || manager->GetSoundManager() == nullptr)
        return false;
    m_Sound.reset();
    audio::CreateSoundInfo info;
    info.length = static_cast<unsigned int>(lengthSamples) * static_cast<unsigned int>(channels) * 4u;
    info.numChannels = channels;
    info.defaultFrequency = frequency;
    info.format = audio::kFormatPCMFloat;
    info.decodeBufferSize = static_cast<unsigned int>(frequency) / 4u;
    info.pcmReadCallback = reader != nullptr ? &AudioClip::ScriptPCMRead : nullptr;
    info.pcmSetPosCallback = &AudioClip::ScriptPCMSetPos;
    info.userData = m_Script.get();
    audio::Mode mode = audio::kModeOpenUser | audio::kModeSoftware | audio::kMode3D | audio::kModeLoopOff |
                       (stream ? audio::kModeCreateStream : audio::kModeCreateSample);
    audio::Sound* sound = nullptr;
    if (!AudioCheck(system->createSound(GetName(), mode, &info, &sound), "m_FMODSystem->createSound"))
        return false;
    m_Sound = manager->GetSoundManager()->AdoptSound(sound, this);
    return true;
}
