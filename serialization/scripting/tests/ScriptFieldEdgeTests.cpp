#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Collections.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "serialization/PrimitiveConversions.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/scripting/JsonUtility.h"
#include "serialization/scripting/ManagedCommands.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/tests/TransferTestHelpers.h"

using Managed::ArrayOf;

namespace
{
class EdgeTarget : public EngineObjectWrapper
{
};

class EdgeOther : public EngineObjectWrapper
{
};

class EdgeInner : public Managed::ManagedObject
{
public:
    int32_t a = 0;
};

class EdgeFields : public EngineObjectWrapper
{
public:
    int32_t value = 0;
    int32_t dotted = 0;
    int32_t secret = 0;
    ArrayOf<int32_t>* ints = nullptr;
    EdgeInner* inner = nullptr;
    EdgeTarget* target = nullptr;
    ArrayOf<EdgeTarget*>* targets = nullptr;
};

const Managed::Class* TargetClass()
{
    static const Managed::Class* c = DefineTestScript<EdgeTarget>("EdgeTarget").Get();
    return c;
}

const Managed::Class* OtherClass()
{
    static const Managed::Class* c = DefineTestScript<EdgeOther>("EdgeOther").Get();
    return c;
}

const Managed::Class* FieldsClass()
{
    static const Managed::Class* c = [] {
        TargetClass();
        Managed::DefineClass<EdgeInner>(Managed::CreateImage("Assembly-CSharp.dll"), "Tests", "EdgeInner")
            .Serializable()
            .Field("a", &EdgeInner::a);
        return DefineTestScript<EdgeFields>("EdgeFields")
            .Field("value", &EdgeFields::value)
            .Field("with.dot", &EdgeFields::dotted)
            .Field("secret", &EdgeFields::secret, Managed::kFieldPrivate)
            .Field("ints", &EdgeFields::ints)
            .Field("inner", &EdgeFields::inner)
            .Field("target", &EdgeFields::target)
            .Field("targets", &EdgeFields::targets)
            .Get();
    }();
    return c;
}

EdgeFields* NewFields()
{
    EdgeFields* o = static_cast<EdgeFields*>(ScriptingObjectNew(FieldsClass()));
    ScriptingObjectConstruct(o);
    return o;
}

EdgeTarget* WrapperOf(Object* object)
{
    return static_cast<EdgeTarget*>(Scripting::ScriptingWrapperFor(object));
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
} // namespace

TEST(ScriptFieldEdges, OnlyQualifyingFieldsGetCommands)
{
    ManagedCommandList list;
    BuildManagedCommandList(kManagedKeyBinaryWrite, FieldsClass(), list);
    std::vector<std::string> names;
    for (const ManagedCommand& c : list.commands)
        if (c.data.fieldName != nullptr)
            names.push_back(c.data.fieldName);
    // A public name with a '.' and a private field without SerializeField are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"value", "ints", "inner", "a", "target", "targets"}));
}

TEST(ScriptFieldEdges, ReferencesToDestroyedObjectsAreWrittenAsNone)
{
    GameObject* go = MakeGameObject("edge refs");
    MonoBehaviour* live = AddScript(*go, TargetClass());
    EdgeFields* f = NewFields();
    f->target = WrapperOf(live);
    f->targets = ArrayOf<EdgeTarget*>::New(2);
    f->targets->GetUnchecked(0) = WrapperOf(live);
    ASSERT_NE(f->target, nullptr);
    ScriptBox box{f};
    EdgeFields* none = NewFields();
    none->targets = ArrayOf<EdgeTarget*>::New(2);
    ScriptBox noneBox{none};
    const std::vector<uint8_t> withLive = WriteValueImage(box);
    const std::string liveJson = Str(ToJsonString(f, false));
    EXPECT_NE(liveJson.find("\"target\":{\"m_FileID\":" + std::to_string(live->GetInstanceID())), std::string::npos) << liveJson;

    Destroy(go);
    // The wrappers outlive their engine object: they are written as no object at all.
    EXPECT_NE(WriteValueImage(box), withLive);
    EXPECT_EQ(WriteValueImage(box), WriteValueImage(noneBox));
    const std::string json = Str(ToJsonString(f, false));
    EXPECT_NE(json.find("\"target\":{\"m_FileID\":0,\"m_PathID\":0}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"targets\":[{\"m_FileID\":0,\"m_PathID\":0},{\"m_FileID\":0,\"m_PathID\":0}]"), std::string::npos) << json;
}

TEST(ScriptFieldEdges, BinaryArraysKeepAnArrayOfTheSameLengthAndNeverReadNull)
{
    EdgeFields* source = NewFields();
    source->ints = ArrayOf<int32_t>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        source->ints->GetUnchecked(i) = 10 + i;
    ScriptBox sourceBox{source};
    const std::vector<uint8_t> three = WriteValueImage(sourceBox);

    struct Case
    {
        int32_t startLength; // -1: a null field
        bool sameArray;
    };
    for (const Case c : {Case{3, true}, Case{4, false}, Case{-1, false}})
    {
        EdgeFields* into = NewFields();
        if (c.startLength >= 0)
            into->ints = ArrayOf<int32_t>::New(c.startLength);
        ArrayOf<int32_t>* before = into->ints;
        ScriptBox box{into};
        ASSERT_TRUE(ReadValueImage(box, three)) << c.startLength;
        ASSERT_NE(into->ints, nullptr) << c.startLength;
        EXPECT_EQ(into->ints == before, c.sameArray) << c.startLength;
        ASSERT_EQ(into->ints->GetLength(), 3) << c.startLength;
        EXPECT_EQ(into->ints->GetUnchecked(2), 12) << c.startLength;
    }

    // A null array is written as count 0 (and stays null); read back it is an empty array, not null.
    EdgeFields* empty = NewFields();
    ScriptBox emptyBox{empty};
    const std::vector<uint8_t> none = WriteValueImage(emptyBox);
    EXPECT_EQ(empty->ints, nullptr);
    EdgeFields* into = NewFields();
    ScriptBox intoBox{into};
    ASSERT_TRUE(ReadValueImage(intoBox, none));
    ASSERT_NE(into->ints, nullptr);
    EXPECT_EQ(into->ints->GetLength(), 0);
}

TEST(ScriptFieldEdges, TypeTreeBuildGivesANullNestedFieldItsObject)
{
    EdgeFields* f = NewFields();
    ASSERT_EQ(f->inner, nullptr);
    ScriptBox box{f};
    TypeTree tree;
    BuildValueTree(box, tree);
    EXPECT_NE(f->inner, nullptr);
    bool sawInner = false;
    for (const NodeView& n : ViewTree(tree))
        sawInner |= n.name == "inner" && n.type == "EdgeInner";
    EXPECT_TRUE(sawInner);
}

TEST(ScriptFieldEdges, RemapChecksTheReferencedClassEvenWithoutWriteBack)
{
    GameObject* go = MakeGameObject("edge remap");
    MonoBehaviour* right = AddScript(*go, TargetClass());
    MonoBehaviour* wrong = AddScript(*go, OtherClass());
    EdgeFields* f = NewFields();
    f->target = WrapperOf(wrong);
    f->targets = ArrayOf<EdgeTarget*>::New(2);
    f->targets->GetUnchecked(0) = WrapperOf(right);
    f->targets->GetUnchecked(1) = WrapperOf(wrong);

    struct Same : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id;
        }
    } functor;
    ScriptBox box{f};
    PPtrRemapTransfer look(0, false, &functor);
    look.Transfer(box, "Base");
    // Field order; the identifiers are unchanged, yet a reference of another class ends as null.
    EXPECT_EQ(functor.seen, (std::vector<int32_t>{wrong->GetInstanceID(), right->GetInstanceID(), wrong->GetInstanceID()}));
    EXPECT_EQ(f->target, nullptr);
    EXPECT_EQ(f->targets->GetUnchecked(0), WrapperOf(right));
    EXPECT_EQ(f->targets->GetUnchecked(1), nullptr);
    Destroy(go);
}

TEST(ScriptFieldEdges, JsonMembersMatchExactlyAndTheFirstOfTwinsWins)
{
    EdgeFields* f = NewFields();
    f->value = 5;
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"Value\":1,\"VALUE\":2}"), f, error, 0));
    EXPECT_EQ(f->value, 5);
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"value\":7,\"value\":8,\"with.dot\":3,\"secret\":4}"), f, error, 0));
    EXPECT_EQ(f->value, 7);
    EXPECT_EQ(f->dotted, 0);
    EXPECT_EQ(f->secret, 0);
}

TEST(ScriptFieldEdges, ConvertingReadWithoutAConverterKeepsTheField)
{
    class Wide : public EngineObjectWrapper
    {
    public:
        int64_t value = 0;
    };
    static const Managed::Class* wideClass = DefineTestScript<Wide>("EdgeWide").Field("value", &Wide::value).Get();
    Wide* w = static_cast<Wide*>(ScriptingObjectNew(wideClass));
    w->value = 1234;
    ScriptBox wideBox{w};
    TypeTree tree;
    BuildValueTree(wideBox, tree);
    const std::vector<uint8_t> image = WriteValueImage(wideBox);

    RegisterPrimitiveConversions();
    EdgeFields* f = NewFields();
    f->value = 9;
    ScriptBox box{f};
    ASSERT_TRUE(ConvertValueImage(box, tree, image));
    EXPECT_EQ(f->value, 9);
}

namespace
{
class EdgeFragileInner : public Managed::ManagedObject
{
public:
    int32_t a = 0;
    void Construct()
    {
        a = 4;
        Managed::RaiseInvalidOperation("inner constructor failed");
    }
};

class EdgeFragile : public EngineObjectWrapper
{
public:
    int32_t value = 0;
    EdgeFragileInner* inner = nullptr;
    int32_t last = 0;
    void OnBeforeSerialize() { Managed::RaiseInvalidOperation("before failed"); }
    void OnAfterDeserialize() { Managed::RaiseInvalidOperation("after failed"); }
};

const Managed::Class* FragileClass()
{
    static const Managed::Class* c = [] {
        Managed::DefineClass<EdgeFragileInner>(Managed::CreateImage("Assembly-CSharp.dll"), "Tests", "EdgeFragileInner")
            .Serializable()
            .Constructor(&EdgeFragileInner::Construct)
            .Field("a", &EdgeFragileInner::a);
        return DefineTestScript<EdgeFragile>("EdgeFragile")
            .Implements(FindScriptClass("VivovEngine.dll", "VivovEngine", "ISerializationCallbackReceiver"))
            .Method("OnBeforeSerialize", &EdgeFragile::OnBeforeSerialize)
            .Method("OnAfterDeserialize", &EdgeFragile::OnAfterDeserialize)
            .Field("value", &EdgeFragile::value)
            .Field("inner", &EdgeFragile::inner)
            .Field("last", &EdgeFragile::last)
            .Get();
    }();
    return c;
}
} // namespace

TEST(ScriptFieldEdges, ThrowingCallbacksAndConstructorsAreLoggedAndTheTransferGoesOn)
{
    EdgeFragile* f = static_cast<EdgeFragile*>(ScriptingObjectNew(FragileClass()));
    f->value = 2;
    f->last = 3;
    {
        MonoLogCapture log;
        const std::string json = Str(ToJsonString(f, false));
        EXPECT_EQ(json, "{\"value\":2,\"inner\":{\"a\":4},\"last\":3}");
        EXPECT_EQ(log.CountExceptions("InvalidOperationException"), 2u) << "the callback and the new inner object's constructor";
        ASSERT_NE(f->inner, nullptr);
    }
    {
        MonoLogCapture log;
        ScriptBox box{f};
        const std::vector<uint8_t> image = WriteValueImage(box);
        EdgeFragile* back = static_cast<EdgeFragile*>(ScriptingObjectNew(FragileClass()));
        ScriptBox backBox{back};
        ASSERT_TRUE(ReadValueImage(backBox, image));
        EXPECT_EQ(back->value, 2);
        ASSERT_NE(back->inner, nullptr);
        EXPECT_EQ(back->inner->a, 4);
        EXPECT_EQ(back->last, 3);
        // Before-serialize of the write, the constructor of the read's inner object, after-deserialize.
        EXPECT_EQ(log.CountExceptions("InvalidOperationException"), 3u);
    }
    {
        MonoLogCapture log;
        core::string error;
        ASSERT_TRUE(FromJsonOverwrite(core::string("{\"last\":9}"), f, error, 0));
        EXPECT_EQ(f->last, 9);
        EXPECT_EQ(log.CountExceptions("InvalidOperationException"), 1u);
    }
}
