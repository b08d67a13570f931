#pragma once
// The glue around the crash-capture kit: at start it enables the kit, installs the crash callback
// that appends the engine's own records (the managed exception, recent log messages, user metadata)
// to the kit's live report at the moment of a crash, and moves a report left by the previous run
// into "<caches>/CrashReports" ("crash-<time>.plcrash" and "crash-pending.plcrash"). At the next
// start the engine's crash reporting asks for the pending report, which is read into an engine
// crash report and deleted.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- the engine's crash report and the crash-reporting state it reads ----
struct CrashReportFrame
{
    std::string imageUUID, imageName;
    uint64_t imageBaseAddress = 0;
    std::string symbol;
    bool isMainExecutable = false;
    uint64_t instructionPointer = 0;
    uint64_t offset = 0;
    int32_t number = 0;
    std::string file;
};
struct CrashReportThread
{
    int32_t threadNumber = 0;
    std::string name;
    bool crashed = false;
    std::vector<CrashReportFrame> frames;
};
struct CrashReportLogMessage
{
    std::string message;
    uint64_t timestamp = 0;
    int32_t frameCount = 0;
    int16_t type = 0;
};
struct CrashReport
{
    bool nativeCrash = false;
    std::string signalName, signalCode;
    uint64_t signalAddress = 0;
    std::vector<CrashReportThread> threads;
    bool hasManagedException = false;
    std::string exceptionType, exceptionMessage, exceptionStackTrace;
    std::vector<CrashReportLogMessage> logMessages;
    std::vector<std::pair<std::string, std::string>> metadata;
};

// The crash-reporting module's recent log messages (a ring) and user metadata (ordered by key),
// read by the crash callback without locking.
class CrashReportingLog
{
public:
    static constexpr size_t kCapacity = 10;
    void Add(const std::string& message, uint64_t timestamp, int32_t frameCount, int16_t type);
    void SetMetadata(const std::string& key, const std::string& value) { m_Metadata[key] = value; }
    // Oldest first.
    template <typename Visit> void ForEachMessage(Visit visit) const
    {
        if (m_Wrapped)
            for (size_t i = m_WriteIndex; i < kCapacity; ++i)
                visit(m_Entries[i]);
        for (size_t i = 0; i < m_WriteIndex; ++i)
            visit(m_Entries[i]);
    }
    const std::map<std::string, std::string>& Metadata() const { return m_Metadata; }
    void Clear();

private:
    CrashReportLogMessage m_Entries[kCapacity];
    size_t m_WriteIndex = 0;
    bool m_Wrapped = false;
    std::map<std::string, std::string> m_Metadata;
};
CrashReportingLog& GetCrashReportingLog();

// ---- the glue ----
// Once, before the engine starts (the caches folder must be set).
void StartCrashReporter(const char* bundleIdentifier, bool installSignalHandlers = true);
void InstallCrashCallback(const char* bundleIdentifier);
std::string CrashReportsFolder();
// A new report from "crash-pending.plcrash" (deleted once read), or null. The caller frees it.
CrashReport* ProcessPendingCrashReport();
void RecordManagedExceptionForCrash(const char* type, const char* message, const char* stackTrace);
[[noreturn]] void TriggerCrash();
// The crash callback (also run by the tests without a crash).
void CrashCallback();

// Record writers: a negative descriptor writes nothing and only counts.
int WriteCrashVarint(int fd, uint32_t value);
int WriteCrashVarint64(int fd, uint64_t value);
int WriteCrashTextField(int fd, uint32_t fieldNumber, const char* text);
int WriteManagedExceptionBody(int fd);
int WriteLogMessageBody(int fd, const CrashReportLogMessage& entry);

// The engine's start-up use: the pending report of the previous run is read and, as nothing leaves
// the machine unless the network policy allows it, kept as a summary line in the log instead of
// being sent.
void ReportPendingCrashAtStart();
void ResetCrashReporterForTests();
