#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializedScriptFields.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/PrimitiveConversions.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/scripting/JsonUtility.h"
#include "serialization/scripting/ManagedCommands.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/scripting/ScriptWrappedValues.h"
#include "serialization/tests/TransferTestHelpers.h"

using Managed::ArrayOf;
using Managed::String;

namespace
{
// Stand-ins for the engine's script value types (same layouts as the engine API's).
struct V2
{
    float x, y;
};
struct V3
{
    float x, y, z;
};
struct V4
{
    float x, y, z, w;
};
struct I2
{
    int32_t x, y;
};
struct Col
{
    float r, g, b, a;
};
struct Col32
{
    uint8_t r, g, b, a;
};
struct RectV
{
    float x, y, w, h;
};
struct BoundsV
{
    V3 center, extents;
};
struct Mat
{
    float m[16];
};
struct Mask
{
    uint32_t bits;
};
struct Name
{
    int32_t id;
};
struct I3
{
    int32_t x, y, z;
};
struct BoundsI
{
    I3 position, size;
};
struct RectI
{
    int32_t x, y, w, h;
};
typedef ScriptCurveObject CurveObject;

// A struct holding a fixed-size buffer of four ints: the buffer's generated struct has the element
// field "FixedElementField" and the size of the whole buffer.
struct IntBuffer4
{
    int32_t FixedElementField;
    int32_t more[3];
};
struct Packet
{
    IntBuffer4 data;
    int32_t tail;
};

int g_NestedBefore = 0;
int g_NestedAfter = 0;

class Part : public Managed::ManagedObject
{
public:
    int32_t id = 0;
    EngineObjectWrapper* link = nullptr;
    void OnBeforeSerialize() { ++g_NestedBefore; }
    void OnAfterDeserialize() { ++g_NestedAfter; }
};

class Values : public EngineObjectWrapper
{
public:
    V3 position{};
    V4 rotation{};
    Col tint{};
    Col32 packed{};
    RectV area{};
    BoundsV box{};
    Mat matrix{};
    I2 cell{};
    Mask layers{};
    V2 offset{};
    ArrayOf<V3> points = nullptr;
    CurveObject* curve = nullptr;
    ScriptGradientObject* gradient = nullptr;
    ScriptRectOffsetObject* padding = nullptr;
    ScriptGUIStyleObject* style = nullptr;
    ArrayOf<ScriptGUIStyleObject*> styles = nullptr;
};

class Refs : public EngineObjectWrapper
{
public:
    int32_t plain = 0;
    Part* part = nullptr;
    Part* partWithoutRefs = nullptr;
    EngineObjectWrapper* target = nullptr;
    ArrayOf<int32_t> numbers = nullptr;
    ScriptGUIStyleObject* style = nullptr;
    Packet packet{};
};

const Managed::Class* EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

// Registers the value types in the core module (when the engine API is not there) and has the
// field tables rebuilt so that their rows know the classes.
void EnsureValueClasses()
{
    static bool done = [] {
        using namespace Managed;
        Image* core = CreateImage(kCoreModuleAssembly);
        auto value = [&](auto tag, const char* name, auto fields) {
            typedef decltype(tag) T;
            if (core->FindClass("VivovEngine", name) == nullptr)
                fields(DefineValueType<T>(core, "VivovEngine", name));
        };
        value(V2{}, "Vector2", [](auto b) { b.Field("x", &V2::x).Field("y", &V2::y); });
        value(V3{}, "Vector3", [](auto b) { b.Field("x", &V3::x).Field("y", &V3::y).Field("z", &V3::z); });
        value(V4{}, "Quaternion", [](auto b) { b.Field("x", &V4::x).Field("y", &V4::y).Field("z", &V4::z).Field("w", &V4::w); });
        value(I2{}, "Vector2Int", [](auto b) { b.Field("m_X", &I2::x).Field("m_Y", &I2::y); });
        value(Col{}, "Color", [](auto b) { b.Field("r", &Col::r).Field("g", &Col::g).Field("b", &Col::b).Field("a", &Col::a); });
        value(Col32{}, "Color32", [](auto b) { b.Field("r", &Col32::r).Field("g", &Col32::g).Field("b", &Col32::b).Field("a", &Col32::a); });
        value(RectV{}, "Rect", [](auto b) { b.Field("m_XMin", &RectV::x).Field("m_YMin", &RectV::y).Field("m_Width", &RectV::w).Field("m_Height", &RectV::h); });
        value(BoundsV{}, "Bounds", [](auto b) { b.Field("m_Center", &BoundsV::center).Field("m_Extents", &BoundsV::extents); });
        value(Mat{}, "Matrix4x4", [](auto) {});
        value(Mask{}, "LayerMask", [](auto b) { b.Field("m_Mask", &Mask::bits); });
        value(Name{}, "PropertyName", [](auto b) { b.Field("id", &Name::id); });
        value(I3{}, "Vector3Int", [](auto b) { b.Field("m_X", &I3::x).Field("m_Y", &I3::y).Field("m_Z", &I3::z); });
        value(BoundsI{}, "BoundsInt", [](auto b) { b.Field("m_Position", &BoundsI::position).Field("m_Size", &BoundsI::size); });
        value(RectI{}, "RectInt", [](auto b) { b.Field("m_XMin", &RectI::x).Field("m_YMin", &RectI::y).Field("m_Width", &RectI::w).Field("m_Height", &RectI::h); });
        CleanupManagedTransferTables();
        InitializeManagedTransferTables();
        return true;
    }();
    (void)done;
}

const Managed::Class* FixedBufferAttributeClass()
{
    return FindCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
}

const Managed::Class* PartClass()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineValueType<IntBuffer4>(image, "Tests", "IntBuffer4").Field("FixedElementField", &IntBuffer4::FixedElementField);
        Managed::DefineValueType<Packet>(image, "Tests", "Packet")
            .Serializable()
            .Field("data", &Packet::data)
            .FieldAttribute(&FixedBufferAttributeClass)
            .Field("tail", &Packet::tail);
        return Managed::DefineClass<Part>(image, "Tests", "CommandPart")
            .Serializable()
            .Implements(EngineClass("ISerializationCallbackReceiver"))
            .Method("OnBeforeSerialize", &Part::OnBeforeSerialize)
            .Method("OnAfterDeserialize", &Part::OnAfterDeserialize)
            .Field("id", &Part::id)
            .Field("link", &Part::link)
            .Get();
    }();
    return c;
}

const Managed::Class* ValuesClass()
{
    EnsureValueClasses();
    static const Managed::Class* c = DefineTestScript<Values>("CommandValues")
                                         .Field("position", &Values::position)
                                         .Field("rotation", &Values::rotation)
                                         .Field("tint", &Values::tint)
                                         .Field("packed", &Values::packed)
                                         .Field("area", &Values::area)
                                         .Field("box", &Values::box)
                                         .Field("matrix", &Values::matrix)
                                         .Field("cell", &Values::cell)
                                         .Field("layers", &Values::layers)
                                         .Field("offset", &Values::offset)
                                         .Field("points", &Values::points)
                                         .Field("curve", &Values::curve)
                                         .Field("gradient", &Values::gradient)
                                         .Field("padding", &Values::padding)
                                         .Field("style", &Values::style)
                                         .Field("styles", &Values::styles)
                                         .Get();
    return c;
}

const Managed::Class* RefsClass()
{
    EnsureValueClasses();
    static const Managed::Class* c = [] {
        PartClass();
        return DefineTestScript<Refs>("CommandRefs")
            .Field("plain", &Refs::plain)
            .Field("part", &Refs::part)
            .Field("target", &Refs::target)
            .Field("numbers", &Refs::numbers)
            .Field("style", &Refs::style)
            .Field("packet", &Refs::packet)
            .Get();
    }();
    return c;
}

template<class T>
T* New(const Managed::Class* klass)
{
    T* o = static_cast<T*>(ScriptingObjectNew(klass));
    ScriptingObjectConstruct(o);
    return o;
}

std::string Str(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

struct ScriptBox
{
    Scripting::ObjectPtr object = nullptr;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptFields(transfer, object, object != nullptr ? object->GetClass() : nullptr, nullptr);
    }
};

const ManagedCommand* FindCommand(const ManagedCommandList& list, const char* fieldName)
{
    for (const ManagedCommand& c : list.commands)
        if (c.data.fieldName != nullptr && std::strcmp(c.data.fieldName, fieldName) == 0)
            return &c;
    return nullptr;
}
} // namespace

TEST(ManagedCommands, ListsFollowTheTablesRowsAndNesting)
{
    ManagedCommandList list;
    BuildManagedCommandList(kManagedKeyBinaryWrite, RefsClass(), list);
    const ManagedTransferTable* table = GetManagedTransferTable(kManagedKeyBinaryWrite);
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->handlers.size(), 32u);
    EXPECT_EQ(table->handlers[0].klass, Managed::GetCorlibClasses().int32);
    EXPECT_EQ(table->handlers[1].metaFlags, 0x100u);
    EXPECT_EQ(table->handlers[15].metaFlags, 0x2000000u);
    EXPECT_EQ(table->handlers[4].klass, EngineClass("Vector3"));
    EXPECT_EQ(table->handlers[31].klass, EngineClass("GUIStyle"));
    EXPECT_EQ(table->handlers[31].holdsReferences, 1);

    const ManagedCommand* plain = FindCommand(list, "plain");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->fn, table->handlers[0].singleCommand);
    // The nested plain object: its children follow it, framed by its own callbacks.
    const ManagedCommand* part = FindCommand(list, "part");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->fn, table->nestedHandler.singleCommand);
    ASSERT_EQ(part->data.childCount, 4);
    EXPECT_EQ(part[1].data.isBeforeSerialize, 1);
    EXPECT_STREQ(part[2].data.fieldName, "id");
    EXPECT_STREQ(part[3].data.fieldName, "link");
    EXPECT_EQ(part[3].fn, table->objectReferenceHandler.singleCommand);
    EXPECT_EQ(part[4].data.isAfterDeserialize, 1);
    const ManagedCommand* numbers = FindCommand(list, "numbers");
    ASSERT_NE(numbers, nullptr);
    EXPECT_EQ(numbers->fn, table->arrayCommand);
    EXPECT_EQ(numbers->data.elementArrayCommand, table->handlers[0].arrayCommand);
    // The fixed-size buffer inside the struct gets the Int32 row's buffer command.
    const ManagedCommand* data = FindCommand(list, "data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->fn, table->handlers[0].fixedBufferCommand);
    EXPECT_EQ(data->data.metaFlags, 0x8000000u);

    // References only: the reference fields, the style, the nested object that holds a reference
    // (with its callbacks); no plain values, no int array.
    ManagedCommandList refs;
    BuildManagedCommandList(kManagedKeyRemap, RefsClass(), refs);
    std::vector<std::string> names;
    for (const ManagedCommand& c : refs.commands)
        if (c.data.fieldName != nullptr)
            names.push_back(c.data.fieldName);
    EXPECT_EQ(names, (std::vector<std::string>{"part", "link", "target", "style", "packet", "data"}));
}

TEST(ManagedCommands, CachedPerClassAndKeyAndBuiltOnce)
{
    MonoScriptCache* cache = GetMonoScriptCache(RefsClass(), nullptr, 0);
    ASSERT_NE(cache, nullptr);
    const ManagedTransferKey keys[] = {kManagedKeyBinaryRead, kManagedKeyBinaryWrite, kManagedKeyTypeTreeBuild, kManagedKeyRemap,
                                       kManagedKeyConvertingRead, kManagedKeyJsonRead, kManagedKeyJsonWrite};
    std::vector<const ManagedCommandList*> first;
    for (ManagedTransferKey key : keys)
    {
        bool warned = false;
        first.push_back(GetManagedCommandList(cache, key, warned));
        ASSERT_NE(first.back(), nullptr) << key;
    }
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t j = i + 1; j < first.size(); ++j)
            EXPECT_NE(first[i], first[j]);
    bool warned = false;
    EXPECT_EQ(GetManagedCommandList(cache, kManagedKeyBinaryWrite, warned), first[1]);
    EXPECT_EQ(GetManagedCommandList(cache, 0x0002, warned), nullptr);
    EXPECT_EQ(GetManagedCommandList(nullptr, kManagedKeyBinaryWrite, warned), nullptr);
    // The remap list holds fewer commands than the write list (references only).
    EXPECT_LT(first[3]->commands.size(), first[1]->commands.size());
    MonoScriptCache::Release(cache);
}

// A class's lists go with its script cache: nothing stays behind that another class's steps could
// find under the same address.
TEST(ManagedCommands, ListsAreFreedWithTheirScriptCache)
{
    auto fieldNames = [](const ManagedCommandList& list) {
        std::vector<std::string> names;
        for (const ManagedCommand& c : list.commands)
            if (c.data.fieldName != nullptr)
                names.push_back(c.data.fieldName);
        return names;
    };
    bool warned = false;
    const size_t before = GetManagedCommandCacheCount();
    MonoScriptCache* dead = BuildScriptMethodCache(RefsClass(), nullptr, 0);
    MonoScriptCache* next = BuildScriptMethodCache(ValuesClass(), nullptr, 0);
    ASSERT_NE(GetManagedCommandList(dead, kManagedKeyBinaryWrite, warned), nullptr);
    EXPECT_EQ(GetManagedCommandCacheCount(), before + 1);
    const void* deadSteps = dead->transferCommands.load();
    MonoScriptCache::Release(dead);
    EXPECT_EQ(GetManagedCommandCacheCount(), before) << "the lists were freed with the script cache";

    // Steps of another class at the freed address, installed without a build (as steps made before
    // the lists existed are): the lists built for them are that class's own.
    std::vector<ScriptTransferCommandCache*> spare;
    ScriptTransferCommandCache* steps = nullptr;
    for (int i = 0; i < 64 && steps == nullptr; ++i)
    {
        ScriptTransferCommandCache* s = new ScriptTransferCommandCache();
        if (s == deadSteps)
            steps = s;
        else
            spare.push_back(s);
    }
    for (ScriptTransferCommandCache* s : spare)
        delete s;
    if (steps == nullptr)
        steps = new ScriptTransferCommandCache(); // the allocator gave the address elsewhere
    next->transferCommands.store(steps);
    const ManagedCommandList* list = GetManagedCommandList(next, kManagedKeyBinaryWrite, warned);
    ASSERT_NE(list, nullptr);
    ManagedCommandList expected;
    BuildManagedCommandList(kManagedKeyBinaryWrite, ValuesClass(), expected);
    EXPECT_EQ(fieldNames(*list), fieldNames(expected)) << (steps == deadSteps ? "at the reused address" : "at a new address");
    MonoScriptCache::Release(next);
    EXPECT_EQ(GetManagedCommandCacheCount(), before);
}

TEST(ManagedCommands, EngineValueRowsInJson)
{
    Values* v = New<Values>(ValuesClass());
    v->position = {1, 2, 3};
    v->rotation = {0, 0, 0, 1};
    v->packed = {1, 2, 3, 4};
    v->area = {0.5f, 1, 2, 4};
    v->matrix.m[4] = 7; // row 0, column 1
    v->cell = {-1, 9};
    v->layers.bits = 32;
    v->points = ArrayOf<V3>::New(2);
    v->points->GetUnchecked(1) = {4, 5, 6};
    const std::string text = Str(ToJsonString(v, false));
    EXPECT_NE(text.find("\"position\":{\"x\":1.0,\"y\":2.0,\"z\":3.0}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"rotation\":{\"x\":0.0,\"y\":0.0,\"z\":0.0,\"w\":1.0}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"packed\":{\"r\":1,\"g\":2,\"b\":3,\"a\":4}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"area\":{\"serializedVersion\":\"2\",\"x\":0.5,\"y\":1.0,\"width\":2.0,\"height\":4.0}"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"box\":{\"m_Center\":{\"x\":0.0,\"y\":0.0,\"z\":0.0},\"m_Extent\":"), std::string::npos) << text;
    EXPECT_NE(text.find("\"matrix\":{\"e00\":0.0,\"e01\":7.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"cell\":{\"x\":-1,\"y\":9}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"layers\":{\"serializedVersion\":\"2\",\"m_Bits\":32}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"points\":[{\"x\":0.0,\"y\":0.0,\"z\":0.0},{\"x\":4.0,\"y\":5.0,\"z\":6.0}]"), std::string::npos) << text;

    Values* back = New<Values>(ValuesClass());
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string(text.c_str()), back, error, 0));
    EXPECT_EQ(back->position.z, 3.0f);
    EXPECT_EQ(back->packed.a, 4);
    EXPECT_EQ(back->area.h, 4.0f);
    EXPECT_EQ(back->matrix.m[4], 7.0f);
    EXPECT_EQ(back->cell.x, -1);
    EXPECT_EQ(back->layers.bits, 32u);
    ASSERT_NE(back->points, nullptr);
    EXPECT_EQ(back->points->GetUnchecked(1).y, 5.0f);

    // A member holding only some parts changes only those; a mask stored before version 2 with
    // layer 5 covers the upper layers too.
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"position\":{\"y\":-2},\"layers\":{\"m_Bits\":32},\"matrix\":{\"e10\":3}}"), back,
                                  error, 0));
    EXPECT_EQ(back->position.x, 1.0f);
    EXPECT_EQ(back->position.y, -2.0f);
    EXPECT_EQ(back->layers.bits, 0xffff0020u);
    EXPECT_EQ(back->matrix.m[1], 3.0f);
}

TEST(ManagedCommands, EngineValueRowsInBinaryAndTypeTrees)
{
    Values* v = New<Values>(ValuesClass());
    v->position = {1, 2, 3};
    v->packed = {1, 2, 3, 4};
    v->points = ArrayOf<V3>::New(1);
    v->points->GetUnchecked(0) = {7, 8, 9};
    v->style = New<ScriptGUIStyleObject>(EngineClass("GUIStyle"));
    v->style->m_Ptr->m_Name = "label";
    v->style->m_Ptr->m_States[3].m_Background.instanceID = 6;
    v->style->m_Ptr->m_Padding.m_Top = 2;
    v->style->m_Ptr->m_StretchHeight = true;
    ScriptBox box{v};
    const std::vector<uint8_t> image = WriteValueImage(box);
    // The first field's 12 bytes are the three floats.
    ASSERT_GE(image.size(), 12u);
    float first[3];
    std::memcpy(first, image.data(), 12);
    EXPECT_EQ(first[2], 3.0f);

    Values* back = New<Values>(ValuesClass());
    back->points = ArrayOf<V3>::New(1);
    ArrayOf<V3> kept = back->points;
    ScriptBox into{back};
    ASSERT_TRUE(ReadValueImage(into, image));
    EXPECT_EQ(back->position.y, 2.0f);
    EXPECT_EQ(back->packed.b, 3);
    // An array of the same length is reused.
    EXPECT_EQ(back->points, kept);
    EXPECT_EQ(back->points->GetUnchecked(0).z, 9.0f);
    // Null wrapped fields read back as objects.
    EXPECT_NE(back->curve, nullptr);
    EXPECT_NE(back->padding, nullptr);

    TypeTree tree;
    BuildValueTree(box, tree);
    std::map<std::string, std::pair<std::string, int32_t> > types;
    std::map<std::string, uint32_t> flags;
    for (const NodeView& n : ViewTree(tree))
        if (n.depth == 1)
        {
            types[n.name] = {n.type, n.byteSize};
            flags[n.name] = n.flags;
        }
    // The vector, quaternion and float colour rows mark their node compact; the other value rows not.
    for (const char* compact : {"position", "rotation", "tint", "cell", "offset"})
        EXPECT_EQ(flags[compact] & kCompactValueFlag, kCompactValueFlag) << compact;
    for (const char* plain : {"packed", "area", "box", "matrix", "layers"})
        EXPECT_EQ(flags[plain] & kCompactValueFlag, 0u) << plain;
    EXPECT_EQ(types["position"], std::make_pair(std::string("Vector3f"), 12));
    EXPECT_EQ(types["rotation"], std::make_pair(std::string("Quaternionf"), 16));
    EXPECT_EQ(types["tint"].first, "ColorRGBA");
    EXPECT_EQ(types["packed"].first, "ColorRGBA");
    EXPECT_EQ(types["area"].first, "Rectf");
    EXPECT_EQ(types["box"], std::make_pair(std::string("AABB"), 24));
    EXPECT_EQ(types["matrix"], std::make_pair(std::string("Matrix4x4f"), 64));
    EXPECT_EQ(types["cell"].first, "int2_storage");
    EXPECT_EQ(types["layers"].first, "BitField");
    EXPECT_EQ(types["points"].first, "vector");
    EXPECT_EQ(types["curve"].first, "AnimationCurve");
    EXPECT_EQ(types["gradient"].first, "Gradient");
    EXPECT_EQ(types["padding"].first, "RectOffset");
    EXPECT_EQ(types["style"].first, "GUIStyle");

    // A converting read against that tree gives the same values.
    Values* converted = New<Values>(ValuesClass());
    ScriptBox convertedBox{converted};
    ASSERT_TRUE(ConvertValueImage(convertedBox, tree, image));
    EXPECT_EQ(converted->position.z, 3.0f);
    EXPECT_EQ(converted->packed.r, 1);
    ASSERT_NE(converted->points, nullptr);
    EXPECT_EQ(converted->points->GetUnchecked(0).x, 7.0f);
    ASSERT_NE(converted->style, nullptr);
    EXPECT_EQ(Str(converted->style->m_Ptr->m_Name), "label");
    EXPECT_EQ(converted->style->m_Ptr->m_States[3].m_Background.instanceID, 6);
    EXPECT_EQ(converted->style->m_Ptr->m_Padding.m_Top, 2);
    EXPECT_TRUE(converted->style->m_Ptr->m_StretchHeight);
    ASSERT_NE(converted->curve, nullptr);
    ASSERT_NE(converted->gradient, nullptr);
    EXPECT_EQ(converted->gradient->m_Value.GetNumColorKeys(), 2);
}

TEST(ManagedCommands, WrappedValuesCurvesGradientsOffsetsAndStyles)
{
    Values* v = New<Values>(ValuesClass());
    // A null curve is written as a new curve's value and stays null.
    std::string text = Str(ToJsonString(v, false));
    EXPECT_NE(text.find("\"curve\":{\"serializedVersion\":\"2\",\"m_Curve\":[],\"m_PreInfinity\":2,\"m_PostInfinity\":2,"
                        "\"m_RotationOrder\":4}"),
              std::string::npos)
        << text;
    EXPECT_EQ(v->curve, nullptr);
    EXPECT_NE(text.find("\"padding\":{\"m_Left\":0,\"m_Right\":0,\"m_Top\":0,\"m_Bottom\":0}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"style\":{\"m_Name\":\"\",\"m_Normal\":{\"m_Background\":{\"instanceID\":0},\"m_TextColor\":"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"m_Font\":{\"instanceID\":0},\"m_FontSize\":0"), std::string::npos) << text;

    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"curve\":{\"m_Curve\":[{\"time\":1,\"value\":2},{\"time\":3,\"value\":4}],"
                                               "\"m_PostInfinity\":8},"
                                               "\"gradient\":{\"serializedVersion\":\"2\",\"key0\":{\"r\":1,\"g\":0,\"b\":0,\"a\":1},"
                                               "\"m_NumColorKeys\":1,\"m_NumAlphaKeys\":2},"
                                               "\"padding\":{\"m_Left\":3,\"m_Bottom\":-4},"
                                               "\"style\":{\"m_Name\":\"title\",\"m_FontSize\":14,\"m_Font\":{\"instanceID\":5}},"
                                               "\"styles\":[{},{\"m_RichText\":false}]}"),
                                  v, error, 0));
    ASSERT_NE(v->curve, nullptr);
    const AnimationCurve* curve = static_cast<const AnimationCurve*>(v->curve->m_Ptr);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->GetKeyCount(), 2);
    EXPECT_EQ(curve->GetKey(1).value, 4.0f);
    EXPECT_EQ(curve->GetPostInfinityInternal(), 8);
    EXPECT_EQ(curve->GetPreInfinityInternal(), 2);
    ASSERT_NE(v->gradient, nullptr);
    // One colour key is repaired to two spanning the whole range in key 0's colour.
    EXPECT_EQ(v->gradient->m_Value.GetNumColorKeys(), 2);
    EXPECT_EQ(v->gradient->m_Value.m_Keys[1].r, 1.0f);
    EXPECT_EQ(v->gradient->m_Value.m_ColorTimes[1], 65535);
    ASSERT_NE(v->padding, nullptr);
    EXPECT_EQ(v->padding->m_Value.m_Left, 3);
    EXPECT_EQ(v->padding->m_Value.m_Bottom, -4);
    ASSERT_NE(v->style, nullptr);
    ASSERT_NE(v->style->m_Ptr, nullptr);
    EXPECT_EQ(Str(v->style->m_Ptr->m_Name), "title");
    EXPECT_EQ(v->style->m_Ptr->m_FontSize, 14);
    EXPECT_EQ(v->style->m_Ptr->m_Font.instanceID, 5);
    EXPECT_TRUE(v->style->m_Ptr->m_StretchWidth);
    ASSERT_NE(v->styles, nullptr);
    ASSERT_EQ(v->styles->GetLength(), 2);
    EXPECT_TRUE(v->styles->GetUnchecked(0)->m_Ptr->m_RichText);
    EXPECT_FALSE(v->styles->GetUnchecked(1)->m_Ptr->m_RichText);

    // Binary round trip of the same objects; a kept curve object keeps its identity.
    ScriptBox box{v};
    const std::vector<uint8_t> image = WriteValueImage(box);
    Values* back = New<Values>(ValuesClass());
    back->curve = New<CurveObject>(EngineClass("AnimationCurve"));
    CurveObject* keptCurve = back->curve;
    ScriptBox into{back};
    ASSERT_TRUE(ReadValueImage(into, image));
    EXPECT_EQ(back->curve, keptCurve);
    ASSERT_NE(back->curve->m_Ptr, nullptr);
    EXPECT_EQ(static_cast<const AnimationCurve*>(back->curve->m_Ptr)->GetKey(0).time, 1.0f);
    EXPECT_EQ(back->gradient->m_Value.m_ColorTimes[1], 65535);
    EXPECT_EQ(back->padding->m_Value.m_Bottom, -4);
    EXPECT_EQ(Str(back->style->m_Ptr->m_Name), "title");
    EXPECT_EQ(back->style->m_Ptr->m_Font.instanceID, 5);
    ASSERT_NE(back->styles, nullptr);
    EXPECT_FALSE(back->styles->GetUnchecked(1)->m_Ptr->m_RichText);
}

TEST(ManagedCommands, RemapVisitsStyleBackgroundsThenFontAndPushesFlags)
{
    Refs* r = New<Refs>(RefsClass());
    r->style = New<ScriptGUIStyleObject>(EngineClass("GUIStyle"));
    for (int i = 0; i < 8; ++i)
        r->style->m_Ptr->m_States[i].m_Background.instanceID = 100 + i;
    r->style->m_Ptr->m_Font.instanceID = 200;
    struct Collect : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id + 1;
        }
    } functor;
    ScriptBox box{r};
    g_NestedBefore = g_NestedAfter = 0;
    PPtrRemapTransfer look(0, false, &functor);
    look.Transfer(box, "Base");
    // The nested part's reference (null), the target (null), then the style's nine references.
    ASSERT_EQ(functor.seen.size(), 11u);
    EXPECT_EQ(functor.seen[2], 100);
    EXPECT_EQ(functor.seen[9], 107);
    EXPECT_EQ(functor.seen[10], 200);
    EXPECT_EQ(r->style->m_Ptr->m_Font.instanceID, 200);
    EXPECT_EQ(g_NestedBefore, 1);
    EXPECT_EQ(g_NestedAfter, 0);

    functor.seen.clear();
    PPtrRemapTransfer write(0, true, &functor);
    write.Transfer(box, "Base");
    EXPECT_EQ(r->style->m_Ptr->m_Font.instanceID, 201);
    EXPECT_EQ(r->style->m_Ptr->m_States[7].m_Background.instanceID, 108);
    EXPECT_EQ(g_NestedAfter, 1);
}

TEST(ManagedCommands, FixedBuffersAndNestedCallbacks)
{
    Refs* r = New<Refs>(RefsClass());
    IntBuffer4& buffer = r->packet.data;
    buffer.FixedElementField = 1;
    buffer.more[0] = 2;
    buffer.more[1] = 3;
    buffer.more[2] = 4;
    r->packet.tail = 99;
    ScriptBox box{r};
    g_NestedBefore = g_NestedAfter = 0;
    const std::string text = Str(ToJsonString(r, false));
    EXPECT_NE(text.find("\"packet\":{\"data\":[1,2,3,4],\"tail\":99}"), std::string::npos) << text;
    EXPECT_EQ(g_NestedBefore, 1);

    // A read from six elements takes the first four; from two it leaves the last two.
    Refs* back = New<Refs>(RefsClass());
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"part\":{},\"packet\":{\"data\":[5,6,7,8,9,10]}}"), back, error, 0));
    EXPECT_EQ(back->packet.data.more[2], 8);
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"part\":{},\"packet\":{\"data\":[-1,-2]}}"), back, error, 0));
    EXPECT_EQ(back->packet.data.FixedElementField, -1);
    EXPECT_EQ(back->packet.data.more[0], -2);
    EXPECT_EQ(back->packet.data.more[1], 7);
    // Every read ran the nested part's after-deserialize callback once.
    EXPECT_EQ(g_NestedAfter, 2);

    // Binary: the buffer's full capacity is written as an array.
    g_NestedAfter = 0;
    const std::vector<uint8_t> image = WriteValueImage(box);
    Refs* fromBinary = New<Refs>(RefsClass());
    ScriptBox into{fromBinary};
    ASSERT_TRUE(ReadValueImage(into, image));
    EXPECT_EQ(fromBinary->packet.data.more[2], 4);
    EXPECT_EQ(fromBinary->packet.tail, 99);
    EXPECT_EQ(g_NestedAfter, 1);
    // With kSkipCallbacks the read calls nothing.
    ASSERT_TRUE(ReadValueImage(into, image, kSkipCallbacks));
    EXPECT_EQ(g_NestedAfter, 1);
}

TEST(ManagedCommands, AfterDeserializeHookOfStyles)
{
    static int calls = 0;
    struct Hooked : public Managed::ManagedObject
    {
        void InternalOnAfterDeserialize() { ++calls; }
    };
    static const Managed::Class* klass =
        Managed::DefineClass<Hooked>(Managed::CreateImage("VivovGame.dll"), "Tests", "HookedStyle")
            .Method("InternalOnAfterDeserialize", &Hooked::InternalOnAfterDeserialize)
            .Get();
    CallInternalOnAfterDeserialize(nullptr);
    CallInternalOnAfterDeserialize(ScriptingObjectNew(klass));
    EXPECT_EQ(calls, 1);
}

namespace
{
enum class Mood : int16_t
{
    Calm = 1,
    Busy = -2,
};
enum class Wide : int64_t
{
    Big = 1,
};

class Moods : public EngineObjectWrapper
{
public:
    Mood current = Mood::Calm;
    ArrayOf<Mood> history = nullptr;
    Wide wide = Wide::Big;
};

const Managed::Class* MoodsClass()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineEnum<Mood>(image, "Tests", "Mood").Value("Calm", Mood::Calm).Value("Busy", Mood::Busy);
        Managed::DefineEnum<Wide>(image, "Tests", "Wide").Value("Big", Wide::Big);
        return DefineTestScript<Moods>("CommandMoods")
            .Field("current", &Moods::current)
            .Field("history", &Moods::history)
            .Field("wide", &Moods::wide)
            .Get();
    }();
    return c;
}
} // namespace

TEST(ManagedCommands, EnumsUseTheirUnderlyingRowAndWideEnumsAreRefused)
{
    MonoLogCapture log;
    ManagedCommandList list;
    BuildManagedCommandList(kManagedKeyJsonWrite, MoodsClass(), list);
    EXPECT_TRUE(log.Contains("Unsupported enum type"));
    EXPECT_EQ(FindCommand(list, "wide"), nullptr);

    Moods* m = New<Moods>(MoodsClass());
    m->current = Mood::Busy;
    m->history = ArrayOf<Mood>::New(2);
    m->history->GetUnchecked(1) = Mood::Busy;
    EXPECT_EQ(Str(ToJsonString(m, false)), "{\"current\":-2,\"history\":[0,-2]}");
    Moods* back = New<Moods>(MoodsClass());
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"current\":-2,\"history\":[1,-2,1]}"), back, error, 0));
    EXPECT_EQ(back->current, Mood::Busy);
    ASSERT_NE(back->history, nullptr);
    ASSERT_EQ(back->history->GetLength(), 3);
    EXPECT_EQ(back->history->GetUnchecked(1), Mood::Busy);
    EXPECT_EQ(back->history->GetUnchecked(2), Mood::Calm);
}

TEST(ManagedCommands, ThreadsBuildingTheFirstListsShareOneCache)
{
    MonoScriptCache* cache = BuildScriptMethodCache(ValuesClass(), nullptr, 0);
    ASSERT_NE(cache, nullptr);
    constexpr int kThreads = 4;
    const ManagedCommandList* lists[kThreads] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            Managed::ThreadAttachScope attach;
            bool warned = false;
            lists[i] = GetManagedCommandList(cache, kManagedKeyJsonRead, warned);
        });
    for (std::thread& t : threads)
        t.join();
    ASSERT_NE(lists[0], nullptr);
    for (int i = 1; i < kThreads; ++i)
        EXPECT_EQ(lists[i], lists[0]);
    // The cached list serves a transfer like a fresh one.
    Values* v = New<Values>(ValuesClass());
    v->cell = {4, 5};
    JsonWriteTransfer writer(0);
    TransferScriptFields(writer, v, ValuesClass(), cache);
    core::string text;
    writer.OutputToString(text, false);
    EXPECT_NE(Str(text).find("\"cell\":{\"x\":4,\"y\":5}"), std::string::npos);
    MonoScriptCache::Release(cache);
}

namespace
{
class SmallArrays : public EngineObjectWrapper
{
public:
    ArrayOf<uint8_t> bytes = nullptr;
    ArrayOf<int32_t> ints = nullptr;
    ArrayOf<char16_t> letters = nullptr;
};
} // namespace

TEST(ManagedCommands, TypeTreesOfArraysMarkTheirAlignment)
{
    static const Managed::Class* klass = DefineTestScript<SmallArrays>("CommandSmallArrays")
                                             .Field("bytes", &SmallArrays::bytes)
                                             .Field("ints", &SmallArrays::ints)
                                             .Field("letters", &SmallArrays::letters)
                                             .Get();
    SmallArrays* s = New<SmallArrays>(klass);
    ScriptBox box{s};
    TypeTree tree;
    BuildValueTree(box, tree);
    std::map<std::string, uint32_t> vectorFlags;
    std::map<std::string, uint32_t> arrayFlags;
    std::map<std::string, std::string> dataTypes;
    std::string field;
    for (const NodeView& n : ViewTree(tree))
    {
        if (n.depth == 1)
        {
            field = n.name;
            vectorFlags[field] = n.flags;
        }
        else if (n.depth == 2 && n.name == "Array")
            arrayFlags[field] = n.flags;
        else if (n.depth == 3 && n.name == "data")
            dataTypes[field] = n.type;
    }
    EXPECT_EQ(dataTypes["bytes"], "UInt8");
    EXPECT_EQ(dataTypes["letters"], "UInt16");
    EXPECT_NE(arrayFlags["bytes"] & kAlignAfterFlag, 0u);
    EXPECT_NE(vectorFlags["bytes"] & kAlignAfterFlag, 0u);
    EXPECT_NE(vectorFlags["letters"] & kCharValueFlag, 0u);
    EXPECT_NE(arrayFlags["ints"] & kAlignAfterFlag, 0u);
    EXPECT_EQ(vectorFlags["ints"] & kAlignAfterFlag, 0u);

    // The binary form is unchanged by the extra alignment: count, bytes, padding.
    s->bytes = ArrayOf<uint8_t>::New(3);
    s->bytes->GetUnchecked(2) = 9;
    const std::vector<uint8_t> image = WriteValueImage(box);
    ASSERT_GE(image.size(), 8u);
    const std::vector<uint8_t> head(image.begin(), image.begin() + 8);
    EXPECT_EQ(head, (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 9, 0}));
    EXPECT_EQ(image.size(), 8u + 4u + 4u);
}

namespace
{
struct Counted
{
    int32_t value;
    int32_t afterCalls;
    void OnAfterDeserialize() { ++afterCalls; }
    void OnBeforeSerialize() { value += 100; }
};

class StructHolder : public EngineObjectWrapper
{
public:
    Counted counted{};
    ArrayOf<Counted> many = nullptr;
};
} // namespace

TEST(ManagedCommands, CallbacksOfStructsRunOnTheirStorage)
{
    static const Managed::Class* klass = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineValueType<Counted>(image, "Tests", "Counted")
            .Serializable()
            .Implements(EngineClass("ISerializationCallbackReceiver"))
            .Method("OnAfterDeserialize", &Counted::OnAfterDeserialize)
            .Method("OnBeforeSerialize", &Counted::OnBeforeSerialize)
            .Field("value", &Counted::value);
        return DefineTestScript<StructHolder>("CommandStructHolder")
            .Field("counted", &StructHolder::counted)
            .Field("many", &StructHolder::many)
            .Get();
    }();
    StructHolder* h = New<StructHolder>(klass);
    h->counted.value = 1;
    h->many = ArrayOf<Counted>::New(2);
    // Writing runs each struct's before-serialize on its own storage first.
    EXPECT_EQ(Str(ToJsonString(h, false)), "{\"counted\":{\"value\":101},\"many\":[{\"value\":100},{\"value\":100}]}");
    EXPECT_EQ(h->counted.value, 101);
    EXPECT_EQ(h->many->GetUnchecked(1).value, 100);

    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"counted\":{\"value\":5},\"many\":[{\"value\":6},{},{}]}"), h, error, 0));
    EXPECT_EQ(h->counted.value, 5);
    EXPECT_EQ(h->counted.afterCalls, 1);
    ASSERT_EQ(h->many->GetLength(), 3);
    EXPECT_EQ(h->many->GetUnchecked(0).value, 6);
    EXPECT_EQ(h->many->GetUnchecked(2).afterCalls, 1);
}

namespace
{
class OldLayout : public EngineObjectWrapper
{
public:
    int32_t amount = 0;
    V3 where{};
    ArrayOf<int32_t> list = nullptr;
    int32_t dropped = 0;
};

class NewLayout : public EngineObjectWrapper
{
public:
    ArrayOf<int32_t> list = nullptr;
    V3 where{};
    float amount = 0;
    int32_t added = 0;
};

class Ping;
class Pong : public Managed::ManagedObject
{
public:
    int32_t depthValue = 0;
    Ping* ping = nullptr;
};
class Ping : public Managed::ManagedObject
{
public:
    Pong* pong = nullptr;
};
class CycleHolder : public EngineObjectWrapper
{
public:
    Ping* start = nullptr;
};
} // namespace

TEST(ManagedCommands, ConvertingReadMatchesFieldsByNameAcrossLayouts)
{
    EnsureValueClasses();
    static const Managed::Class* oldClass = DefineTestScript<OldLayout>("CommandOldLayout")
                                                .Field("amount", &OldLayout::amount)
                                                .Field("where", &OldLayout::where)
                                                .Field("list", &OldLayout::list)
                                                .Field("dropped", &OldLayout::dropped)
                                                .Get();
    static const Managed::Class* newClass = DefineTestScript<NewLayout>("CommandNewLayout")
                                                .Field("list", &NewLayout::list)
                                                .Field("where", &NewLayout::where)
                                                .Field("amount", &NewLayout::amount)
                                                .Field("added", &NewLayout::added)
                                                .Get();
    OldLayout* o = New<OldLayout>(oldClass);
    o->amount = 12;
    o->where = {1, 2, 3};
    o->list = ArrayOf<int32_t>::New(2);
    o->list->GetUnchecked(1) = 8;
    ScriptBox oldBox{o};
    TypeTree tree;
    BuildValueTree(oldBox, tree);
    const std::vector<uint8_t> image = WriteValueImage(oldBox);

    RegisterPrimitiveConversions();
    NewLayout* n = New<NewLayout>(newClass);
    n->added = 77;
    ScriptBox newBox{n};
    ASSERT_TRUE(ConvertValueImage(newBox, tree, image));
    EXPECT_EQ(n->amount, 12.0f); // stored int converted to the float field
    EXPECT_EQ(n->where.z, 3.0f);
    ASSERT_NE(n->list, nullptr);
    EXPECT_EQ(n->list->GetUnchecked(1), 8);
    EXPECT_EQ(n->added, 77); // absent from the data: kept
}

TEST(ManagedCommands, RemapWithWriteBackGivesNullReferenceArraysAnEmptyArray)
{
    class RefArray : public EngineObjectWrapper
    {
    public:
        ArrayOf<EngineObjectWrapper*> targets = nullptr;
    };
    static const Managed::Class* klass = DefineTestScript<RefArray>("CommandRefArray").Field("targets", &RefArray::targets).Get();
    RefArray* r = New<RefArray>(klass);
    struct Same : GenerateIDFunctor
    {
        int32_t GenerateID(int32_t id, uint32_t) override { return id; }
    } functor;
    ScriptBox box{r};
    PPtrRemapTransfer look(0, false, &functor);
    look.Transfer(box, "Base");
    EXPECT_EQ(r->targets, nullptr);
    PPtrRemapTransfer write(0, true, &functor);
    write.Transfer(box, "Base");
    ASSERT_NE(r->targets, nullptr);
    EXPECT_EQ(r->targets->GetLength(), 0);
}

TEST(ManagedCommands, DepthLimitWarnsOncePerBuiltListWithTheWholeChain)
{
    static const Managed::Class* klass = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineClass<Ping>(image, "Tests", "Ping").Serializable();
        Managed::DefineClass<Pong>(image, "Tests", "Pong").Serializable().Field("depthValue", &Pong::depthValue).Field("ping", &Pong::ping);
        Managed::ClassBuilder<Ping>(const_cast<Managed::Class*>(Managed::ManagedClassOf<Ping>::Get()), true).Field("pong", &Ping::pong);
        return DefineTestScript<CycleHolder>("CommandCycleHolder").Field("start", &CycleHolder::start).Get();
    }();
    MonoLogCapture log;
    CycleHolder* h = New<CycleHolder>(klass);
    const std::string text = Str(ToJsonString(h, false));
    EXPECT_EQ(log.Count("Serialization depth limit 7 exceeded at 'Tests::"), 1u);
    std::string message;
    for (const CapturedLog& e : log.Entries())
        if (e.message.find("Serialization depth limit") != std::string::npos)
            message = e.message;
    const size_t at = message.find("Serialization hierarchy:\n");
    ASSERT_NE(at, std::string::npos);
    const std::string hierarchy = message.substr(at + 25);
    EXPECT_EQ(hierarchy.rfind("8: ", 0), 0u) << hierarchy;
    EXPECT_NE(hierarchy.find("\n0: Tests::CommandCycleHolder.start\n"), std::string::npos) << hierarchy;
    // Plain values at the deepest level are still written; class-typed fields stop there.
    EXPECT_NE(text.find("\"depthValue\":0"), std::string::npos);
    ToJsonString(h, false);
    EXPECT_EQ(log.Count("Serialization depth limit"), 2u) << "each temporary list warns again";
}

namespace
{
class Small : public EngineObjectWrapper
{
public:
    Name name{};
    I3 cell{};
    BoundsI area{};
    RectI box{};
    ArrayOf<Name> names = nullptr;
};
} // namespace

TEST(ManagedCommands, PropertyNamesAndIntegerValueTypes)
{
    EnsureValueClasses();
    static const Managed::Class* klass = DefineTestScript<Small>("CommandSmall")
                                             .Field("name", &Small::name)
                                             .Field("cell", &Small::cell)
                                             .Field("area", &Small::area)
                                             .Field("box", &Small::box)
                                             .Field("names", &Small::names)
                                             .Get();
    Small* s = New<Small>(klass);
    s->name.id = -5;
    s->cell = {1, 2, 3};
    s->area.size.z = 9;
    s->box = {1, 2, 3, 4};
    s->names = ArrayOf<Name>::New(1);
    s->names->GetUnchecked(0).id = 42;
    EXPECT_EQ(Str(ToJsonString(s, false)),
              "{\"name\":{\"id\":\"-5\"},\"cell\":{\"x\":1,\"y\":2,\"z\":3},"
              "\"area\":{\"m_Position\":{\"x\":0,\"y\":0,\"z\":0},\"m_Size\":{\"x\":0,\"y\":0,\"z\":9}},"
              "\"box\":{\"x\":1,\"y\":2,\"width\":3,\"height\":4},\"names\":[{\"id\":\"42\"}]}");

    // The id is stored as its decimal text: "-5" is two bytes and two of padding.
    ScriptBox box{s};
    const std::vector<uint8_t> image = WriteValueImage(box);
    ASSERT_GE(image.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 8), (std::vector<uint8_t>{2, 0, 0, 0, '-', '5', 0, 0}));
    Small* back = New<Small>(klass);
    ScriptBox into{back};
    ASSERT_TRUE(ReadValueImage(into, image));
    EXPECT_EQ(back->name.id, -5);
    EXPECT_EQ(back->area.size.z, 9);
    EXPECT_EQ(back->box.h, 4);
    ASSERT_NE(back->names, nullptr);
    EXPECT_EQ(back->names->GetUnchecked(0).id, 42);

    // JSON ids may be numbers or text; text without digits gives 0, an object without "id" too.
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"name\":{\"id\":42},\"names\":[{\"id\":\"abc\"},{}]}"), back, error, 0));
    EXPECT_EQ(back->name.id, 42);
    ASSERT_EQ(back->names->GetLength(), 2);
    EXPECT_EQ(back->names->GetUnchecked(0).id, 0);
    EXPECT_EQ(back->names->GetUnchecked(1).id, 0);
}

TEST(ManagedCommands, ListsOfTheReadLengthKeepTheirItemArray)
{
    class ListHolder : public EngineObjectWrapper
    {
    public:
        Managed::List<int32_t>* values = nullptr;
    };
    static const Managed::Class* klass = DefineTestScript<ListHolder>("CommandListHolder").Field("values", &ListHolder::values).Get();
    ListHolder* h = New<ListHolder>(klass);
    h->values = Managed::List<int32_t>::New(8);
    h->values->Add(1);
    h->values->Add(2);
    ScriptBox box{h};
    const std::vector<uint8_t> image = WriteValueImage(box);

    ListHolder* same = New<ListHolder>(klass);
    same->values = Managed::List<int32_t>::New(8);
    same->values->Add(5);
    same->values->Add(6);
    ScriptBox sameBox{same};
    ASSERT_TRUE(ReadValueImage(sameBox, image));
    // Same size: the item array (capacity 8) is kept and its first elements overwritten.
    EXPECT_EQ(same->values->GetCapacity(), 8);
    EXPECT_EQ(same->values->GetCount(), 2);
    EXPECT_EQ(same->values->Get(1), 2);

    ListHolder* other = New<ListHolder>(klass);
    other->values = Managed::List<int32_t>::New(8);
    other->values->Add(5);
    ScriptBox otherBox{other};
    ASSERT_TRUE(ReadValueImage(otherBox, image));
    // Another size: an item array of exactly the read length.
    EXPECT_EQ(other->values->GetCapacity(), 2);
    EXPECT_EQ(other->values->GetCount(), 2);
}
