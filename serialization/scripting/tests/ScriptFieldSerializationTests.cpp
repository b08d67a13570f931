// vivov: own unit (its file-scope names clash with other test files in a batch)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Collections.h"
#include "platform/managed/InternalCalls.h"
#include "platform/managed/Registration.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/scripting/JsonUtility.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/scripting/ScriptHolderTransfer.h"
#include "serialization/tests/TransferTestHelpers.h"

using Managed::ArrayOf;
using Managed::List;
using Managed::String;

namespace
{
int g_InnerConstructed = 0;
int g_HolderConstructed = 0;

class Inner : public Managed::ManagedObject
{
public:
    int32_t a = 0;
    String* s = nullptr;
    void Construct()
    {
        ++g_InnerConstructed;
        a = 7;
    }
};

struct Point
{
    float x = 0;
    float y = 0;
};

class Holder : public EngineObjectWrapper
{
public:
    int32_t number = 0;
    bool flag = false;
    char16_t letter = 0;
    double ratio = 0;
    String* text = nullptr;
    ArrayOf<int32_t> ints = nullptr;
    List<int32_t>* list = nullptr;
    Inner* inner = nullptr;
    ArrayOf<Inner*> inners = nullptr;
    Point point;
    EngineObjectWrapper* target = nullptr;
    Holder* sameKind = nullptr;
    int32_t hidden = 0;
    int32_t before = 0;
    int32_t after = 0;
    void Construct()
    {
        ++g_HolderConstructed;
        number = 5;
    }
    void OnBeforeSerialize() { ++before; }
    void OnAfterDeserialize() { ++after; }
};

class Plain : public EngineObjectWrapper
{
public:
    int32_t value = 0;
    bool flag = false;
    String* name = nullptr;
};

const Managed::Class* EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

const Managed::Class* InnerClass()
{
    static const Managed::Class* c = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineValueType<Point>(image, "Tests", "JsonPoint").Serializable().Field("x", &Point::x).Field("y", &Point::y);
        return Managed::DefineClass<Inner>(image, "Tests", "JsonInner")
            .Serializable()
            .Constructor(&Inner::Construct)
            .Field("a", &Inner::a)
            .Field("s", &Inner::s)
            .Get();
    }();
    return c;
}

const Managed::Class* HolderClass()
{
    static const Managed::Class* c = [] {
        InnerClass();
        return DefineTestScript<Holder>("JsonHolder")
            .Implements(EngineClass("ISerializationCallbackReceiver"))
            .Constructor(&Holder::Construct)
            .Method("OnBeforeSerialize", &Holder::OnBeforeSerialize)
            .Method("OnAfterDeserialize", &Holder::OnAfterDeserialize)
            .Field("number", &Holder::number)
            .Field("flag", &Holder::flag)
            .Field("letter", &Holder::letter)
            .Field("ratio", &Holder::ratio)
            .Field("text", &Holder::text)
            .Field("ints", &Holder::ints)
            .Field("list", &Holder::list)
            .Field("inner", &Holder::inner)
            .Field("inners", &Holder::inners)
            .Field("point", &Holder::point)
            .Field("target", &Holder::target)
            .Field("sameKind", &Holder::sameKind)
            .Field("hidden", &Holder::hidden, Managed::kFieldPrivate)
            .Get();
    }();
    return c;
}

const Managed::Class* PlainClass()
{
    static const Managed::Class* c = DefineTestScript<Plain>("BinaryPlain")
                                         .Field("value", &Plain::value)
                                         .Field("flag", &Plain::flag)
                                         .Field("name", &Plain::name)
                                         .Get();
    return c;
}

template<class T>
T* New(const Managed::Class* klass)
{
    T* o = static_cast<T*>(ScriptingObjectNew(klass));
    ScriptingObjectConstruct(o);
    return o;
}

std::string Str(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// A script object under the value-transfer helpers: its fields are the value's members.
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

TEST(ScriptJson, WritesFieldsInOrderAndFillsNullPlainObjects)
{
    Holder* h = New<Holder>(HolderClass());
    h->flag = true;
    h->letter = u'A';
    h->ratio = 0.5;
    h->list = List<int32_t>::New(8);
    h->list->Add(1);
    h->list->Add(2);
    h->list->Add(3);
    h->inners = ArrayOf<Inner*>::New(1);
    h->point.x = 1.5f;
    g_InnerConstructed = 0;

    const std::string text = Str(ToJsonString(h, false));
    EXPECT_EQ(text, "{\"number\":5,\"flag\":true,\"letter\":65,\"ratio\":0.5,\"text\":\"\",\"ints\":[],\"list\":[1,2,3],"
                    "\"inner\":{\"a\":7,\"s\":\"\"},\"inners\":[{\"a\":7,\"s\":\"\"}],\"point\":{\"x\":1.5,\"y\":0.0},"
                    "\"target\":{\"m_FileID\":0,\"m_PathID\":0},\"sameKind\":{\"m_FileID\":0,\"m_PathID\":0}}");
    // Writing made the null plain objects (and the null element) real, constructor run.
    EXPECT_NE(h->inner, nullptr);
    EXPECT_NE(h->inners->GetUnchecked(0), nullptr);
    EXPECT_EQ(g_InnerConstructed, 2);
    // Null arrays stay null; the callback ran once, before the fields.
    EXPECT_EQ(h->ints, nullptr);
    EXPECT_EQ(h->before, 1);
    EXPECT_EQ(h->after, 0);

    core::string skipped;
    WriteObjectToJson(h, skipped, true, kSkipCallbacks);
    EXPECT_EQ(h->before, 1);
    EXPECT_NE(Str(skipped).find("\n    \"number\": 5,\n"), std::string::npos);
}

TEST(ScriptJson, OverwriteReadsPresentMembersOnly)
{
    Holder* h = New<Holder>(HolderClass());
    h->ratio = 9;
    core::string error;
    const core::string text("{\"number\":-3,\"flag\":\"true\",\"text\":\"h\\u00e9\",\"ints\":[4,5],\"list\":[6],"
                            "\"inner\":{\"s\":\"in\"},\"inners\":[{\"a\":1},{\"a\":2}],\"point\":{\"y\":2},\"unknown\":1,\"hidden\":9}");
    ASSERT_TRUE(FromJsonOverwrite(text, h, error, 0));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(h->number, -3);
    EXPECT_TRUE(h->flag);
    EXPECT_EQ(h->ratio, 9);
    EXPECT_EQ(Managed::ToUTF8(h->text), "h\xc3\xa9");
    ASSERT_NE(h->ints, nullptr);
    EXPECT_EQ(h->ints->GetLength(), 2);
    EXPECT_EQ(h->ints->GetUnchecked(1), 5);
    ASSERT_NE(h->list, nullptr);
    EXPECT_EQ(h->list->GetCount(), 1);
    EXPECT_EQ(h->list->GetCapacity(), 1);
    ASSERT_NE(h->inner, nullptr);
    EXPECT_EQ(h->inner->a, 7); // constructor value kept: no member
    EXPECT_EQ(Managed::ToUTF8(h->inner->s), "in");
    ASSERT_NE(h->inners, nullptr);
    ASSERT_EQ(h->inners->GetLength(), 2);
    EXPECT_EQ(h->inners->GetUnchecked(1)->a, 2);
    EXPECT_EQ(h->point.y, 2.0f);
    EXPECT_EQ(h->hidden, 0);
    EXPECT_EQ(h->after, 1);

    // An array of the same length is reused; a wrong node empties a temporary-filled array.
    ArrayOf<int32_t> before = h->ints;
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"ints\":[8,9]}"), h, error, 0));
    EXPECT_EQ(h->ints, before);
    {
        MonoLogCapture log;
        ASSERT_TRUE(FromJsonOverwrite(core::string("{\"ints\":3}"), h, error, 0));
        EXPECT_TRUE(log.Contains("Unexpected node type."));
    }
    EXPECT_EQ(h->ints->GetLength(), 0);
    ASSERT_TRUE(FromJsonOverwrite(core::string("{\"text\":null}"), h, error, 0));
    ASSERT_NE(h->text, nullptr);
    EXPECT_EQ(h->text->GetLength(), 0);
}

TEST(ScriptJson, EntryPointErrorsCreateNothing)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"{", "JSON parse error: Missing a name for object member."},
        {"", "JSON parse error: The document is empty."},
        {"[1,2]", "JSON must represent an object type."},
        {"\"text\"", "JSON must represent an object type."},
        {"{} x", "JSON parse error: The document root must not follow by other values."},
    };
    for (const Case& c : cases)
    {
        g_HolderConstructed = 0;
        Scripting::ObjectPtr exception = nullptr;
        EXPECT_EQ(FromJsonToObject(c.text, nullptr, HolderClass(), &exception), nullptr) << c.text;
        EXPECT_EQ(g_HolderConstructed, 0) << c.text;
        ASSERT_NE(exception, nullptr) << c.text;
        EXPECT_EQ(exception->GetClass()->GetName(), "ArgumentException");

        Holder* h = New<Holder>(HolderClass());
        h->number = 77;
        core::string error;
        EXPECT_FALSE(FromJsonOverwrite(core::string(c.text), h, error, 0));
        EXPECT_EQ(Str(error), c.message);
        EXPECT_EQ(h->number, 77);
        EXPECT_EQ(h->after, 0);
    }
    EXPECT_EQ(GetJsonParseErrorMessage(18), std::string("Unknown error."));

    Scripting::ObjectPtr exception = nullptr;
    Holder* fresh = static_cast<Holder*>(FromJsonToObject("{}", nullptr, HolderClass(), &exception));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(fresh->number, 5);
    EXPECT_EQ(Str(ToJsonString(nullptr, false)), "");
}

TEST(ScriptJson, ReferencesRoundTripAndAreClassChecked)
{
    GameObject* go = MakeGameObject("json refs");
    MonoBehaviour* other = AddScript(*go, PlainClass());
    Holder* h = New<Holder>(HolderClass());
    h->target = static_cast<EngineObjectWrapper*>(Scripting::ScriptingWrapperFor(other));
    ASSERT_NE(h->target, nullptr);
    const std::string text = Str(ToJsonString(h, false));
    const std::string id = std::to_string(other->GetInstanceID());
    EXPECT_NE(text.find("\"target\":{\"m_FileID\":" + id + ",\"m_PathID\":0}"), std::string::npos);

    Holder* back = New<Holder>(HolderClass());
    core::string error;
    ASSERT_TRUE(FromJsonOverwrite(core::string(text.c_str()), back, error, 0));
    EXPECT_EQ(back->target, h->target);

    // The same ID in a field of an unrelated class reads as null; so does an ID of nothing loaded.
    back->sameKind = back;
    const std::string wrongClass = "{\"sameKind\":{\"m_FileID\":" + id + "},\"target\":{\"m_FileID\":123456788}}";
    ASSERT_TRUE(FromJsonOverwrite(core::string(wrongClass.c_str()), back, error, 0));
    EXPECT_EQ(back->sameKind, nullptr);
    EXPECT_EQ(back->target, nullptr);
    Destroy(go);
}

TEST(ScriptFields, BinaryImageAndRoundTrip)
{
    Plain* p = New<Plain>(PlainClass());
    p->value = 0x01020304;
    p->flag = true;
    p->name = String::New("ab");
    ScriptBox box{p};
    const std::vector<uint8_t> image = WriteValueImage(box);
    const std::vector<uint8_t> expected = {4, 3, 2, 1, 1, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0};
    EXPECT_EQ(image, expected);

    Plain* q = New<Plain>(PlainClass());
    ScriptBox into{q};
    ASSERT_TRUE(ReadValueImage(into, image));
    EXPECT_EQ(q->value, 0x01020304);
    EXPECT_TRUE(q->flag);
    EXPECT_EQ(Managed::ToUTF8(q->name), "ab");

    // The whole holder: arrays, lists, nested objects and struct values survive a write and read.
    Holder* h = New<Holder>(HolderClass());
    h->ints = ArrayOf<int32_t>::New(3);
    h->ints->GetUnchecked(2) = -9;
    h->list = List<int32_t>::New(4);
    h->list->Add(11);
    h->inners = ArrayOf<Inner*>::New(2);
    h->point.y = 3.25f;
    h->letter = u'z';
    ScriptBox hb{h};
    const std::vector<uint8_t> holderImage = WriteValueImage(hb);
    EXPECT_EQ(h->before, 1);
    Holder* r = New<Holder>(HolderClass());
    ScriptBox rb{r};
    ASSERT_TRUE(ReadValueImage(rb, holderImage));
    EXPECT_EQ(r->after, 1);
    ASSERT_NE(r->ints, nullptr);
    EXPECT_EQ(r->ints->GetUnchecked(2), -9);
    ASSERT_NE(r->list, nullptr);
    EXPECT_EQ(r->list->GetCount(), 1);
    EXPECT_EQ(r->list->Get(0), 11);
    ASSERT_NE(r->inners, nullptr);
    EXPECT_EQ(r->inners->GetLength(), 2);
    EXPECT_EQ(r->inners->GetUnchecked(1)->a, 7);
    EXPECT_EQ(r->point.y, 3.25f);
    EXPECT_EQ(r->letter, u'z');

    // A damaged count is refused instead of allocating from it.
    std::vector<uint8_t> damaged = holderImage;
    for (size_t i = 24; i < 28 && i < damaged.size(); ++i)
        damaged[i] = 0x7f;
    Holder* d = New<Holder>(HolderClass());
    ScriptBox db{d};
    EXPECT_FALSE(ReadValueImage(db, damaged));
    EXPECT_TRUE(d->ints == nullptr || d->ints->GetLength() == 0);
}

TEST(ScriptFields, TypeTreeAndConvertingRead)
{
    Plain* p = New<Plain>(PlainClass());
    p->value = 42;
    p->flag = true;
    p->name = String::New("xyz");
    ScriptBox box{p};
    TypeTree tree;
    BuildValueTree(box, tree);
    const std::vector<NodeView> nodes = ViewTree(tree);
    ASSERT_GE(nodes.size(), 4u);
    EXPECT_EQ(nodes[1].name, "value");
    EXPECT_EQ(nodes[1].type, "int");
    EXPECT_EQ(nodes[1].byteSize, 4);
    EXPECT_EQ(nodes[2].name, "flag");
    EXPECT_EQ(nodes[2].type, "UInt8");
    EXPECT_EQ(nodes[2].flags & (kBoolInUInt8Flag | kAlignAfterFlag), kBoolInUInt8Flag | kAlignAfterFlag);
    EXPECT_NE(nodes[0].flags & kAnyChildAlignsFlag, 0u);
    EXPECT_EQ(nodes[3].name, "name");
    EXPECT_EQ(nodes[3].type, "string");

    const std::vector<uint8_t> image = WriteValueImage(box);
    Plain* q = New<Plain>(PlainClass());
    ScriptBox into{q};
    ASSERT_TRUE(ConvertValueImage(into, tree, image));
    EXPECT_EQ(q->value, 42);
    EXPECT_TRUE(q->flag);
    EXPECT_EQ(Managed::ToUTF8(q->name), "xyz");

    // The holder's tree names references after their class and plain objects after theirs.
    Holder* h = New<Holder>(HolderClass());
    ScriptBox hb{h};
    TypeTree holderTree;
    BuildValueTree(hb, holderTree);
    bool sawReference = false, sawInner = false;
    for (const NodeView& n : ViewTree(holderTree))
    {
        sawReference |= n.name == "sameKind" && n.type == "PPtr<$JsonHolder>";
        sawInner |= n.name == "inner" && n.type == "JsonInner";
    }
    EXPECT_TRUE(sawReference);
    EXPECT_TRUE(sawInner);
    const std::vector<uint8_t> holderImage = WriteValueImage(hb);
    Holder* r = New<Holder>(HolderClass());
    ScriptBox rb{r};
    ASSERT_TRUE(ConvertValueImage(rb, holderTree, holderImage));
    EXPECT_EQ(r->number, 5);
    EXPECT_EQ(r->after, 1);
}

TEST(ScriptFields, RemapVisitsReferencesAndWritesBackOnlyWhenAsked)
{
    GameObject* go = MakeGameObject("remap refs");
    MonoBehaviour* other = AddScript(*go, PlainClass());
    Holder* h = New<Holder>(HolderClass());
    h->target = static_cast<EngineObjectWrapper*>(Scripting::ScriptingWrapperFor(other));

    struct Collect : GenerateIDFunctor
    {
        std::vector<int32_t> seen;
        int32_t replacement = 0;
        int32_t GenerateID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return replacement;
        }
    } functor;
    ScriptBox box{h};
    PPtrRemapTransfer look(0, false, &functor);
    look.Transfer(box, "Base");
    ASSERT_EQ(functor.seen.size(), 2u);
    EXPECT_EQ(functor.seen[0], other->GetInstanceID());
    EXPECT_EQ(functor.seen[1], 0);
    EXPECT_NE(h->target, nullptr);
    EXPECT_EQ(h->after, 0);

    PPtrRemapTransfer clear(0, true, &functor);
    clear.Transfer(box, "Base");
    EXPECT_EQ(h->target, nullptr);
    EXPECT_EQ(h->after, 1);
    Destroy(go);
}

TEST(ScriptJson, BindingsReplaceTheirPlaceholders)
{
    RegisterJsonUtilityBindings();
    EXPECT_EQ(Managed::ResolveInternalCall("VivovEngine.JsonUtility::ToJsonInternal(System.Object,System.Boolean)"),
              reinterpret_cast<const void*>(&JsonUtilityBindings::ToJsonInternal));
    EXPECT_EQ(Managed::ResolveInternalCall("VivovEngine.JsonUtility::FromJsonInternal"),
              reinterpret_cast<const void*>(&JsonUtilityBindings::FromJsonInternal));

    Holder* made = static_cast<Holder*>(
        JsonUtilityBindings::FromJsonInternal(String::New("{\"number\":12}"), nullptr, HolderClass()->GetTypeObject()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->number, 12);
    EXPECT_EQ(Managed::ToUTF8(JsonUtilityBindings::ToJsonInternal(made, false)).rfind("{\"number\":12,", 0), 0u);
    EXPECT_ANY_THROW(JsonUtilityBindings::ToJsonInternal(nullptr, false));
    EXPECT_ANY_THROW(JsonUtilityBindings::FromJsonInternal(String::New("[]"), made, nullptr));
}

namespace
{
// A script component's script part under the value-transfer helpers.
struct HolderBox
{
    MonoBehaviour* owner = nullptr;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptHolder(transfer, *owner, true);
        TransferScriptHolder(transfer, *owner, false);
    }
};
} // namespace

TEST(ScriptHolder, ScriptReferenceAndInstanceFields)
{
    GameObject* go = MakeGameObject("holder");
    MonoBehaviour* source = AddScript(*go, PlainClass());
    Plain* instance = static_cast<Plain*>(source->GetInstance());
    ASSERT_NE(instance, nullptr);
    instance->value = 31;
    instance->name = String::New("kept");
    HolderBox box{source};
    const std::vector<uint8_t> image = WriteValueImage(box);
    // m_Script (12 bytes) first, then the fields.
    ASSERT_GE(image.size(), 12u);
    int32_t storedScript = 0;
    std::memcpy(&storedScript, image.data(), 4);
    EXPECT_EQ(storedScript, source->GetScriptInstanceID());

    MonoBehaviour* target = AddScript(*go, PlainClass());
    Scripting::ObjectPtr before = target->GetInstance();
    HolderBox into{target};
    ASSERT_TRUE(ReadValueImage(into, image));
    // The same script: the instance is kept and filled.
    EXPECT_EQ(target->GetInstance(), before);
    EXPECT_EQ(static_cast<Plain*>(target->GetInstance())->value, 31);
    EXPECT_EQ(Managed::ToUTF8(static_cast<Plain*>(target->GetInstance())->name), "kept");

    TypeTree tree;
    BuildValueTree(box, tree);
    const std::vector<NodeView> nodes = ViewTree(tree);
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].name, "m_Script");
    EXPECT_EQ(nodes[1].type, "PPtr<MonoScript>");
    MonoBehaviour* converted = AddScript(*go, PlainClass());
    HolderBox convertedBox{converted};
    ASSERT_TRUE(ConvertValueImage(convertedBox, tree, image));
    EXPECT_EQ(static_cast<Plain*>(converted->GetInstance())->value, 31);
    Destroy(go);
}

namespace
{
// A whole script component under the value-transfer helpers.
struct BehaviourBox
{
    MonoBehaviour* owner = nullptr;
    static const char* GetTypeString() { return "MonoBehaviour"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        owner->Transfer(transfer);
    }
};
} // namespace

TEST(ScriptHolder, BehaviourTransferOrdersItsFields)
{
    GameObject* go = MakeGameObject("behaviour");
    MonoBehaviour* source = AddScript(*go, PlainClass());
    static_cast<Plain*>(source->GetInstance())->value = 77;
    BehaviourBox box{source};

    TypeTree tree;
    BuildValueTree(box, tree);
    std::vector<std::string> names;
    uint32_t nameFlags = 0;
    for (const NodeView& n : ViewTree(tree))
    {
        names.push_back(n.name);
        if (n.name == "m_Name")
            nameFlags = n.flags;
    }
    auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("m_Enabled"), static_cast<long>(names.size()));
    EXPECT_LT(at("m_Enabled"), at("m_Script"));
    EXPECT_LT(at("m_Script"), at("m_Name"));
    ASSERT_LT(at("value"), static_cast<long>(names.size()));
    EXPECT_LT(at("m_Name"), at("value"));
    EXPECT_EQ(nameFlags & 0x80001u, 0x80001u);

    const std::vector<uint8_t> image = WriteValueImage(box);
    MonoBehaviour* target = AddScript(*go, PlainClass());
    BehaviourBox into{target};
    ASSERT_TRUE(ReadValueImage(into, image));
    EXPECT_EQ(static_cast<Plain*>(target->GetInstance())->value, 77);
    Destroy(go);
}
