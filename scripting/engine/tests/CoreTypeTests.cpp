// vivov: own unit (its file-scope names clash with other test files in a batch)
// Small core types: field offsets and pinning of the unsafe utility, tracked references, property
// names, playable-output handles and the type-rule attribute.

#include <gtest/gtest.h>

#include "platform/managed/GCHandle.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/UnsafeUtility.h"
#include "scripting/engine/Vector.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using Managed::String;
using namespace VivovEngine;

TEST(UnsafeUtilityTest, FieldOffsetsCountFromTheValueOrFromTheObject)
{
    const Managed::Class* vector = Managed::TypeClass<Vector3>::Get();
    EXPECT_EQ(UnsafeUtility::GetFieldOffset(FieldInfo::For(vector->GetFieldByName("x"))), 0);
    EXPECT_EQ(UnsafeUtility::GetFieldOffset(FieldInfo::For(vector->GetFieldByName("z"))), 8);
    // A class field's offset counts the object header.
    const Managed::Class* object = Managed::ManagedClassOf<VivovEngine::Object>::Get();
    EXPECT_EQ(UnsafeUtility::GetFieldOffset(FieldInfo::For(object->GetFieldByName("m_CachedPtr"))),
              static_cast<int32_t>(Managed::kObjectHeaderSize));
    // One description per field.
    EXPECT_EQ(FieldInfo::For(vector->GetFieldByName("x")), FieldInfo::For(vector->GetFieldByName("x")));
    // A description of no field belongs to no type: -1 without asking the engine.
    EXPECT_EQ(UnsafeUtility::GetFieldOffset(Managed::New<FieldInfo>()), -1);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([] { UnsafeUtility::GetFieldOffset(nullptr); })),
              "System.NullReferenceException");
}

TEST(UnsafeUtilityTest, PinsKeepObjectsAndGiveTheirDataAddresses)
{
    const uint32_t handlesBefore = Managed::GetLiveHandleCount();
    auto values = Managed::ArrayOf<int32_t>::New(4);
    uint64_t arrayHandle = 0;
    void* elements = UnsafeUtility::PinArrayAndGetAddress(values, &arrayHandle);
    EXPECT_EQ(elements, values->begin());
    int32_t source[4] = {1, 2, 3, 4};
    UnsafeUtility::MemCpy(elements, source, sizeof source);
    EXPECT_EQ((*values)[3], 4);

    String* text = String::New("pinned");
    uint64_t objectHandle = 0;
    void* data = UnsafeUtility::PinObjectAndGetAddress(text, &objectHandle);
    EXPECT_EQ(data, reinterpret_cast<uint8_t*>(text) + Managed::kObjectHeaderSize);
    EXPECT_EQ(Managed::GetLiveHandleCount(), handlesBefore + 2);
    EXPECT_EQ(Managed::GetHandleTarget(static_cast<uint32_t>(objectHandle)), text);
    UnsafeUtility::ReleaseGCObject(arrayHandle);
    UnsafeUtility::ReleaseGCObject(objectHandle);
    EXPECT_EQ(Managed::GetLiveHandleCount(), handlesBefore);

    // Only arrays pin as arrays.
    uint64_t refused = 0;
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { UnsafeUtility::PinArrayAndGetAddress(text, &refused); })),
              "System.ArgumentException");
    Managed::ManagedObject* slot = nullptr;
    UnsafeUtility::CopyObjectAddressToPtr(text, &slot);
    EXPECT_EQ(slot, text);
}

TEST(CoreTypesTest, TrackedReferencesCompareByPointerWithNullsAsZero)
{
    auto* live = Managed::New<TrackedReference>();
    live->m_Ptr = reinterpret_cast<void*>(0x40);
    auto* same = Managed::New<TrackedReference>();
    same->m_Ptr = reinterpret_cast<void*>(0x40);
    auto* empty = Managed::New<TrackedReference>();
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(empty, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(nullptr, empty));
    EXPECT_FALSE(TrackedReference::op_Equality(live, nullptr));
    EXPECT_TRUE(TrackedReference::op_Equality(live, same));
    EXPECT_TRUE(TrackedReference::op_Inequality(live, empty));
    EXPECT_TRUE(live->Equals(same));
    EXPECT_FALSE(live->Equals(String::New("x")));
    EXPECT_TRUE(empty->Equals(String::New("x"))); // not a tracked reference: compared as null
    EXPECT_EQ(live->GetHashCode(), 0x40);
}

TEST(CoreTypesTest, PropertyNamesFromTheSameTextAreEqual)
{
    PropertyName a = PropertyName::FromString(String::New("_MainTex"));
    PropertyName b = PropertyName::FromString(String::New("_MainTex"));
    PropertyName c = PropertyName::FromString(String::New("_Color"));
    EXPECT_NE(a.id, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.GetHashCode(), b.GetHashCode());
    EXPECT_NE(a, c);
    EXPECT_EQ(PropertyName::FromString(String::Empty()).id, 0);
    EXPECT_EQ(PropertyName::FromString(nullptr).id, 0);
    EXPECT_TRUE(a.Equals(Managed::Box(b)));
    EXPECT_FALSE(a.Equals(Managed::Box(a.id)));
    EXPECT_FALSE(a.Equals(nullptr));
    EXPECT_NE(Managed::ToUTF8(a.ToString()).find(std::to_string(a.id)), std::string::npos);
}

TEST(CoreTypesTest, OutputHandlesNeedEqualPointersAndVersions)
{
    using namespace Playables;
    PlayableOutputHandle a{reinterpret_cast<void*>(0x10), 1};
    PlayableOutputHandle b{reinterpret_cast<void*>(0x10), 2};
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(a.Equals(Managed::Box(PlayableOutputHandle{reinterpret_cast<void*>(0x10), 1})));
    EXPECT_FALSE(a.Equals(Managed::Box(int32_t{1})));
    EXPECT_TRUE(PlayableOutputHandle::Null() == PlayableOutputHandle{});
    EXPECT_TRUE(PlayableOutput::s_NullPlayableOutput.Equals(PlayableOutput{}));
    EXPECT_FALSE(PlayableOutput{a}.Equals(PlayableOutput{b}));
    EXPECT_TRUE(PlayableHandle::Null() == PlayableHandle{});
}

TEST(CoreTypesTest, TypeRuleAttributeKeepsTheRuleText)
{
    EXPECT_EQ(Managed::ToUTF8(TypeRuleAttribute::Create(LogType::Warning)->ToString()), "Warning");
    EXPECT_EQ(Managed::ToUTF8(TypeRuleAttribute::Create(String::New("sealed"))->ToString()), "sealed");
}

TEST(CoreTypesTest, ObjectStackIsTheLibraryStackOfObjects)
{
    const Managed::Class* stackClass = Managed::ManagedClassOf<ObjectStack>::Get();
    ASSERT_NE(stackClass, nullptr);
    EXPECT_EQ(stackClass->GetFullName(), "VivovEngineInternal.ObjectStack");
    auto* stack = static_cast<ObjectStack*>(Managed::AllocateObject(stackClass));
    ASSERT_NE(stack, nullptr);
    String* a = String::New("a");
    String* b = String::New("b");
    stack->Push(a);
    stack->Push(b);
    EXPECT_EQ(stack->Pop(), b);
    EXPECT_EQ(stack->Peek(), a);
    EXPECT_EQ(stack->GetCount(), 1);
    // The tracker keeps nothing: the layout components call it freely.
    DrivenPropertyTracker tracker;
    tracker.Add(nullptr, nullptr, 16134);
    tracker.Clear();
}

TEST(CoreTypesTest, ForeignBridgeObjectsAreInertScriptObjects)
{
    for (const Managed::Class* c : {Managed::ManagedClassOf<ForeignClassHandle>::Get(), Managed::ManagedClassOf<ForeignObjectHandle>::Get(),
                                    Managed::ManagedClassOf<ForeignInterfaceProxy>::Get()})
    {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetNamespace(), "VivovEngine");
        EXPECT_NE(Managed::AllocateObject(c), nullptr) << c->GetFullName();
    }
    static int s_Runs = 0;
    ForeignRunnable* runnable = ForeignRunnable::Create(+[] { ++s_Runs; });
    runnable->Invoke();
    EXPECT_EQ(s_Runs, 1);
}
