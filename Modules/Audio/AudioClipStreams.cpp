// Clips fed from download streams and movies: the URL's audio type, the web stream file callbacks
// and the movie's PCM queue.

#include "Modules/Audio/AudioClipStreams.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct WebFileHandle
{
    IWWWStream* stream = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
};

struct StreamLock
{
    explicit StreamLock(IWWWStream* s) : stream(s) { stream->Lock(); }
    ~StreamLock() { stream->Unlock(); }
    IWWWStream* stream;
};

double g_OpenTimeout = 5.0;

// One lock for every clip's movie queue.
std::mutex& MovieQueueLock()
{
    static std::mutex s_Lock;
    return s_Lock;
}

constexpr int kAudioTypeMovie = 16;
constexpr int kSampleFormatPCM16 = 2;
} // namespace

int GetAudioTypeFromURL(const char* url)
{
    if (url == nullptr)
        return 0;
    std::string text(url);
    // The last path part, without a query or fragment.
    const size_t cut = text.find_first_of("?#");
    if (cut != std::string::npos)
        text.resize(cut);
    const size_t slash = text.find_last_of('/');
    const std::string last = slash == std::string::npos ? text : text.substr(slash + 1);
    const size_t dot = last.find_last_of('.');
    if (dot == std::string::npos)
        return 0;
    std::string ext = last.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "ogg")
        return 14;
    if (ext == "mp2" || ext == "mp3")
        return 13;
    if (ext == "wav")
        return 20;
    if (ext == "it")
        return 10;
    if (ext == "xm")
        return 21;
    if (ext == "s3m")
        return 17;
    if (ext == "mod")
        return 12;
    return 0;
}

bool IsTrackerAudioType(int type)
{
    return type == 10 || type == 12 || type == 17 || type == 21;
}

bool IsSupportedURLAudioType(const char* url)
{
    const int type = GetAudioTypeFromURL(url);
    return type != 0 && type != 13;
}

void SetWebStreamOpenTimeout(double seconds)
{
    g_OpenTimeout = seconds;
}

audio::Result WebStreamFileOpen(const char*, unsigned int* fileSize, void** handle, void* userData)
{
    auto* stream = static_cast<IWWWStream*>(userData);
    if (stream == nullptr || fileSize == nullptr || handle == nullptr)
    {
        ErrorString("Error obtaining IWWWStream from formatted string: (null)");
        return audio::kErrInvalidParam;
    }
    if (stream->HasError())
        return audio::kErrFileEOF;
    // The engine needs the size: wait for the download to learn it, a bounded while.
    const auto start = std::chrono::steady_clock::now();
    while (!stream->IsTotalSizeKnown())
    {
        if (stream->HasError())
            return audio::kErrFileEOF;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > g_OpenTimeout)
        {
            WarningString(FormatString("Playback of audio clip not yet possible; headers are %sdone, %d/? (%.2f%%) bytes "
                                       "downloaded but size is still not known",
                                       stream->AreHeadersDone() ? "" : "not ", int(stream->GetDownloadedBytes()),
                                       double(stream->GetProgress()) * 100.0)
                              .c_str());
            return audio::kErrTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StreamLock lock(stream);
    auto* h = new WebFileHandle();
    h->stream = stream;
    h->size = stream->GetTotalSize();
    *fileSize = h->size;
    *handle = h;
    return audio::kOK;
}

audio::Result WebStreamFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return audio::kErrInvalidParam;
    delete static_cast<WebFileHandle*>(handle);
    return audio::kOK;
}

audio::Result WebStreamFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void*)
{
    auto* h = static_cast<WebFileHandle*>(handle);
    if (bytesRead != nullptr)
        *bytesRead = 0;
    if (h == nullptr || buffer == nullptr)
        return audio::kErrInvalidParam;
    if (h->position >= h->size)
        return audio::kErrFileEOF;
    StreamLock lock(h->stream);
    const uint32_t downloaded = h->stream->GetDownloadedBytes();
    if (downloaded <= h->position)
        return h->stream->HasError() ? audio::kErrFileEOF : audio::kErrNotReady;
    const uint32_t n = std::min(downloaded - h->position, sizeBytes);
    std::memcpy(buffer, h->stream->GetData() + h->position, n);
    h->position += n;
    if (bytesRead != nullptr)
        *bytesRead = n;
    return audio::kOK;
}

audio::Result WebStreamFileSeek(void* handle, unsigned int position, void*)
{
    auto* h = static_cast<WebFileHandle*>(handle);
    if (h == nullptr)
        return audio::kErrInvalidParam;
    StreamLock lock(h->stream);
    if (!h->stream->IsDone())
        return audio::kErrFileCouldNotSeek;
    if (position > h->stream->GetDownloadedBytes())
        return audio::kErrFileEOF;
    h->position = position;
    return audio::kOK;
}

// ---- the clip's side ----

bool AudioClip::InitStream(IWWWStream* stream, const char* url, void* movie, bool streaming, bool compressed, int audioType)
{
    if (!m_Legacy)
        m_Legacy.reset(new LegacyData());
    if (stream != nullptr)
    {
        if (audioType == 0)
            audioType = GetAudioTypeFromURL(url);
        if (audioType == 0)
        {
            ErrorString(FormatString("Unable to determine the audio type from the URL (%s). Please specify the type.",
                                     url != nullptr ? url : "")
                            .c_str());
            return false;
        }
        if (IsTrackerAudioType(audioType) && streaming)
        {
            ErrorString("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before "
                        "they can play.");
            return false;
        }
        ReleaseStream();
        stream->Retain();
        m_Legacy->stream = stream;
        m_Legacy->audioType = audioType;
        m_Legacy->hasStreamSource = true;
        m_Legacy->streaming = streaming;
        m_Legacy->compressed = compressed;
        {
            std::lock_guard<std::mutex> guard(MovieQueueLock());
            m_Legacy->queue.reserve(65536);
        }
        ReloadSound();
    }
    SetMovie(movie);
    if (movie != nullptr)
        ReloadSound();
    return true;
}

void AudioClip::SetMovie(void* movie)
{
    if (!m_Legacy)
        m_Legacy.reset(new LegacyData());
    m_Legacy->movie = movie;
    if (movie == nullptr)
        return;
    m_Legacy->hasStreamSource = true;
    if (m_Legacy->stream != nullptr)
    {
        m_Legacy->stream->Release();
        m_Legacy->stream = nullptr;
    }
    m_Frequency = 22050;
    m_Channels = 1;
    m_BitsPerSample = 16;
    m_Legacy->sampleFormat = kSampleFormatPCM16;
    m_Legacy->audioType = kAudioTypeMovie;
}

void AudioClip::ReleaseStream()
{
    if (m_Legacy && m_Legacy->stream != nullptr)
    {
        m_Legacy->stream->Release();
        m_Legacy->stream = nullptr;
    }
}

void AudioClip::QueueAudioData(const void* data, uint32_t bytes)
{
    if (!m_Legacy || data == nullptr)
        return;
    std::lock_guard<std::mutex> guard(MovieQueueLock());
    const auto* p = static_cast<const uint8_t*>(data);
    m_Legacy->queue.insert(m_Legacy->queue.end(), p, p + bytes);
}

bool AudioClip::GetQueuedAudioData(void* buffer, uint32_t bytes)
{
    if (!m_Legacy)
    {
        ErrorString("Trying to call bool AudioClip::GetQueuedAudioData(void **, unsigned int) on non-legacy AudioClip!");
        return false;
    }
    std::lock_guard<std::mutex> guard(MovieQueueLock());
    if (m_Legacy->queue.size() < bytes)
        return false;
    std::memcpy(buffer, m_Legacy->queue.data(), bytes);
    m_Legacy->queue.erase(m_Legacy->queue.begin(), m_Legacy->queue.begin() + bytes);
    return true;
}

audio::Result AudioClip::MoviePCMRead(audio::Sound* sound, void* data, unsigned int length)
{
    void* user = nullptr;
    if (sound == nullptr || sound->getUserData(&user) != audio::kOK || user == nullptr)
        return audio::kErrFileNotFound;
    // A short queue gives nothing: the engine asks again.
    return static_cast<AudioClip*>(user)->GetQueuedAudioData(data, length) ? audio::kOK : audio::kErrNotReady;
}

bool AudioClip::LoadStreamSound()
{
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr || manager->GetSoundManager() == nullptr)
        return false;
    audio::CreateSoundInfo info;
    audio::Mode mode = audio::kModeSoftware | audio::kMode3D | audio::kModeLoopOff;
    audio::Sound* sound = nullptr;
    audio::Result result;
    if (m_Legacy->movie != nullptr)
    {
        info.numChannels = m_Channels;
        info.defaultFrequency = m_Frequency;
        info.format = audio::kFormatPCM16;
        info.length = 0xFFFFFFFFu;
        info.decodeBufferSize = 1024;
        info.suggestedSoundType = audio::SoundType(kAudioTypeMovie);
        info.pcmReadCallback = &AudioClip::MoviePCMRead;
        info.userData = this;
        mode |= audio::kModeOpenUser | audio::kModeCreateStream;
        result = system->createSound(GetName(), mode, &info, &sound);
    }
    else if (m_Legacy->stream != nullptr)
    {
        info.suggestedSoundType = audio::SoundType(m_Legacy->audioType);
        info.userOpen = &WebStreamFileOpen;
        info.userClose = &WebStreamFileClose;
        info.userRead = &WebStreamFileRead;
        info.userSeek = &WebStreamFileSeek;
        info.userData = m_Legacy->stream;
        mode |= m_Legacy->streaming ? audio::kModeCreateStream
                                    : (m_Legacy->compressed ? audio::kModeCreateCompressedSample : audio::kModeCreateSample);
        result = system->createSound(GetName(), mode, &info, &sound);
    }
    else
        return false;
    if (!AudioCheck(result, "m_FMODSystem->createSound"))
        return false;
    m_Sound = manager->GetSoundManager()->AdoptSound(sound, this);
    return true;
}
