#pragma once
// Clips fed from a live source: a download stream, read by the engine through file callbacks of
// the sound's own, and a movie's sound track, whose PCM bytes are queued in the clip and pulled by
// the engine through a user sound.

#include <cstdint>

#include "platform/audio/AudioEngine.h"

// The download stream of the web request module. The lock guards the data pointer and the counts;
// data only grows at its end and the total size stays fixed once known.
class IWWWStream
{
public:
    virtual ~IWWWStream() = default;
    virtual bool HasError() const = 0;
    virtual bool IsDone() const = 0;
    virtual void Lock() = 0;
    virtual void Unlock() = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint32_t GetDownloadedBytes() const = 0;
    virtual float GetProgress() const = 0;
    virtual bool IsTotalSizeKnown() const = 0;
    virtual uint32_t GetTotalSize() const = 0;
    virtual bool AreHeadersDone() const = 0;
    virtual void Retain() = 0;
    virtual void Release() = 0;
};

// The container type of a URL by its extension (14 Ogg, 13 MPEG, 20 WAV, 10/12/17/21 tracker, 0
// unknown).
int GetAudioTypeFromURL(const char* url);
bool IsTrackerAudioType(int type);
// Known and not MPEG.
bool IsSupportedURLAudioType(const char* url);

// The engine's file callbacks over a download stream. The stream comes as the callbacks' user data,
// never from the file name: a name is text and must not turn into a pointer.
audio::Result WebStreamFileOpen(const char* name, unsigned int* fileSize, void** handle, void* userData);
audio::Result WebStreamFileClose(void* handle, void* userData);
audio::Result WebStreamFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                                void* userData);
audio::Result WebStreamFileSeek(void* handle, unsigned int position, void* userData);
// How long the open waits for the stream to learn its size (seconds; 5 by default).
void SetWebStreamOpenTimeout(double seconds);
