// vivov: own unit (test classes registered under their own names)
// Stored action data: the parameter byte codec, building actions from records of both data
// versions, the writer's round trip, type-name fixes, missing types, the recovery of changed field
// layouts, copying, and the loading report.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

using namespace StateKit;
using Managed::List;
using Managed::String;

namespace DataTests
{
enum class Mood : int32_t
{
    Calm = 0,
    Happy = 1,
    Angry = 5,
};

class Point : public Managed::ManagedObject
{
public:
    float m_Weight = 7.0f;
    FsmIntVariable* m_Count = nullptr;
};

class PlainAction : public FsmAction
{
public:
    using Super = FsmAction;
    int32_t m_Int = 0;
    bool m_Bool = false;
    float m_Float = 0.0f;
    String* m_Text = nullptr;
    VivovEngine::Color m_Color{};
    VivovEngine::Vector2 m_V2{};
    VivovEngine::Vector3 m_V3{};
    VivovEngine::Vector4 m_V4{};
    VivovEngine::Rect m_Rect{};
    Mood m_Mood = Mood::Calm;
    FsmEvent* m_Event = nullptr;
    Managed::String* MakeAutoName() override { return String::New("Plain auto"); }
};

class VariableAction : public FsmAction
{
public:
    using Super = FsmAction;
    FsmFloatVariable* m_Float = nullptr;
    FsmIntVariable* m_Int = nullptr;
    FsmBoolVariable* m_Bool = nullptr;
    FsmVector2Variable* m_V2 = nullptr;
    FsmVector3Variable* m_V3 = nullptr;
    FsmColorVariable* m_Color = nullptr;
    FsmRectVariable* m_Rect = nullptr;
    FsmQuaternionVariable* m_Quat = nullptr;
    FsmStringVariable* m_String = nullptr;
    FsmGameObjectVariable* m_GameObject = nullptr;
    FsmObjectVariable* m_Object = nullptr;
    FsmMaterialVariable* m_Material = nullptr;
    FsmEnumVariable* m_Enum = nullptr;
    FsmArray* m_Array = nullptr;
    FsmOwnerDefault* m_Owner = nullptr;
    FsmEventTarget* m_Target = nullptr;
};

class CollectionAction : public FsmAction
{
public:
    using Super = FsmAction;
    Managed::ArrayOf<float> m_Values = nullptr;
    Point* m_Point = nullptr;
    Managed::ArrayOf<Point*> m_Points = nullptr;
    VivovEngine::GameObject* m_Go = nullptr;
    VivovEngine::Object* m_AnyObject = nullptr;
    int32_t m_ResetCalls = 0;
};

// The old and new shapes of an action whose fields changed.
class OldShapeAction : public FsmAction
{
public:
    using Super = FsmAction;
    float m_Speed = 0.0f;
    int32_t m_OldName = 0;
    VivovEngine::GameObject* m_Target = nullptr;
    Managed::ArrayOf<float> m_Steps = nullptr;
    Mood m_Mood = Mood::Calm;
};

class NewShapeAction : public FsmAction
{
public:
    using Super = FsmAction;
    FsmFloatVariable* m_Speed = nullptr;
    int32_t m_NewName = 0;
    FsmOwnerDefault* m_Target = nullptr;
    Managed::ArrayOf<FsmFloatVariable*> m_Steps = nullptr;
    FsmEnumVariable* m_Mood = nullptr;
    bool m_WasReset = false;
    void ResetParameters() override { m_WasReset = true; }
};

// Lives in the runtime's action namespace so that a stored name without it is fixed.
class RenamedAction : public FsmAction
{
public:
    using Super = FsmAction;
    int32_t m_Value = 0;
};

void RegisterOnce()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("StateKitDataTests.dll");
    Managed::DefineEnum<Mood>(image, "DataTests", "Mood").Value("Calm", Mood::Calm).Value("Happy", Mood::Happy).Value("Angry", Mood::Angry);
    Managed::DefineClass<Point>(image, "DataTests", "Point").Field("weight", &Point::m_Weight).Field("count", &Point::m_Count);
    Managed::DefineClass<PlainAction>(image, "DataTests", "PlainAction")
        .Field("intValue", &PlainAction::m_Int).Field("boolValue", &PlainAction::m_Bool).Field("floatValue", &PlainAction::m_Float)
        .Field("text", &PlainAction::m_Text).Field("color", &PlainAction::m_Color).Field("v2", &PlainAction::m_V2)
        .Field("v3", &PlainAction::m_V3).Field("v4", &PlainAction::m_V4).Field("rect", &PlainAction::m_Rect)
        .Field("mood", &PlainAction::m_Mood).Field("sendEvent", &PlainAction::m_Event);
    Managed::DefineClass<VariableAction>(image, "DataTests", "VariableAction")
        .Field("floatVar", &VariableAction::m_Float).Field("intVar", &VariableAction::m_Int).Field("boolVar", &VariableAction::m_Bool)
        .Field("v2Var", &VariableAction::m_V2).Field("v3Var", &VariableAction::m_V3).Field("colorVar", &VariableAction::m_Color)
        .Field("rectVar", &VariableAction::m_Rect).Field("quatVar", &VariableAction::m_Quat).Field("stringVar", &VariableAction::m_String)
        .Field("gameObjectVar", &VariableAction::m_GameObject).Field("objectVar", &VariableAction::m_Object)
        .Field("materialVar", &VariableAction::m_Material).Field("enumVar", &VariableAction::m_Enum)
        .Field("arrayVar", &VariableAction::m_Array).Field("owner", &VariableAction::m_Owner).Field("target", &VariableAction::m_Target);
    Managed::DefineClass<CollectionAction>(image, "DataTests", "CollectionAction")
        .Field("values", &CollectionAction::m_Values).Field("point", &CollectionAction::m_Point)
        .Field("points", &CollectionAction::m_Points).Field("go", &CollectionAction::m_Go)
        .Field("anyObject", &CollectionAction::m_AnyObject);
    Managed::DefineClass<OldShapeAction>(image, "DataTests", "OldShapeAction")
        .Field("speed", &OldShapeAction::m_Speed).Field("oldName", &OldShapeAction::m_OldName)
        .Field("target", &OldShapeAction::m_Target).Field("steps", &OldShapeAction::m_Steps).Field("mood", &OldShapeAction::m_Mood);
    Managed::DefineClass<NewShapeAction>(image, "DataTests", "NewShapeAction")
        .Field("speed", &NewShapeAction::m_Speed).Field("newName", &NewShapeAction::m_NewName)
        .Field("target", &NewShapeAction::m_Target).Field("steps", &NewShapeAction::m_Steps).Field("mood", &NewShapeAction::m_Mood);
    Managed::DefineClass<RenamedAction>(image, "StateKit.Actions", "RenamedAction").Field("value", &RenamedAction::m_Value);
}
} // namespace DataTests

namespace
{
using namespace DataTests;

String* S(const char* text) { return String::New(text); }

std::string Hex(const FsmBytes& bytes)
{
    std::string out;
    char buf[4];
    for (uint8_t b : bytes)
    {
        snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    if (!out.empty())
        out.pop_back();
    return out;
}

FsmByteView View(const FsmBytes& b) { return FsmByteView{b.data(), static_cast<int32_t>(b.size()), true}; }

class ActionDataTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterOnce();
        m_Machine = Fsm::NewMachine();
        m_Machine->m_Name = S("Data machine");
        m_State = Managed::New<FsmState>(m_Machine);
        m_State->m_Name = S("Idle");
        m_Speed = Managed::New<FsmFloatVariable>(S("speed"));
        m_Speed->m_Value = 4.5f;
        m_Machine->m_Variables->m_FloatVariables = List<FsmFloatVariable*>::New();
        m_Machine->m_Variables->m_FloatVariables->Add(m_Speed);
    }

    Managed::ArrayOf<FsmAction*> RoundTrip(std::initializer_list<FsmAction*> actions)
    {
        auto array = Managed::ArrayOf<FsmAction*>::New(static_cast<int32_t>(actions.size()));
        int32_t i = 0;
        for (FsmAction* a : actions)
            array->GetUnchecked(i++) = a;
        m_State->m_ActionData->SaveActions(m_State, array);
        return m_State->m_ActionData->LoadActions(m_State);
    }

    Fsm* m_Machine = nullptr;
    FsmState* m_State = nullptr;
    FsmFloatVariable* m_Speed = nullptr;
};

TEST(FsmByteCodecTest, PublishedVectorsAndTypedRecords)
{
    EXPECT_EQ(Hex(FsmByteCodec::Vector3ToBytes(1, 2, 3)), "00 00 80 3F 00 00 00 40 00 00 40 40");
    EXPECT_EQ(Hex(FsmByteCodec::IntToBytes(-2)), "FE FF FF FF");
    EXPECT_EQ(Hex(FsmByteCodec::IntToBytes(258)), "02 01 00 00");

    auto* f = Managed::New<FsmFloatVariable>();
    f->m_Value = 1.5f;
    FsmBytes record = FsmByteCodec::FloatVariableToBytes(f);
    EXPECT_EQ(Hex(record), "00 00 C0 3F 00");
    FsmFloatVariable* back = FsmByteCodec::BytesToFloatVariable(nullptr, View(record), 0, 5);
    EXPECT_NE(back, f);
    EXPECT_FLOAT_EQ(back->m_Value, 1.5f);
    EXPECT_FALSE(back->m_UseVariable);
    EXPECT_EQ(back->m_Name->GetLength(), 0);

    auto* b = Managed::New<FsmBoolVariable>();
    b->m_Value = true;
    b->m_UseVariable = true;
    FsmBytes boolRecord = FsmByteCodec::BoolVariableToBytes(b);
    EXPECT_EQ(Hex(boolRecord), "01 01");
    FsmBoolVariable* boolBack = FsmByteCodec::BytesToBoolVariable(nullptr, View(boolRecord), 0, 2);
    EXPECT_TRUE(boolBack->m_Value);
    EXPECT_TRUE(boolBack->IsNone());

    EXPECT_EQ(Hex(FsmByteCodec::ColorVariableToBytes(nullptr)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 80 3F 00");
    FsmBytes none;
    EXPECT_FALSE(FsmByteCodec::EventToBytes(nullptr, none));
    EXPECT_TRUE(FsmByteCodec::StringToBytes(nullptr).empty());
    EXPECT_TRUE(FsmByteCodec::StringToBytes(S("")).empty());
    EXPECT_EQ(FsmByteCodec::BytesToEvent(View(none), 0, 0), nullptr);
    EXPECT_EQ(FsmByteCodec::BytesToString(View(none), 99, 0)->GetLength(), 0);
    FsmBytes two{0x02};
    EXPECT_TRUE(FsmByteCodec::BytesToBool(View(two), 0));
}

TEST(FsmByteCodecTest, NamedRecordsResolveToTheMachineAndBadRangesFail)
{
    DataTests::RegisterOnce();
    Fsm* machine = Fsm::NewMachine();
    auto* abc = Managed::New<FsmFloatVariable>(S("abc"));
    machine->m_Variables->m_FloatVariables = List<FsmFloatVariable*>::New();
    machine->m_Variables->m_FloatVariables->Add(abc);
    FsmBytes record{0x00, 0x00, 0xC0, 0x3F, 0x01, 'a', 'b', 'c'};
    EXPECT_EQ(FsmByteCodec::BytesToFloatVariable(machine, View(record), 0, 8), abc);

    FsmBytes shortBytes{0x01, 0x02};
    EXPECT_THROW(FsmByteCodec::BytesToInt(View(shortBytes), 0), Managed::ManagedThrow);
    EXPECT_THROW(FsmByteCodec::BytesToVector3(View(record), 0), Managed::ManagedThrow);
    EXPECT_THROW(FsmByteCodec::BytesToFloatVariable(machine, View(shortBytes), 0, 2), Managed::ManagedThrow);
    EXPECT_THROW(FsmByteCodec::BytesToString(View(record), 6, 5), Managed::ManagedThrow);
    // Malformed UTF-8 decodes with replacement characters.
    FsmBytes bad{0xFF, 'x'};
    EXPECT_EQ(FsmByteCodec::BytesToString(View(bad))->View(), std::u16string(u"\uFFFDx"));
}

TEST(FsmByteCodecTest, ReadAllBytesKeepsThePositionAndGrowsPastOneBuffer)
{
    for (size_t size : {size_t{4096}, size_t{4097}, size_t{10}})
    {
        std::stringstream stream(std::string(size, 'z'));
        stream.seekg(3);
        FsmBytes all = FsmByteCodec::ReadAllBytes(stream);
        EXPECT_EQ(all.size(), size);
        EXPECT_EQ(stream.tellg(), std::streampos(3));
    }
}

TEST_F(ActionDataTest, HashesAndParamKinds)
{
    EXPECT_EQ(FsmActionData::ComputeHash(S("abc")), 61564978);
    EXPECT_EQ(FsmActionData::ComputeHash(S("")), 0);
    using K = FsmParamKind;
    const std::pair<const Managed::Class*, K> cases[] = {
        {Managed::ClassOf<VivovEngine::GameObject*>(), K::GameObject},
        {Managed::ClassOf<VivovEngine::Object*>(), K::CustomType},
        {Managed::ClassOf<VivovEngine::Component*>(), K::ObjectReference},
        {Managed::ClassOf<Mood>(), K::Enum},
        {Managed::ClassOf<int32_t>(), K::Integer},
        {Managed::ClassOf<FsmFloatVariable*>(), K::FloatVariable},
        {Managed::ClassOf<FsmMaterialVariable*>(), K::MaterialVariable},
        {Managed::ClassOf<Managed::ArrayOf<float>>(), K::Array},
        {Managed::ClassOf<Point*>(), K::CustomType},
        {Managed::ClassOf<VivovEngine::Quaternion>(), K::Quaternion},
        {Managed::ClassOf<double>(), K::Unsupported},
    };
    for (const auto& [cls, kind] : cases)
        EXPECT_EQ(FsmActionData::GetParamKind(cls), kind) << (cls ? cls->GetFullName() : "null");
}

TEST_F(ActionDataTest, PlainValuesRoundTripInBothDataVersions)
{
    for (int32_t version : {1, 2})
    {
        m_Machine->m_DataVersion = version;
        auto* a = Managed::New<PlainAction>();
        a->m_Int = -7;
        a->m_Bool = true;
        a->m_Float = 2.25f;
        a->m_Text = S("hello");
        a->m_Color = VivovEngine::Color(0.1f, 0.2f, 0.3f, 0.4f);
        a->m_V2 = VivovEngine::Vector2(1, 2);
        a->m_V3 = VivovEngine::Vector3(3, 4, 5);
        a->m_V4 = VivovEngine::Vector4(6, 7, 8, 9);
        a->m_Rect.m_XMin = 1;
        a->m_Rect.m_Height = 4;
        a->m_Mood = Mood::Angry;
        a->m_Event = FsmEvent::GetFsmEvent("DataPing");
        a->m_Name = S("my plain");
        a->m_Enabled = false;
        a->m_PersistedFlag = false;
        auto* other = Managed::New<PlainAction>();
        other->m_AutoNamed = true;
        auto loaded = RoundTrip({a, other});
        ASSERT_EQ(loaded->GetLength(), 2);
        auto* b = static_cast<PlainAction*>(loaded->GetUnchecked(0));
        ASSERT_NE(b, a);
        EXPECT_EQ(b->m_Int, -7);
        EXPECT_TRUE(b->m_Bool);
        EXPECT_FLOAT_EQ(b->m_Float, 2.25f);
        EXPECT_EQ(Managed::ToUTF8(b->m_Text), "hello");
        EXPECT_FLOAT_EQ(b->m_Color.a, 0.4f);
        EXPECT_FLOAT_EQ(b->m_V2.y, 2);
        EXPECT_FLOAT_EQ(b->m_V3.z, 5);
        EXPECT_FLOAT_EQ(b->m_V4.w, 9);
        EXPECT_FLOAT_EQ(b->m_Rect.m_Height, 4);
        EXPECT_EQ(b->m_Mood, Mood::Angry);
        EXPECT_EQ(b->m_Event, a->m_Event);
        EXPECT_EQ(Managed::ToUTF8(b->m_Name), "my plain");
        EXPECT_FALSE(b->m_Enabled);
        EXPECT_FALSE(b->m_PersistedFlag);
        auto* c = static_cast<PlainAction*>(loaded->GetUnchecked(1));
        EXPECT_TRUE(c->m_AutoNamed);
        EXPECT_EQ(Managed::ToUTF8(c->m_Name), "Plain auto");
        EXPECT_EQ(c->m_Event, nullptr);
        // The current format keeps strings and events in the string list, the legacy one in bytes.
        EXPECT_EQ(m_State->m_ActionData->m_StringValues != nullptr, version == 2) << version;
        EXPECT_EQ(m_State->m_ActionData->m_ActionFirstParams->Get(1), 11);
    }
}

TEST_F(ActionDataTest, TypedVariablesBindToTheMachineByNameInBothVersions)
{
    for (int32_t version : {1, 2})
    {
        m_Machine->m_DataVersion = version;
        auto* hero = Managed::New<FsmGameObjectVariable>(S("hero"));
        m_Machine->m_Variables->m_GameObjectVariables = List<FsmGameObjectVariable*>::New();
        m_Machine->m_Variables->m_GameObjectVariables->Add(hero);
        auto* a = Managed::New<VariableAction>();
        a->m_Float = Managed::New<FsmFloatVariable>(S("speed"));
        a->m_Float->m_UseVariable = true;
        a->m_Int = Managed::New<FsmIntVariable>();
        a->m_Int->m_Value = 12;
        a->m_V3 = Managed::New<FsmVector3Variable>();
        a->m_V3->m_Value = VivovEngine::Vector3(1, 2, 3);
        a->m_Color = Managed::New<FsmColorVariable>();
        a->m_Color->m_Value = VivovEngine::Color(1, 0, 0, 1);
        a->m_Quat = Managed::New<FsmQuaternionVariable>();
        a->m_Quat->m_Value = VivovEngine::Quaternion(0, 0, 1, 0);
        a->m_String = Managed::New<FsmStringVariable>();
        a->m_String->m_Value = S("words");
        a->m_Material = Managed::New<FsmMaterialVariable>();
        a->m_Material->m_Tooltip = S("tip");
        a->m_Owner = Managed::New<FsmOwnerDefault>();
        a->m_Owner->m_OwnerOption = 1;
        a->m_Owner->m_GameObject = Managed::New<FsmGameObjectVariable>(S("hero"));
        auto* b = static_cast<VariableAction*>(RoundTrip({a})->GetUnchecked(0));
        EXPECT_EQ(b->m_Float, m_Speed) << version;
        EXPECT_EQ(b->m_Int->m_Value, 12);
        EXPECT_FLOAT_EQ(b->m_V3->m_Value.z, 3);
        EXPECT_FLOAT_EQ(b->m_Color->m_Value.r, 1);
        EXPECT_FLOAT_EQ(b->m_Quat->m_Value.z, 1);
        EXPECT_EQ(Managed::ToUTF8(b->m_String->m_Value), "words");
        ASSERT_NE(b->m_Material, nullptr);
        EXPECT_NE(b->m_Material, a->m_Material); // unnamed material variables are copies
        EXPECT_EQ(Managed::ToUTF8(b->m_Material->m_Tooltip), "tip");
        EXPECT_NE(b->m_Bool, nullptr); // an absent variable loads as a fresh one
        ASSERT_NE(b->m_Target, nullptr);
        EXPECT_EQ(b->m_Owner->m_OwnerOption, 1);
        // The machine's game-object variable of that name replaces the stored one.
        EXPECT_EQ(b->m_Owner->m_GameObject, hero);
        if (version == 2)
        {
            // Unnamed typed variables are the list entries themselves, shared by every load.
            auto* again = static_cast<VariableAction*>(m_State->m_ActionData->LoadActions(m_State)->GetUnchecked(0));
            EXPECT_EQ(again->m_Int, b->m_Int);
        }
    }
}

TEST_F(ActionDataTest, HandBuiltLegacyRecordReadsTheByteStore)
{
    m_Machine->m_DataVersion = 1;
    auto* d = m_State->m_ActionData;
    d->m_ActionTypeNames->Add(S("DataTests.VariableAction"));
    d->m_ActionFirstParams->Add(0);
    d->m_ActionLayoutHashes->Add(FsmActionData::GetActionTypeHash(Managed::ClassOf<VariableAction*>()));
    // floatVar: an unnamed 1.5 record; intVar: a record naming nothing the machine has.
    FsmBytes bytes{0x00, 0x00, 0xC0, 0x3F, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00};
    for (uint8_t b : bytes)
        d->m_ByteStore->Add(b);
    const auto& fields = FsmActionData::GetFields(Managed::ClassOf<VariableAction*>());
    for (size_t i = 0; i < fields.size(); ++i)
    {
        d->m_ParamFieldNames->Add(S(fields[i]->GetName().c_str()));
        d->m_ParamKinds->Add(FsmActionData::GetParamKind(fields[i]->GetType().GetClass()));
        d->m_ParamValuePositions->Add(i == 0 ? 0 : i == 1 ? 5 : 0);
        d->m_ParamByteCounts->Add(i == 0 ? 5 : i == 1 ? 5 : 0);
    }
    auto* a = static_cast<VariableAction*>(d->LoadActions(m_State)->GetUnchecked(0));
    EXPECT_FLOAT_EQ(a->m_Float->m_Value, 1.5f);
    EXPECT_EQ(a->m_Int->m_Value, 9);
    EXPECT_TRUE(a->m_Enabled);
    EXPECT_TRUE(a->m_PersistedFlag);
}

TEST_F(ActionDataTest, ArraysNestedClassesAndObjectReferences)
{
    m_Machine->m_DataVersion = 2;
    ::GameObject* native = StateKitTests::MakeObject("data object");
    auto* a = Managed::New<CollectionAction>();
    a->m_Values = Managed::ArrayOf<float>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        a->m_Values->GetUnchecked(i) = 0.5f * static_cast<float>(i + 1);
    a->m_Point = Managed::New<Point>();
    a->m_Point->m_Weight = 3.0f;
    a->m_Point->m_Count = Managed::New<FsmIntVariable>();
    a->m_Point->m_Count->m_Value = 4;
    a->m_Points = Managed::ArrayOf<Point*>::New(2);
    a->m_Points->GetUnchecked(1) = Managed::New<Point>();
    a->m_Points->GetUnchecked(1)->m_Weight = 11.0f;
    a->m_Go = StateKitTests::Wrapper(native);
    a->m_AnyObject = StateKitTests::Wrapper(native);
    auto* empty = Managed::New<CollectionAction>();
    auto loaded = RoundTrip({a, empty});
    auto* b = static_cast<CollectionAction*>(loaded->GetUnchecked(0));
    ASSERT_NE(b->m_Values, nullptr);
    ASSERT_EQ(b->m_Values->GetLength(), 3);
    EXPECT_FLOAT_EQ(b->m_Values->GetUnchecked(2), 1.5f);
    ASSERT_NE(b->m_Point, nullptr);
    EXPECT_FLOAT_EQ(b->m_Point->m_Weight, 3.0f);
    EXPECT_EQ(b->m_Point->m_Count->m_Value, 4);
    ASSERT_EQ(b->m_Points->GetLength(), 2);
    EXPECT_FLOAT_EQ(b->m_Points->GetUnchecked(1)->m_Weight, 11.0f);
    EXPECT_EQ(b->m_Go, a->m_Go);
    EXPECT_EQ(b->m_AnyObject, a->m_AnyObject);
    // A field declared as the base object type is stored as a plain object reference.
    auto* d = m_State->m_ActionData;
    int32_t anyObjectParams = 0;
    for (int32_t i = 0; i < d->m_ParamFieldNames->GetCount(); ++i)
        if (Managed::ToUTF8(d->m_ParamFieldNames->Get(i)) == "anyObject")
        {
            EXPECT_EQ(d->m_ParamKinds->Get(i), FsmParamKind::ObjectReference);
            ++anyObjectParams;
        }
    EXPECT_EQ(anyObjectParams, 2);
    auto* c = static_cast<CollectionAction*>(loaded->GetUnchecked(1));
    ASSERT_NE(c->m_Values, nullptr);
    EXPECT_EQ(c->m_Values->GetLength(), 0);

    // A nested field whose name no longer exists keeps the constructed default.
    for (int32_t i = 0; i < d->m_ParamFieldNames->GetCount(); ++i)
        if (Managed::ToUTF8(d->m_ParamFieldNames->Get(i)) == "weight")
            d->m_ParamFieldNames->Set(i, S("gone"));
    auto* renamed = static_cast<CollectionAction*>(d->LoadActions(m_State)->GetUnchecked(0));
    EXPECT_FLOAT_EQ(renamed->m_Point->m_Weight, 7.0f);
    EXPECT_EQ(renamed->m_Point->m_Count->m_Value, 4);
    StateKitTests::DestroyObject(native);
}

TEST_F(ActionDataTest, UnknownTypesBecomeMissingActionsAndOutdatedNamesAreFixed)
{
    auto* d = m_State->m_ActionData;
    d->m_ActionTypeNames->Add(S("Gone.Namespace.VanishedAction"));
    d->m_ActionDisplayNames->Add(S("ignored"));
    d->m_ActionFirstParams->Add(0);
    d->m_ActionLayoutHashes->Add(0);
    d->m_ActionTypeNames->Add(S("RenamedAction"));
    d->m_ActionFirstParams->Add(0);
    d->m_ActionLayoutHashes->Add(FsmActionData::GetActionTypeHash(Managed::ClassOf<RenamedAction*>()));
    d->m_ParamKinds->Add(FsmParamKind::Integer);
    d->m_ParamFieldNames->Add(S("value"));
    d->m_ParamValuePositions->Add(0);
    d->m_ParamByteCounts->Add(4);
    for (uint8_t b : FsmByteCodec::IntToBytes(31))
        d->m_ByteStore->Add(b);
    m_Machine->m_UpgradePending = false;
    auto loaded = d->LoadActions(m_State);
    ASSERT_EQ(loaded->GetLength(), 2);
    auto* missing = dynamic_cast<FsmMissingAction*>(loaded->GetUnchecked(0));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(Managed::ToUTF8(missing->m_ActionName), "VanishedAction");
    EXPECT_EQ(missing->m_Name, nullptr);
    auto* renamed = dynamic_cast<RenamedAction*>(loaded->GetUnchecked(1));
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->m_Value, 31);
    EXPECT_TRUE(m_Machine->m_UpgradePending);
    EXPECT_EQ(Managed::ToUTF8(d->m_ActionTypeNames->Get(1)), "StateKit.Actions.RenamedAction");
}

TEST_F(ActionDataTest, ChangedFieldLayoutsRecoverByNameWithConversions)
{
    m_Machine->m_DataVersion = 2;
    ::GameObject* native = StateKitTests::MakeObject("recovery target");
    auto* old = Managed::New<OldShapeAction>();
    old->m_Speed = 6.5f;
    old->m_OldName = 3;
    old->m_Target = StateKitTests::Wrapper(native);
    old->m_Steps = Managed::ArrayOf<float>::New(2);
    old->m_Steps->GetUnchecked(0) = 1.0f;
    old->m_Steps->GetUnchecked(1) = 2.0f;
    old->m_Mood = Mood::Happy;
    RoundTrip({old});
    auto* d = m_State->m_ActionData;
    d->m_ActionTypeNames->Set(0, S("DataTests.NewShapeAction"));
    auto* a = dynamic_cast<NewShapeAction*>(d->LoadActions(m_State)->GetUnchecked(0));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->m_WasReset);
    ASSERT_NE(a->m_Speed, nullptr);
    EXPECT_FLOAT_EQ(a->m_Speed->m_Value, 6.5f);
    EXPECT_EQ(a->m_NewName, 0);
    ASSERT_NE(a->m_Target, nullptr);
    EXPECT_EQ(a->m_Target->m_OwnerOption, 1);
    EXPECT_EQ(a->m_Target->m_GameObject->m_Value, old->m_Target);
    ASSERT_NE(a->m_Steps, nullptr);
    ASSERT_EQ(a->m_Steps->GetLength(), 2);
    EXPECT_FLOAT_EQ(a->m_Steps->GetUnchecked(1)->m_Value, 2.0f);
    ASSERT_NE(a->m_Mood, nullptr);
    EXPECT_EQ(a->m_Mood->m_IntValue, 1);
    StateKitTests::DestroyObject(native);
}

TEST_F(ActionDataTest, CopiesOwnTheirVariablesAndClearingEmptiesTheRecord)
{
    m_Machine->m_DataVersion = 2;
    auto* a = Managed::New<VariableAction>();
    a->m_Float = Managed::New<FsmFloatVariable>();
    a->m_Float->m_Value = 2.0f;
    a->m_Material = Managed::New<FsmMaterialVariable>();
    RoundTrip({a});
    FsmActionData* copy = m_State->m_ActionData->Copy();
    copy->m_FloatVariables->Get(0)->m_Value = 9.0f;
    EXPECT_FLOAT_EQ(m_State->m_ActionData->m_FloatVariables->Get(0)->m_Value, 2.0f);
    EXPECT_EQ(copy->m_ObjectVariables->Get(0)->GetClass(), Managed::ClassOf<FsmObjectVariable*>());
    FsmState* other = Managed::New<FsmState>(m_Machine);
    other->m_ActionData = copy;
    auto* b = static_cast<VariableAction*>(copy->LoadActions(other)->GetUnchecked(0));
    EXPECT_FLOAT_EQ(b->m_Float->m_Value, 9.0f);
    ASSERT_NE(b->m_Material, nullptr);
    EXPECT_EQ(b->m_Material->GetClass(), Managed::ClassOf<FsmMaterialVariable*>());

    FsmActionData* fresh = Managed::New<FsmActionData>()->Copy();
    EXPECT_EQ(fresh->m_ActionTypeNames->GetCount(), 0);
    EXPECT_EQ(fresh->m_StringValues, nullptr);
    copy->ClearActionData();
    EXPECT_EQ(copy->get_ActionCount(), 0);
    EXPECT_EQ(copy->m_FloatVariables, nullptr);
    EXPECT_EQ(copy->m_ParamCursor, 0);
}

TEST_F(ActionDataTest, LoadingReportCollectsOnlyInTheAuthoringEnvironment)
{
    bool savedEditor = FsmGlobals::s_IsEditor;
    FsmActionReport::Clear();
    FsmGlobals::s_IsEditor = false;
    FsmActionReport::LogError(nullptr, m_State, nullptr, 0, S("p"), S("broken"));
    EXPECT_EQ(FsmActionReport::get_Count(), 0);
    EXPECT_EQ(FsmActionReport::get_ConsoleCount(), 1);
    FsmGlobals::s_IsEditor = true;
    FsmActionReport::LogError(nullptr, m_State, nullptr, 0, S("p"), S("broken"));
    FsmActionReport::LogError(nullptr, m_State, nullptr, 0, S("p"), S("broken"));
    EXPECT_EQ(FsmActionReport::get_Count(), 1);
    EXPECT_EQ(FsmActionReport::get_ConsoleCount(), 3);
    FsmActionReport::RemoveEntriesOf(nullptr);
    EXPECT_EQ(FsmActionReport::get_Count(), 0);
    FsmGlobals::s_IsEditor = savedEditor;
    FsmActionReport::Clear();
}
} // namespace
