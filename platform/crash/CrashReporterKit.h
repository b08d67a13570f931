#pragma once
// Our stand-in for the crash-capture kit: one shared reporter that, once enabled, writes a live report
// when the process dies of a fatal signal (the signal record, then whatever the installed crash
// callback appends), turns a live report left by the previous run into the pending report at the
// next start, and parses report bytes back into their parts. Reports are protocol-buffer records:
// field 1 the signal (name, code, address), fields 10, 11 and 12 the engine's managed exception, log
// messages and user metadata; fields 2 (threads: number, crashed, frames with their instruction
// pointer) and 3 (images: base, size, name, UUID) when the writer knows them (this kit does not
// walk stacks, so its own reports carry none). Nothing here knows the engine.

#include <cstdint>
#include <string>
#include <vector>

namespace crashkit
{
struct CrashCallbacks
{
    uint32_t version = 0;
    void* context = nullptr;
    // Runs inside the signal handler after the kit wrote its own records.
    void (*handleSignal)(void* signalInfo, void* userContext, void* context) = nullptr;
};

struct ReportSignal
{
    std::string name, code;
    uint64_t address = 0;
};
struct ReportStackFrame
{
    uint64_t instructionPointer = 0;
};
struct ReportThread
{
    int32_t threadNumber = 0;
    bool crashed = false;
    std::vector<ReportStackFrame> stackFrames;
};
struct ReportImage
{
    uint64_t imageBaseAddress = 0, imageSize = 0;
    std::string imageName, imageUUID;
};
struct ReportManagedException
{
    std::string type, message, stackTrace;
};
struct ReportLogMessage
{
    std::string message;
    uint64_t timestamp = 0;
    int32_t framecount = 0;
    int32_t type = 0;
};
struct ReportMetadata
{
    std::string key, value;
};

// A parsed report.
struct CrashReportData
{
    ReportSignal signalInfo;
    std::vector<ReportThread> threads;
    std::vector<ReportImage> images;
    bool hasManagedException = false;
    ReportManagedException managedException;
    std::vector<ReportLogMessage> logMessages;
    std::vector<ReportMetadata> userMetadata;
};
// False with an error text for bytes that are not a report (cut records, lengths past the end).
bool ParseCrashReport(const uint8_t* bytes, size_t size, CrashReportData& out, std::string& error);

class CrashReporter
{
public:
    static CrashReporter& sharedReporter();
    // The folder the kit keeps its reports in: "<caches>/<kDataFolderName>/<bundle id, '/' as '_'>".
    static const char* kDataFolderName;
    void SetReportFolder(const std::string& folder);
    const std::string& ReportFolder() const { return m_Folder; }
    std::string LiveReportPath() const { return m_Folder + "/live_report.plcrash"; }

    // Moves a live report of the previous run to the pending slot and installs the fatal-signal
    // handlers (when installSignalHandlers is true). False with error when the folder cannot be made.
    bool enableCrashReporterAndReturnError(std::string* error, bool installSignalHandlers = true);
    bool hasPendingCrashReport() const;
    bool loadPendingCrashReportDataAndReturnError(std::vector<uint8_t>& data, std::string* error) const;
    bool purgePendingCrashReportAndReturnError(std::string* error);
    void setCrashCallbacks(const CrashCallbacks& callbacks) { m_Callbacks = callbacks; }
    const CrashCallbacks& crashCallbacks() const { return m_Callbacks; }
    // What the signal handler does: the signal record appended to the live report, then the callback.
    void WriteCrash(int signalNumber, uint64_t address);
    // Tests: forget the signal handlers and callbacks.
    void Reset();

private:
    std::string PendingPath() const { return m_Folder + "/pending_report.plcrash"; }
    std::string m_Folder;
    char m_LivePath[1024] = {0};
    CrashCallbacks m_Callbacks;
    bool m_HandlersInstalled = false;
};
} // namespace crashkit
