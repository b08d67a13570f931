// The crash-report glue: varint and record bytes, the crash callback's appended records read back
// by the kit, the archive of a pending report at start and its conversion into an engine report.
#include <gtest/gtest.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "PlatformDependent/iPhonePlayer/CrashReporter.h"
#include "Runtime/File/PlatformFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "fuzz/CrashReportFuzz.h"
#include "fuzz/FuzzCorpus.h"
#include "platform/crash/CrashReporterKit.h"

namespace
{
std::vector<uint8_t> Bytes(int (*write)(int, uint32_t), uint32_t value)
{
    char path[] = "/tmp/vivov-crash-varint-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_EQ(write(-1, value), write(fd, value)); // the counting pass says what the writing pass writes
    ::close(fd);
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path, "rb");
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    std::remove(path);
    return out;
}

TEST(CrashRecords, VarintBytes)
{
    struct Case
    {
        uint32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x80, 0x01}}, {200, {0xC8, 0x01}},
                 {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}}};
    for (const Case& c : cases)
        EXPECT_EQ(Bytes(&WriteCrashVarint, c.value), c.bytes) << c.value;
    EXPECT_EQ(WriteCrashVarint64(-1, uint64_t(1) << 35), 6);
    EXPECT_EQ(WriteCrashVarint64(-1, ~uint64_t(0)), 10);
    // A log message: a negative frame count and type take five bytes each.
    CrashReportLogMessage m{std::string(200, 'x'), 1, -1, -1};
    EXPECT_EQ(WriteLogMessageBody(-1, m), 1 + 2 + 200 + 1 + 1 + 1 + 5 + 1 + 5);
}

class CrashReporterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char path[] = "/tmp/vivov-crash-XXXXXX";
        root = ::mkdtemp(path);
        SetCachesFolder(root.c_str());
        ResetCrashReporterForTests();
    }
    void TearDown() override
    {
        ResetCrashReporterForTests();
        SetCachesFolder(nullptr);
        std::filesystem::remove_all(root);
    }
    std::vector<std::string> Reports()
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(CrashReportsFolder().c_str()))
        {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }
    std::string root;
};

TEST_F(CrashReporterTest, CrashCallbackAppendsRecordsTheKitReadsBack)
{
    StartCrashReporter("org/vivov.test", false);
    EXPECT_TRUE(Reports().empty()); // no pending report: no folder, no file
    crashkit::CrashReporter& kit = crashkit::CrashReporter::sharedReporter();
    EXPECT_NE(kit.LiveReportPath().find("/org_vivov.test/live_report.plcrash"), std::string::npos);

    RecordManagedExceptionForCrash("System.NullReferenceException", "Object reference not set", "at Game.Update()");
    for (int i = 0; i < 12; ++i) // wraps the ring of ten
        GetCrashReportingLog().Add("message " + std::to_string(i), 1000 + i, 128, -1);
    GetCrashReportingLog().SetMetadata("level", "garden");
    GetCrashReportingLog().SetMetadata("b", "2");
    kit.WriteCrash(11, 0x1234); // the signal record, then the callback

    // The next start finds the live report and archives it.
    ResetCrashReporterForTests();
    StartCrashReporter("org/vivov.test", false);
    const std::vector<std::string> files = Reports();
    ASSERT_EQ(files.size(), 2u);
    CrashReport* report = ProcessPendingCrashReport();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->signalName, "SIGSEGV");
    EXPECT_EQ(report->signalCode, "11");
    EXPECT_EQ(report->signalAddress, 0x1234u);
    EXPECT_TRUE(report->hasManagedException);
    EXPECT_EQ(report->exceptionStackTrace, "at Game.Update()");
    ASSERT_EQ(report->logMessages.size(), 10u);
    EXPECT_EQ(report->logMessages[0].message, "message 2");
    EXPECT_EQ(report->logMessages[0].frameCount, 128);
    EXPECT_EQ(report->logMessages[0].type, -1);
    ASSERT_EQ(report->metadata.size(), 2u);
    EXPECT_EQ(report->metadata[0], std::make_pair(std::string("b"), std::string("2")));
    delete report;
    EXPECT_EQ(Reports().size(), 1u); // the pending copy is deleted, the timestamped one stays
    EXPECT_EQ(ProcessPendingCrashReport(), nullptr);
}

// Thread 0 crashed with a frame in the main executable and one in no image.
const std::vector<uint8_t> kThreadAndImageReport = {
    0x0A, 0x0B, 0x0A, 0x07, 'S', 'I', 'G', 'A', 'B', 'R', 'T', 0x12, 0x00,                       // signal
    0x12, 0x0D, 0x08, 0x00, 0x10, 0x01, 0x1A, 0x03, 0x08, 0x90, 0x20, 0x1A, 0x02, 0x08, 0x05,    // thread
    0x1A, 0x0C, 0x08, 0x80, 0x20, 0x10, 0x80, 0x20, 0x1A, 0x04, 'g', 'a', 'm', 'e'};            // image

TEST_F(CrashReporterTest, FixtureReportFramesFindTheirImages)
{
    const std::vector<uint8_t>& fixture = kThreadAndImageReport;
    ASSERT_EQ(::mkdir(CrashReportsFolder().c_str(), 0755), 0);
    FILE* f = std::fopen((CrashReportsFolder() + "/crash-pending.plcrash").c_str(), "wb");
    std::fwrite(fixture.data(), 1, fixture.size(), f);
    std::fclose(f);
    CrashReport* report = ProcessPendingCrashReport();
    ASSERT_NE(report, nullptr);
    ASSERT_EQ(report->threads.size(), 1u);
    ASSERT_EQ(report->threads[0].frames.size(), 2u);
    EXPECT_TRUE(report->threads[0].crashed);
    EXPECT_EQ(report->threads[0].frames[0].imageName, "game");
    EXPECT_TRUE(report->threads[0].frames[0].isMainExecutable);
    EXPECT_EQ(report->threads[0].frames[0].offset, 0x10u);
    EXPECT_EQ(report->threads[0].frames[1].imageName, "Unknown");
    delete report;

    // Cut bytes: refused without a crash, the file stays.
    f = std::fopen((CrashReportsFolder() + "/crash-pending.plcrash").c_str(), "wb");
    std::fwrite(fixture.data(), 1, 20, f);
    std::fclose(f);
    EXPECT_EQ(ProcessPendingCrashReport(), nullptr);
    EXPECT_EQ(Reports().size(), 1u);
}

// The crash report reader's seeds: a live report as the kit and the engine's crash callback write it
// at a fatal signal, a report with threads and images, and the reader's own samples.
TEST_F(CrashReporterTest, TheCommittedCrashReportCorpusReads)
{
    StartCrashReporter("org/vivov.seed", false);
    crashkit::CrashReporter& kit = crashkit::CrashReporter::sharedReporter();
    RecordManagedExceptionForCrash("System.InvalidOperationException", "Collection was modified", "at Toy.Drop()");
    for (int i = 0; i < 3; ++i)
        GetCrashReportingLog().Add("frame " + std::to_string(i), 5000 + i, 60 + i, i);
    GetCrashReportingLog().SetMetadata("room", "kitchen");
    kit.WriteCrash(6, 0xBEEF);
    std::vector<std::string> seeds;
    if (FILE* f = std::fopen(kit.LiveReportPath().c_str(), "rb"))
    {
        std::string bytes;
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<char>(c));
        std::fclose(f);
        seeds.push_back(bytes);
    }
    ASSERT_EQ(seeds.size(), 1u);
    seeds.emplace_back(kThreadAndImageReport.begin(), kThreadAndImageReport.end());
    seeds.push_back(BuildCrashReportSamples()[0]);
    WriteFuzzCorpus("crash_report", seeds);

    const std::vector<std::string> corpus = ReadFuzzCorpus("crash_report");
    EXPECT_GE(corpus.size(), 3u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(CrashReportFuzzOneInput(FuzzCorpusBytes(s), s.size()));
}

TEST_F(CrashReporterTest, EngineMessagesFillTheLogRing)
{
    StartCrashReporter("ring", false);
    ErrorString("the last words");
    std::vector<std::string> messages;
    GetCrashReportingLog().ForEachMessage([&](const CrashReportLogMessage& m) { messages.push_back(m.message); });
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("the last words"), std::string::npos);
}

TEST_F(CrashReporterTest, SecondInstallKeepsTheFirst)
{
    InstallCrashCallback("first");
    InstallCrashCallback("second");
    EXPECT_NE(crashkit::CrashReporter::sharedReporter().LiveReportPath().find("/first/"), std::string::npos);
}
} // namespace
