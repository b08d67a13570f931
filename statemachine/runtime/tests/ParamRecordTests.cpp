// vivov: own unit (a record action class registered under its own name)
// Parameter records: the array variable, the any-type value holder, variable overrides, the
// template runner (with a sub-machine), the property binding over a member path, call arguments
// and layout options; and their loading from stored action data, bound to the machine's variables.

#include <gtest/gtest.h>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Resources.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/FsmActionShape.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

using namespace StateKit;
using Managed::ManagedObject;
using Managed::String;
using VivovEngine::Color;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace RecordTests
{
enum class Fruit : int32_t
{
    Apple = 0,
    Pear = 3,
};

class RecordAction : public FsmAction
{
public:
    using Super = FsmAction;
    FsmAnyValue* value = nullptr;
    FsmCallArguments* call = nullptr;
    FsmLayoutOption* layout = nullptr;
    FsmPropertyBinding* binding = nullptr;
    FsmTemplateRunner* runner = nullptr;
    FsmAnimationCurveValue* curve = nullptr;
    FsmArray* array = nullptr;
    static auto Declaration()
    {
        return FsmActionTable<RecordAction>(FsmFresh("value", &RecordAction::value), FsmFresh("call", &RecordAction::call),
                                            FsmFresh("layout", &RecordAction::layout), FsmFresh("binding", &RecordAction::binding),
                                            FsmUnset("runner", &RecordAction::runner), FsmFresh("curve", &RecordAction::curve),
                                            FsmFresh("array", &RecordAction::array));
    }
};

// An enumeration parameter that became an enum variable restricted to Fruit.
class FruitAction : public FsmAction
{
public:
    using Super = FsmAction;
    FsmEnumVariable* fruit = nullptr;
    static const Managed::Class* FruitType() { return Managed::ClassOf<Fruit>(); }
    static auto Declaration()
    {
        return FsmActionTable<FruitAction>(FsmOfType(FsmUnset("fruit", &FruitAction::fruit), &FruitAction::FruitType));
    }
};

void Register()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    Managed::Image* image = Managed::CreateImage("StateKitRecordTests.dll");
    Managed::DefineEnum<Fruit>(image, "RecordTests", "Fruit").Value("Apple", Fruit::Apple).Value("Pear", Fruit::Pear);
    RegisterAction<RecordAction>(image, "RecordTests", "RecordAction");
    RegisterAction<FruitAction>(image, "RecordTests", "FruitAction");
}

template<class T>
ManagedObject* Box(T v)
{
    return Managed::BoxValue(Managed::ClassOf<T>(), &v);
}

template<class F>
std::string ThrownClass(F&& f)
{
    try
    {
        f();
    }
    catch (const Managed::ManagedThrow& t)
    {
        return t.GetException() != nullptr ? t.GetException()->GetClass()->GetName() : "?";
    }
    return "";
}

class ParamRecords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Register();
        TestLog::Open();
    }
    void TearDown() override { TestLog::Close(); }
};
} // namespace RecordTests

using namespace RecordTests;

TEST_F(ParamRecords, ArrayKeepsStoreAndLiveListApartUntilSaved)
{
    auto* a = Managed::New<FsmArray>(String::New("A"));
    EXPECT_EQ(a->get_BoxedValue(), nullptr);
    EXPECT_EQ(a->get_Length(), 0);
    a->m_ElementType = 0;
    a->m_FloatStore = Managed::ArrayOf<float>::New(2);
    a->m_FloatStore->GetUnchecked(0) = 1.5f;
    a->m_FloatStore->GetUnchecked(1) = 2.0f;
    a->BuildValues();
    ASSERT_EQ(a->get_Length(), 2);
    a->Set(0, Box(3.0f));
    EXPECT_EQ(Managed::UnboxAs<float>(a->Get(0)), 3.0f);
    EXPECT_EQ(a->m_FloatStore->GetUnchecked(0), 1.5f) << "the store waits for SaveChanges";
    a->SaveChanges();
    EXPECT_EQ(a->m_FloatStore->GetUnchecked(0), 3.0f);
    EXPECT_EQ(ThrownClass([&] { a->Get(2); }), "IndexOutOfRangeException");
    a->Set(1, String::New("x"));
    EXPECT_EQ(ThrownClass([&] { a->SaveChanges(); }), "InvalidCastException");
    a->Set(1, Box(2.0f));
    a->SaveChanges();

    // Colours grow with white entries; a negative length empties.
    auto* colours = Managed::New<FsmArray>(String::New("C"));
    colours->set_ElementType(7);
    colours->Resize(3);
    colours->Set(0, Box(Color{1.0f, 0.0f, 0.0f, 1.0f}));
    colours->SaveChanges();
    colours->Resize(5);
    EXPECT_EQ(Managed::UnboxAs<Color>(colours->Get(0)).g, 0.0f);
    EXPECT_EQ(Managed::UnboxAs<Color>(colours->Get(4)).g, 1.0f);
    colours->Resize(-2);
    EXPECT_EQ(colours->get_Length(), 0);

    // Changing the element type empties; two-float vectors are stored as four floats.
    auto* v = Managed::New<FsmArray>(String::New("V"));
    v->set_ElementType(5);
    v->Resize(1);
    v->Set(0, Box(Vector2{1.0f, 2.0f}));
    v->SaveChanges();
    EXPECT_EQ(v->m_VectorStore->GetUnchecked(0).z, 0.0f);
    v->set_ElementType(5);
    EXPECT_EQ(v->get_Length(), 1);
    v->set_ElementType(1);
    EXPECT_EQ(v->get_Length(), 0);

    // Enumerations store integers; a missing value becomes the 0 value; a non-enumeration object
    // type falls back to the placeholder enumeration.
    auto* e = Managed::New<FsmArray>(String::New("E"));
    e->set_ElementType(14);
    e->set_ObjectType(Managed::ClassOf<Fruit>());
    e->Resize(2);
    e->Set(0, Box(Fruit::Pear));
    e->SaveChanges();
    EXPECT_EQ(e->m_IntStore->GetUnchecked(0), 3);
    EXPECT_EQ(e->Get(1)->GetClass(), Managed::ClassOf<Fruit>());
    e->set_ObjectType(Managed::ClassOf<float>());
    EXPECT_EQ(e->get_ObjectType(), Managed::ClassOf<FsmDefaultEnum>());

    // A copy has the same values and its own store.
    auto* copy = Managed::New<FsmArray>(static_cast<const FsmArray*>(a));
    EXPECT_EQ(copy->m_ElementType, 0);
    ASSERT_EQ(copy->get_Length(), 2);
    EXPECT_NE(copy->m_FloatStore, a->m_FloatStore);
    EXPECT_EQ(Managed::ToUTF8(Managed::New<FsmArray>()->ToString()), "Empty");
}

TEST_F(ParamRecords, AnyValueKindsStoresAndBinding)
{
    EXPECT_EQ(FsmAnyValue::VariableTypeOfValueType(Managed::ClassOf<float>()), 0);
    EXPECT_EQ(FsmAnyValue::VariableTypeOfValueType(Managed::ManagedClassOf<VivovEngine::GameObject>::Get()), 3);
    EXPECT_EQ(FsmAnyValue::VariableTypeOfValueType(Managed::ManagedClassOf<VivovEngine::Object>::Get()), 12);
    EXPECT_EQ(FsmAnyValue::VariableTypeOfValueType(Managed::ClassOf<Fruit>()), 14);
    EXPECT_EQ(FsmAnyValue::VariableTypeOfValueType(Managed::ClassOf<Managed::ArrayOf<int32_t>>()), 13);
    EXPECT_EQ(FsmAnyValue::VariableTypeOfValueType(Managed::ClassOf<double>()), -1);

    auto ints = Managed::New<FsmAnyValue>(Managed::ClassOf<Managed::ArrayOf<int32_t>>());
    EXPECT_EQ(ints->m_Kind, 13);
    ASSERT_NE(ints->m_ArrayStore, nullptr);
    EXPECT_EQ(ints->m_ArrayStore->m_ElementType, 1);

    auto* colour = Managed::New<FsmAnyValue>(Managed::ClassOf<Color>());
    colour->SetBoxedValue(nullptr);
    EXPECT_EQ(colour->GetColorValue().r, 1.0f);
    auto* f = Managed::New<FsmAnyValue>(Managed::ClassOf<float>());
    EXPECT_EQ(ThrownClass([&] { f->SetBoxedValue(Box(int32_t{3})); }), "InvalidCastException");
    auto* go = Managed::New<FsmAnyValue>(Managed::ManagedClassOf<VivovEngine::GameObject>::Get());
    go->SetBoxedValue(String::New("not an object"));
    EXPECT_EQ(go->GetGameObjectValue(), nullptr);

    auto* v = Managed::New<FsmAnyValue>(Managed::ClassOf<Vector2>());
    v->SetVector2Value(Vector2{1.0f, 2.0f});
    EXPECT_EQ(v->GetVector3Value().z, 0.0f);

    // Binding a float holder to an integer variable takes the variable's kind and value; writes go
    // to that variable.
    auto* counter = Managed::New<FsmIntVariable>(String::New("Counter"));
    counter->m_Value = 9;
    f->SetNamedVar(counter);
    EXPECT_EQ(f->m_Kind, 1);
    EXPECT_EQ(f->m_IntStore, 9);
    EXPECT_EQ(f->GetNamedVar(), counter);
    f->SetBoxedValue(Box(int32_t{4}));
    EXPECT_EQ(counter->m_Value, 4);
    f->SetNamedVar(nullptr);
    EXPECT_EQ(f->m_IntStore, 4) << "unbinding keeps the stored value";
    EXPECT_NE(f->GetNamedVar(), counter);

    auto* unbound = Managed::New<FsmAnyValue>();
    unbound->m_IsBound = true;
    EXPECT_TRUE(unbound->HasEmptyBinding());
    unbound->SetBoxedValue(Box(1.0f));
    EXPECT_GE(TestLog::Entries().size(), 1u) << "a holder of no kind reports what it was given";
}

TEST_F(ParamRecords, OverridesAndTemplateRunnerMakeSubMachinesWithTheirValues)
{
    Fsm* templateMachine = StateKitTests::BuildMachine("S", {{"S", {}, {}}});
    auto* vars = templateMachine->m_Variables;
    auto add = [](auto*& list, auto* v) {
        using L = std::remove_reference_t<decltype(*list)>;
        if (list == nullptr)
            list = L::New();
        list->Add(v);
    };
    auto* speed = Managed::New<FsmFloatVariable>(String::New("Speed"));
    speed->m_Exposed = true;
    speed->m_Value = 1.0f;
    auto* lives = Managed::New<FsmIntVariable>(String::New("Lives"));
    lives->m_Exposed = true;
    auto* hidden = Managed::New<FsmIntVariable>(String::New("Hidden"));
    auto* label = Managed::New<FsmStringVariable>(String::New("Label"));
    label->m_Exposed = true;
    add(vars->m_FloatVariables, speed);
    add(vars->m_IntVariables, lives);
    add(vars->m_IntVariables, hidden);
    add(vars->m_StringVariables, label);
    auto* asset = VivovEngine::ScriptableObject::CreateInstance<FsmTemplate>();
    ASSERT_NE(asset, nullptr);
    asset->m_Machine = templateMachine;

    auto* runner = Managed::New<FsmTemplateRunner>();
    runner->SetTemplate(asset);
    ASSERT_EQ(runner->m_Overrides->GetLength(), 3) << "only exposed variables";
    EXPECT_EQ(Managed::ToUTF8(runner->m_Overrides->GetUnchecked(0)->m_Variable->m_Name), "Speed");
    runner->m_Overrides->GetUnchecked(0)->m_Value->m_FloatStore = 2.5f;

    // Renaming an exposed variable drops its override and adds a fresh one; kept ones keep values.
    label->m_Name = String::New("Title");
    runner->UpdateOverrides();
    ASSERT_EQ(runner->m_Overrides->GetLength(), 3);
    EXPECT_EQ(runner->m_Overrides->GetUnchecked(0)->m_Value->m_FloatStore, 2.5f);
    EXPECT_EQ(Managed::ToUTF8(runner->m_Overrides->GetUnchecked(2)->m_Variable->m_Name), "Title");

    // A copy shares the template and has its own overrides and no machine.
    auto* copy = Managed::New<FsmTemplateRunner>(runner);
    EXPECT_EQ(copy->m_Template, asset);
    EXPECT_NE(copy->m_Overrides->GetUnchecked(0), runner->m_Overrides->GetUnchecked(0));
    EXPECT_EQ(copy->m_RunFsm, nullptr);

    // Run as a sub-machine: the copy's variables take the override values; the template's do not.
    Fsm* host = StateKitTests::BuildMachine("A", {{"A", {}, {}}});
    StateKitTests::AddMachine(StateKitTests::MakeObject("Host", false), host);
    Fsm* sub = host->CreateSubMachine(runner);
    EXPECT_EQ(runner->m_Identifier, 0);
    EXPECT_EQ(sub->m_Host, host);
    EXPECT_EQ(sub->m_Variables->FindFloatVariable(String::New("Speed"))->m_Value, 2.5f);
    EXPECT_EQ(speed->m_Value, 1.0f);
    host->CreateSubMachine(copy);
    EXPECT_EQ(copy->m_Identifier, 1);

    // An override whose name exists nowhere writes nothing, and finds the variable once it exists.
    auto* ghost = Managed::New<FsmVariableOverride>(Managed::New<FsmVariableOverride>(runner->m_Overrides->GetUnchecked(0)));
    ghost->m_Variable->m_Name = String::New("Later");
    auto* set = Managed::New<FsmVariables>();
    ghost->ApplyTo(set);
    EXPECT_EQ(Managed::ToUTF8(ghost->m_Variable->m_Name), "Later");
    auto* later = Managed::New<FsmFloatVariable>(String::New("Later"));
    add(set->m_FloatVariables, later);
    ghost->ApplyTo(set);
    EXPECT_EQ(later->m_Value, 2.5f);
    EXPECT_EQ(ghost->m_Variable, later);
}

TEST_F(ParamRecords, PropertyBindingWritesAValueTypeMemberBackIntoItsHolder)
{
    ::GameObject* native = StateKitTests::MakeObject("Bound");
    VivovEngine::Transform* transform = StateKitTests::Wrapper(native)->transform();
    transform->set_position(Vector3{1.0f, 2.0f, 3.0f});

    auto* binding = Managed::New<FsmPropertyBinding>();
    binding->m_TargetObject->set_Value(transform);
    binding->SetPropertyPath(String::New("position.x"));
    EXPECT_EQ(binding->m_PropertyType, Managed::ClassOf<float>());
    EXPECT_EQ(binding->GetVariable(), binding->m_FloatParameter);
    binding->GetValue();
    EXPECT_EQ(binding->m_FloatParameter->m_Value, 1.0f);
    binding->m_FloatParameter->m_Value = 5.0f;
    binding->SetValue();
    Vector3 at = transform->position();
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.y, 2.0f);

    // A path that names no member clears the path and the member type.
    binding->SetPropertyPath(String::New("position..x"));
    EXPECT_EQ(binding->m_PropertyType, nullptr);
    EXPECT_EQ(binding->m_PropertyPath->GetLength(), 0);
    StateKitTests::DestroyObject(native);
}

TEST_F(ParamRecords, CallArgumentsShareOnlyTheObjectArgumentAndLayoutOptionsMapTheirKind)
{
    auto* call = Managed::New<FsmCallArguments>();
    call->m_ObjectParameter = Managed::New<FsmObjectVariable>();
    auto* copy = Managed::New<FsmCallArguments>(call);
    EXPECT_EQ(copy->m_ObjectParameter, call->m_ObjectParameter);
    EXPECT_NE(copy->m_FloatParameter, call->m_FloatParameter);
    EXPECT_EQ(call->m_ColorParameter->m_Value.a, 1.0f);

    auto* layout = Managed::New<FsmLayoutOption>();
    layout->m_Kind = FsmLayoutOptionKind::MaxHeight;
    layout->m_FloatValue->m_Value = 40.0f;
    GUILayoutOption* option = layout->GetLayoutOption();
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->m_Type, 5);
    EXPECT_EQ(Managed::UnboxAs<float>(option->m_Value), 40.0f);
    layout->m_Kind = static_cast<FsmLayoutOptionKind>(8);
    EXPECT_EQ(layout->GetLayoutOption(), nullptr);
}

TEST_F(ParamRecords, RecordsLoadFromStoredDataBoundToTheMachinesVariables)
{
    Fsm* machine = StateKitTests::BuildMachine("S", {{"S", {}, {}}});
    auto* score = Managed::New<FsmIntVariable>(String::New("Score"));
    score->m_Value = 11;
    auto* width = Managed::New<FsmFloatVariable>(String::New("Width"));
    width->m_Value = 64.0f;
    machine->m_Variables->m_IntVariables = Managed::List<FsmIntVariable*>::New();
    machine->m_Variables->m_IntVariables->Add(score);
    machine->m_Variables->m_FloatVariables = Managed::List<FsmFloatVariable*>::New();
    machine->m_Variables->m_FloatVariables->Add(width);

    auto* action = Managed::New<RecordAction>();
    action->ResetParameters();
    action->value->m_Kind = 1;
    action->value->m_BoundName = String::New("Score");
    action->value->m_IsBound = true;
    action->call->m_IntParameter = Managed::New<FsmIntVariable>(String::New("Score"));
    action->call->m_FunctionName = String::New("Jump");
    action->layout->m_Kind = FsmLayoutOptionKind::Width;
    action->layout->m_FloatValue = Managed::New<FsmFloatVariable>(String::New("Width"));
    action->binding->m_PropertyPath = String::New("position");
    action->array->set_ElementType(4);
    action->array->Resize(1);
    action->array->Set(0, String::New("one"));
    action->array->SaveChanges();

    for (int32_t version : {1, 2})
    {
        SCOPED_TRACE(version);
        machine->m_DataVersion = version;
        auto* data = Managed::New<FsmActionData>();
        data->SaveAction(machine, action);
        FsmActionData* copied = data->Copy();
        EXPECT_NE(copied->m_AnyValues->Get(0), data->m_AnyValues->Get(0)) << "copies have their own records";
        Managed::ArrayOf<FsmAction*> loaded = copied->LoadActions(Managed::New<FsmState>(machine));
        ASSERT_EQ(loaded->GetLength(), 1);
        auto* back = static_cast<RecordAction*>(loaded->GetUnchecked(0));
        EXPECT_EQ(back->value->GetNamedVar(), score);
        EXPECT_EQ(back->value->m_IntStore, 11);
        EXPECT_EQ(back->call->m_IntParameter, score);
        EXPECT_EQ(Managed::ToUTF8(back->call->m_FunctionName), "Jump");
        EXPECT_EQ(back->layout->m_FloatValue, width);
        EXPECT_EQ(Managed::ToUTF8(back->binding->m_PropertyPath), "position");
        EXPECT_EQ(back->runner, nullptr) << "an absent runner stays absent";
        ASSERT_NE(back->curve, nullptr);
        EXPECT_NE(back->curve->m_Curve, nullptr);
        ASSERT_EQ(back->array->get_Length(), 1);
        EXPECT_EQ(Managed::ToUTF8(static_cast<String*>(back->array->Get(0))), "one");
    }
}

TEST_F(ParamRecords, AnEnumerationStoredAsAValueRecoversIntoTheAttributesEnumerationType)
{
    Fsm* machine = StateKitTests::BuildMachine("S", {{"S", {}, {}}});
    auto* d = Managed::New<FsmActionData>();
    d->m_ActionTypeNames->Add(String::New("RecordTests.FruitAction"));
    d->m_ActionFirstParams->Add(0);
    d->m_ActionLayoutHashes->Add(12345); // the old layout
    d->m_ActionEnabled->Add(true);
    d->m_ParamKinds->Add(FsmParamKind::Enum);
    d->m_ParamFieldNames->Add(String::New("fruit"));
    d->m_ParamValuePositions->Add(0);
    d->m_ParamByteCounts->Add(4);
    for (uint8_t b : FsmByteCodec::IntToBytes(3))
        d->m_ByteStore->Add(b);
    Managed::ArrayOf<FsmAction*> loaded = d->LoadActions(Managed::New<FsmState>(machine));
    ASSERT_EQ(loaded->GetLength(), 1);
    auto* action = static_cast<FruitAction*>(loaded->GetUnchecked(0));
    ASSERT_NE(action->fruit, nullptr);
    EXPECT_EQ(action->fruit->get_EnumType(), Managed::ClassOf<Fruit>());
    EXPECT_EQ(action->fruit->m_IntValue, 3);
    EXPECT_EQ(FsmActionRegistry::Describe(Managed::ClassOf<FruitAction*>())[0].objectType, Managed::ClassOf<Fruit>());
}
