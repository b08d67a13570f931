// The "res:" handler over a folder of data assets, and the install mode of a profile.

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/VirtualFileSystem.h"

namespace
{
class AssetCatalogTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        char pattern[] = "/tmp/vivov-res-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Root = pattern;
        mkdir((m_Root + "/res").c_str(), 0755);
        std::ofstream(m_Root + "/res/Greeting") << "0123456789";
        std::ofstream(m_Root + "/secret") << "outside";
        std::ofstream(m_Root + "/res/Empty");
        symlink((m_Root + "/secret").c_str(), (m_Root + "/res/Link").c_str());
        m_Handler = new AssetCatalogFileSystemHandler("res:", (m_Root + "/res").c_str());
        ASSERT_TRUE(GetFileSystem()->MountHandler(m_Handler));
    }
    void TearDown() override
    {
        GetFileSystem()->UnmountHandler(m_Handler);
        delete m_Handler;
        DestroyFileSystem();
        std::system(("rm -rf '" + m_Root + "'").c_str());
    }
    std::string m_Root;
    AssetCatalogFileSystemHandler* m_Handler = nullptr;
};

TEST_F(AssetCatalogTests, PrefixedNamesOpenTheSameAssetWithOrWithoutSlash)
{
    FileSystemEntry plain("res:Greeting");
    FileSystemEntry slashed("res://Greeting");
    EXPECT_EQ(plain.Handler(), m_Handler);
    EXPECT_TRUE(plain.Exists());
    EXPECT_TRUE(slashed.Exists());
    EXPECT_EQ(plain.GetSize(), 10u);
    EXPECT_FALSE(FileSystemEntry("res:Empty").Exists()); // no data
    EXPECT_FALSE(FileSystemEntry("res:Missing").Exists());
    EXPECT_TRUE(GetFileSystem()->IsAbsolutePath("res:x"));
    EXPECT_STREQ(GetFileSystem()->GetHandler("/tmp")->GetName(), "Local");
}

TEST_F(AssetCatalogTests, NamesAreResolvedInsideTheCatalogOnly)
{
    for (const char* path : {"res:../secret", "res:Link", "res:/../secret", "res:./Greeting", "res:sub/../../secret"})
    {
        FileSystemEntry entry(path);
        EXPECT_FALSE(entry.Exists()) << path;
        FileAccessor accessor;
        EXPECT_FALSE(accessor.Open(entry, kFileModeRead)) << path;
    }
}

TEST_F(AssetCatalogTests, ReadsSeeksAndRefusesWrites)
{
    FileAccessor writer;
    EXPECT_FALSE(writer.Open("res:Greeting", kFileModeWrite));

    FileAccessor file;
    ASSERT_TRUE(file.Open("res:Greeting", kFileModeRead));
    char buffer[16] = {};
    uint64_t read = 0;
    EXPECT_TRUE(file.ReadAt(4, 3, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "456");
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_TRUE(file.ReadAt(10, 4, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(file.ReadAt(25, 4, buffer, &read));
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(file.GetPosition(), 25u);

    EXPECT_TRUE(file.Seek(0, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 10u);
    EXPECT_TRUE(file.Seek(3, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_FALSE(file.Seek(-1, kFileSeekEnd));
    EXPECT_EQ(file.GetPosition(), 7u);
    EXPECT_TRUE(file.Read(8, buffer, &read));
    EXPECT_EQ(std::string(buffer, read), "789");
    uint64_t written = 0;
    EXPECT_FALSE(file.Write(1, "x", &written));
    EXPECT_TRUE(file.Close());
    EXPECT_FALSE(file.Close()); // nothing open any more
}

TEST(InstallMode, ProfilesDecideTheMode)
{
    EXPECT_EQ(InstallModeFromProfile(nullptr), 1);
    EXPECT_EQ(InstallModeFromProfile("no property list"), 1);
    const char* all = "<plist><dict><key>ProvisionsAllDevices</key><true/>"
                      "<key>ProvisionedDevices</key><array><string>a</string></array></dict></plist>";
    EXPECT_EQ(InstallModeFromProfile(all), 4);
    const char* development = "<plist><dict><key>ProvisionedDevices</key><array><string>a</string></array>"
                              "<key>Entitlements</key><dict><key>get-task-allow</key><true/></dict></dict></plist>";
    EXPECT_EQ(InstallModeFromProfile(development), 2);
    const char* adhoc = "<plist><dict><key>ProvisionedDevices</key><array><string>a</string></array>"
                        "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict></dict></plist>";
    EXPECT_EQ(InstallModeFromProfile(adhoc), 3);
    const char* noDevices = "<plist><dict><key>ProvisionedDevices</key><array></array></dict></plist>";
    EXPECT_EQ(InstallModeFromProfile(noDevices), 1);
    // A bundle without a profile.
    EXPECT_EQ(GetInstallMode(), 1);
}
} // namespace
