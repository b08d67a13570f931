// fuzz-deps: vivov_crash_kit
// Fuzz target for the crash report reader: every byte sequence must read or be refused without a
// fault; lengths that run past the end are refused.

#include "fuzz/CrashReportFuzz.h"

#include <cstdlib>

#include "platform/crash/CrashReporterKit.h"

bool CrashReportFuzzOneInput(const uint8_t* data, size_t size)
{
    crashkit::CrashReportData report;
    std::string error;
    const bool ok = crashkit::ParseCrashReport(data, size, report, error);
    if (!ok && error.empty())
        std::abort();
    size_t texts = report.signalInfo.name.size() + report.managedException.stackTrace.size();
    for (const auto& m : report.logMessages)
        texts += m.message.size();
    if (texts > size)
        std::abort();
    return ok;
}

std::vector<std::string> BuildCrashReportSamples()
{
    const char signal[] = "\x0A\x0B\x0A\x07SIGSEGV\x12\x00";
    const char exception[] = "\x52\x09\x0A\x01T\x12\x01M\x1A\x01S";
    const char log[] = "\x5A\x11\x0A\x03hey\x10\x80\x80\x80\x80\x80\x01\x18\x05\x20\xFF\x01";
    const char meta[] = "\x62\x06\x0A\x01k\x12\x01v";
    std::vector<std::string> samples;
    samples.push_back(std::string(signal, sizeof signal - 1) + std::string(exception, sizeof exception - 1) +
                      std::string(log, sizeof log - 1) + std::string(meta, sizeof meta - 1));
    samples.push_back(std::string());
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CrashReportFuzzOneInput(data, size);
    return 0;
}
#endif
