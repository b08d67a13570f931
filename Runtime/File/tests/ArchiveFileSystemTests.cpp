// The archive file system: the player data archive mounted in a data folder through the file
// system front, node files, lookups, enumeration and several archives sharing keys.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/AssetBundleFileSystem.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/tests/ArchiveTestSupport.h"
#include "Runtime/File/tests/FileTestSupport.h"

using namespace archivetest;

namespace
{
class ArchiveFileSystemTests : public TempFolderFixture
{
protected:
    void SetUp() override
    {
        RegisterArchiveFileSystems();
        TempFolderFixture::SetUp();
        mkdir(Path("Data").c_str(), 0755);
        m_Managers = PatternBytes(70000, 21);
        m_Level = RandomBytes(3000, 22);
        ASSERT_TRUE(WriteArchive(Path("Data/data.vivov3d"),
                                 { { "globalgamemanagers", m_Managers }, { "level0", m_Level }, { "sub/.hidden", { 1 } }, { "sub/CVS", { 2 } }, { "sub/x.tmp", { 3 } } },
                                 2, 32768));
    }
    void TearDown() override
    {
        TempFolderFixture::TearDown();
        // Both factories the set-up registered go, so that a later test starts without them.
        SetPlayerDataArchiveFactory(nullptr);
        SetMemoryFileSystemFactory(nullptr);
    }
    std::vector<uint8_t> m_Managers, m_Level;
};
} // namespace

TEST_F(ArchiveFileSystemTests, PlayerDataArchiveInTheDataFolder)
{
    const std::string data = Path("Data");
    WriteText("Data/loose", "on disk");
    ASSERT_TRUE(GetFileSystem()->InstallPlayerDataArchive(data.c_str(), (data + "/data.vivov3d").c_str()));
    FileSystemEntry managers((data + "/globalgamemanagers").c_str());
    EXPECT_TRUE(managers.Exists());
    EXPECT_EQ(managers.GetSize(), m_Managers.size());
    FileAccessor file;
    ASSERT_TRUE(file.Open(managers, kFileModeRead));
    EXPECT_STREQ(file.GetEntry().Handler()->GetName(), "Archive");
    std::vector<uint8_t> got(m_Managers.size() + 10);
    uint64_t read = 0;
    ASSERT_TRUE(file.Read(got.size(), got.data(), &read));
    got.resize(read);
    EXPECT_EQ(got, m_Managers);
    EXPECT_TRUE(file.Close());
    // Writing a node is refused by the archive; a loose file beside it is still the disk's.
    ArchiveFileSystem direct(kMemFile, data.c_str());
    ASSERT_TRUE(direct.MountArchive((data + "/data.vivov3d").c_str(), nullptr));
    FileSystemEntry node((data + "/level0").c_str());
    EXPECT_FALSE(direct.Open(node, kFileModeWrite, 0));
    EXPECT_FALSE(direct.MountArchive((data + "/data.vivov3d").c_str(), nullptr));
    EXPECT_TRUE(direct.HasReaders());
    EXPECT_TRUE(direct.Exists(node));
    FileAccessor loose;
    ASSERT_TRUE(loose.Open((data + "/loose").c_str(), kFileModeRead));
    EXPECT_STREQ(loose.GetEntry().Handler()->GetName(), "Local");
    // A sibling folder whose name merely begins like the data folder is not the archive's.
    EXPECT_FALSE(direct.HandlesPath((data + "X/level0").c_str()));
    EXPECT_TRUE(direct.HandlesPath((data + "/level0").c_str()));
}

TEST_F(ArchiveFileSystemTests, NodeFilesSeekAndRead)
{
    ArchiveFileSystem fs(kMemFile, "arch:/");
    ASSERT_TRUE(fs.MountArchive(Path("Data/data.vivov3d").c_str(), nullptr));
    FileSystemEntry entry("arch:/level0");
    ASSERT_TRUE(fs.Open(entry, kFileModeRead, 0));
    EXPECT_EQ(fs.GetSize(entry), m_Level.size());
    EXPECT_TRUE(fs.Seek(entry, 5, kFileSeekBegin));
    EXPECT_TRUE(fs.Seek(entry, 10, kFileSeekCurrent));
    EXPECT_EQ(fs.GetPosition(entry), 15u);
    uint8_t b[4];
    uint64_t got = 9;
    EXPECT_TRUE(fs.ReadAt(entry, m_Level.size(), 4, b, &got));
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(fs.ReadAt(entry, m_Level.size() + 1, 4, b, &got));
    EXPECT_TRUE(fs.Seek(entry, 0, kFileSeekEnd));
    EXPECT_FALSE(fs.Seek(entry, 1, kFileSeekEnd));
    ASSERT_TRUE(fs.ReadAt(entry, 100, 4, b, &got));
    EXPECT_EQ(std::vector<uint8_t>(b, b + 4), std::vector<uint8_t>(m_Level.begin() + 100, m_Level.begin() + 104));
    EXPECT_FALSE(fs.Write(entry, 1, b, &got));
    EXPECT_TRUE(fs.Close(entry));
    FileSystemEntry missing("arch:/nothing");
    EXPECT_FALSE(fs.Open(missing, kFileModeRead, 0));
}

TEST_F(ArchiveFileSystemTests, EnumerationAndFilters)
{
    ArchiveFileSystem fs(kMemFile, "arch:/");
    ASSERT_TRUE(fs.MountArchive(Path("Data/data.vivov3d").c_str(), nullptr));
    auto names = [&](const char* path, bool recursive, int flags) {
        FileEnumerationList list;
        std::vector<std::string> out;
        if (fs.Enumerate(path, list, recursive, nullptr, flags))
            for (size_t i = 0; i < list.size(); ++i)
                out.push_back(list[i].path);
        return out;
    };
    EXPECT_EQ(names("", false, 0), (std::vector<std::string>{ "globalgamemanagers", "level0" }));
    EXPECT_EQ(names("", true, 0).size(), 5u);
    // "sub" is no node, so it cannot be listed as a folder.
    EXPECT_TRUE(names("sub", false, 0).empty());
    EXPECT_EQ(names("", true, 0x20 | 0x40), (std::vector<std::string>{ "globalgamemanagers", "level0" }));
    EXPECT_EQ(names("", true, 0x08).size(), 0u);
    EXPECT_EQ(names("arch:/", false, 0), (std::vector<std::string>{ Path("Data") + "/globalgamemanagers", Path("Data") + "/level0" }));
}

TEST_F(ArchiveFileSystemTests, LaterArchivesWinAndRemovingOneKeepsTheOther)
{
    ASSERT_TRUE(WriteArchive(Path("second"), { { "level0", { 9, 9 } } }, 0, 1000));
    ArchiveFileSystem fs(kMemFile, "arch:/");
    ArchiveStorageReader* a = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ArchiveStorageReader* b = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(OpenArchiveStorageFromPath(a, Path("Data/data.vivov3d").c_str()), 0);
    ASSERT_EQ(OpenArchiveStorageFromPath(b, Path("second").c_str()), 0);
    ASSERT_TRUE(fs.AddReader(a));
    ASSERT_TRUE(fs.AddReader(b));
    FileSystemEntry level("arch:/level0");
    EXPECT_EQ(fs.GetSize(level), 2u);
    EXPECT_TRUE(fs.RemoveReader(a));
    EXPECT_EQ(fs.GetSize(level), 2u);
    EXPECT_TRUE(fs.RemoveReader(b));
    EXPECT_FALSE(fs.Exists(level));
    EXPECT_FALSE(fs.HasReaders());
    for (ArchiveStorageReader* r : { a, b })
    {
        r->ReleaseFile();
        r->Release();
    }
}

TEST_F(ArchiveFileSystemTests, AssetBundleRootRedirectsAndBundles)
{
    WriteText("local.bin", "local bytes");
    AssetBundleFileSystem* bundles = GetAssetBundleFileSystem();
    ASSERT_EQ(bundles, GetAssetBundleFileSystem());
    ArchiveStorageReader* reader = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    ASSERT_EQ(OpenArchiveStorageFromPath(reader, Path("Data/data.vivov3d").c_str()), 0);
    reader->SetMountPrefix("bundle/");
    ASSERT_TRUE(bundles->MountReader(reader));
    EXPECT_TRUE(bundles->IsRegistered());
    EXPECT_STREQ(GetFileSystem()->GetHandler("archive:/bundle/level0")->GetName(), "ArchiveRedirect");
    {
        FileAccessor node;
        ASSERT_TRUE(node.Open("archive:/bundle/level0", kFileModeRead));
        EXPECT_EQ(node.GetSize(), m_Level.size());
        EXPECT_STREQ(node.GetEntry().Handler()->GetName(), "Archive");
        FileAccessor missing;
        EXPECT_FALSE(missing.Open("archive:/bundle/none", kFileModeRead));
    }
    bundles->AddRedirect("alias", Path("local.bin"));
    {
        FileAccessor redirected;
        ASSERT_TRUE(redirected.Open("archive:/alias", kFileModeRead));
        EXPECT_EQ(std::string(redirected.GetEntry().Path()), Path("local.bin"));
        EXPECT_EQ(redirected.GetSize(), 11u);
    }
    FileSystemEntry alias("archive:/alias");
    EXPECT_FALSE(bundles->Exists(alias));
    bundles->RemoveRedirect("alias");
    bundles->UnmountReader(reader);
    EXPECT_FALSE(bundles->IsRegistered());
    EXPECT_STRNE(GetFileSystem()->GetHandler("archive:/bundle/level0")->GetName(), "ArchiveRedirect");
    reader->ReleaseFile();
    reader->Release();
}
