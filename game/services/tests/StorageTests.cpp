// Storage space from an injected file-system answer, and the file helpers in a temporary user root.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "Runtime/File/LocalFileSystemiPhone.h"
#include "game/services/ServicesRegistration.h"
#include "game/services/core/StorageInfo.h"
#include "scripting/engine/EngineApi.h"

using namespace GameServices;
using Managed::String;
namespace fs = std::filesystem;

namespace
{
FileSystemSpace g_Space;
bool g_Readable = true;

bool FakeSpace(const char*, FileSystemSpace& space, int& errorCode)
{
    if (!g_Readable)
    {
        errorCode = 13;
        return false;
    }
    space = g_Space;
    return true;
}

const fs::path& UserRoot()
{
    static fs::path s_Root = [] {
        std::string pattern = (fs::temp_directory_path() / "vivov-storage-XXXXXX").string();
        mkdtemp(pattern.data());
        SetDeviceUserRoot(pattern.c_str());
        fs::create_directories(fs::path(pattern) / "Documents");
        return fs::path(pattern);
    }();
    return s_Root;
}

// The user root is made once per process (the documents folder is named once); it goes when the
// tests end.
class StorageRootCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ec;
        if (s_Made)
            fs::remove_all(UserRoot(), ec);
    }
    static inline bool s_Made = false;
};
::testing::Environment* const g_StorageCleanup = ::testing::AddGlobalTestEnvironment(new StorageRootCleanup);

std::string ReadFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Storage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::once_flag s_Once;
        std::call_once(s_Once, [] {
            VivovEngine::RegisterEngineApiClasses();
            RegisterServicesClasses();
        });
        UserRoot();
        StorageRootCleanup::s_Made = true;
        SetFileSystemSpaceQuery(&FakeSpace);
        g_Readable = true;
    }
    void TearDown() override { SetFileSystemSpaceQuery(nullptr); }
};

TEST_F(Storage, SpaceInMebibytesFromTheFileSystem)
{
    struct Case
    {
        uint64_t size, free;
        bool readable;
        int32_t total, freeMiB, used;
    } cases[] = {
        {68719476736ull, 1610612736ull, true, 65536, 1536, 64000},
        {(1ull << 20) * 3 - 1, (1ull << 20) - 1, true, 2, 0, 2},
        {68719476736ull, 1610612736ull, false, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        g_Space = {c.size, c.free};
        g_Readable = c.readable;
        EXPECT_EQ(StorageInfo::GetTotalSpaceMiB(), c.total);
        EXPECT_EQ(StorageInfo::GetFreeSpaceMiB(), c.freeMiB);
        EXPECT_EQ(StorageInfo::GetUsedSpaceMiB(), c.used);
    }
    g_Readable = true;
    g_Space = {(uint64_t(INT32_MAX) + 1) << 20, 0};
    EXPECT_THROW(StorageInfo::GetTotalSpaceMiB(), Managed::ManagedThrow);

    // The real query answers for the documents folder.
    SetFileSystemSpaceQuery(nullptr);
    EXPECT_GT(StorageInfo::GetTotalSpaceMiB(), 0);
}

TEST_F(Storage, FileHelpersWriteTextAndBytesAndDeleteOnlyInsideTheStorageFolder)
{
    const fs::path root = UserRoot();
    StorageInfo::SaveText(String::New("x"), String::New((root / "a/b/c.txt").string()));
    EXPECT_EQ(ReadFile(root / "a/b/c.txt"), "x");

    auto bytes = Managed::ArrayOf<uint8_t>::New(3);
    bytes->GetUnchecked(0) = 1;
    bytes->GetUnchecked(2) = 0xFF;
    StorageInfo::SaveObjectBytes(bytes, String::New((root / "f.bin").string()));
    EXPECT_EQ(ReadFile(root / "f.bin"), std::string("\x01\x00\xFF", 3));

    const fs::path documents = root / "Documents";
    std::ofstream(documents / "old.txt") << "old";
    StorageInfo::DeleteStoredFile(String::New("old.txt"));
    EXPECT_FALSE(fs::exists(documents / "old.txt"));
    std::ofstream(documents / "again.txt") << "again";
    StorageInfo::DeleteStoredFile(String::New((documents / "again.txt").string()));
    EXPECT_FALSE(fs::exists(documents / "again.txt"));
    EXPECT_NO_THROW(StorageInfo::DeleteStoredFile(String::New("missing.txt")));
    EXPECT_THROW(StorageInfo::DeleteStoredFile(String::New("../f.bin")), Managed::ManagedThrow);
    EXPECT_TRUE(fs::exists(root / "f.bin"));
}
} // namespace
