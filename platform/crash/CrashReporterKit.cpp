#include "platform/crash/CrashReporterKit.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crashkit
{
namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};

const char* SignalName(int signalNumber)
{
    switch (signalNumber)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        case SIGTRAP: return "SIGTRAP";
        default: return "UNKNOWN";
    }
}

// Record writing inside a signal handler: no allocation, only write().
size_t VarintBytes(uint64_t v, uint8_t* out)
{
    size_t n = 0;
    do
    {
        uint8_t b = static_cast<uint8_t>(v & 0x7f);
        v >>= 7;
        if (v)
            b |= 0x80;
        out[n++] = b;
    } while (v);
    return n;
}

void OnFatalSignal(int signalNumber, siginfo_t* info, void*)
{
    CrashReporter::sharedReporter().WriteCrash(signalNumber, info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);
    // Die of the same signal with the default disposition.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

bool MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
        {
            const std::string part = path.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

struct Reader
{
    const uint8_t* p;
    const uint8_t* end;
    bool Varint(uint64_t& v)
    {
        v = 0;
        for (int shift = 0; shift < 64; shift += 7)
        {
            if (p >= end)
                return false;
            const uint8_t b = *p++;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
    // A length-delimited field's bytes.
    bool Bytes(const uint8_t*& start, size_t& length)
    {
        uint64_t n = 0;
        if (!Varint(n) || n > static_cast<uint64_t>(end - p))
            return false;
        start = p;
        length = static_cast<size_t>(n);
        p += length;
        return true;
    }
    // Skips a field of a wire type this reader does not keep.
    bool Skip(uint32_t wireType)
    {
        uint64_t v = 0;
        const uint8_t* s = nullptr;
        size_t n = 0;
        switch (wireType)
        {
            case 0: return Varint(v);
            case 2: return Bytes(s, n);
            case 1:
                if (end - p < 8)
                    return false;
                p += 8;
                return true;
            case 5:
                if (end - p < 4)
                    return false;
                p += 4;
                return true;
            default: return false;
        }
    }
};

// Visits the fields of one message: text fields as text, integers as values.
template <typename Visit> bool Fields(const uint8_t* bytes, size_t size, Visit visit)
{
    Reader r{bytes, bytes + size};
    while (r.p < r.end)
    {
        uint64_t tag = 0;
        if (!r.Varint(tag))
            return false;
        const uint32_t field = static_cast<uint32_t>(tag >> 3), wire = static_cast<uint32_t>(tag & 7);
        if (wire == 2)
        {
            const uint8_t* s = nullptr;
            size_t n = 0;
            if (!r.Bytes(s, n))
                return false;
            visit(field, s, n, 0);
        }
        else if (wire == 0)
        {
            uint64_t v = 0;
            if (!r.Varint(v))
                return false;
            visit(field, nullptr, 0, v);
        }
        else if (!r.Skip(wire))
            return false;
    }
    return true;
}

std::string Text(const uint8_t* s, size_t n)
{
    return std::string(reinterpret_cast<const char*>(s), n);
}
} // namespace

const char* CrashReporter::kDataFolderName = "org.vivov.crashreporter";

CrashReporter& CrashReporter::sharedReporter()
{
    static CrashReporter s_Reporter;
    return s_Reporter;
}

void CrashReporter::SetReportFolder(const std::string& folder)
{
    m_Folder = folder;
    std::snprintf(m_LivePath, sizeof m_LivePath, "%s", LiveReportPath().c_str());
}

bool CrashReporter::enableCrashReporterAndReturnError(std::string* error, bool installSignalHandlers)
{
    if (m_Folder.empty() || !MakeFolders(m_Folder))
    {
        if (error)
            *error = "cannot create the crash report folder '" + m_Folder + "': " + std::strerror(errno);
        return false;
    }
    // A live report means the previous run crashed: it becomes the pending report.
    struct stat st;
    if (::stat(LiveReportPath().c_str(), &st) == 0)
        ::rename(LiveReportPath().c_str(), PendingPath().c_str());
    if (installSignalHandlers && !m_HandlersInstalled)
    {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_sigaction = &OnFatalSignal;
        action.sa_flags = SA_SIGINFO | SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (int s : kFatalSignals)
            ::sigaction(s, &action, nullptr);
        m_HandlersInstalled = true;
    }
    return true;
}

bool CrashReporter::hasPendingCrashReport() const
{
    struct stat st;
    return !m_Folder.empty() && ::stat(PendingPath().c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CrashReporter::loadPendingCrashReportDataAndReturnError(std::vector<uint8_t>& data, std::string* error) const
{
    FILE* f = std::fopen(PendingPath().c_str(), "rb");
    if (f == nullptr)
    {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok && error)
        *error = "read error";
    return ok;
}

bool CrashReporter::purgePendingCrashReportAndReturnError(std::string* error)
{
    if (::unlink(PendingPath().c_str()) != 0 && errno != ENOENT)
    {
        if (error)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

void CrashReporter::WriteCrash(int signalNumber, uint64_t address)
{
    if (m_LivePath[0] == '\0')
        return;
    const int fd = ::open(m_LivePath, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0)
    {
        // Field 1: name (1), code (2), address (3).
        const char* name = SignalName(signalNumber);
        char code[16];
        int codeLength = 0;
        for (int v = signalNumber, div = 1000; div > 0; div /= 10)
            if (v / div || codeLength || div == 1)
                code[codeLength++] = static_cast<char>('0' + (v / div) % 10);
        uint8_t body[128];
        size_t n = 0;
        const size_t nameLength = std::strlen(name);
        body[n++] = 0x0A;
        n += VarintBytes(nameLength, body + n);
        std::memcpy(body + n, name, nameLength);
        n += nameLength;
        body[n++] = 0x12;
        n += VarintBytes(static_cast<uint64_t>(codeLength), body + n);
        std::memcpy(body + n, code, static_cast<size_t>(codeLength));
        n += static_cast<size_t>(codeLength);
        body[n++] = 0x18;
        n += VarintBytes(address, body + n);
        uint8_t head[12];
        size_t h = 0;
        head[h++] = 0x0A;
        h += VarintBytes(n, head + h);
        ssize_t ignored = ::write(fd, head, h);
        ignored = ::write(fd, body, n);
        (void)ignored;
        ::close(fd);
    }
    if (m_Callbacks.handleSignal != nullptr)
        m_Callbacks.handleSignal(nullptr, nullptr, m_Callbacks.context);
}

void CrashReporter::Reset()
{
    if (m_HandlersInstalled)
        for (int s : kFatalSignals)
            ::signal(s, SIG_DFL);
    m_HandlersInstalled = false;
    m_Callbacks = CrashCallbacks();
    m_Folder.clear();
    m_LivePath[0] = '\0';
}

bool ParseCrashReport(const uint8_t* bytes, size_t size, CrashReportData& out, std::string& error)
{
    out = CrashReportData();
    bool inner = true;
    const bool ok = Fields(bytes, size, [&](uint32_t field, const uint8_t* s, size_t n, uint64_t) {
        if (s == nullptr)
            return;
        switch (field)
        {
            case 1:
                inner &= Fields(s, n, [&](uint32_t f, const uint8_t* t, size_t m, uint64_t v) {
                    if (f == 1 && t)
                        out.signalInfo.name = Text(t, m);
                    else if (f == 2 && t)
                        out.signalInfo.code = Text(t, m);
                    else if (f == 3 && !t)
                        out.signalInfo.address = v;
                });
                break;
            case 2:
            {
                ReportThread thread;
                inner &= Fields(s, n, [&](uint32_t f, const uint8_t* t, size_t m, uint64_t v) {
                    if (f == 1 && !t)
                        thread.threadNumber = static_cast<int32_t>(v);
                    else if (f == 2 && !t)
                        thread.crashed = v != 0;
                    else if (f == 3 && t)
                    {
                        ReportStackFrame frame;
                        inner &= Fields(t, m, [&](uint32_t g, const uint8_t* u, size_t, uint64_t w) {
                            if (g == 1 && !u)
                                frame.instructionPointer = w;
                        });
                        thread.stackFrames.push_back(frame);
                    }
                });
                out.threads.push_back(thread);
                break;
            }
            case 3:
            {
                ReportImage image;
                inner &= Fields(s, n, [&](uint32_t f, const uint8_t* t, size_t m, uint64_t v) {
                    if (f == 1 && !t)
                        image.imageBaseAddress = v;
                    else if (f == 2 && !t)
                        image.imageSize = v;
                    else if (f == 3 && t)
                        image.imageName = Text(t, m);
                    else if (f == 4 && t)
                        image.imageUUID = Text(t, m);
                });
                out.images.push_back(image);
                break;
            }
            case 10:
                out.hasManagedException = true;
                inner &= Fields(s, n, [&](uint32_t f, const uint8_t* t, size_t m, uint64_t) {
                    if (!t)
                        return;
                    if (f == 1)
                        out.managedException.type = Text(t, m);
                    else if (f == 2)
                        out.managedException.message = Text(t, m);
                    else if (f == 3)
                        out.managedException.stackTrace = Text(t, m);
                });
                break;
            case 11:
            {
                ReportLogMessage message;
                inner &= Fields(s, n, [&](uint32_t f, const uint8_t* t, size_t m, uint64_t v) {
                    if (f == 1 && t)
                        message.message = Text(t, m);
                    else if (f == 2 && !t)
                        message.timestamp = v;
                    else if (f == 3 && !t)
                        message.framecount = static_cast<int32_t>(static_cast<uint32_t>(v));
                    else if (f == 4 && !t)
                        message.type = static_cast<int16_t>(static_cast<uint16_t>(v));
                });
                out.logMessages.push_back(message);
                break;
            }
            case 12:
            {
                ReportMetadata entry;
                inner &= Fields(s, n, [&](uint32_t f, const uint8_t* t, size_t m, uint64_t) {
                    if (f == 1 && t)
                        entry.key = Text(t, m);
                    else if (f == 2 && t)
                        entry.value = Text(t, m);
                });
                out.userMetadata.push_back(entry);
                break;
            }
            default: break;
        }
    });
    if (!ok || !inner)
    {
        error = "the report's records run past its end";
        return false;
    }
    return true;
}
} // namespace crashkit
