#pragma once
// Where a media's bytes come from: a window (offset and size) onto a local file read on demand, or
// the window of an HTTP download kept in memory. The container reader reads the window through
// VivovVP8Reader. A provider and its reader belong to one media and are used by one job at a time.
//
// Window rule of both openers: with L the source's length, the window starts at min(offset, L) and
// holds size bytes when 0 < size <= what remains, else everything that remains (size 0: to the end).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class File;

namespace video
{
class VideoDataProvider
{
public:
    virtual ~VideoDataProvider() = default;
    virtual bool Open(const std::string& path, uint64_t offset, uint64_t size) = 0;
    // From the current position, which advances by the count read.
    virtual uint64_t Read(uint64_t size, void* buffer) = 0;
    // At a position relative to the window's start.
    virtual uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) = 0;
    // Clamped to the window's size.
    virtual bool Seek(uint64_t position) = 0;
    virtual uint64_t GetSize() const = 0;
    virtual uint64_t GetPosition() const = 0;
};

class VideoDataFileProvider : public VideoDataProvider
{
public:
    VideoDataFileProvider();
    ~VideoDataFileProvider() override;
    bool Open(const std::string& path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_WindowSize; }
    uint64_t GetPosition() const override;

private:
    std::unique_ptr<File> m_File;
    std::string m_Path;
    uint64_t m_WindowSize = 0;
    uint64_t m_WindowOffset = 0;
};

class VideoDataMemProvider : public VideoDataProvider
{
public:
    bool Open(const std::string& path, uint64_t offset, uint64_t size) override;
    uint64_t Read(uint64_t size, void* buffer) override;
    uint64_t ReadAt(uint64_t position, uint64_t size, void* buffer) override;
    bool Seek(uint64_t position) override;
    uint64_t GetSize() const override { return m_Data.size(); }
    uint64_t GetPosition() const override { return m_Position; }

protected:
    std::vector<uint8_t> m_Data;
    uint64_t m_Position = 0;
};

// The window of a URL's whole body. Open waits for the download on the calling thread (a worker);
// the wait ends when the request finishes, fails, or the owner raises its cancel flag (the player
// stopped or the playback was released), never only when the request ends by itself.
class VideoDataWebProvider : public VideoDataMemProvider
{
public:
    explicit VideoDataWebProvider(const std::atomic<bool>* cancel = nullptr) : m_Cancel(cancel) {}
    // False when no request can be made, the request fails (network or HTTP error), it is
    // cancelled, or the window is empty.
    bool Open(const std::string& url, uint64_t offset, uint64_t size) override;

private:
    const std::atomic<bool>* m_Cancel;
};

// The cancel flag of the open running on this thread: readers opened meanwhile without a flag of
// their own take it (the media between the open job and its reader does not carry one).
class ScopedOpenCancelFlag
{
public:
    explicit ScopedOpenCancelFlag(const std::atomic<bool>* cancel);
    ~ScopedOpenCancelFlag();
    ScopedOpenCancelFlag(const ScopedOpenCancelFlag&) = delete;
    ScopedOpenCancelFlag& operator=(const ScopedOpenCancelFlag&) = delete;
    static const std::atomic<bool>* Current();

private:
    const std::atomic<bool>* m_Previous;
};

// The container reader's byte source over a provider chosen by the path: a URL with a scheme gets
// the web provider, anything else the file provider.
class VivovVP8Reader
{
public:
    VivovVP8Reader() = default;
    VivovVP8Reader(const VivovVP8Reader&) = delete;
    VivovVP8Reader& operator=(const VivovVP8Reader&) = delete;

    // The provider's result (1 opened, 0 failed), or -1 for a null path. The path goes through
    // VideoPathFromUrl first. The cancel flag (by default the open's on this thread) ends a
    // download's wait.
    int Open(const char* path, uint64_t offset, uint64_t size, const std::atomic<bool>* cancel = nullptr);
    // 0 when exactly length bytes were read at position, else -1.
    int Read(int64_t position, int64_t length, uint8_t* buffer);
    // 0 with the window's size in both (whole window available), -1 without a provider.
    int Length(int64_t* total, int64_t* available);
    VideoDataProvider* GetProvider() const { return m_Provider.get(); }

private:
    std::unique_ptr<VideoDataProvider> m_Provider;
};

// How a video player's URL becomes a path: a "file://" prefix (any case) is dropped and the rest
// resolved through the file system; other URLs with a scheme stay unchanged; plain paths are
// resolved through the file system.
std::string VideoPathFromUrl(const std::string& url);
// One or more ASCII letters followed by "://".
bool HasUrlScheme(const std::string& path);
} // namespace video
