// The crash-report glue.
#include "PlatformDependent/iPhonePlayer/CrashReporter.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Runtime/File/PlatformFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "platform/crash/CrashReporterKit.h"
#include "platform/host/NetworkPolicy.h"

namespace
{
struct CrashGlueState
{
    bool callbackInstalled = false;
    bool exceptionRecorded = false;
    char* exceptionType = nullptr;
    char* exceptionMessage = nullptr;
    char* exceptionStack = nullptr;
    char liveReportPath[1024] = {0};
};
CrashGlueState g_Crash;
CrashReportingLog g_Log;
std::mutex g_LogWriters;
bool g_LogHookInstalled = false;

// Every engine message goes into the ring, so a crash report carries the last ones.
void CrashLogPrintHook(LogType type, const char* format, va_list args)
{
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t milliseconds = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec / 1000000);
    std::lock_guard<std::mutex> lock(g_LogWriters);
    g_Log.Add(text, milliseconds, 0, static_cast<int16_t>(type));
}

void SystemLog(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
}

char* Copy(const char* text)
{
    return text != nullptr ? ::strdup(text) : ::strdup("");
}

bool MakeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/')
            if (::mkdir(path.substr(0, i).c_str(), 0755) != 0 && errno != EEXIST)
                return false;
    return true;
}

// Written to a temporary name and renamed over the target, so a reader never sees half a file.
bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& data)
{
    const std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size() && std::fflush(f) == 0 &&
                         ::fsync(::fileno(f)) == 0;
    std::fclose(f);
    if (!written || std::rename(temp.c_str(), path.c_str()) != 0)
    {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

int WriteBytes(int fd, const void* bytes, size_t n)
{
    if (fd >= 0 && n > 0)
    {
        ssize_t ignored = ::write(fd, bytes, n);
        (void)ignored;
    }
    return static_cast<int>(n);
}

int WriteTag(int fd, uint8_t tag)
{
    return WriteBytes(fd, &tag, 1);
}

void CrashCallbackEntry(void*, void*, void*)
{
    CrashCallback();
}
} // namespace

// ---- the crash-reporting log -------------------------------------------------------------------

void CrashReportingLog::Add(const std::string& message, uint64_t timestamp, int32_t frameCount, int16_t type)
{
    m_Entries[m_WriteIndex] = CrashReportLogMessage{message, timestamp, frameCount, type};
    if (++m_WriteIndex == kCapacity)
    {
        m_WriteIndex = 0;
        m_Wrapped = true;
    }
}

void CrashReportingLog::Clear()
{
    for (auto& e : m_Entries)
        e = CrashReportLogMessage();
    m_WriteIndex = 0;
    m_Wrapped = false;
    m_Metadata.clear();
}

CrashReportingLog& GetCrashReportingLog()
{
    return g_Log;
}

// ---- record writers ----------------------------------------------------------------------------

int WriteCrashVarint(int fd, uint32_t value)
{
    return WriteCrashVarint64(fd, value);
}

int WriteCrashVarint64(int fd, uint64_t value)
{
    uint8_t bytes[10];
    int n = 0;
    do
    {
        uint8_t b = static_cast<uint8_t>(value & 0x7f);
        value >>= 7;
        if (value)
            b |= 0x80;
        bytes[n++] = b;
    } while (value);
    return WriteBytes(fd, bytes, static_cast<size_t>(n));
}

int WriteCrashTextField(int fd, uint32_t fieldNumber, const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    int n = WriteCrashVarint(fd, fieldNumber * 8 + 2);
    n += WriteCrashVarint(fd, static_cast<uint32_t>(length));
    n += WriteBytes(fd, text, length);
    return n;
}

int WriteManagedExceptionBody(int fd)
{
    int n = WriteCrashTextField(fd, 1, g_Crash.exceptionType);
    n += WriteCrashTextField(fd, 2, g_Crash.exceptionMessage);
    n += WriteCrashTextField(fd, 3, g_Crash.exceptionStack);
    return n;
}

int WriteLogMessageBody(int fd, const CrashReportLogMessage& entry)
{
    int n = WriteCrashTextField(fd, 1, entry.message.c_str());
    n += WriteTag(fd, 0x10);
    n += WriteCrashVarint64(fd, entry.timestamp);
    n += WriteTag(fd, 0x18);
    n += WriteCrashVarint(fd, static_cast<uint32_t>(entry.frameCount));
    n += WriteTag(fd, 0x20);
    // The 16-bit type is widened with its sign, then written as unsigned 32 bits.
    n += WriteCrashVarint(fd, static_cast<uint32_t>(static_cast<int32_t>(entry.type)));
    return n;
}

// ---- the glue ----------------------------------------------------------------------------------

std::string CrashReportsFolder()
{
    const char* caches = GetCachesFolder();
    return std::string(caches != nullptr ? caches : ".") + "/CrashReports";
}

void InstallCrashCallback(const char* bundleIdentifier)
{
    if (g_Crash.callbackInstalled)
    {
        SystemLog("Crash callback already added!");
        return;
    }
    g_Crash.callbackInstalled = true;
    std::string bundle = bundleIdentifier != nullptr ? bundleIdentifier : "";
    for (char& c : bundle)
        if (c == '/')
            c = '_';
    const char* caches = GetCachesFolder();
    const std::string folder = std::string(caches != nullptr ? caches : ".") + "/" + crashkit::CrashReporter::kDataFolderName + "/" + bundle;
    crashkit::CrashReporter& kit = crashkit::CrashReporter::sharedReporter();
    kit.SetReportFolder(folder);
    std::snprintf(g_Crash.liveReportPath, sizeof g_Crash.liveReportPath, "%s", kit.LiveReportPath().c_str());
    crashkit::CrashCallbacks callbacks;
    callbacks.version = 0;
    callbacks.handleSignal = &CrashCallbackEntry;
    kit.setCrashCallbacks(callbacks);
}

void StartCrashReporter(const char* bundleIdentifier, bool installSignalHandlers)
{
    InstallCrashCallback(bundleIdentifier);
    if (!g_LogHookInstalled)
    {
        AddPrintHook(&CrashLogPrintHook);
        g_LogHookInstalled = true;
    }
    crashkit::CrashReporter& kit = crashkit::CrashReporter::sharedReporter();
    std::string error;
    if (kit.enableCrashReporterAndReturnError(&error, installSignalHandlers))
        std::printf("CrashReporter: initialized\n");
    else
        std::fprintf(stderr, "CrashReporter: could not enable crash reporter: %s\n", error.c_str());

    if (kit.hasPendingCrashReport())
    {
        const std::string folder = CrashReportsFolder();
        std::vector<uint8_t> data;
        if (!MakeFolders(folder))
            std::printf("CrashReporter: could not create crash report directory: %s\n", std::strerror(errno));
        else if (!kit.loadPendingCrashReportDataAndReturnError(data, &error))
            std::printf("CrashReporter: failed to load crash report data: %s\n", error.c_str());
        else
        {
            char name[64];
            std::snprintf(name, sizeof name, "/crash-%llu.plcrash", static_cast<unsigned long long>(std::time(nullptr)));
            if (WriteAtomically(folder + name, data))
            {
                std::printf("CrashReporter: saved pending crash report.\n");
                if (!kit.purgePendingCrashReportAndReturnError(&error))
                    std::printf("CrashReporter: couldn't remove pending report: %s\n", error.c_str());
            }
            else
                std::printf("CrashReporter: couldn't save crash report.\n");
            if (WriteAtomically(folder + "/crash-pending.plcrash", data))
                std::printf("CrashReporter: saved copy of pending crash report.\n");
            else
                std::printf("CrashReporter: couldn't save copy of pending crash report.\n");
        }
    }
    std::fflush(stdout);
}

void CrashCallback()
{
    if (!g_Crash.callbackInstalled)
        return;
    const int fd = ::open(g_Crash.liveReportPath, O_WRONLY | O_APPEND);
    if (fd < 0)
    {
        SystemLog("Could not open the crashlog output file");
        return;
    }
    if (g_Crash.exceptionRecorded)
    {
        WriteTag(fd, 0x52);
        WriteCrashVarint(fd, static_cast<uint32_t>(WriteManagedExceptionBody(-1)));
        WriteManagedExceptionBody(fd);
    }
    g_Log.ForEachMessage([fd](const CrashReportLogMessage& entry) {
        WriteTag(fd, 0x5A);
        WriteCrashVarint(fd, static_cast<uint32_t>(WriteLogMessageBody(-1, entry)));
        WriteLogMessageBody(fd, entry);
    });
    for (const auto& [key, value] : g_Log.Metadata())
    {
        const uint32_t keyLength = static_cast<uint32_t>(key.size()), valueLength = static_cast<uint32_t>(value.size());
        const uint32_t body = keyLength + valueLength + static_cast<uint32_t>(WriteCrashVarint(-1, keyLength) - 1) +
                              static_cast<uint32_t>(WriteCrashVarint(-1, valueLength) - 1) + 4;
        WriteTag(fd, 0x62);
        WriteCrashVarint(fd, body);
        WriteCrashTextField(fd, 1, key.c_str());
        WriteCrashTextField(fd, 2, value.c_str());
    }
    ::fsync(fd);
    ::close(fd);
}

CrashReport* ProcessPendingCrashReport()
{
    const std::string path = CrashReportsFolder() + "/crash-pending.plcrash";
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
    {
        std::printf("CrashReporter: No pending report exists at %s\n", path.c_str());
        return nullptr;
    }
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
    {
        std::printf("CrashReporter: failed to load crash report data: %s\n", std::strerror(errno));
        return nullptr;
    }
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    crashkit::CrashReportData parsed;
    std::string error;
    if (!crashkit::ParseCrashReport(data.data(), data.size(), parsed, error))
    {
        std::printf("CrashReporter: Could not parse crash report: %s\n", error.c_str());
        return nullptr;
    }

    CrashReport* report = new CrashReport();
    report->nativeCrash = true;
    report->signalName = parsed.signalInfo.name;
    report->signalCode = parsed.signalInfo.code;
    report->signalAddress = parsed.signalInfo.address;
    constexpr uint64_t kAddressMask = (uint64_t(1) << 36) - 1;
    for (const crashkit::ReportThread& t : parsed.threads)
    {
        CrashReportThread thread;
        thread.threadNumber = t.threadNumber;
        thread.crashed = t.crashed;
        for (const crashkit::ReportStackFrame& sf : t.stackFrames)
        {
            CrashReportFrame frame;
            frame.instructionPointer = sf.instructionPointer;
            frame.imageName = "Unknown";
            const uint64_t ip = sf.instructionPointer & kAddressMask;
            for (size_t i = 0; i < parsed.images.size(); ++i)
            {
                const crashkit::ReportImage& image = parsed.images[i];
                if (ip >= image.imageBaseAddress && ip < image.imageBaseAddress + image.imageSize)
                {
                    frame.imageUUID = image.imageUUID;
                    frame.imageName = image.imageName;
                    frame.imageBaseAddress = image.imageBaseAddress;
                    frame.isMainExecutable = i == 0;
                    frame.offset = ip - image.imageBaseAddress;
                    break;
                }
            }
            thread.frames.push_back(frame);
        }
        report->threads.push_back(thread);
    }
    if (parsed.hasManagedException)
    {
        report->hasManagedException = true;
        report->exceptionType = parsed.managedException.type;
        report->exceptionMessage = parsed.managedException.message;
        report->exceptionStackTrace = parsed.managedException.stackTrace;
    }
    for (const crashkit::ReportLogMessage& m : parsed.logMessages)
        report->logMessages.push_back({m.message, m.timestamp, m.framecount, static_cast<int16_t>(m.type)});
    for (const crashkit::ReportMetadata& m : parsed.userMetadata)
        report->metadata.emplace_back(m.key, m.value);

    if (std::remove(path.c_str()) == 0)
        std::printf("CrashReporter: Successfully deleted pending crash report after sending it: %s\n", path.c_str());
    else
        std::printf("CrashReporter: Failed to delete pending crash report after sending it: %s - Error: %s\n", path.c_str(),
                    std::strerror(errno));
    return report;
}

void RecordManagedExceptionForCrash(const char* type, const char* message, const char* stackTrace)
{
    std::free(g_Crash.exceptionType);
    std::free(g_Crash.exceptionMessage);
    std::free(g_Crash.exceptionStack);
    g_Crash.exceptionType = Copy(type);
    g_Crash.exceptionMessage = Copy(message);
    g_Crash.exceptionStack = Copy(stackTrace);
    g_Crash.exceptionRecorded = true;
}

void TriggerCrash()
{
    __builtin_trap();
}

void ReportPendingCrashAtStart()
{
    CrashReport* report = ProcessPendingCrashReport();
    if (report == nullptr)
        return;
    std::printf("CrashReporter: the previous run ended with %s%s%s; the report is %s\n", report->signalName.c_str(),
                report->hasManagedException ? " after " : "", report->hasManagedException ? report->exceptionType.c_str() : "",
                host::IsNetworkAllowed() ? "kept (no crash-report service is configured)" : "kept on this machine (the network is off)");
    delete report;
}

void ResetCrashReporterForTests()
{
    std::free(g_Crash.exceptionType);
    std::free(g_Crash.exceptionMessage);
    std::free(g_Crash.exceptionStack);
    g_Crash = CrashGlueState();
    if (g_LogHookInstalled)
        RemovePrintHook(&CrashLogPrintHook);
    g_LogHookInstalled = false;
    g_Log.Clear();
    crashkit::CrashReporter::sharedReporter().Reset();
}
