// vivov: own unit (uses the toy actions and the bench)
// The shape every action shares: the registry over every registered action (stored names, the
// loader's descriptor against the declaration, Reset's defaults, the writer -> record -> loader
// round trip, layout hashes), the missing-action placeholder, and the toy actions on the bench.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Transform.h"
#include "statemachine/runtime/tests/ToyActions.h"

using namespace StateKit;
using namespace ToyActions;
using Managed::Class;
using Managed::ManagedObject;
using Managed::String;

namespace
{
// Deep value equality over the registered fields (references to engine objects and events by
// identity or name).
bool SameValue(const Class* type, const void* a, const void* b, int depth = 0);

bool SameObject(ManagedObject* x, ManagedObject* y, int depth)
{
    if (x == y)
        return true;
    if (x == nullptr || y == nullptr || x->GetClass() != y->GetClass() || depth > 8)
        return false;
    const Class* c = x->GetClass();
    if (c == Managed::ClassOf<String*>())
        return Managed::StringEquals(static_cast<String*>(x), static_cast<String*>(y));
    if (c == Managed::ClassOf<FsmEvent*>())
        return Managed::StringEquals(static_cast<FsmEvent*>(x)->m_Name, static_cast<FsmEvent*>(y)->m_Name);
    if (c->IsSubclassOf(Managed::ManagedClassOf<VivovEngine::Object>::Get()))
        return false;
    if (c->IsArray())
    {
        auto* ax = static_cast<Managed::Array*>(x);
        auto* ay = static_cast<Managed::Array*>(y);
        if (ax->GetLength() != ay->GetLength())
            return false;
        const Class* e = c->GetElementClass();
        for (int32_t i = 0; i < ax->GetLength(); ++i)
            if (!SameValue(e, ax->GetElementAddress(i, e->GetStorageSize()), ay->GetElementAddress(i, e->GetStorageSize()), depth + 1))
                return false;
        return true;
    }
    for (const Class* k = c; k != nullptr; k = k->GetParent())
        for (const Managed::Field* f : k->GetFields())
            if (!f->IsStatic() &&
                !SameValue(f->GetType().GetClass(), reinterpret_cast<const uint8_t*>(x) + f->GetOffset(),
                           reinterpret_cast<const uint8_t*>(y) + f->GetOffset(), depth + 1))
                return false;
    return true;
}

bool SameValue(const Class* type, const void* a, const void* b, int depth)
{
    if (type == nullptr)
        return true;
    if (type->IsValueType())
        return std::memcmp(a, b, type->GetValueSize()) == 0;
    ManagedObject* x = nullptr;
    ManagedObject* y = nullptr;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return SameObject(x, y, depth);
}

FsmAction* NewAction(const Class* type)
{
    ManagedObject* o = Managed::AllocateObject(type);
    Managed::RunDefaultConstructor(o, nullptr);
    return static_cast<FsmAction*>(o);
}

// A value for a parameter that Reset leaves empty, so that the round trip has something to carry.
void FillEmpty(const FsmParamDeclaration& p, FsmAction* action)
{
    void* slot = reinterpret_cast<uint8_t*>(action) + p.offset;
    ManagedObject* current = nullptr;
    if (p.type->IsValueType())
        return;
    std::memcpy(&current, slot, sizeof current);
    if (current != nullptr)
        return;
    ManagedObject* value = nullptr;
    if (p.type == Managed::ClassOf<FsmEvent*>())
        value = FsmEvent::GetFsmEvent(String::New("ToyEvent"));
    else if (p.type == Managed::ClassOf<String*>())
        value = String::New("text");
    else if (p.type->IsArray())
    {
        const Class* e = p.type->GetElementClass();
        auto* array = Managed::Array::New(e, 2);
        for (int32_t i = 0; i < 2; ++i)
        {
            ManagedObject* element = e == Managed::ClassOf<FsmEvent*>() ? static_cast<ManagedObject*>(FsmEvent::GetFsmEvent(String::New("E" + std::to_string(i))))
                                                                      : Managed::AllocateObject(e);
            if (e != Managed::ClassOf<FsmEvent*>())
                Managed::RunDefaultConstructor(element, nullptr);
            std::memcpy(array->GetElementAddress(i, e->GetStorageSize()), &element, sizeof element);
        }
        value = array;
    }
    else
    {
        value = Managed::AllocateObject(p.type);
        Managed::RunDefaultConstructor(value, nullptr);
    }
    std::memcpy(slot, &value, sizeof value);
}

class ActionShape : public ::testing::Test
{
protected:
    void SetUp() override { RegisterToyActions(); }
};
} // namespace

TEST_F(ActionShape, EveryRegisteredActionKeepsItsDeclarationThroughDescriptorResetAndRoundTrip)
{
    ASSERT_GE(FsmActionRegistry::All().size(), 4u);
    std::set<std::string> names;
    for (const FsmActionDeclaration& d : FsmActionRegistry::All())
    {
        SCOPED_TRACE(d.storedName);
        EXPECT_TRUE(names.insert(d.storedName).second) << "stored names are unique";
        EXPECT_EQ(FsmReflection::FindType(String::New(d.storedName)), d.type);

        // The loader's descriptor lists the declared parameters, in declaration order.
        std::vector<FsmParamDescriptor> descriptor = FsmActionRegistry::Describe(d.type);
        ASSERT_EQ(descriptor.size(), d.params.size());
        for (size_t i = 0; i < d.params.size(); ++i)
        {
            EXPECT_EQ(descriptor[i].fieldName, d.params[i].name);
            EXPECT_EQ(descriptor[i].fieldType, d.params[i].type);
            EXPECT_EQ(descriptor[i].objectType, d.params[i].objectType);
            EXPECT_NE(descriptor[i].kind, FsmParamKind::Unsupported) << d.params[i].name;
        }

        // Reset gives every parameter its declared default; a kept one keeps what it had.
        FsmAction* action = NewAction(d.type);
        for (const FsmParamDeclaration& p : d.params)
            if (p.defaultKind == FsmParamDefault::Kept && p.type == Managed::ClassOf<int32_t>())
                *reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(action) + p.offset) = 41;
        action->ResetParameters();
        FsmAction* expected = NewAction(d.type);
        for (const FsmParamDeclaration& p : d.params)
        {
            const void* got = reinterpret_cast<const uint8_t*>(action) + p.offset;
            switch (p.defaultKind)
            {
                case FsmParamDefault::Unset:
                {
                    std::vector<uint8_t> zero(p.type->GetStorageSize(), 0);
                    EXPECT_EQ(std::memcmp(got, zero.data(), zero.size()), 0) << p.name;
                    break;
                }
                case FsmParamDefault::None:
                {
                    NamedVariable* v = nullptr;
                    std::memcpy(&v, got, sizeof v);
                    ASSERT_NE(v, nullptr) << p.name;
                    EXPECT_TRUE(v->IsNone()) << p.name;
                    break;
                }
                case FsmParamDefault::Constant:
                    p.writeDefault(reinterpret_cast<uint8_t*>(expected) + p.offset);
                    EXPECT_TRUE(SameValue(p.type, got, reinterpret_cast<const uint8_t*>(expected) + p.offset)) << p.name;
                    break;
                case FsmParamDefault::Kept:
                    if (p.type == Managed::ClassOf<int32_t>())
                        EXPECT_EQ(*static_cast<const int32_t*>(got), 41) << p.name;
                    break;
            }
        }

        // Writer -> stored record -> loader gives equal values, with the loader's own layout hash.
        for (const FsmParamDeclaration& p : d.params)
            FillEmpty(p, action);
        Fsm* machine = Fsm::NewMachine();
        FsmState* state = Managed::New<FsmState>(machine);
        auto* data = Managed::New<FsmActionData>();
        data->SaveAction(machine, action);
        ASSERT_EQ(data->m_ActionLayoutHashes->GetCount(), 1);
        EXPECT_EQ(data->m_ActionLayoutHashes->Get(0), FsmActionData::GetActionTypeHash(d.type));
        EXPECT_EQ(FsmActionData::GetActionTypeHash(d.type),
                  FsmActionData::ComputeHash(String::New(FsmActionRegistry::LayoutHashInput(d.type))));
        Managed::ArrayOf<FsmAction*> loaded = data->LoadActions(state);
        ASSERT_EQ(loaded->GetLength(), 1);
        FsmAction* back = loaded->GetUnchecked(0);
        ASSERT_EQ(back->GetClass(), d.type);
        for (const FsmParamDeclaration& p : d.params)
            EXPECT_TRUE(SameValue(p.type, reinterpret_cast<const uint8_t*>(action) + p.offset,
                                  reinterpret_cast<const uint8_t*>(back) + p.offset))
                << p.name;
    }
}

TEST_F(ActionShape, AnUnknownStoredNameBecomesTheMissingActionPlaceholder)
{
    Fsm* machine = Fsm::NewMachine();
    FsmState* state = Managed::New<FsmState>(machine);
    auto* data = Managed::New<FsmActionData>();
    data->SaveAction(machine, NewAction(FsmActionRegistry::All().front().type));
    data->m_ActionTypeNames->Set(0, String::New("StateKit.Actions.NoSuchToy"));
    TestLog::Open();
    Managed::ArrayOf<FsmAction*> loaded = data->LoadActions(state);
    TestLog::Close();
    ASSERT_EQ(loaded->GetLength(), 1);
    auto* missing = static_cast<FsmMissingAction*>(Managed::IsInstanceOf(loaded->GetUnchecked(0), Managed::ManagedClassOf<FsmMissingAction>::Get()));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(Managed::ToUTF8(missing->m_ActionName), "NoSuchToy");
}

TEST_F(ActionShape, ToysRunOnTheBench)
{
    {
        // A step that runs every frame, bound to a variable of the machine through stored data.
        ActionBench bench;
        FsmFloatVariable* total = bench.DeclareFloat("Total", 1.0f);
        auto* add = Managed::New<ToyFloatAdd>();
        add->ResetParameters();
        add->floatVariable = Managed::New<FsmFloatVariable>(String::New("Total"));
        add->add = FsmFloatVariable::FromValue(0.5f);
        add->everyFrame = true;
        Fsm* scratch = Fsm::NewMachine();
        auto* data = Managed::New<FsmActionData>();
        data->SaveAction(scratch, add);
        bench.Start({});
        Managed::ArrayOf<FsmAction*> built = data->LoadActions(Managed::New<FsmState>(bench.Machine()));
        ASSERT_EQ(built->GetLength(), 1);
        EXPECT_EQ(static_cast<ToyFloatAdd*>(built->GetUnchecked(0))->floatVariable, total) << "named variables are the machine's own";
    }
    {
        ActionBench bench;
        FsmFloatVariable* total = bench.DeclareFloat("Total", 0.0f);
        auto* add = Managed::New<ToyFloatAdd>();
        add->ResetParameters();
        add->floatVariable = total;
        add->everyFrame = true;
        bench.Start({add});
        bench.Frame(3);
        EXPECT_FLOAT_EQ(total->get_Value(), 1.0f + 1.0f + 3.0f) << "enter, the start frame's update, then three frames";
    }
    {
        ActionBench bench;
        auto* compare = Managed::New<ToyIntCompare>();
        compare->ResetParameters();
        compare->integer1 = FsmIntVariable::FromValue(2);
        compare->integer2 = FsmIntVariable::FromValue(5);
        compare->lessThan = FsmEvent::GetFsmEvent(String::New("Less"));
        compare->greaterThan = FsmEvent::GetFsmEvent(String::New("More"));
        bench.Start({compare}, {"Less"});
        EXPECT_EQ(Managed::ToUTF8(bench.Machine()->get_ActiveStateName()), "Done");
        ASSERT_FALSE(bench.Events().empty());
        EXPECT_EQ(bench.Events().front(), "Less");
    }
    {
        ActionBench bench;
        FsmStringVariable* pick = bench.DeclareString("Pick", "pear");
        auto* sw = Managed::New<ToyStringSwitch>();
        sw->ResetParameters();
        sw->stringVariable = pick;
        sw->compareTo = Managed::ArrayOf<FsmStringVariable*>::New(2);
        sw->compareTo->GetUnchecked(0) = FsmStringVariable::FromValue(String::New("apple"));
        sw->compareTo->GetUnchecked(1) = FsmStringVariable::FromValue(String::New("pear"));
        sw->sendEvent = Managed::ArrayOf<FsmEvent*>::New(2);
        sw->sendEvent->GetUnchecked(0) = FsmEvent::GetFsmEvent(String::New("Apple"));
        sw->sendEvent->GetUnchecked(1) = FsmEvent::GetFsmEvent(String::New("Pear"));
        bench.Start({sw}, {"Apple", "Pear"});
        ASSERT_EQ(bench.Events().size(), 1u);
        EXPECT_EQ(bench.Events()[0], "Pear");
    }
    {
        // The component cache looks the transform up once while the target stays the same.
        ActionBench bench;
        auto* move = Managed::New<ToyMoveTo>();
        move->ResetParameters();
        EXPECT_TRUE(move->position->IsNone());
        move->position = FsmVector3Variable::FromValue(VivovEngine::Vector3{1.0f, 0.0f, 0.0f});
        bench.Start({move});
        bench.Frame(10);
        VivovEngine::Vector3 at = StateKitTests::Wrapper(bench.Object())->transform()->position();
        EXPECT_FLOAT_EQ(at.x, 1.0f);
        EXPECT_EQ(move->lookups, 1);
    }
    {
        // The bench seeds the engine's random numbers: two benches with one seed draw alike.
        float first = 0.0f;
        {
            ActionBench bench(7);
            first = VivovEngine::Random::Range(0.0f, 1.0f);
        }
        ActionBench again(7);
        EXPECT_FLOAT_EQ(VivovEngine::Random::Range(0.0f, 1.0f), first);
    }
}
