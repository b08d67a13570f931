// The crash report reader over samples and every prefix of them: each reads or is refused cleanly.
#include <gtest/gtest.h>

#include "fuzz/CrashReportFuzz.h"
#include "platform/crash/CrashReporterKit.h"

TEST(CrashReportReader, SamplesReadAndPrefixesAreRefusedCleanly)
{
    const std::vector<std::string> samples = BuildCrashReportSamples();
    const std::string& s = samples[0];
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(s.data());
    ASSERT_TRUE(CrashReportFuzzOneInput(bytes, s.size()));
    crashkit::CrashReportData report;
    std::string error;
    ASSERT_TRUE(crashkit::ParseCrashReport(bytes, s.size(), report, error));
    EXPECT_EQ(report.signalInfo.name, "SIGSEGV");
    EXPECT_EQ(report.managedException.message, "M");
    ASSERT_EQ(report.logMessages.size(), 1u);
    EXPECT_EQ(report.logMessages[0].timestamp, uint64_t(1) << 35);
    EXPECT_EQ(report.logMessages[0].type, 255);
    EXPECT_EQ(report.userMetadata.at(0).value, "v");
    for (size_t n = 0; n < s.size(); ++n)
        CrashReportFuzzOneInput(bytes, n);
    EXPECT_TRUE(CrashReportFuzzOneInput(nullptr, 0));
}
