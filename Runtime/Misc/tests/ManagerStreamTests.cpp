// The project-wide managers written with the binary write transfer into block memory and read back
// with the binary read transfer over the same blocks: the path object cloning takes.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BlockMemoryCacheWriter.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/StaticInit.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"

namespace
{
class ManagerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        RegisterCoreStaticInitializers();
        RegisterObjectRegistryStaticInit();
        RegisterInputStaticInit();
        StaticInitCallbacks::ExecuteInitializations();
        BindBaseClasses();
        BindTimeManagerClass();
        BindInputManagerClass();
        BindTagManagerClass();
        RegisterAllClasses();
        GetTypeRegistry().InitializeTypeIndices();
        ManagerContext::Initialize();
        GetTypeRegistry().CallStaticInitialize();
    }
};
::testing::Environment* const g_Env = ::testing::AddGlobalTestEnvironment(new ManagerEnvironment);

template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Writes `source` and reads the stream into `destination`; answers the stream length.
template<class T>
uint64_t Copy(T& source, T& destination)
{
    BlockMemoryCacheWriter blocks(kMemDefault);
    BinaryWriteTransfer write;
    write.BeginWriting(&blocks);
    source.Transfer(write);
    EXPECT_TRUE(write.FinishWriting());

    MemoryCacherReadBlocks reader(blocks.GetBlocks(), static_cast<int32_t>(blocks.GetLength()), blocks.GetBlockSize());
    BinaryReadTransfer read;
    read.BeginReading(&reader, 0, blocks.GetLength());
    destination.Transfer(read);
    EXPECT_FALSE(read.DidReadFail());
    EXPECT_EQ(read.FinishReading(), blocks.GetLength());
    return blocks.GetLength();
}

TEST(ManagerStreams, TimeManagerIsFourFloats)
{
    TimeManager* a = Make<TimeManager>();
    TimeManager* b = Make<TimeManager>();
    a->SetFixedDeltaTime(0.5f);
    a->SetTimeScale(0.25f);
    EXPECT_EQ(Copy(*a, *b), 16u);
    EXPECT_EQ(b->GetFixedDeltaTime(), 0.5f);
    EXPECT_EQ(b->GetMaximumDeltaTime(), 0.5f);
    EXPECT_EQ(b->GetTimeScale(), 0.25f);
    EXPECT_EQ(b->GetMaximumParticleDeltaTime(), 0.03f);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(ManagerStreams, TagManagerRoundTrip)
{
    TagManager* a = Make<TagManager>();
    TagManager* b = Make<TagManager>();
    ASSERT_NE(a, nullptr);
    a->RegisterTag(20000, core::string("Enemy"));
    a->RegisterTag(20001, core::string("Pickup"));
    a->RegisterLayer(9, core::string("Ground"));
    Copy(*a, *b);
    EXPECT_EQ(b->StringToTag(core::string("Enemy")), 20000);
    EXPECT_EQ(b->StringToTag(core::string("Pickup")), 20001);
    EXPECT_EQ(b->StringToLayer(core::string("Ground")), 9);
    EXPECT_EQ(b->LayerToString(4), "Water");
    ASSERT_EQ(b->GetSortingLayerCount(), 1u);
    EXPECT_EQ(b->GetSortingLayer(0).name, "Default");
    DeleteObject(a);
    DeleteObject(b);
}

TEST(ManagerStreams, InputManagerRoundTrip)
{
    InputManager* a = Make<InputManager>();
    InputManager* b = Make<InputManager>();
    a->GetAxes()[1].SetName(core::string("Up and down"));
    a->GetAxes()[1].positiveButton = StringToKey("joystick 2 button 7");
    b->GetAxes().clear_dealloc();
    Copy(*a, *b);
    ASSERT_EQ(b->GetAxes().size(), 18u);
    EXPECT_EQ(b->GetAxisRaw(core::string("Up and down")), 0.0f);
    EXPECT_EQ(b->GetAxes()[1].m_Name, "Up and down");
    EXPECT_EQ(b->GetAxes()[1].positiveButton, 377);
    EXPECT_EQ(b->GetAxes()[10].dead, 0.19f);
    EXPECT_TRUE(b->GetAxes()[10].invert);
    EXPECT_EQ(b->GetAxes()[17].altPositiveButton, 331);
    DeleteObject(a);
    DeleteObject(b);
}
} // namespace

#include "serialization/TypeTreeBuildTransfer.h"

namespace
{
struct FieldInfo
{
    std::string name, type;
    int version;
};

// The direct children of the described object's node.
template<class T>
std::vector<FieldInfo> TopLevelFields(T& object, int* baseVersion = nullptr, int* axisVersion = nullptr)
{
    TypeTree tree;
    TypeTreeBuildTransfer build(tree, 0);
    build.Transfer(object, "Base");
    std::vector<FieldInfo> fields;
    TypeTreeIterator base = tree.Root().FindByPath("Base");
    if (base.IsNull())
        base = tree.Root();
    for (TypeTreeIterator c = base.Children(); !c.IsNull(); c = c.NextSibling())
        fields.push_back({c.Name(), c.TypeName(), c.GetNode().m_Version});
    if (baseVersion != nullptr)
        *baseVersion = base.GetNode().m_Version;
    if (axisVersion != nullptr)
    {
        TypeTreeIterator element = base.FindByPath("m_Axes.Array.data");
        *axisVersion = element.IsNull() ? -1 : element.GetNode().m_Version;
    }
    return fields;
}

TEST(ManagerTypeTrees, FieldsTypesAndVersions)
{
    TimeManager* time = Make<TimeManager>();
    std::vector<FieldInfo> f = TopLevelFields(*time);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0].name, "Fixed Timestep");
    EXPECT_EQ(f[3].name, "Maximum Particle Timestep");
    for (const FieldInfo& i : f)
        EXPECT_EQ(i.type, "float");
    DeleteObject(time);

    TagManager* tags = Make<TagManager>();
    int version = 0;
    f = TopLevelFields(*tags, &version);
    EXPECT_EQ(version, 2);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].name, "tags");
    EXPECT_EQ(f[0].type, "vector");
    EXPECT_EQ(f[1].name, "layers");
    EXPECT_EQ(f[2].name, "m_SortingLayers");
    DeleteObject(tags);

    InputManager* input = Make<InputManager>();
    int axisVersion = 0;
    f = TopLevelFields(*input, &version, &axisVersion);
    EXPECT_EQ(version, 2);
    EXPECT_EQ(axisVersion, 3);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].name, "m_Axes");
    EXPECT_EQ(f[0].type, "vector");
    DeleteObject(input);
}
} // namespace
