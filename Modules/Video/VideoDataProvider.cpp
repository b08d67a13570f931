#include "Modules/Video/VideoDataProvider.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

#include "Modules/VivovWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/VivovWebRequest/Public/VivovWebRequest.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Jobs/JobQueue.h"

namespace video
{
namespace
{
// The window of a source of the given length.
void Window(uint64_t length, uint64_t offset, uint64_t size, uint64_t& start, uint64_t& count)
{
    start = std::min(offset, length);
    const uint64_t remaining = length - start;
    count = size > 0 && size <= remaining ? size : remaining;
}

std::string ResolvePath(const std::string& path)
{
    FileSystem* fs = GetFileSystem();
    return fs != nullptr ? std::string(fs->ToAbsolutePath(path.c_str()).c_str()) : path;
}
} // namespace

bool HasUrlScheme(const std::string& path)
{
    size_t letters = 0;
    while (letters < path.size() && std::isalpha(static_cast<unsigned char>(path[letters])))
        ++letters;
    return letters > 0 && path.compare(letters, 3, "://") == 0;
}

std::string VideoPathFromUrl(const std::string& url)
{
    if (url.size() >= 7 && strncasecmp(url.c_str(), "file://", 7) == 0)
        return ResolvePath(url.substr(7));
    if (HasUrlScheme(url))
        return url;
    return ResolvePath(url);
}

// ---- a window onto a local file ----

VideoDataFileProvider::VideoDataFileProvider() = default;
VideoDataFileProvider::~VideoDataFileProvider() = default;

bool VideoDataFileProvider::Open(const std::string& path, uint64_t offset, uint64_t size)
{
    m_File.reset();
    auto file = std::make_unique<File>();
    if (!file->Open(core::string(path.c_str()), kFileModeRead))
        return false;
    m_File = std::move(file);
    Window(m_File->GetFileLength(), offset, size, m_WindowOffset, m_WindowSize);
    m_Path = path;
    Seek(0);
    return true;
}

uint64_t VideoDataFileProvider::Read(uint64_t size, void* buffer)
{
    if (m_File == nullptr)
        return 0;
    const uint64_t n = std::min(size, GetSize() - GetPosition());
    return n == 0 ? 0 : m_File->Read(buffer, n);
}

uint64_t VideoDataFileProvider::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    if (m_File == nullptr || position >= GetSize())
        return 0;
    const uint64_t n = std::min(size, GetSize() - position);
    return m_File->Read(m_WindowOffset + position, buffer, n);
}

bool VideoDataFileProvider::Seek(uint64_t position)
{
    if (m_File == nullptr)
        return false;
    position = std::min(position, GetSize());
    m_File->Read(m_WindowOffset + position, nullptr, 0); // places the file's position
    return true;
}

uint64_t VideoDataFileProvider::GetPosition() const
{
    return m_File != nullptr ? m_File->GetPosition() - m_WindowOffset : 0;
}

// ---- a window held in memory ----

bool VideoDataMemProvider::Open(const std::string& path, uint64_t offset, uint64_t size)
{
    m_Data.clear();
    m_Position = 0;
    File file;
    if (!file.Open(core::string(path.c_str()), kFileModeRead))
        return false;
    uint64_t start = 0, count = 0;
    Window(file.GetFileLength(), offset, size, start, count);
    if (count == 0)
        return true;
    m_Data.resize(count);
    if (file.Read(start, m_Data.data(), count) != count)
    {
        m_Data.clear();
        return false;
    }
    return true;
}

uint64_t VideoDataMemProvider::ReadAt(uint64_t position, uint64_t size, void* buffer)
{
    if (position > m_Data.size())
        return 0;
    const uint64_t n = std::min<uint64_t>(size, m_Data.size() - position);
    if (n == 0)
        return 0;
    std::memcpy(buffer, m_Data.data() + position, n);
    return n;
}

uint64_t VideoDataMemProvider::Read(uint64_t size, void* buffer)
{
    const uint64_t n = ReadAt(m_Position, size, buffer);
    m_Position += n;
    return n;
}

bool VideoDataMemProvider::Seek(uint64_t position)
{
    m_Position = std::min<uint64_t>(position, m_Data.size());
    return true;
}

// ---- a downloaded window ----

bool VideoDataWebProvider::Open(const std::string& url, uint64_t offset, uint64_t size)
{
    m_Data.clear();
    m_Position = 0;
    VivovWebRequest* request = VivovWebRequest::Create();
    if (request == nullptr)
        return false; // no web request service
    DownloadHandlerBuffer* handler = DownloadHandlerBuffer::Create();
    if (request->IsModifiable())
        request->SetUrl(url);
    request->SetDownloadHandler(handler);
    bool cancelled = false;
    if (request->Send() == 0)
    {
        while (!request->IsDone())
        {
            // A request that never ends must not hold this worker (and every remote open queued
            // behind it) for ever: the owner's cancel flag ends the wait.
            if (m_Cancel != nullptr && m_Cancel->load(std::memory_order_acquire))
            {
                request->Abort();
                cancelled = true;
                break;
            }
            // The request's own steps are jobs too: with every worker waiting like this one they
            // would never run, so the wait runs queued jobs while there are any.
            if (!RunOneQueuedJob())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const bool succeeded = !cancelled && request->GetState() == VivovWebRequest::kStateDone;
    if (succeeded)
    {
        const std::vector<uint8_t> body = handler->CopyData();
        uint64_t start = 0, count = 0;
        Window(body.size(), offset, size, start, count);
        m_Data.assign(body.begin() + ptrdiff_t(start), body.begin() + ptrdiff_t(start + count));
    }
    handler->Release();
    request->Release();
    return succeeded && !m_Data.empty();
}

// ---- the container reader's source ----

namespace
{
thread_local const std::atomic<bool>* t_OpenCancel = nullptr;
}

ScopedOpenCancelFlag::ScopedOpenCancelFlag(const std::atomic<bool>* cancel) : m_Previous(t_OpenCancel)
{
    t_OpenCancel = cancel;
}

ScopedOpenCancelFlag::~ScopedOpenCancelFlag()
{
    t_OpenCancel = m_Previous;
}

const std::atomic<bool>* ScopedOpenCancelFlag::Current()
{
    return t_OpenCancel;
}

int VivovVP8Reader::Open(const char* path, uint64_t offset, uint64_t size, const std::atomic<bool>* cancel)
{
    if (path == nullptr)
        return -1;
    const std::string normalised = VideoPathFromUrl(path);
    if (HasUrlScheme(normalised))
        m_Provider = std::make_unique<VideoDataWebProvider>(cancel != nullptr ? cancel : ScopedOpenCancelFlag::Current());
    else
        m_Provider = std::make_unique<VideoDataFileProvider>();
    return m_Provider->Open(normalised, offset, size) ? 1 : 0;
}

int VivovVP8Reader::Read(int64_t position, int64_t length, uint8_t* buffer)
{
    if (position < 0 || length < 0 || m_Provider == nullptr)
        return -1;
    if (length == 0)
        return 0;
    return m_Provider->ReadAt(uint64_t(position), uint64_t(length), buffer) == uint64_t(length) ? 0 : -1;
}

int VivovVP8Reader::Length(int64_t* total, int64_t* available)
{
    if (m_Provider == nullptr)
        return -1;
    const int64_t size = int64_t(m_Provider->GetSize());
    if (total != nullptr)
        *total = size;
    if (available != nullptr)
        *available = size;
    return 0;
}
} // namespace video
