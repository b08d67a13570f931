// Base-class-library collections, strings, StringBuilder and Math.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/managed/Collections.h"
#include "platform/managed/SystemMath.h"
#include "platform/managed/Text.h"
#include "platform/managed/tests/TestClasses.h"

using namespace Managed;
using namespace TestClasses;

namespace
{
template<class F>
std::string RaisedClass(F f)
{
    try
    {
        f();
    }
    catch (const ManagedThrow& t)
    {
        return t.GetException()->GetClass()->GetName();
    }
    return "";
}

String* S(const char* s)
{
    return String::New(s);
}
} // namespace

TEST(ManagedCollections, ListLayoutAndClassAreWhatTheBridgeReads)
{
    SetUpTestRuntime();
    auto* list = List<int32_t>::New();
    for (int32_t i = 0; i < 5; ++i)
        list->Add(i * 10);
    const Class* c = list->GetClass();
    EXPECT_EQ(c->GetName(), "List`1");
    EXPECT_EQ(c->GetNamespace(), "System.Collections.Generic");
    EXPECT_EQ(c->GetImage(), GetCorlibImage());
    EXPECT_TRUE(c->IsGenericInstance());
    EXPECT_EQ(c->GetGenericDefinition(), GetCorlibClasses().listDefinition);
    ASSERT_EQ(c->GetGenericArguments().size(), 1u);
    EXPECT_EQ(c->GetGenericArguments()[0], GetCorlibClasses().int32);
    EXPECT_EQ(c->GetTypeCode(), kTypeGenericInst);
    EXPECT_TRUE(IsListClass(c));
    EXPECT_FALSE(IsListClass(GetCorlibClasses().string));
    EXPECT_EQ(ClassOf<List<int32_t>*>(), c);
    EXPECT_NE(ClassOf<List<float>*>(), c);

    const Field* items = GetListItemsField(c);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->GetName(), "_items");
    auto* raw = reinterpret_cast<uint8_t*>(list);
    auto array = *reinterpret_cast<ArrayOf<int32_t>*>(raw + 16);
    EXPECT_EQ(array, list->GetItemsArray());
    EXPECT_EQ(*reinterpret_cast<int32_t*>(raw + 24), 5);
    EXPECT_EQ(array->GetUnchecked(3), 30);
    // The bridge fills a list by writing the array, size and version directly.
    *reinterpret_cast<int32_t*>(raw + 24) = 2;
    EXPECT_EQ(list->GetCount(), 2);

    // Calls through registered methods reach the same object.
    int32_t value = 7;
    void* args[] = {&value};
    ManagedObject* exception = nullptr;
    Invoke(c->FindMethod("Add"), list, args, &exception);
    EXPECT_EQ(UnboxAs<int32_t>(Invoke(c->FindMethod("get_Count"), list, nullptr, &exception)), 3);
    EXPECT_EQ(list->Get(2), 7);
}

TEST(ManagedCollections, ListOperationsAndErrors)
{
    const Registered& r = SetUpTestRuntime();
    auto* list = List<String*>::New();
    list->Add(S("b"));
    list->Add(S("d"));
    list->Insert(0, S("a"));
    list->Insert(2, S("c"));
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->IndexOf(S("c")), 2); // strings compare by text
    EXPECT_TRUE(list->Contains(S("d")));
    EXPECT_TRUE(list->Remove(S("b")));
    EXPECT_FALSE(list->Remove(S("zz")));
    EXPECT_EQ(ToUTF8(StringOps::Join(S(","), list->ToArray())), "a,c,d");
    list->Reverse();
    list->Sort([](String* a, String* b) { return StringOps::CompareOrdinal(a, b) < 0; });
    EXPECT_EQ(ToUTF8(list->Get(0)), "a");
    list->RemoveRange(0, 2);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(RaisedClass([&] { list->Get(1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { list->Get(-1); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { list->Insert(5, nullptr); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { list->RemoveRange(0, 2); }), "ArgumentOutOfRangeException");
    list->Clear();
    EXPECT_EQ(list->GetCount(), 0);

    auto* behaviours = List<Behaviour*>::New();
    EXPECT_EQ(behaviours->GetClass()->GetGenericArguments()[0], r.behaviour);
    auto* numbers = List<int32_t>::New();
    for (int32_t i = 0; i < 10; ++i)
        numbers->Add(i);
    EXPECT_EQ(numbers->RemoveAll([](int32_t v) { return v % 2 == 0; }), 5);
    EXPECT_EQ(numbers->Get(0), 1);
    EXPECT_EQ(numbers->FindIndex([](int32_t v) { return v == 7; }), 3);
}

TEST(ManagedCollections, DictionaryAddGetRemoveAndOrder)
{
    SetUpTestRuntime();
    auto* d = Dictionary<String*, int32_t>::New();
    d->Add(S("one"), 1);
    d->Add(S("two"), 2);
    d->Set(S("three"), 3);
    EXPECT_EQ(d->GetCount(), 3);
    EXPECT_EQ(d->Get(S("two")), 2);
    d->Set(S("two"), 22);
    EXPECT_EQ(d->Get(S("two")), 22);
    int32_t v = -1;
    EXPECT_FALSE(d->TryGetValue(S("four"), v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(d->TryGetValue(S("one"), v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(RaisedClass([&] { d->Add(S("one"), 5); }), "ArgumentException");
    EXPECT_EQ(RaisedClass([&] { d->Get(S("four")); }), "KeyNotFoundException");
    EXPECT_EQ(RaisedClass([&] { d->Add(nullptr, 5); }), "ArgumentNullException");
    EXPECT_TRUE(d->Remove(S("one")));
    EXPECT_FALSE(d->Remove(S("one")));
    d->Add(S("four"), 4); // reuses the freed entry
    std::string order;
    d->ForEach([&](String* k, int32_t) { order += ToUTF8(k) + " "; });
    EXPECT_EQ(order, "four two three ");
    EXPECT_EQ(d->GetKeys()->GetCount(), 3);
    EXPECT_TRUE(IsDictionaryClass(d->GetClass()));

    // Growth keeps every entry reachable.
    auto* big = Dictionary<int32_t, Payload*>::New();
    for (int32_t i = 0; i < 5000; ++i)
    {
        auto* p = New<Payload>();
        p->m_Marker = i;
        big->Add(i * 7, p);
    }
    CollectGarbage();
    int64_t sum = 0;
    for (int32_t i = 0; i < 5000; ++i)
        sum += big->Get(i * 7)->m_Marker;
    EXPECT_EQ(sum, 5000LL * 4999 / 2);
    big->Clear();
    EXPECT_EQ(big->GetCount(), 0);
    EXPECT_FALSE(big->ContainsKey(7));
}

TEST(ManagedCollections, HashSetQueueAndStack)
{
    SetUpTestRuntime();
    auto* set = HashSet<int32_t>::New();
    EXPECT_TRUE(set->Add(3));
    EXPECT_FALSE(set->Add(3));
    EXPECT_TRUE(set->Add(4));
    EXPECT_TRUE(set->Contains(4));
    EXPECT_TRUE(set->Remove(3));
    EXPECT_EQ(set->GetCount(), 1);
    EXPECT_EQ(set->GetClass()->GetName(), "HashSet`1");

    auto* q = Queue<int32_t>::New();
    for (int32_t i = 0; i < 3; ++i)
        q->Enqueue(i);
    EXPECT_EQ(q->Dequeue(), 0);
    for (int32_t i = 3; i < 10; ++i) // wraps around and grows
        q->Enqueue(i);
    EXPECT_EQ(q->GetCount(), 9);
    EXPECT_TRUE(q->Contains(9));
    for (int32_t i = 1; i < 10; ++i)
        EXPECT_EQ(q->Dequeue(), i);
    EXPECT_EQ(RaisedClass([&] { q->Dequeue(); }), "InvalidOperationException");

    auto* st = Stack<String*>::New();
    st->Push(S("x"));
    st->Push(S("y"));
    EXPECT_EQ(ToUTF8(st->Peek()), "y");
    EXPECT_EQ(ToUTF8(st->Pop()), "y");
    EXPECT_EQ(ToUTF8(st->Pop()), "x");
    EXPECT_EQ(RaisedClass([&] { st->Pop(); }), "InvalidOperationException");
}

TEST(ManagedText, StringOperations)
{
    SetUpTestRuntime();
    String* s = S("  Hello, World  ");
    String* t = StringOps::Trim(s);
    EXPECT_EQ(ToUTF8(t), "Hello, World");
    EXPECT_EQ(StringOps::Trim(t), t); // nothing to trim gives the same object
    EXPECT_EQ(ToUTF8(StringOps::Substring(t, 7)), "World");
    EXPECT_EQ(ToUTF8(StringOps::Substring(t, 0, 5)), "Hello");
    EXPECT_EQ(RaisedClass([&] { StringOps::Substring(t, 13); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(RaisedClass([&] { StringOps::Substring(t, 2, 20); }), "ArgumentOutOfRangeException");
    EXPECT_EQ(StringOps::IndexOf(t, S("World")), 7);
    EXPECT_EQ(StringOps::IndexOf(t, S("")), 0);
    EXPECT_EQ(StringOps::IndexOf(t, u'o', 5), 8);
    EXPECT_EQ(StringOps::LastIndexOf(t, u'o'), 8);
    EXPECT_TRUE(StringOps::StartsWith(t, S("Hell")));
    EXPECT_TRUE(StringOps::EndsWith(t, S("ld")));
    EXPECT_FALSE(StringOps::EndsWith(S("d"), S("ld")));
    EXPECT_EQ(ToUTF8(StringOps::Replace(t, S("l"), S("L"))), "HeLLo, WorLd");
    EXPECT_EQ(ToUTF8(StringOps::Replace(t, S("World"), nullptr)), "Hello, ");
    EXPECT_EQ(RaisedClass([&] { StringOps::Replace(t, S(""), S("x")); }), "ArgumentException");
    EXPECT_EQ(ToUTF8(StringOps::ToUpperInvariant(S("caf\xC3\xA9"))), "CAF\xC3\x89");
    EXPECT_EQ(ToUTF8(StringOps::ToLowerInvariant(S("ABC"))), "abc");
    ArrayOf<String*> parts = StringOps::Split(S("a,,b"), u',');
    ASSERT_EQ(parts->GetLength(), 3);
    EXPECT_EQ(parts->GetUnchecked(1)->GetLength(), 0);
    EXPECT_EQ(ToUTF8(StringOps::Concat(S("a"), nullptr, S("c"))), "ac");
    EXPECT_TRUE(StringOps::IsNullOrEmpty(nullptr));
    EXPECT_TRUE(StringOps::IsNullOrEmpty(String::Empty()));
    EXPECT_LT(StringOps::CompareOrdinal(S("a"), S("b")), 0);
    EXPECT_LT(StringOps::CompareOrdinal(nullptr, S("")), 0);
    EXPECT_EQ(RaisedClass([&] { StringOps::Trim(nullptr); }), "NullReferenceException");

    StringBuilder* sb = StringBuilder::New(2);
    sb->Append("Score: ")->Append(int32_t{42})->Append(u'!')->AppendLine();
    sb->Insert(0, S(">"));
    EXPECT_EQ(ToUTF8(sb->ToString()), ">Score: 42!\n");
    sb->Remove(0, 1);
    EXPECT_EQ(sb->GetLength(), 11);
    EXPECT_EQ(sb->CharAt(0), u'S');
    EXPECT_EQ(RaisedClass([&] { sb->Remove(5, 20); }), "ArgumentOutOfRangeException");
    sb->Clear();
    EXPECT_EQ(ToUTF8(sb->ToString()), "");
    EXPECT_EQ(sb->GetClass()->GetFullName(), "System.Text.StringBuilder");
}

TEST(ManagedText, MathFollowsTheLibraryRules)
{
    SetUpTestRuntime();
    using namespace SystemMath;
    struct RoundCase
    {
        double in;
        double out;
    };
    for (RoundCase c : {RoundCase{0.5, 0.0}, {1.5, 2.0}, {2.5, 2.0}, {-0.5, -0.0}, {-1.5, -2.0}, {2.4, 2.0}})
        EXPECT_EQ(Round(c.in), c.out) << c.in;
    EXPECT_EQ(RoundAwayFromZero(2.5), 3.0);
    EXPECT_DOUBLE_EQ(Round(1.2345, 2), 1.23);
    EXPECT_DOUBLE_EQ(Round(2.675, 2), 2.68); // scaled by 100 first: 267.5, then half to even
    EXPECT_EQ(RaisedClass([] { Round(1.0, 16); }), "ArgumentOutOfRangeException");
    EXPECT_TRUE(std::isnan(Max(1.0, std::nan(""))));
    EXPECT_TRUE(std::isnan(Min(std::nan(""), 1.0)));
    EXPECT_EQ(Max(3, 7), 7);
    EXPECT_EQ(Clamp(5, 0, 3), 3);
    EXPECT_EQ(RaisedClass([] { Clamp(1.0, 2.0, 1.0); }), "ArgumentException");
    EXPECT_EQ(Sign(-0.0), 0);
    EXPECT_EQ(Sign(-3.0), -1);
    EXPECT_EQ(RaisedClass([] { Sign(std::nan("")); }), "ArithmeticException");
    EXPECT_DOUBLE_EQ(Log(8.0, 2.0), 3.0);
    EXPECT_TRUE(std::isnan(Log(8.0, 1.0)));
}

TEST(ManagedText, CompositeAndNumericFormatting)
{
    SetUpTestRuntime();
    auto format = [](const char* f, std::initializer_list<ManagedObject*> values) {
        auto args = ArrayOf<ManagedObject*>::New(static_cast<int32_t>(values.size()));
        int32_t i = 0;
        for (ManagedObject* v : values)
            args->GetUnchecked(i++) = v;
        return ToUTF8(StringOps::Format(String::New(f), args));
    };
    struct Case
    {
        const char* format;
        ManagedObject* value;
        const char* expected;
    };
    const Case cases[] = {
        {"({0:F1})", Box(1.25f), "(1.3)"}, // decimal rounding, half away from zero
        {"{0:F2}", Box(0.125), "0.13"},
        {"{0:F0}", Box(2.5f), "3"},
        {"{0:F2}", Box(-0.001), "0.00"},
        {"{0}", Box(0.1f), "0.1"},
        {"{0}", Box(1e10f), "1E+10"},
        {"{0}", Box(1.0 / 3.0), "0.333333333333333"},
        {"{0:D4}", Box(int32_t{-42}), "-0042"},
        {"{0:X}", Box(int32_t{-1}), "FFFFFFFF"},
        {"{0:x4}", Box(int32_t{255}), "00ff"},
        {"{0:N0}", Box(int32_t{1234567}), "1,234,567"},
        {"{0:N2}", Box(1234.5), "1,234.50"},
        {"{0:P1}", Box(0.256), "25.6 %"},
        {"{0:E2}", Box(12345.0), "1.23E+004"},
        {"{0:G3}", Box(3.14159), "3.14"},
        {"{0}", Box(std::nan("")), "NaN"},
        {"{0:F2}", Box(-std::numeric_limits<double>::infinity()), "-Infinity"},
        {"[{0,5}]", Box(int32_t{42}), "[   42]"},
        {"[{0,-5}]", Box(int32_t{42}), "[42   ]"},
        {"{{{0}}}", Box(true), "{True}"},
        {"{0}", nullptr, ""},
        {"{0:F2}", String::New("text"), "text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format(c.format, {c.value}), c.expected) << c.format;
    EXPECT_EQ(format("{0} + {1} = {0}", {Box(int32_t{1}), String::New("x")}), "1 + x = 1");
    for (const char* bad : {"{1}", "{0", "}", "{a}", "{0:Q}", "{0,}"})
        EXPECT_EQ(RaisedClass([&] { format(bad, {Box(int32_t{1})}); }), "FormatException") << bad;
    EXPECT_EQ(RaisedClass([] { StringOps::Format(nullptr, ArrayOf<ManagedObject*>::New(0)); }), "ArgumentNullException");
}

TEST(ManagedInvokeConversion, BoxedArgumentsAreUnboxedAndChecked)
{
    const Registered& r = SetUpTestRuntime();
    auto* o = New<EngineObject>();
    ManagedObject* exception = nullptr;
    ManagedObject* args[] = {Box(int32_t{2}), Box(3.0f)};
    ManagedObject* result = InvokeWithConversion(r.engineObject->FindMethod("Add"), o, args, 2, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(UnboxAs<int32_t>(result), 5);

    InvokeWithConversion(r.engineObject->FindMethod("Add"), o, args, 1, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "TargetParameterCountException");
    ManagedObject* wrong[] = {Box(2.0), Box(3.0f)};
    InvokeWithConversion(r.engineObject->FindMethod("Add"), o, wrong, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "ArgumentException");

    // A by-reference value parameter writes into the box; an out parameter into the slot.
    ManagedObject* counter[] = {Box(int32_t{10})};
    InvokeWithConversion(r.behaviour->FindMethod("Bump"), nullptr, counter, 1, &exception);
    EXPECT_EQ(UnboxAs<int32_t>(counter[0]), 15);
    ManagedObject* out[] = {nullptr};
    InvokeWithConversion(r.behaviour->FindMethod("Fill"), nullptr, out, 1, &exception);
    ASSERT_NE(out[0], nullptr);
    EXPECT_EQ(out[0]->GetClass(), r.engineObject);
}
