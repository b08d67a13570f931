// vivov: own unit (its file-scope names clash with other test files in a batch)
// Curve factories and equality, unmanaged arrays, and the attribute questions about script
// behaviour classes.

#include <gtest/gtest.h>

#include "platform/managed/Registration.h"
#include "scripting/engine/AnimationCurve.h"
#include "scripting/engine/AttributeHelperEngine.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/SmallTypes.h"
#include "scripting/engine/UnsafeUtility.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
void ExpectKey(const Keyframe& k, float time, float value, float in, float out)
{
    EXPECT_EQ(k.time, time);
    EXPECT_EQ(k.value, value);
    EXPECT_EQ(k.inSlope, in);
    EXPECT_EQ(k.outSlope, out);
    EXPECT_EQ(k.weightedMode, 0);
    EXPECT_EQ(k.inWeight, 0.0f);
    EXPECT_EQ(k.outWeight, 0.0f);
}
} // namespace

TEST(AnimationCurveTest, FactoriesBuildTheirKeys)
{
    VivovEngine::AnimationCurve* linear = VivovEngine::AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 4.0f);
    ASSERT_EQ(linear->length(), 2);
    ExpectKey(linear->GetKey(0), 0.0f, 0.0f, 0.0f, 2.0f);
    ExpectKey(linear->GetKey(1), 2.0f, 4.0f, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(linear->Evaluate(1.0f), 2.0f);

    VivovEngine::AnimationCurve* single = VivovEngine::AnimationCurve::Linear(1.0f, 5.0f, 1.0f, 9.0f);
    ASSERT_EQ(single->length(), 1);
    ExpectKey(single->GetKey(0), 1.0f, 5.0f, 0.0f, 0.0f);

    VivovEngine::AnimationCurve* ease = VivovEngine::AnimationCurve::EaseInOut(0.0f, 0.0f, 1.0f, 1.0f);
    ASSERT_EQ(ease->length(), 2);
    ExpectKey(ease->GetKey(0), 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectKey(ease->GetKey(1), 1.0f, 1.0f, 0.0f, 0.0f);

    Keyframe weighted = Keyframes::Make(0.0f, 1.0f, 0.5f, 0.5f, 0.25f, 0.75f);
    EXPECT_EQ(weighted.weightedMode, 3);
    EXPECT_EQ(weighted.outWeight, 0.75f);
}

TEST(AnimationCurveTest, EqualityComparesContentsThroughTheEngine)
{
    VivovEngine::AnimationCurve* a = VivovEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    VivovEngine::AnimationCurve* b = VivovEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
    VivovEngine::AnimationCurve* c = VivovEngine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f);
    EXPECT_TRUE(a->Equals(a));
    EXPECT_TRUE(a->Equals(b));
    EXPECT_FALSE(a->Equals(c));
    EXPECT_FALSE(a->Equals(static_cast<Managed::ManagedObject*>(Managed::String::New("curve"))));
    EXPECT_FALSE(a->Equals(static_cast<Managed::ManagedObject*>(nullptr)));
    EXPECT_TRUE(a->Equals(static_cast<Managed::ManagedObject*>(b)));
}

TEST(UnmanagedArrayTest, ClearedElementsCopiesAndDispose)
{
    UnmanagedArray<int32_t> a(16, Allocator::Persistent, UnmanagedArrayOptions::ClearMemory);
    ASSERT_NE(a.buffer, nullptr);
    for (int32_t i = 0; i < a.Length(); ++i)
        EXPECT_EQ(a[i], 0);
    a[3] = 42;
    UnmanagedArray<int32_t> copy = a;
    EXPECT_EQ(copy[3], 42);
    EXPECT_TRUE(copy.Equals(a));
    EXPECT_EQ(copy.GetHashCode(), a.GetHashCode());

    auto e = a.GetEnumerator();
    int32_t sum = 0;
    int32_t steps = 0;
    while (e.MoveNext())
    {
        sum += e.Current();
        ++steps;
    }
    EXPECT_EQ(steps, 16);
    EXPECT_EQ(sum, 42);

    a.Dispose();
    EXPECT_EQ(a.Length(), 0);
    EXPECT_TRUE(a.Equals(UnmanagedArray<int32_t>()));
    EXPECT_EQ(a.allocator, Allocator::Persistent);

    UnmanagedArray<uint8_t> empty(0, Allocator::TempJob);
    EXPECT_FALSE(empty.GetEnumerator().MoveNext());
    empty.Dispose();
}

TEST(UnmanagedArrayTest, BoxedCopyEqualsOnlyForTheSameElementType)
{
    UnmanagedArray<int32_t> a(4, Allocator::Persistent, UnmanagedArrayOptions::ClearMemory);
    Managed::ManagedObject* boxed = Managed::Box(a);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(boxed->GetClass()->GetFullName(), "Vivov.Collections.UnmanagedArray`1[System.Int32]");
    EXPECT_TRUE(a.Equals(boxed));
    EXPECT_EQ(Managed::UnboxAs<UnmanagedArray<int32_t>>(boxed).GetHashCode(), a.GetHashCode());

    // The same block seen as bytes is another type; null and other objects are never equal.
    UnmanagedArray<uint8_t> bytes;
    bytes.buffer = reinterpret_cast<uint8_t*>(a.buffer);
    bytes.length = a.length;
    EXPECT_FALSE(a.Equals(Managed::Box(bytes)));
    EXPECT_FALSE(a.Equals(static_cast<Managed::ManagedObject*>(nullptr)));
    EXPECT_FALSE(a.Equals(static_cast<Managed::ManagedObject*>(Managed::String::New("array"))));
    a.Dispose();
}

TEST(UnmanagedArrayTest, UnknownAllocatorGivesNoMemory)
{
    EXPECT_EQ(UnsafeUtility::Malloc(64, 4, Allocator::None), nullptr);
    EXPECT_EQ(UnsafeUtility::Malloc(64, 4, static_cast<Allocator>(77)), nullptr);
    UnsafeUtility::Free(nullptr, Allocator::Persistent);
    int32_t values[4] = {1, 2, 3, 4};
    int32_t out[4] = {};
    UnsafeUtility::MemCpy(out, values, sizeof values);
    EXPECT_EQ(out[3], 4);
    UnsafeUtility::MemClear(out, sizeof out);
    EXPECT_EQ(out[3], 0);
}

// ---- attribute questions ---------------------------------------------------------------------------

namespace
{
class Needy : public MonoBehaviour
{
public:
    using Super = MonoBehaviour;
};
class TwoNeeds : public MonoBehaviour
{
public:
    using Super = MonoBehaviour;
};
class Base : public MonoBehaviour
{
public:
    using Super = MonoBehaviour;
};
class Derived : public Base
{
public:
    using Super = Base;
};
class Plain : public MonoBehaviour
{
public:
    using Super = MonoBehaviour;
};

RequiredComponentAttribute* Requires(const Managed::Class* a, const Managed::Class* b = nullptr)
{
    auto* attribute = Managed::New<RequiredComponentAttribute>();
    attribute->m_Type0 = a != nullptr ? a->GetTypeObject() : nullptr;
    attribute->m_Type1 = b != nullptr ? b->GetTypeObject() : nullptr;
    return attribute;
}

const Managed::Class* ClassNamed(const char* name)
{
    static bool s_Done = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        const Managed::Class* engineObject = Managed::ManagedClassOf<VivovEngine::Object>::Get();
        const Managed::Class* behaviour = Managed::ManagedClassOf<MonoBehaviour>::Get();
        Managed::DefineClass<Needy>(image, "AttributeTests", "Needy").Attribute(Requires(engineObject));
        Managed::DefineClass<TwoNeeds>(image, "AttributeTests", "TwoNeeds")
            .Attribute(Requires(engineObject))
            .Attribute(Requires(behaviour, engineObject));
        Managed::DefineClass<Base>(image, "AttributeTests", "Base")
            .Attribute(Requires(behaviour))
            .Attribute(&Managed::ManagedClassOf<SingleInstanceAttribute>::Get)
            .Attribute(DefaultExecutionOrder::Create(-50));
        Managed::DefineClass<Derived>(image, "AttributeTests", "Derived")
            .Attribute(Requires(engineObject))
            .Attribute(&Managed::ManagedClassOf<SingleInstanceAttribute>::Get);
        Managed::DefineClass<Plain>(image, "AttributeTests", "Plain");
        return true;
    }();
    (void)s_Done;
    return Managed::OpenAssembly("VivovGame.dll")->FindClass("AttributeTests", name);
}

std::vector<const Managed::Class*> Types(Managed::ArrayOf<Managed::ManagedObject*> array)
{
    std::vector<const Managed::Class*> out;
    for (int32_t i = 0; array != nullptr && i < array->GetLength(); ++i)
        out.push_back(Managed::ClassFromTypeObject(array->GetUnchecked(i)));
    return out;
}
} // namespace

TEST(AttributeHelperTest, RequiredComponentsFollowTheirDeclarationRules)
{
    const Managed::Class* engineObject = Managed::ManagedClassOf<VivovEngine::Object>::Get();
    const Managed::Class* behaviour = Managed::ManagedClassOf<MonoBehaviour>::Get();
    // One attribute on a direct child of MonoBehaviour: all three slots, nulls included.
    EXPECT_EQ(Types(AttributeHelperEngine::GetRequiredComponents(ClassNamed("Needy")->GetTypeObject())),
              (std::vector<const Managed::Class*>{engineObject, nullptr, nullptr}));
    EXPECT_EQ(Types(AttributeHelperEngine::GetRequiredComponents(ClassNamed("TwoNeeds")->GetTypeObject())),
              (std::vector<const Managed::Class*>{engineObject, behaviour, engineObject}));
    // The class's own requirements come before its base's.
    EXPECT_EQ(Types(AttributeHelperEngine::GetRequiredComponents(ClassNamed("Derived")->GetTypeObject())),
              (std::vector<const Managed::Class*>{engineObject, behaviour}));
    EXPECT_EQ(AttributeHelperEngine::GetRequiredComponents(ClassNamed("Plain")->GetTypeObject()), nullptr);
}

TEST(AttributeHelperTest, SingleInstanceAndExecutionOrderAreInherited)
{
    EXPECT_EQ(Managed::ClassFromTypeObject(
                  AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ClassNamed("Derived")->GetTypeObject())),
              ClassNamed("Base"));
    EXPECT_EQ(AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ClassNamed("Plain")->GetTypeObject()), nullptr);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(ClassNamed("Derived")->GetTypeObject()), -50);
    EXPECT_EQ(AttributeHelperEngine::GetDefaultExecutionOrderFor(ClassNamed("Plain")->GetTypeObject()), 0);
    EXPECT_EQ(AttributeHelperEngine::CheckIsEditorScript(ClassNamed("Plain")->GetTypeObject()), 0);
}

TEST(AttributeHelperTest, FirstAttributeOfKindLooksThroughTheBases)
{
    DefaultExecutionOrder* order = AttributeHelperEngine::FirstAttributeOfKind<DefaultExecutionOrder>(ClassNamed("Derived")->GetTypeObject());
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->m_Order, -50);
    // The class's own attribute comes before its base's.
    RequiredComponentAttribute* required =
        AttributeHelperEngine::FirstAttributeOfKind<RequiredComponentAttribute>(ClassNamed("Derived")->GetTypeObject());
    ASSERT_NE(required, nullptr);
    EXPECT_EQ(Managed::ClassFromTypeObject(required->m_Type0), Managed::ManagedClassOf<VivovEngine::Object>::Get());
    EXPECT_EQ(AttributeHelperEngine::FirstAttributeOfKind<DefaultExecutionOrder>(ClassNamed("Plain")->GetTypeObject()), nullptr);
}
