#include <gtest/gtest.h>

#include <thread>

#include "Runtime/Mono/SerializedScriptFields.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace
{
enum class SmallEnum : int32_t
{
    A = 0,
};
enum class HugeEnum : int64_t
{
    A = 0,
};

class CycleB;
class CycleA : public Managed::ManagedObject
{
public:
    CycleB* b = nullptr;
};
class CycleB : public Managed::ManagedObject
{
public:
    CycleA* a = nullptr;
};
class SelfNode : public Managed::ManagedObject
{
public:
    SelfNode* next = nullptr;
    int32_t value = 0;
};

class FieldHolder : public EngineObjectWrapper
{
public:
    int32_t publicInt = 0;
    int32_t hidden = 0;
    int32_t privatePlain = 0;
    int32_t dotted = 0;
    int32_t staticLike = 0;
    SmallEnum small = SmallEnum::A;
    HugeEnum huge = HugeEnum::A;
    SelfNode* node = nullptr;
    CycleA* cycle = nullptr;
    FieldHolder* other = nullptr;
};

const Managed::Class* SerializeFieldAttribute()
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", "SerializeField");
}

const Managed::Class* HolderClass()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineEnum<SmallEnum>(image, "Tests", "SmallEnum").Value("A", SmallEnum::A);
        Managed::DefineEnum<HugeEnum>(image, "Tests", "HugeEnum").Value("A", HugeEnum::A);
        Managed::DefineClass<CycleA>(image, "Tests", "CycleA").Serializable();
        Managed::DefineClass<CycleB>(image, "Tests", "CycleB").Serializable();
        Managed::DefineClass<SelfNode>(image, "Tests", "SelfNode").Serializable().Field("next", &SelfNode::next).Field("value", &SelfNode::value);
        return DefineTestScript<FieldHolder>("FieldHolder")
            .Field("publicInt", &FieldHolder::publicInt)
            .Field("hidden", &FieldHolder::hidden, Managed::kFieldPrivate)
            .FieldAttribute(&SerializeFieldAttribute)
            .Field("privatePlain", &FieldHolder::privatePlain, Managed::kFieldPrivate)
            .Field("with.dot", &FieldHolder::dotted)
            .Field("readOnly", &FieldHolder::staticLike, Managed::kFieldPublic | Managed::kFieldInitOnly)
            .Field("small", &FieldHolder::small)
            .Field("huge", &FieldHolder::huge)
            .Field("node", &FieldHolder::node)
            .Field("cycle", &FieldHolder::cycle)
            .Field("other", &FieldHolder::other)
            .Get();
    }();
    return c;
}

void AddCycleFields()
{
    static bool done = [] {
        HolderClass(); // defines both classes, so this works in whatever order tests run
        // Fields added after both classes exist (each names the other).
        Managed::MethodBuilderAccess::AddField(const_cast<Managed::Class*>(Managed::ManagedClassOf<CycleA>::Get()), "b", Managed::kFieldPublic,
                                               Managed::TypeDescOf<CycleB*>(), 16, nullptr);
        Managed::MethodBuilderAccess::AddField(const_cast<Managed::Class*>(Managed::ManagedClassOf<CycleB>::Get()), "a", Managed::kFieldPublic,
                                               Managed::TypeDescOf<CycleA*>(), 16, nullptr);
        return true;
    }();
    (void)done;
}

std::vector<std::string> TopLevelNames(const ScriptTransferCommandList& list)
{
    std::vector<std::string> names;
    for (const ScriptTransferCommand& c : list.commands)
        if (c.depth == 0 && c.kind != ScriptTransferCommand::kEndNested)
            names.push_back(c.field->GetName());
    return names;
}
} // namespace

TEST(SerializedScriptFields, SelectionRules)
{
    MonoLogCapture log;
    const Managed::Class* holder = HolderClass();
    AddCycleFields();
    ScriptTransferCommandList list;
    BuildScriptTransferCommands(holder, list);
    EXPECT_EQ(TopLevelNames(list), (std::vector<std::string>{"publicInt", "hidden", "small", "node", "cycle", "other"}));
    EXPECT_EQ(log.Count("Unsupported enum type 'Tests.HugeEnum' used for field 'huge' in class 'FieldHolder'"), 1u);

    // The node's own-class field is skipped quietly; only its value remains.
    size_t nodeSteps = 0;
    for (const ScriptTransferCommand& c : list.commands)
        if (c.depth == 1 && c.field->GetDeclaringClass()->GetName() == "SelfNode")
        {
            ++nodeSteps;
            EXPECT_EQ(c.field->GetName(), "value");
        }
    EXPECT_EQ(nodeSteps, 1u);
}

TEST(SerializedScriptFields, DepthLimitWarnsOncePerList)
{
    MonoLogCapture log;
    const Managed::Class* holder = HolderClass();
    AddCycleFields();
    ScriptTransferCommandList list;
    BuildScriptTransferCommands(holder, list);
    ASSERT_EQ(log.Count("Serialization depth limit 7 exceeded at 'Tests::"), 1u);
    std::string message;
    for (const CapturedLog& e : log.Entries())
        if (e.message.find("Serialization depth limit") != std::string::npos)
            message = e.message;
    const size_t at = message.find("Serialization hierarchy:\n");
    ASSERT_NE(at, std::string::npos);
    const std::string hierarchy = message.substr(at + 25);
    EXPECT_EQ(hierarchy.rfind("8: Tests::Cycle", 0), 0u) << hierarchy;
    EXPECT_NE(hierarchy.find("\n0: Tests::FieldHolder.cycle\n"), std::string::npos) << hierarchy;
    for (const ScriptTransferCommand& c : list.commands)
        EXPECT_LE(c.depth, kSerializationDepthLimit);

    ScriptTransferCommandList second;
    BuildScriptTransferCommands(holder, second);
    EXPECT_EQ(log.Count("Serialization depth limit"), 2u) << "a new list warns again";
}

TEST(SerializedScriptFields, CommandCacheIsInstalledOnce)
{
    MonoLogCapture log;
    AddCycleFields();
    MonoScriptCache* cache = BuildScriptMethodCache(HolderClass(), nullptr, 0);
    const ScriptTransferCommandList* lists[2] = {nullptr, nullptr};
    std::thread t1([&] {
        Managed::ThreadAttachScope attach;
        lists[0] = GetScriptTransferCommands(cache, 3, nullptr);
    });
    std::thread t2([&] {
        Managed::ThreadAttachScope attach;
        lists[1] = GetScriptTransferCommands(cache, 3, nullptr);
    });
    t1.join();
    t2.join();
    ASSERT_NE(lists[0], nullptr);
    EXPECT_EQ(lists[0], lists[1]);
    for (uint16_t code : kScriptTransferCodes)
        EXPECT_NE(GetScriptTransferCommands(cache, code, nullptr), nullptr);
    EXPECT_EQ(GetScriptTransferCommands(cache, 2, nullptr), nullptr);
    EXPECT_EQ(GetScriptTransferCommands(nullptr, 1, nullptr), nullptr);
    MonoScriptCache::Release(cache);
}

TEST(SerializedScriptFields, CommandCacheOfACycleWarnsOncePerClass)
{
    MonoLogCapture log;
    AddCycleFields();
    MonoScriptCache* cache = BuildScriptMethodCache(HolderClass(), nullptr, 0);
    uint8_t flags = 0;
    const ScriptTransferCommandList* list = GetScriptTransferCommands(cache, 1, &flags);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(log.Count("Serialization depth limit 7 exceeded at 'Tests::"), 1u) << "one warning for all five lists";
    EXPECT_NE(flags, 0u) << "the warning is handed back to the caller";
    // Every list saw the cycle: the later ones were built with the flag already set.
    for (uint16_t code : kScriptTransferCodes)
    {
        const ScriptTransferCommandList* l = GetScriptTransferCommands(cache, code, nullptr);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->depthWarningGiven) << code;
    }
    EXPECT_EQ(log.Count("Serialization depth limit"), 1u) << "an installed cache is not built again";
    MonoScriptCache::Release(cache);

    // A caller whose flag is already set gets a quiet build.
    MonoScriptCache* quiet = BuildScriptMethodCache(HolderClass(), nullptr, 0);
    uint8_t given = 1;
    EXPECT_NE(GetScriptTransferCommands(quiet, 3, &given), nullptr);
    EXPECT_EQ(log.Count("Serialization depth limit"), 1u);
    MonoScriptCache::Release(quiet);
}
