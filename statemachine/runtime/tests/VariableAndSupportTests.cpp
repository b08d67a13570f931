// vivov: own unit (its file-scope names clash with other test files in a batch)
// Typed variables, variable sets, the activity log, the execution stack, the clock and the
// preference and globals assets.

#include <gtest/gtest.h>

#include "platform/managed/Corlib.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/tests/StateMachineTestSupport.h"

using namespace StateKit;
using Managed::String;

namespace
{
String* S(const char* text)
{
    return String::New(text);
}

template<class T>
Managed::ManagedObject* Box(T v)
{
    return Managed::BoxValue(Managed::ClassOf<T>(), &v);
}

template<class V>
Managed::List<V*>* ListOf(std::initializer_list<V*> items)
{
    auto* l = Managed::List<V*>::New();
    for (V* v : items)
        l->Add(v);
    return l;
}
} // namespace

TEST(FsmVariable, NoneAndNamingRules)
{
    auto* unnamed = Managed::New<FsmFloatVariable>(S(""));
    EXPECT_FALSE(unnamed->m_UseVariable);
    EXPECT_FALSE(unnamed->IsNone());
    auto* named = Managed::New<FsmFloatVariable>(S("Speed"));
    EXPECT_TRUE(named->UsesVariable());
    named->m_Name = S("");
    EXPECT_TRUE(named->IsNone());
    EXPECT_FALSE(named->UsesVariable());
    EXPECT_TRUE(NamedVariable::IsNoneOrAbsent(named));
    EXPECT_TRUE(NamedVariable::IsNoneOrAbsent(nullptr));
    // Ordinal name order: upper-case B before lower-case a; a non-variable compares equal.
    EXPECT_LT(Managed::New<FsmIntVariable>(S("B"))->CompareTo(Managed::New<FsmIntVariable>(S("a"))), 0);
    EXPECT_EQ(Managed::New<FsmIntVariable>(S("B"))->CompareTo(S("x")), 0);
}

TEST(FsmVariable, LinkedReadsFollowTheLinkedVariablesViews)
{
    struct Case
    {
        NamedVariable* linked;
        float asFloat;
        bool asBool;
    };
    auto* f09 = FsmFloatVariable::FromValue(0.9f);
    auto* f12 = FsmFloatVariable::FromValue(1.2f);
    auto* i3 = FsmIntVariable::FromValue(3);
    auto* b = FsmBoolVariable::FromValue(true);
    auto* s25 = FsmStringVariable::FromValue(S("2.5"));
    auto* sWord = FsmStringVariable::FromValue(S("word"));
    const Case cases[] = {
        {f09, 0.0f, false}, // a float variable gives no float view of its own
        {f12, 0.0f, true},  {i3, 3.0f, true}, {b, 0.0f, true}, {s25, 2.5f, true}, {sWord, 0.0f, false},
    };
    for (const Case& c : cases)
    {
        auto* asFloat = Managed::New<FsmFloatVariable>(S("x"));
        asFloat->m_Value = 42.0f;
        asFloat->m_LinkedVariable = c.linked;
        auto* asBool = Managed::New<FsmBoolVariable>(S("x"));
        asBool->m_LinkedVariable = c.linked;
        EXPECT_FLOAT_EQ(asFloat->get_Value(), c.asFloat) << Managed::ToUTF8(c.linked->ToString());
        EXPECT_EQ(asBool->get_Value(), c.asBool) << Managed::ToUTF8(c.linked->ToString());
        // A clone reads its own stored value.
        EXPECT_FLOAT_EQ(static_cast<FsmFloatVariable*>(asFloat->Clone())->get_Value(), 42.0f);
    }
    auto* asInt = Managed::New<FsmIntVariable>(S("x"));
    asInt->m_LinkedVariable = FsmFloatVariable::FromValue(-2.7f);
    // The float variable's integer view truncates toward zero.
    EXPECT_EQ(asInt->get_Value(), -2);
}

TEST(FsmVariable, SafeAssignBoxedValuesAndClear)
{
    auto* i = FsmIntVariable::FromValue(0);
    i->SafeAssign(Box(-1.5f));
    EXPECT_EQ(i->m_Value, -2);
    i->SafeAssign(Box(2.7f));
    EXPECT_EQ(i->m_Value, 2);
    auto* f = FsmFloatVariable::FromValue(1.0f);
    f->SafeAssign(S("text"));
    EXPECT_FLOAT_EQ(f->m_Value, 1.0f);
    f->SafeAssign(Box<int32_t>(4));
    EXPECT_FLOAT_EQ(f->m_Value, 4.0f);
    EXPECT_THROW(f->set_BoxedValue(Box<int32_t>(1)), Managed::ManagedThrow);
    EXPECT_THROW(f->set_BoxedValue(nullptr), Managed::ManagedThrow);
    auto* go = FsmGameObjectVariable::FromValue(nullptr);
    go->SafeAssign(S("not an object"));
    EXPECT_EQ(go->m_Value, nullptr);

    auto* q = Managed::New<FsmQuaternionVariable>();
    EXPECT_EQ(q->m_Value.w, 0.0f);
    q->Clear();
    EXPECT_EQ(q->m_Value.w, 1.0f);
    auto* c = Managed::New<FsmColorVariable>();
    EXPECT_EQ(c->m_Value.r, 0.0f);
    EXPECT_EQ(c->m_Value.a, 1.0f);
    c->Clear();
    EXPECT_EQ(c->m_Value.r, 1.0f);
    EXPECT_THROW(Managed::New<NamedVariable>()->Clone(), Managed::ManagedThrow);
}

TEST(FsmVariable, EnumFallsBackToThePlaceholderAndResetsOnTypeChange)
{
    auto* e = FsmEnumVariable::FromValue(nullptr);
    e->m_IntValue = 5;
    EXPECT_EQ(e->get_EnumType(), Managed::ClassOf<FsmDefaultEnum>());
    EXPECT_EQ(Managed::UnboxAs<int32_t>(e->get_Value()), 5);
    e->set_EnumType(Managed::ClassOf<FsmDefaultEnum>());
    EXPECT_EQ(e->m_IntValue, 5);
    e->set_EnumType(Managed::ClassOf<FsmVariableType>());
    EXPECT_EQ(e->m_IntValue, 0);
    EXPECT_EQ(e->get_Value()->GetClass(), Managed::ClassOf<FsmVariableType>());
}

TEST(FsmVariableSet, DefaultsListsAndSearchOrder)
{
    auto* set = Managed::New<FsmVariables>();
    EXPECT_EQ(set->get_StringVariables(), set->get_StringVariables());
    EXPECT_EQ(set->get_StringVariables()->GetCount(), 0);
    ASSERT_EQ(set->m_Categories->GetCount(), 1);
    EXPECT_EQ(set->m_CategoryIds->GetCount(), 0);
    EXPECT_EQ(set->GetAllNamedVariables()->GetCount(), 0);

    auto* fl = Managed::New<FsmFloatVariable>(S("x"));
    auto* in = Managed::New<FsmIntVariable>(S("x"));
    auto* st = Managed::New<FsmStringVariable>(S("y"));
    auto* co = Managed::New<FsmColorVariable>(S("y"));
    set->m_IntVariables = ListOf<FsmIntVariable>({in});
    set->m_FloatVariables = ListOf<FsmFloatVariable>({fl});
    set->m_ColorVariables = ListOf<FsmColorVariable>({co});
    set->m_StringVariables = ListOf<FsmStringVariable>({st});
    EXPECT_EQ(set->FindVariable(S("x")), fl);
    EXPECT_EQ(set->FindVariable(S("y")), st);
    EXPECT_EQ(set->FindVariable(-1, S("x")), nullptr);
    EXPECT_THROW(set->FindVariable(-2, S("x")), Managed::ManagedThrow);
    EXPECT_EQ(set->GetNamedVariables(1).GetList(), set->m_IntVariables);
    EXPECT_EQ(set->GetNamedVariables(1).Get(0), in);
    EXPECT_EQ(set->GetNamedVariablesOfClass(Managed::ManagedClassOf<NamedVariable>::Get())->GetCount(), 0);

    // The copy shares nothing and leaves unset lists unset.
    auto* copy = Managed::New<FsmVariables>(set);
    EXPECT_EQ(copy->m_Vector2Variables, nullptr);
    copy->FindFloatVariable(S("x"))->m_Value = 3.0f;
    EXPECT_EQ(fl->m_Value, 0.0f);
}

TEST(FsmVariableSet, OverrideByNameAndCopyByPosition)
{
    auto* mine = Managed::New<FsmVariables>();
    auto* exposedA = Managed::New<FsmIntVariable>(S("n"));
    exposedA->m_Exposed = true;
    auto* exposedB = Managed::New<FsmIntVariable>(S("n"));
    exposedB->m_Exposed = true;
    auto* hidden = Managed::New<FsmIntVariable>(S("h"));
    mine->m_IntVariables = ListOf<FsmIntVariable>({exposedA, exposedB, hidden});
    auto* source = Managed::New<FsmVariables>();
    source->m_IntVariables = ListOf<FsmIntVariable>({FsmIntVariable::FromValue(4), FsmIntVariable::FromValue(8)});
    source->m_IntVariables->Get(0)->m_Name = S("n");
    source->m_IntVariables->Get(1)->m_Name = S("h");
    mine->OverrideVariableValues(source);
    EXPECT_EQ(exposedA->m_Value, 4);
    EXPECT_EQ(exposedB->m_Value, 4);
    EXPECT_EQ(hidden->m_Value, 0);
    mine->ApplyValuesByName(source);
    EXPECT_EQ(hidden->m_Value, 8);

    // Fewer integer variables than the source: the floats are copied, then the copy fails.
    auto* small = Managed::New<FsmVariables>();
    small->m_FloatVariables = ListOf<FsmFloatVariable>({Managed::New<FsmFloatVariable>()});
    small->m_IntVariables = ListOf<FsmIntVariable>({Managed::New<FsmIntVariable>()});
    source->m_FloatVariables = ListOf<FsmFloatVariable>({FsmFloatVariable::FromValue(1.5f)});
    EXPECT_THROW(small->CopyValuesByPosition(source), Managed::ManagedThrow);
    EXPECT_FLOAT_EQ(small->m_FloatVariables->Get(0)->m_Value, 1.5f);
    EXPECT_THROW(mine->OverrideVariableValues(nullptr), Managed::ManagedThrow);
}

TEST(FsmSupport, ExecutionStackAndClock)
{
    int32_t before = FsmExecutionStack::s_MaxCount;
    FsmExecutionStack::s_MaxCount = 0;
    Fsm* machines[3] = {Managed::New<Fsm>(), Managed::New<Fsm>(), Managed::New<Fsm>()};
    for (Fsm* m : machines)
        FsmExecutionStack::Push(m);
    EXPECT_EQ(FsmExecutionStack::get_ExecutingFsm(), machines[2]);
    for (int i = 0; i < 3; ++i)
        FsmExecutionStack::Pop();
    EXPECT_EQ(FsmExecutionStack::s_MaxCount, 3);
    EXPECT_EQ(FsmExecutionStack::get_ExecutingFsm(), nullptr);
    EXPECT_EQ(FsmExecutionStack::get_ExecutingAction(), nullptr);
    EXPECT_THROW(FsmExecutionStack::Pop(), Managed::ManagedThrow);
    FsmExecutionStack::s_MaxCount = before;

    bool started = FsmClock::s_Started;
    FsmClock::s_Started = false;
    StateKitTests::TestClock().realtime = 10.0;
    EXPECT_EQ(FsmClock::get_RealtimeSinceStartup(), 0.0f);
    FsmClock::Start();
    StateKitTests::TestClock().realtime = 12.5;
    EXPECT_FLOAT_EQ(FsmClock::get_RealtimeSinceStartup(), 2.5f);
    FsmClock::s_Started = started;
}

TEST(FsmSupport, LogPoolIsARingAndErrorsReachTheConsole)
{
    Fsm* a = Managed::New<Fsm>();
    Fsm* b = Managed::New<Fsm>();
    FsmLog* logA = FsmLog::GetLog(a);
    EXPECT_EQ(FsmLog::GetLog(a), logA);
    FsmLog* logB = FsmLog::GetLog(b);
    logA->LogStart(nullptr);
    FsmLogEntry* first = logA->m_Entries->Get(0);
    // Fill the rest of the pool from the other log; the pool comes round to the first entry.
    for (int32_t i = 0; i < FsmLog::kMaxSize; ++i)
        logB->LogStop();
    EXPECT_EQ(logA->m_Entries->GetCount(), 0);
    EXPECT_EQ(logB->m_Entries->GetCount(), FsmLog::kMaxSize);
    EXPECT_EQ(first->GetIndex(), FsmLog::kMaxSize - 1);
    logB->Clear();
    EXPECT_EQ(first->GetIndex(), -1);

    TestLog::Open();
    logA->LogMessage(FsmLogEntryKind::Error, S("bad"));
    logA->LogTransition(nullptr, Managed::New<FsmTransition>());
    logA->LogMessage(FsmLogEntryKind::Info, S("quiet"));
    std::vector<TestLogEntry> entries = TestLog::Entries();
    TestLog::Close();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_NE(entries[0].message.find("bad"), std::string::npos);
    logA->Remove();
    logB->Remove();
}

TEST(FsmAssets, PreferencesDefaultsAndGlobalsLoadOnce)
{
    EXPECT_TRUE(StateKitPrefs::get_LogPerformanceWarnings());
    EXPECT_FALSE(StateKitPrefs::get_ShowEventHandlerComponents());
    Managed::ArrayOf<VivovEngine::Color> colors = StateKitPrefs::get_Colors();
    ASSERT_EQ(colors->GetLength(), 24);
    EXPECT_EQ(colors->GetUnchecked(0).r, 0.5f);
    EXPECT_EQ(colors->GetUnchecked(23).g, 0.5f);
    EXPECT_EQ(StateKitPrefs::get_FadedColors(), StateKitPrefs::get_FadedColors());
    EXPECT_EQ(StateKitPrefs::get_FadedColors()->GetUnchecked(1).a, 0.5f);

    FsmGlobals* g = FsmGlobals::get_Instance();
    EXPECT_EQ(FsmGlobals::get_Instance(), g);
    EXPECT_TRUE(FsmGlobals::s_IsPlaying);
    EXPECT_FALSE(FsmGlobals::s_IsEditor);
    FsmGlobals::AddGlobalEvent(S("Twice"));
    FsmGlobals::AddGlobalEvent(S("Twice"));
    g->m_Events->Add(S("Twice"));
    int32_t before = g->m_Events->GetCount();
    FsmGlobals::RemoveGlobalEvent(S("Twice"));
    EXPECT_EQ(g->m_Events->GetCount(), before - 2);
}
