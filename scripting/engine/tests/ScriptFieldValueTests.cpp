// vivov: own unit (its file-scope names clash with other test files in a batch)
// Script fields of the engine API's layer mask, property name and integer bounds, stored and read
// back through the script field serialization with the classes the engine API registers.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/LayerMask.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/scripting/JsonUtility.h"
#include "serialization/scripting/ManagedCommands.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/tests/TransferTestHelpers.h"

using Managed::ArrayOf;
using namespace VivovEngine;

namespace
{
class LayeredThing : public Managed::ManagedObject
{
public:
    LayerMask mask;
    PropertyName name;
    BoundsInt area{};
    ArrayOf<LayerMask> masks = nullptr;
    ArrayOf<PropertyName> names = nullptr;
    ArrayOf<BoundsInt> areas = nullptr;
};

const Managed::Class* LayeredThingClass()
{
    static const Managed::Class* c = Managed::DefineClass<LayeredThing>(Managed::CreateImage("VivovGame.dll"), "Tests",
                                                                        "LayeredThing")
                                         .Serializable()
                                         .Field("mask", &LayeredThing::mask)
                                         .Field("name", &LayeredThing::name)
                                         .Field("area", &LayeredThing::area)
                                         .Field("masks", &LayeredThing::masks)
                                         .Field("names", &LayeredThing::names)
                                         .Field("areas", &LayeredThing::areas)
                                         .Get();
    return c;
}

LayeredThing* NewThing()
{
    auto* o = static_cast<LayeredThing*>(ScriptingObjectNew(LayeredThingClass()));
    ScriptingObjectConstruct(o);
    return o;
}

// A script object under the value-transfer helpers: its fields are the value's members.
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

LayeredThing* Filled()
{
    LayeredThing* t = NewThing();
    t->mask = LayerMask(static_cast<int32_t>(0x80000021u));
    t->name.id = -5;
    t->area = BoundsInt(Vector3Int(-1, 2, 3), Vector3Int(4, 5, 600000));
    t->masks = ArrayOf<LayerMask>::New(2);
    t->masks->GetUnchecked(1) = LayerMask(8);
    t->names = ArrayOf<PropertyName>::New(1);
    t->names->GetUnchecked(0).id = 42;
    t->areas = ArrayOf<BoundsInt>::New(1);
    t->areas->GetUnchecked(0) = BoundsInt(Vector3Int(7, 8, 9), Vector3Int(1, 1, 1));
    return t;
}

void ExpectSame(const LayeredThing& a, const LayeredThing& b)
{
    EXPECT_EQ(a.mask.value(), b.mask.value());
    EXPECT_EQ(a.name, b.name);
    EXPECT_TRUE(a.area.Equals(b.area));
    ASSERT_NE(b.masks, nullptr);
    ASSERT_EQ(b.masks->GetLength(), a.masks->GetLength());
    EXPECT_EQ(b.masks->GetUnchecked(1).value(), a.masks->GetUnchecked(1).value());
    ASSERT_NE(b.names, nullptr);
    ASSERT_EQ(b.names->GetLength(), 1);
    EXPECT_EQ(b.names->GetUnchecked(0), a.names->GetUnchecked(0));
    ASSERT_NE(b.areas, nullptr);
    ASSERT_EQ(b.areas->GetLength(), 1);
    EXPECT_TRUE(b.areas->GetUnchecked(0).Equals(a.areas->GetUnchecked(0)));
}
} // namespace

TEST(ScriptFieldValues, TheRowsServeTheRegisteredClasses)
{
    const ManagedTransferTable* table = GetManagedTransferTable(kManagedKeyBinaryWrite);
    ASSERT_NE(table, nullptr);
    ASSERT_GE(table->handlers.size(), 23u);
    // Rows 12, 22 and 23 of every table.
    const std::pair<size_t, const Managed::Class*> rows[] = {{11, Managed::TypeClass<BoundsInt>::Get()},
                                                              {21, Managed::TypeClass<LayerMask>::Get()},
                                                              {22, Managed::TypeClass<PropertyName>::Get()}};
    for (const auto& [row, klass] : rows)
    {
        ASSERT_NE(klass, nullptr) << row;
        EXPECT_EQ(table->handlers[row].klass, klass) << klass->GetName();
        EXPECT_EQ(klass, FindScriptClass(kCoreModuleAssembly, "VivovEngine", klass->GetName().c_str()));
    }
    EXPECT_EQ(Managed::TypeClass<LayerMask>::Get()->GetValueSize(), 4u);
    EXPECT_EQ(Managed::TypeClass<BoundsInt>::Get()->GetValueSize(), 24u);
}

TEST(ScriptFieldValues, BinaryRoundTripAndTypeTree)
{
    LayeredThing* source = Filled();
    ScriptBox box{source};
    const std::vector<uint8_t> image = WriteValueImage(box);
    // The mask's 32 bits first, then the id as its decimal text ("-5": two bytes and two of padding).
    ASSERT_GE(image.size(), 12u);
    uint32_t bits = 0;
    std::memcpy(&bits, image.data(), 4);
    EXPECT_EQ(bits, 0x80000021u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 4, image.begin() + 12), (std::vector<uint8_t>{2, 0, 0, 0, '-', '5', 0, 0}));

    LayeredThing* back = NewThing();
    ScriptBox into{back};
    ASSERT_TRUE(ReadValueImage(into, image));
    ExpectSame(*source, *back);

    TypeTree tree;
    BuildValueTree(box, tree);
    std::map<std::string, std::pair<std::string, int32_t> > types;
    for (const NodeView& n : ViewTree(tree))
        if (n.depth == 1)
            types[n.name] = {n.type, n.byteSize};
    EXPECT_EQ(types["mask"], std::make_pair(std::string("BitField"), 4));
    EXPECT_EQ(types["name"].first, "string");
    EXPECT_EQ(types["area"], std::make_pair(std::string("BoundsInt"), 24));
    EXPECT_EQ(types["masks"].first, "vector");

    // A converting read over that tree gives the same values.
    LayeredThing* converted = NewThing();
    ScriptBox convertedBox{converted};
    ASSERT_TRUE(ConvertValueImage(convertedBox, tree, image));
    ExpectSame(*source, *converted);
}

TEST(ScriptFieldValues, JsonRoundTrip)
{
    LayeredThing* source = Filled();
    const core::string text = ToJsonString(source, false);
    EXPECT_STREQ(text.c_str(), "{\"mask\":{\"serializedVersion\":\"2\",\"m_Bits\":2147483681},\"name\":{\"id\":\"-5\"},"
                               "\"area\":{\"m_Position\":{\"x\":-1,\"y\":2,\"z\":3},\"m_Size\":{\"x\":4,\"y\":5,\"z\":600000}},"
                               "\"masks\":[{\"serializedVersion\":\"2\",\"m_Bits\":0},{\"serializedVersion\":\"2\",\"m_Bits\":8}],"
                               "\"names\":[{\"id\":\"42\"}],"
                               "\"areas\":[{\"m_Position\":{\"x\":7,\"y\":8,\"z\":9},\"m_Size\":{\"x\":1,\"y\":1,\"z\":1}}]}");
    core::string error;
    Scripting::ObjectPtr made = FromJsonNewObject(text, LayeredThingClass(), error, 0);
    ASSERT_NE(made, nullptr) << error.c_str();
    ASSERT_EQ(made->GetClass(), LayeredThingClass());
    ExpectSame(*source, *static_cast<LayeredThing*>(made));

    // A mask stored without a version that has layer 5 covers the upper layers as well.
    LayeredThing* old = NewThing();
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"mask\":{\"m_Bits\":32}}"), old, error, 0));
    EXPECT_EQ(static_cast<uint32_t>(old->mask.value()), 0xffff0020u);
}

TEST(ScriptFieldValues, LayerMaskValueAndNames)
{
    LayerMask m = 5;
    EXPECT_EQ(static_cast<int32_t>(m), 5);
    m.set_value(-1);
    EXPECT_EQ(m.value(), -1);
    // No layer carries these names here: they add no bits; an empty list is no layer at all.
    auto names = ArrayOf<Managed::String*>::New(2);
    names->GetUnchecked(0) = Managed::String::New("no such layer");
    EXPECT_EQ(LayerMask::NameToLayer(names->GetUnchecked(0)), -1);
    EXPECT_EQ(LayerMask::GetMask(names), 0);
    EXPECT_EQ(LayerMask::GetMask(ArrayOf<Managed::String*>::New(0)), 0);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([] { LayerMask::GetMask(nullptr); })), "System.ArgumentNullException");
}
