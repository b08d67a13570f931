// Whole objects: the per-class registry, memory round trips, field copies, reference remapping and
// the ID collector.

#include <gtest/gtest.h>

#include "serialization/tests/SerializationTestSupport.h"

namespace
{
struct Wrapped
{
    PPtr<Object> inner;
    static const char* GetTypeString() { return "Wrapped"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(inner, "inner", kStrongReferenceFlag | kHideInEditorFlag); }
};

class TestRefObject : public SerializationTestNative<&NativeType::Material, NamedObject>
{
public:
    explicit TestRefObject(MemLabelId label) : SerializationTestNative(label) {}

    PPtr<Object> strong;
    PPtr<Object> weak;
    Object* direct = nullptr;
    Wrapped wrapped;
    int32_t value = 0;
    core::string text;
    Gradient gradient;
    dynamic_array<uint8_t> bytes;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(strong, "strong", kStrongReferenceFlag);
        transfer.Transfer(weak, "weak");
        transfer.Transfer(direct, "direct", kStrongReferenceFlag);
        transfer.Transfer(wrapped, "wrapped", kNotAnimatableFlag);
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
        transfer.Transfer(gradient, "gradient");
        uint32_t size = static_cast<uint32_t>(bytes.size());
        transfer.TransferTypelessDataHeader(size, "bytes");
        if constexpr (TransferFunction::kIsReading)
            bytes.resize_initialized(size);
        transfer.TransferTypelessDataBytes(size, bytes.data());
    }
};

class TestOtherObject : public SerializationTestNative<&NativeType::ComputeShader, NamedObject>
{
public:
    explicit TestOtherObject(MemLabelId label) : SerializationTestNative(label) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { NamedObject::Transfer(transfer); }
};

void BindObjectTransferTestClasses()
{
    BindSerializationTestClass<TestRefObject>();
    BindSerializationTestClass<TestOtherObject>();
    RegisterObjectTransfer<TestRefObject>();
    RegisterObjectTransfer<TestOtherObject>();
}
SERIALIZATION_TEST_BINDING(BindObjectTransferTestClasses);

template<class T>
struct Owned
{
    T* object;
    Owned() : object(ProduceSerializationTestObject<T>()) {}
    ~Owned() { DeleteObject(object); }
    T* operator->() { return object; }
};

class RecordingFunctor : public GenerateIDFunctor
{
public:
    int32_t GenerateID(int32_t id, uint32_t flags) override
    {
        seen.emplace_back(id, flags);
        return replacement != 0 ? replacement : id;
    }
    std::vector<std::pair<int32_t, uint32_t> > seen;
    int32_t replacement = 0;
};
} // namespace

TEST(ObjectTransfer, MemoryRoundTripRestoresEveryField)
{
    Owned<TestRefObject> source, target, other;
    source->SetName("named thing");
    source->strong = PPtr<Object>(other.object->GetInstanceID());
    source->weak = PPtr<Object>(-1234);
    source->direct = other.object;
    source->wrapped.inner = PPtr<Object>(source.object->GetInstanceID());
    source->value = 99;
    source->text = "text field";
    source->gradient.m_Mode = 1;
    source->bytes.push_back(1);
    source->bytes.push_back(2);
    source->bytes.push_back(3);

    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*source.object, image, 0);
    ASSERT_TRUE(ReadObjectFromMemory(*target.object, image, 0));
    EXPECT_STREQ("named thing", target->GetName());
    EXPECT_EQ(source->strong, target->strong);
    EXPECT_EQ(-1234, target->weak.GetInstanceID());
    EXPECT_EQ(other.object, target->direct);
    EXPECT_EQ(source->wrapped.inner, target->wrapped.inner);
    EXPECT_EQ(99, target->value);
    EXPECT_STREQ("text field", target->text.c_str());
    EXPECT_TRUE(source->gradient == target->gradient);
    ASSERT_EQ(3u, target->bytes.size());
    EXPECT_EQ(3, target->bytes[2]);
}

TEST(ObjectTransfer, ShortDataLogsTheCursorErrorAndReportsFailure)
{
    Owned<TestRefObject> source, target;
    source->text = "some text that takes room";
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*source.object, image, 0);
    image.resize_uninitialized(image.size() - 20);
    SerializationLogCapture log;
    EXPECT_FALSE(ReadObjectFromMemory(*target.object, image, 0));
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
    EXPECT_FALSE(log.Contains("Error while reading serialized data."));
}

TEST(ObjectTransfer, TypelessSizeBeyondTheDataIsRefused)
{
    Owned<TestRefObject> source, target;
    source->bytes.push_back(7);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*source.object, image, 0);
    // The byte count sits 8 bytes before the end (count, one byte, three of padding).
    uint32_t huge = 0xF0000000u;
    std::memcpy(image.data() + image.size() - 8, &huge, 4);
    SerializationLogCapture log;
    EXPECT_FALSE(ReadObjectFromMemory(*target.object, image, 0));
    EXPECT_TRUE(target->bytes.empty());
    EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
}

TEST(ObjectTransfer, TypeTreeOfAnObjectStartsAtBase)
{
    Owned<TestRefObject> o;
    TypeTree tree;
    BuildObjectTypeTree(*o.object, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Material", root.TypeName());
    EXPECT_EQ(NamedObject::kNameMetaFlags | kAnyChildAlignsFlag, root.FindByPath("m_Name").GetNode().m_MetaFlag);
    EXPECT_STREQ("PPtr<Object>", root.FindByPath("direct").TypeName());
    EXPECT_STREQ("TypelessData", root.FindByPath("bytes").TypeName());
    EXPECT_EQ(static_cast<int32_t>(offsetof(TestRefObject, value)), root.FindByPath("value").FieldOffset());
}

TEST(ObjectTransfer, CopyObjectFieldsNeedsTheSameClass)
{
    Owned<TestRefObject> a, b;
    Owned<TestOtherObject> c;
    a->value = 5;
    a->text = "copied";
    SerializationLogCapture log;
    CopyObjectFields(*a.object, *c.object);
    EXPECT_TRUE(log.Contains("Source and Destination Types do not match"));
    CopyObjectFields(*a.object, *b.object);
    EXPECT_EQ(5, b->value);
    EXPECT_STREQ("copied", b->text.c_str());
}

TEST(ReferenceRemap, FlagsAccumulateAndWriteBackChecksTheClass)
{
    Owned<TestRefObject> o;
    Owned<TestOtherObject> other;
    o->wrapped.inner = PPtr<Object>(-50);
    o->direct = o.object;
    RecordingFunctor functor;
    PPtrRemapTransfer remap(0, false, &functor);
    TransferObject(*o.object, remap);
    ASSERT_EQ(4u, functor.seen.size());
    EXPECT_EQ(std::make_pair(0, static_cast<uint32_t>(kStrongReferenceFlag)), functor.seen[0]); // null reaches as 0
    EXPECT_EQ(o.object->GetInstanceID(), functor.seen[2].first);
    EXPECT_EQ(-50, functor.seen[3].first);
    EXPECT_EQ(static_cast<uint32_t>(kNotAnimatableFlag | kStrongReferenceFlag | kHideInEditorFlag), functor.seen[3].second);

    // Write-back: a direct pointer to the wrong class becomes null.
    RecordingFunctor toMaterial;
    toMaterial.replacement = o.object->GetInstanceID();
    PPtrRemapTransfer writeBack(0, true, &toMaterial);
    NamedObject* named = other.object;
    TestOtherObject* meshOnly = other.object;
    writeBack.Transfer(named, "named");
    writeBack.Transfer(meshOnly, "meshOnly");
    EXPECT_EQ(o.object, named);
    EXPECT_EQ(nullptr, meshOnly);
}

TEST(ReferenceRemap, CollectorFollowsStrongReferencesOnly)
{
    Owned<TestRefObject> a, b, c, weakTarget;
    a->strong = PPtr<Object>(b.object->GetInstanceID());
    b->strong = PPtr<Object>(c.object->GetInstanceID());
    c->strong = PPtr<Object>(a.object->GetInstanceID()); // a cycle
    a->weak = PPtr<Object>(weakTarget.object->GetInstanceID());
    std::set<int32_t> ids;
    CollectReferencedObjects(*a.object, ids);
    EXPECT_EQ((std::set<int32_t>{a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()}), ids);
}

TEST(ReferenceRemap, DeepChainsDoNotExhaustTheStack)
{
    std::vector<TestRefObject*> chain;
    for (int i = 0; i < 20000; ++i)
        chain.push_back(ProduceSerializationTestObject<TestRefObject>());
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->strong = PPtr<Object>(chain[i + 1]->GetInstanceID());
    std::set<int32_t> ids;
    CollectReferencedObjects(*chain[0], ids);
    EXPECT_EQ(chain.size(), ids.size());
    for (TestRefObject* o : chain)
        DeleteObject(o);
}
