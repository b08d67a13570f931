// The save-file transaction over a temporary folder, and the list pool, integer ranges and text
// lists.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "game/services/ServicesRegistration.h"
#include "game/services/core/Pools.h"
#include "game/services/core/SaveFileTransaction.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/EngineApi.h"

using namespace GameServices;
using Managed::String;
namespace fs = std::filesystem;

namespace
{
void RegisterOnce()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        VivovEngine::RegisterEngineApiClasses();
        RegisterServicesClasses();
    });
}

// The class name of the managed exception the call raises, or "" when it raises none.
template<class F>
std::string RaisedName(F&& f)
{
    try
    {
        f();
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException()->GetClass()->GetName();
    }
    return "";
}

// A user root under the system's temporary folder with "tmp" and "save" inside, removed afterwards.
class SaveCommit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterOnce();
        std::string pattern = (fs::temp_directory_path() / "vivov-save-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directories(root / "tmp");
        fs::create_directories(root / "save");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Save(const char* name) const { return (root / "save" / name).string(); }
    SaveFileTransaction* Open() const { return SaveFileTransaction::New(String::New((root / "tmp").string())); }
    size_t TemporaryCount() const { return static_cast<size_t>(std::distance(fs::directory_iterator(root / "tmp"), {})); }

    fs::path root;
};

TEST_F(SaveCommit, ReplacesEveryFinalFileAndEmptiesTheTemporaryFolder)
{
    Write(Save("a.json"), "old a");
    SaveFileTransaction* t = Open();
    EXPECT_EQ(t->GetFiles()->GetLength(), 0);
    const std::string ta = t->AddFile(String::New(Save("a.json")))->ToUTF8();
    Managed::ArrayOf<SaveFilePair> before = t->GetFiles();
    const std::string tb = t->AddFile(String::New(Save("b.json")))->ToUTF8();
    EXPECT_EQ(before->GetLength(), 1) << "the array is a copy";
    ASSERT_EQ(t->GetFiles()->GetLength(), 2);
    EXPECT_EQ((*t->GetFiles())[1].temporaryPath->ToUTF8(), tb);
    EXPECT_EQ(fs::path(ta).parent_path(), root / "tmp");
    EXPECT_FALSE(fs::exists(ta)) << "AddFile creates no file";
    Write(ta, "new a");
    Write(tb, "new b");
    t->Commit();
    EXPECT_EQ(Read(Save("a.json")), "new a");
    EXPECT_EQ(Read(Save("b.json")), "new b") << "a final file that did not exist is created";
    EXPECT_EQ(TemporaryCount(), 0u);
    EXPECT_EQ(t->GetFiles()->GetLength(), 2) << "the commit keeps the pairs";
    EXPECT_EQ(RaisedName([&] { t->Commit(); }), "InvalidOperationException");
    EXPECT_EQ(Read(Save("a.json")), "new a") << "a second commit touches nothing";
}

TEST_F(SaveCommit, EmptyTransactionAndSameFinalPathTwice)
{
    SaveFileTransaction* empty = Open();
    empty->Commit();
    empty->Commit();
    EXPECT_EQ(TemporaryCount(), 0u);

    SaveFileTransaction* t = Open();
    const std::string first = t->AddFile(String::New(Save("s.dat")))->ToUTF8();
    const std::string second = t->AddFile(String::New(Save("s.dat")))->ToUTF8();
    EXPECT_NE(first, second);
    Write(first, "earlier");
    Write(second, "later");
    t->Commit();
    EXPECT_EQ(Read(Save("s.dat")), "later");
}

// Each failure is raised and, unlike a delete-then-move commit, keeps every old final file.
TEST_F(SaveCommit, FailuresAreRaisedAndKeepTheOldSave)
{
    Write(Save("keep.dat"), "old");
    fs::create_directories(root / "save" / "folder");
    struct Case
    {
        const char* what;
        std::string finalPath;
        bool writeTemporary;
        const char* exception;
    };
    const Case cases[] = {
        {"missing temporary file", Save("keep.dat"), false, "FileNotFoundException"},
        {"final path names a folder", Save("folder"), true, "IOException"},
        {"final folder missing", (root / "nowhere" / "x.dat").string(), true, "DirectoryNotFoundException"},
    };
    for (const Case& c : cases)
    {
        SaveFileTransaction* t = Open();
        const std::string ok = t->AddFile(String::New(Save("keep.dat")))->ToUTF8();
        Write(ok, "new");
        const std::string bad = t->AddFile(String::New(c.finalPath))->ToUTF8();
        if (c.writeTemporary)
            Write(bad, "x");
        EXPECT_EQ(RaisedName([&] { t->Commit(); }), c.exception) << c.what;
        EXPECT_EQ(Read(Save("keep.dat")), "old") << c.what;
        EXPECT_TRUE(fs::is_directory(root / "save" / "folder")) << c.what;
        fs::remove_all(root / "tmp");
        fs::create_directories(root / "tmp");
    }
}

TEST_F(SaveCommit, TemporaryNamesAndRootJoins)
{
    uint8_t bytes[11] = {0, 25, 26, 35, 36, 61, 62, 255, 1, 2, 71};
    EXPECT_EQ(SaveFileNameFromBytes(bytes), "az09az0d.bc9");
    struct Case
    {
        const char* root;
        const char* prefix;
    };
    for (const Case& c : {Case{"", ""}, Case{"/t/", "/t/"}, Case{"/t", "/t/"}})
    {
        const std::string path = SaveFileTransaction::New(String::New(c.root))->AddFile(String::New("f"))->ToUTF8();
        ASSERT_EQ(path.size(), std::strlen(c.prefix) + 12) << c.root;
        EXPECT_EQ(path.substr(0, std::strlen(c.prefix)), c.prefix);
        const std::string name = path.substr(std::strlen(c.prefix));
        EXPECT_EQ(name[8], '.');
        for (size_t i = 0; i < name.size(); ++i)
            EXPECT_TRUE(i == 8 || (name[i] >= 'a' && name[i] <= 'z') || (name[i] >= '0' && name[i] <= '9')) << name;
    }
    EXPECT_EQ(RaisedName([] { SaveFileTransaction::New(nullptr); }), "ArgumentNullException");
}

class ServicePools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterOnce();
        ListPool::Clear();
    }
};

TEST_F(ServicePools, ListPoolHandsOutTheLastReleasedListEmptied)
{
    using L = ListPool::ComponentList;
    L* fresh = ListPool::Get();
    EXPECT_EQ(fresh->GetCapacity(), 32);
    L* a = L::New();
    L* b = L::New();
    b->Add(nullptr);
    ListPool::Release(a);
    ListPool::Release(b);
    EXPECT_EQ(ListPool::Get(), b);
    EXPECT_EQ(b->GetCount(), 0) << "cleared on release";
    EXPECT_EQ(ListPool::Get(), a);
    L* c = ListPool::Get();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    ListPool::Release(a);
    ListPool::Release(a);
    EXPECT_EQ(ListPool::Get(), a) << "a list released twice is handed out twice";
    EXPECT_EQ(ListPool::Get(), a);
    EXPECT_EQ(RaisedName([] { ListPool::Release(nullptr); }), "ArgumentNullException");
    EXPECT_EQ(ListPool::FreeCount(), 0);

    std::vector<L*> lists;
    for (int i = 0; i < 33; ++i)
    {
        lists.push_back(L::New());
        ListPool::Release(lists.back());
    }
    EXPECT_GE(ListPool::StackCapacity(), 64);
    for (int i = 32; i >= 0; --i)
        EXPECT_EQ(ListPool::Get(), lists[static_cast<size_t>(i)]) << "growth keeps the order";
    ListPool::Release(a);
    ListPool::Clear();
    EXPECT_EQ(ListPool::FreeCount(), 0);
    EXPECT_NE(ListPool::Get(), a);
}

TEST_F(ServicePools, IntRangeInclusionRulesAndMembers)
{
    EXPECT_EQ(RaisedName([] { IntRange::New(3, 3); }), "ArgumentException");
    IntRange* r = IntRange::New(0, 10);
    struct Case
    {
        int32_t value;
        bool plain, includeMin, includeMax, exclusive, inclusive;
    };
    const Case cases[] = {
        {-1, false, false, false, false, false}, {0, true, true, false, false, true}, {5, true, true, true, true, true},
        {10, true, false, true, false, true},    {11, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(r->Contains(c.value), c.plain) << c.value;
        EXPECT_EQ(r->Contains(c.value, RangeInclusion::IncludeMin), c.includeMin) << c.value;
        EXPECT_EQ(r->Contains(c.value, RangeInclusion::IncludeMax), c.includeMax) << c.value;
        EXPECT_EQ(r->Contains(c.value, RangeInclusion::Exclusive), c.exclusive) << c.value;
        EXPECT_EQ(r->Contains(c.value, RangeInclusion::Inclusive), c.inclusive) << c.value;
    }
    EXPECT_EQ(RaisedName([&] { r->Contains(1, static_cast<RangeInclusion>(4)); }), "ArgumentException");

    IntRange* reversed = IntRange::New(5, 2, String::New("down"));
    EXPECT_EQ(reversed->get_Label()->ToUTF8(), "down");
    for (int32_t v = 0; v < 8; ++v)
    {
        EXPECT_FALSE(reversed->Contains(v));
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_FALSE(reversed->Contains(v, static_cast<RangeInclusion>(k)));
    }
    Managed::ArrayOf<int32_t> members = reversed->ToArray();
    ASSERT_EQ(members->GetLength(), 4);
    EXPECT_EQ((*members)[0], 2);
    EXPECT_EQ((*members)[3], 5);
    EXPECT_EQ(IntRange::New()->get_Max(), 1);
    EXPECT_FALSE(IntRange::New()->get_Label()->ToUTF8().empty()) << "a default label";
    EXPECT_EQ(RaisedName([] { IntRange::New(INT32_MIN, INT32_MAX)->ToArray(); }), "OverflowException");
}

TEST_F(ServicePools, TextListMatchesOrdinally)
{
    TextList* list = TextList::New();
    EXPECT_FALSE(list->Contains(String::New("app")));
    list->Add(String::New("com.example.App"));
    list->Add(nullptr);
    EXPECT_TRUE(list->Contains(String::New("com.example.App")));
    EXPECT_FALSE(list->Contains(String::New("com.example.app"))) << "case-sensitive";
    EXPECT_FALSE(list->Contains(String::New("com.example.Ap")));
    EXPECT_TRUE(list->Contains(nullptr)) << "a missing text matches a missing item";
    EXPECT_FALSE(TextList::New()->Contains(nullptr));
}
} // namespace
