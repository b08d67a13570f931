// vivov: own unit (its file-scope names clash with other test files in a batch)
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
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
#include "serialization/scripting/ScriptHolderTransfer.h"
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
    ArrayOf<int32_t> ints = nullptr;
    EdgeInner* inner = nullptr;
    EdgeTarget* target = nullptr;
    ArrayOf<EdgeTarget*> targets = nullptr;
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
        Managed::DefineClass<EdgeInner>(Managed::CreateImage("VivovGame.dll"), "Tests", "EdgeInner")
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

// Some tests store a wrapper of another class in a target field on purpose (as damaged data would),
// so the wrapper is placed as a pointer without a typed downcast.
EdgeTarget* WrapperOf(Object* object)
{
    return reinterpret_cast<EdgeTarget*>(Scripting::ScriptingWrapperFor(object));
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
        ArrayOf<int32_t> before = into->ints;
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
        Managed::DefineClass<EdgeFragileInner>(Managed::CreateImage("VivovGame.dll"), "Tests", "EdgeFragileInner")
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

namespace
{
struct EdgeCell
{
    int32_t x = 0;
    float w = 0;
};

class EdgeRich : public EngineObjectWrapper
{
public:
    Managed::String* text = nullptr;
    ArrayOf<Managed::String*> texts = nullptr;
    ArrayOf<int32_t> ints = nullptr;
    Managed::List<int32_t>* list = nullptr;
    ArrayOf<EdgeInner*> inners = nullptr;
    Managed::List<EdgeInner*>* innerList = nullptr;
    ArrayOf<EdgeCell> cells = nullptr;
    EdgeCell cell;
    EdgeInner* inner = nullptr;
    EdgeTarget* target = nullptr;
    ArrayOf<EdgeTarget*> targets = nullptr;
};

const Managed::Class* RichClass()
{
    static const Managed::Class* c = [] {
        FieldsClass();
        Managed::DefineValueType<EdgeCell>(Managed::CreateImage("VivovGame.dll"), "Tests", "EdgeCell")
            .Serializable()
            .Field("x", &EdgeCell::x)
            .Field("w", &EdgeCell::w);
        return DefineTestScript<EdgeRich>("EdgeRich")
            .Field("text", &EdgeRich::text)
            .Field("texts", &EdgeRich::texts)
            .Field("ints", &EdgeRich::ints)
            .Field("list", &EdgeRich::list)
            .Field("inners", &EdgeRich::inners)
            .Field("innerList", &EdgeRich::innerList)
            .Field("cells", &EdgeRich::cells)
            .Field("cell", &EdgeRich::cell)
            .Field("inner", &EdgeRich::inner)
            .Field("target", &EdgeRich::target)
            .Field("targets", &EdgeRich::targets)
            .Get();
    }();
    return c;
}

EdgeRich* NewRich()
{
    EdgeRich* o = static_cast<EdgeRich*>(ScriptingObjectNew(RichClass()));
    ScriptingObjectConstruct(o);
    return o;
}

// A list never claims more elements than its item array holds.
template<class L>
bool ListIsSound(const L* list)
{
    return list == nullptr || (list->GetCount() >= 0 && list->GetCount() <= list->GetCapacity());
}
} // namespace

TEST(ScriptFieldEdges, MangledJsonReadIntoScriptObjectsNeverBreaksThem)
{
    GameObject* go = MakeGameObject("edge json fuzz");
    MonoBehaviour* live = AddScript(*go, TargetClass());
    EdgeRich* source = NewRich();
    source->text = Managed::String::New("caf\xc3\xa9");
    source->texts = ArrayOf<Managed::String*>::New(2);
    source->ints = ArrayOf<int32_t>::New(3);
    source->list = Managed::List<int32_t>::New(4);
    source->list->Add(1);
    source->list->Add(2);
    source->inners = ArrayOf<EdgeInner*>::New(2);
    source->innerList = Managed::List<EdgeInner*>::New(1);
    source->innerList->Add(nullptr);
    source->cells = ArrayOf<EdgeCell>::New(2);
    source->cells->GetUnchecked(1).w = 0.5f;
    source->target = WrapperOf(live);
    source->targets = ArrayOf<EdgeTarget*>::New(1);
    source->targets->GetUnchecked(0) = WrapperOf(live);

    std::vector<std::string> samples;
    for (bool pretty : {false, true})
        samples.push_back(Str(ToJsonString(source, pretty)));
    samples.push_back("{\"texts\":[1,null,{}],\"ints\":[\"7\",1e300,-1e300,NaN,true],\"list\":{},\"inners\":[3,[],{\"a\":[]}],"
                      "\"innerList\":null,\"cells\":[{\"x\":1.5},null,\"s\"],\"cell\":[1],\"inner\":7,\"target\":{\"m_FileID\":-5},"
                      "\"targets\":[{\"m_FileID\":2147483647},7,null]}");

    std::mt19937 random(2024);
    static const char kBytes[] = "{}[]\",:\\0-eE.NIu \x80\xff";
    size_t inputs = 0;
    MonoLogCapture log; // the reader's complaints about odd nodes
    for (const std::string& s : samples)
    {
        std::vector<std::string> inputsOfSample;
        for (size_t n = 0; n < s.size(); n += 1 + s.size() / 48)
            inputsOfSample.push_back(s.substr(0, n));
        for (int round = 0; round < 120; ++round)
        {
            std::string m = s;
            const int edits = 1 + static_cast<int>(random() % 4);
            for (int e = 0; e < edits && !m.empty(); ++e)
            {
                const size_t at = random() % m.size();
                switch (random() % 3)
                {
                    case 0: m[at] = kBytes[random() % (sizeof(kBytes) - 1)]; break;
                    case 1: m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), kBytes[random() % (sizeof(kBytes) - 1)]); break;
                    default: m.erase(at, 1); break;
                }
            }
            inputsOfSample.push_back(m);
        }
        inputsOfSample.push_back(s);
        for (const std::string& text : inputsOfSample)
        {
            ++inputs;
            // Over an object that already holds arrays and lists, and into a new one.
            EdgeRich* over = NewRich();
            over->list = Managed::List<int32_t>::New(8);
            over->innerList = Managed::List<EdgeInner*>::New(2);
            over->innerList->Add(nullptr);
            core::string error;
            FromJsonOverwrite(core::string(text.c_str(), text.size()), over, error, 0);
            ASSERT_TRUE(ListIsSound(over->list)) << text;
            ASSERT_TRUE(ListIsSound(over->innerList)) << text;
            Scripting::ObjectPtr exception = nullptr;
            EdgeRich* made = static_cast<EdgeRich*>(FromJsonToObject(std::string(text).c_str(), nullptr, RichClass(), &exception));
            ASSERT_TRUE((made == nullptr) != (exception == nullptr)) << text;
            if (made != nullptr)
            {
                ASSERT_TRUE(ListIsSound(made->list)) << text;
                ASSERT_TRUE(ListIsSound(made->innerList)) << text;
                // Whatever was read can be written again.
                ToJsonString(made, false);
            }
        }
    }
    EXPECT_GT(inputs, 300u);

    // The untouched sample reads back to the source's values.
    EdgeRich* back = NewRich();
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string(samples[0].c_str()), back, error, 0));
    EXPECT_EQ(Managed::ToUTF8(back->text), "caf\xc3\xa9");
    ASSERT_NE(back->list, nullptr);
    EXPECT_EQ(back->list->GetCount(), 2);
    ASSERT_NE(back->innerList, nullptr);
    EXPECT_EQ(back->innerList->GetCount(), 1);
    EXPECT_NE(back->innerList->Get(0), nullptr);
    ASSERT_NE(back->cells, nullptr);
    EXPECT_EQ(back->cells->GetUnchecked(1).w, 0.5f);
    EXPECT_EQ(back->target, WrapperOf(live));
    Destroy(go);
}

TEST(ScriptFieldEdges, MangledBinaryImagesReadIntoScriptObjectsNeverBreakThem)
{
    EdgeRich* source = NewRich();
    source->text = Managed::String::New("text");
    source->texts = ArrayOf<Managed::String*>::New(2);
    source->ints = ArrayOf<int32_t>::New(3);
    source->list = Managed::List<int32_t>::New(4);
    source->list->Add(5);
    source->inners = ArrayOf<EdgeInner*>::New(2);
    source->innerList = Managed::List<EdgeInner*>::New(1);
    source->innerList->Add(nullptr);
    source->cells = ArrayOf<EdgeCell>::New(2);
    ScriptBox sourceBox{source};
    TypeTree tree;
    BuildValueTree(sourceBox, tree);
    const std::vector<uint8_t> image = WriteValueImage(sourceBox);
    ASSERT_GT(image.size(), 40u);

    std::mt19937 random(77);
    std::vector<std::vector<uint8_t> > inputs;
    for (size_t n = 0; n < image.size(); ++n)
        inputs.emplace_back(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> m = image;
        // Mostly counts and lengths: overwrite an aligned word with a large, negative or random value.
        const size_t at = (random() % (m.size() / 4)) * 4;
        const uint32_t values[] = {0x7fffffffu, 0xffffffffu, 0x10000u, static_cast<uint32_t>(random())};
        const uint32_t v = values[random() % 4];
        std::memcpy(m.data() + at, &v, 4);
        inputs.push_back(m);
    }
    MonoLogCapture log; // reads past the end report a corrupted stream
    for (const std::vector<uint8_t>& bytes : inputs)
    {
        EdgeRich* into = NewRich();
        ScriptBox box{into};
        ReadValueImage(box, bytes);
        ASSERT_TRUE(ListIsSound(into->list));
        ASSERT_TRUE(ListIsSound(into->innerList));
        EdgeRich* converted = NewRich();
        ScriptBox convertedBox{converted};
        ConvertValueImage(convertedBox, tree, bytes);
        ASSERT_TRUE(ListIsSound(converted->list));
        ASSERT_TRUE(ListIsSound(converted->innerList));
    }

    // The untouched image reads back.
    EdgeRich* back = NewRich();
    ScriptBox backBox{back};
    ASSERT_TRUE(ReadValueImage(backBox, image));
    ASSERT_NE(back->list, nullptr);
    EXPECT_EQ(back->list->Get(0), 5);
    ASSERT_NE(back->innerList, nullptr);
    EXPECT_EQ(back->innerList->GetCount(), 1);
}

namespace
{
class EdgeNotified : public Managed::ManagedObject
{
public:
    int32_t n = 0;
    int32_t after = 0;
    void OnBeforeSerialize() {}
    void OnAfterDeserialize() { ++after; }
};

class EdgeNoRefs : public EngineObjectWrapper
{
public:
    int32_t value = 0;
    EdgeInner* inner = nullptr;
};

class EdgeNotifiedHolder : public EngineObjectWrapper
{
public:
    int32_t value = 0;
    EdgeNotified* notified = nullptr;
};
} // namespace

TEST(ScriptFieldEdges, ReferencesOnlyListsKeepReferencesAndCallbacks)
{
    FieldsClass();
    static const Managed::Class* noRefs =
        DefineTestScript<EdgeNoRefs>("EdgeNoRefs").Field("value", &EdgeNoRefs::value).Field("inner", &EdgeNoRefs::inner).Get();
    static const Managed::Class* notifiedHolder = [] {
        Managed::DefineClass<EdgeNotified>(Managed::CreateImage("VivovGame.dll"), "Tests", "EdgeNotified")
            .Serializable()
            .Implements(FindScriptClass("VivovEngine.dll", "VivovEngine", "ISerializationCallbackReceiver"))
            .Method("OnBeforeSerialize", &EdgeNotified::OnBeforeSerialize)
            .Method("OnAfterDeserialize", &EdgeNotified::OnAfterDeserialize)
            .Field("n", &EdgeNotified::n);
        return DefineTestScript<EdgeNotifiedHolder>("EdgeNotifiedHolder")
            .Field("value", &EdgeNotifiedHolder::value)
            .Field("notified", &EdgeNotifiedHolder::notified)
            .Get();
    }();

    ManagedCommandList none;
    BuildManagedCommandList(kManagedKeyRemap, noRefs, none);
    EXPECT_TRUE(none.commands.empty());

    ManagedCommandList refs;
    BuildManagedCommandList(kManagedKeyRemap, FieldsClass(), refs);
    std::vector<std::string> names;
    for (const ManagedCommand& c : refs.commands)
        names.push_back(c.data.fieldName != nullptr ? c.data.fieldName : "");
    EXPECT_EQ(names, (std::vector<std::string>{"target", "targets"}));

    // A nested object without references is kept for its callbacks.
    ManagedCommandList callbacks;
    BuildManagedCommandList(kManagedKeyRemap, notifiedHolder, callbacks);
    ASSERT_EQ(callbacks.commands.size(), 3u);
    EXPECT_STREQ(callbacks.commands[0].data.fieldName, "notified");
    EXPECT_EQ(callbacks.commands[0].data.childCount, 2);
    EXPECT_EQ(callbacks.commands[1].data.isBeforeSerialize, 1);
    EXPECT_EQ(callbacks.commands[2].data.isAfterDeserialize, 1);

    // A remap that writes back calls the nested object's after-deserialize; one that only looks does not.
    struct Same : GenerateIDFunctor
    {
        int32_t GenerateID(int32_t id, uint32_t) override { return id; }
    } functor;
    EdgeNotifiedHolder* h = static_cast<EdgeNotifiedHolder*>(ScriptingObjectNew(notifiedHolder));
    ScriptBox box{h};
    PPtrRemapTransfer look(0, false, &functor);
    look.Transfer(box, "Base");
    ASSERT_NE(h->notified, nullptr);
    EXPECT_EQ(h->notified->after, 0);
    PPtrRemapTransfer write(0, true, &functor);
    write.Transfer(box, "Base");
    EXPECT_EQ(h->notified->after, 1);
}

namespace
{
class EdgeScriptA : public EngineObjectWrapper
{
public:
    int32_t value = 0;
};

class EdgeScriptB : public EngineObjectWrapper
{
public:
    int32_t value = 0;
    int32_t extra = 0;
};

MonoScript* ScriptAsset(const Managed::Class* klass)
{
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    script->InitializeFromClass(const_cast<Managed::Class*>(klass));
    script->RebuildCache();
    return script;
}

MonoBehaviour* BehaviourFor(GameObject& go, MonoScript* script)
{
    core::string error;
    MonoBehaviour* b = dynamic_cast<MonoBehaviour*>(AddComponent(go, &NativeType::MonoBehaviour, nullptr, &error));
    if (b != nullptr)
        b->SetScript(script);
    return b;
}

struct OwnerBox
{
    MonoBehaviour* owner = nullptr;
    bool withReference = true;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (withReference)
            TransferScriptHolder(transfer, *owner, true);
        TransferScriptHolder(transfer, *owner, false);
    }
};

struct MapID : GenerateIDFunctor
{
    int32_t from = 0;
    int32_t to = 0;
    int32_t GenerateID(int32_t id, uint32_t) override { return id == from ? to : id; }
};
} // namespace

TEST(ScriptFieldEdges, ScriptReferenceRebindsOnlyForAnotherScript)
{
    static const Managed::Class* classA = DefineTestScript<EdgeScriptA>("EdgeScriptA").Field("value", &EdgeScriptA::value).Get();
    static const Managed::Class* classB =
        DefineTestScript<EdgeScriptB>("EdgeScriptB").Field("value", &EdgeScriptB::value).Field("extra", &EdgeScriptB::extra).Get();
    MonoLogCapture log; // a behaviour added without a script warns that it is missing
    MonoScript* scriptA = ScriptAsset(classA);
    MonoScript* scriptB = ScriptAsset(classB);
    ASSERT_EQ(scriptA->GetClass(), classA);
    GameObject* go = MakeGameObject("edge holder");
    MonoBehaviour* a = BehaviourFor(*go, scriptA);
    MonoBehaviour* b = BehaviourFor(*go, scriptB);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    static_cast<EdgeScriptA*>(a->GetInstance())->value = 41;
    OwnerBox aBox{a};
    const std::vector<uint8_t> image = WriteValueImage(aBox);

    // Another script in the data: b is rebound to it, with a new instance of its class.
    Scripting::ObjectPtr oldB = b->GetInstance();
    OwnerBox bBox{b};
    ASSERT_TRUE(ReadValueImage(bBox, image));
    EXPECT_EQ(b->GetScriptInstanceID(), scriptA->GetInstanceID());
    ASSERT_NE(b->GetInstance(), nullptr);
    EXPECT_NE(b->GetInstance(), oldB);
    EXPECT_EQ(b->GetInstance()->GetClass(), classA);
    EXPECT_EQ(static_cast<EdgeScriptA*>(b->GetInstance())->value, 41);

    // The same script again: the instance stays.
    Scripting::ObjectPtr kept = b->GetInstance();
    ASSERT_TRUE(ReadValueImage(bBox, image));
    EXPECT_EQ(b->GetInstance(), kept);

    // Converting data without "m_Script": the reference stays and nothing is rebuilt.
    MonoBehaviour* c = BehaviourFor(*go, scriptB);
    static_cast<EdgeScriptB*>(c->GetInstance())->extra = 5;
    OwnerBox fieldsOnly{a, false};
    TypeTree fieldsTree;
    BuildValueTree(fieldsOnly, fieldsTree);
    const std::vector<uint8_t> fieldsImage = WriteValueImage(fieldsOnly);
    Scripting::ObjectPtr cInstance = c->GetInstance();
    OwnerBox cBox{c};
    ASSERT_TRUE(ConvertValueImage(cBox, fieldsTree, fieldsImage));
    EXPECT_EQ(c->GetScriptInstanceID(), scriptB->GetInstanceID());
    EXPECT_EQ(c->GetInstance(), cInstance);
    EXPECT_EQ(static_cast<EdgeScriptB*>(c->GetInstance())->value, 41);
    EXPECT_EQ(static_cast<EdgeScriptB*>(c->GetInstance())->extra, 5);

    // A remap rebinds only when it writes back and the identifier changed.
    MapID same;
    PPtrRemapTransfer sameWrite(0, true, &same);
    sameWrite.Transfer(cBox, "Base");
    EXPECT_EQ(c->GetInstance(), cInstance);
    MapID swap;
    swap.from = scriptB->GetInstanceID();
    swap.to = scriptA->GetInstanceID();
    PPtrRemapTransfer look(0, false, &swap);
    look.Transfer(cBox, "Base");
    EXPECT_EQ(c->GetScriptInstanceID(), scriptB->GetInstanceID());
    EXPECT_EQ(c->GetInstance(), cInstance);
    PPtrRemapTransfer write(0, true, &swap);
    write.Transfer(cBox, "Base");
    EXPECT_EQ(c->GetScriptInstanceID(), scriptA->GetInstanceID());
    ASSERT_NE(c->GetInstance(), nullptr);
    EXPECT_EQ(c->GetInstance()->GetClass(), classA);

    // Without an instance the fields part writes and describes nothing.
    MonoBehaviour* empty = BehaviourFor(*go, nullptr);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetInstance(), nullptr);
    OwnerBox emptyFields{empty, false};
    EXPECT_TRUE(WriteValueImage(emptyFields).empty());
    TypeTree emptyTree;
    BuildValueTree(emptyFields, emptyTree);
    EXPECT_EQ(emptyTree.NodeCount(), 1u);
    Destroy(go);
    DestroyObjectByInstanceID(scriptA->GetInstanceID(), false);
    DestroyObjectByInstanceID(scriptB->GetInstanceID(), false);
}

TEST(ScriptFieldEdges, ReadingTheBoundMissingScriptAgainOnlyRepeatsItsWarning)
{
    MonoScript* missing =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    missing->SetNames("VivovGame.dll", "Tests", "EdgeNoSuchClass");
    missing->RebuildCache();
    GameObject* go = MakeGameObject("edge missing");
    MonoBehaviour* b = BehaviourFor(*go, missing);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->GetScriptInstanceID(), missing->GetInstanceID());
    MonoScriptCache* cache = b->GetScriptCache();
    OwnerBox box{b};
    const std::vector<uint8_t> image = WriteValueImage(box);
    TypeTree tree;
    BuildValueTree(box, tree);

    const char text[] = "The referenced script on this Behaviour (Game Object 'edge missing') is missing!";
    MonoLogCapture log;
    ASSERT_TRUE(ReadValueImage(box, image));
    EXPECT_EQ(log.Count(text), 1u);
    ASSERT_TRUE(ConvertValueImage(box, tree, image));
    EXPECT_EQ(log.Count(text), 2u);
    EXPECT_EQ(log.InstanceIDOf(text), b->GetInstanceID());
    // Nothing was rebuilt: the same cache is held and the reference is unchanged.
    EXPECT_EQ(b->GetScriptCache(), cache);
    EXPECT_EQ(b->GetScriptInstanceID(), missing->GetInstanceID());
    Destroy(go);
    DestroyObjectByInstanceID(missing->GetInstanceID(), false);
}

namespace
{
int g_CountedConstructed = 0;

class EdgeCounted : public Managed::ManagedObject
{
public:
    int32_t a = 0;
    void Construct() { ++g_CountedConstructed; }
};

class EdgeCountedHolder : public EngineObjectWrapper
{
public:
    ArrayOf<EdgeCounted*> items = nullptr;
};
} // namespace

TEST(ScriptFieldEdges, TypeTreeOfAnArrayOfPlainObjectsRunsNoConstructor)
{
    static const Managed::Class* klass = [] {
        Managed::DefineClass<EdgeCounted>(Managed::CreateImage("VivovGame.dll"), "Tests", "EdgeCounted")
            .Serializable()
            .Constructor(&EdgeCounted::Construct)
            .Field("a", &EdgeCounted::a);
        return DefineTestScript<EdgeCountedHolder>("EdgeCountedHolder").Field("items", &EdgeCountedHolder::items).Get();
    }();
    EdgeCountedHolder* h = static_cast<EdgeCountedHolder*>(ScriptingObjectNew(klass));
    g_CountedConstructed = 0;
    ScriptBox box{h};
    TypeTree tree;
    BuildValueTree(box, tree);
    EXPECT_EQ(g_CountedConstructed, 0);
    EXPECT_EQ(h->items, nullptr);
    std::vector<std::string> shape;
    for (const NodeView& n : ViewTree(tree))
        shape.push_back(n.name + ":" + n.type);
    EXPECT_EQ(shape, (std::vector<std::string>{"Base:MonoBehaviour", "items:EdgeCounted", "Array:Array", "size:int", "data:EdgeCounted", "a:int"}));
}
