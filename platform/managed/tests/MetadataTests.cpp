// Images, class lookup, nested classes, subclass tests, attributes, fields, and invocation
// through the type-erased invokers.

#include <gtest/gtest.h>

#include "platform/managed/Corlib.h"
#include "platform/managed/tests/TestClasses.h"

using namespace Managed;
using namespace TestClasses;

TEST(ManagedMetadata, ImagesAndLookupByNamespaceAndName)
{
    const Registered& r = SetUpTestRuntime();
    EXPECT_EQ(OpenAssembly("Tests.dll"), r.image);
    EXPECT_EQ(OpenAssembly("Tests"), r.image); // extension optional
    EXPECT_EQ(OpenAssembly("Missing.dll"), nullptr);
    EXPECT_EQ(r.image->GetAssemblyName(), "Tests");
    EXPECT_EQ(r.image->FindClass("Tests", "Behaviour"), r.behaviour);
    EXPECT_EQ(r.image->FindClass("tests", "Behaviour"), nullptr); // case-sensitive
    EXPECT_EQ(r.image->FindClass("Tests", "Inner"), nullptr);     // nested classes are not top-level

    const Image* corlib = GetCorlibImage();
    ASSERT_NE(corlib, nullptr);
    EXPECT_EQ(corlib->GetName(), "mscorlib.dll");
    for (const char* name : {"Object", "String", "Int32", "Single", "Double", "Boolean", "Enum", "ValueType", "Type",
                             "IntPtr", "MulticastDelegate", "AttributeUsageAttribute", "DateTime", "Exception",
                             "ArgumentNullException", "NullReferenceException", "InvalidOperationException",
                             "IndexOutOfRangeException", "MissingMethodException", "IDisposable"})
        EXPECT_NE(corlib->FindClass("System", name), nullptr) << name;
    for (const char* name : {"IEnumerator", "Hashtable", "ArrayList", "IList", "IDictionary"})
        EXPECT_NE(corlib->FindClass("System.Collections", name), nullptr) << name;
    EXPECT_NE(corlib->FindClass("System.Runtime.CompilerServices", "FixedBufferAttribute"), nullptr);
    EXPECT_EQ(GetCorlibClasses().single->GetArrayClass()->GetName(), "Single[]");

    // An alias image forwards lookups to its targets in order.
    Image* alias = CreateAliasImage("TestsAlias.dll", {corlib, r.image});
    EXPECT_EQ(alias->FindClass("Tests", "Behaviour"), r.behaviour);
    EXPECT_EQ(alias->FindClass("System", "String"), GetCorlibClasses().string);
}

TEST(ManagedMetadata, ClassPropertiesAndHierarchy)
{
    const Registered& r = SetUpTestRuntime();
    EXPECT_EQ(r.behaviour->GetParent(), r.engineObject);
    EXPECT_EQ(r.engineObject->GetParent(), GetCorlibClasses().object);
    EXPECT_EQ(r.nested->GetDeclaringClass(), r.behaviour);
    EXPECT_EQ(r.behaviour->GetNestedClass("Inner"), r.nested);
    EXPECT_EQ(r.nested->GetFullName(), "Tests.Behaviour/Inner");
    EXPECT_EQ(r.nested->GetNamespace(), "");
    EXPECT_TRUE(r.behaviour->IsSerializable());
    EXPECT_FALSE(r.engineObject->IsSerializable());

    struct Case
    {
        const Class* cls;
        const Class* base;
        bool withInterfaces;
        bool expected;
    };
    const Case cases[] = {
        {r.behaviour, r.behaviour, true, true}, // a class is its own subclass
        {r.behaviour, r.engineObject, true, true},
        {r.behaviour, GetCorlibClasses().object, false, true},
        {r.engineObject, r.behaviour, true, false},
        {r.behaviour, r.iface, true, true}, // interface of a base class
        {r.behaviour, r.iface, false, false},
        {r.stub, r.iface, true, true},
        {r.vec3, GetCorlibClasses().valueType, false, true},
        {r.mood, GetCorlibClasses().enumClass, false, true},
        {r.behaviour, nullptr, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cls->IsSubclassOf(c.base, c.withInterfaces), c.expected)
            << c.cls->GetFullName() << " / " << (c.base ? c.base->GetFullName() : "null");
    EXPECT_TRUE(r.behaviour->HasParent(r.behaviour));
    EXPECT_FALSE(r.behaviour->HasParent(r.iface));

    EXPECT_TRUE(r.vec3->IsValueType());
    EXPECT_FALSE(r.vec3->HasReferences());
    EXPECT_EQ(r.vec3->GetValueSize(), 12u);
    EXPECT_EQ(r.vec3->GetTypeCode(), kTypeValueType);
    EXPECT_TRUE(r.mood->IsEnum());
    EXPECT_EQ(r.mood->GetElementClass(), GetCorlibClasses().int32);
    EXPECT_EQ(r.mood->GetFieldByName("value__")->GetOffset(), 16u);
    EXPECT_TRUE(r.iface->IsInterface());
    EXPECT_EQ(GetCorlibClasses().int64->GetTypeCode(), kTypeI8);
    EXPECT_EQ(GetCorlibClasses().uint64->GetTypeCode(), kTypeU8);
    EXPECT_EQ(GetCorlibClasses().string->GetTypeCode(), kTypeString);
    EXPECT_EQ(GetCorlibClasses().int32->GetArrayClass()->GetTypeCode(), kTypeSZArray);
}

TEST(ManagedMetadata, FieldsInDeclarationOrderWithTypesAndAttributes)
{
    const Registered& r = SetUpTestRuntime();
    const auto& fields = r.behaviour->GetFields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->GetName(), "name");
    EXPECT_EQ(fields[1]->GetName(), "position");
    EXPECT_EQ(fields[2]->GetName(), "mood");
    EXPECT_EQ(fields[0]->GetType().GetTypeCode(), kTypeString);
    EXPECT_EQ(fields[1]->GetType().GetClass(), r.vec3);
    EXPECT_EQ(fields[2]->GetType().GetClass(), r.mood);
    EXPECT_EQ(fields[0]->GetOffset(), 32u); // after m_CachedPtr (16) and the counter (24, padded)
    EXPECT_EQ(fields[0]->GetFlags() & kFieldAccessMask, kFieldPublic);
    EXPECT_TRUE(fields[0]->HasAttribute(r.marker));
    EXPECT_FALSE(fields[1]->HasAttribute(r.marker));
    EXPECT_EQ(r.engineObject->GetFieldByName("m_CachedPtr")->GetFlags() & kFieldAccessMask, kFieldPrivate);
    EXPECT_EQ(r.engineObject->GetFieldByName("m_CachedPtr")->GetType().GetClass(), GetCorlibClasses().intPtr);

    // Class attributes: the registered instance keeps its payload; attribute classes match
    // through their bases.
    EXPECT_TRUE(r.behaviour->HasAttribute(r.marker));
    EXPECT_TRUE(r.behaviour->HasAttribute(GetCorlibClasses().attribute));
    EXPECT_FALSE(r.engineObject->HasAttribute(r.marker));
    auto* marker = static_cast<MarkerAttribute*>(r.behaviour->GetAttribute(r.marker));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->m_Order, 17);
}

TEST(ManagedMetadata, MethodsParametersAndTypeObjects)
{
    const Registered& r = SetUpTestRuntime();
    const Method* add = r.engineObject->FindMethod("Add");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->IsInstance());
    EXPECT_EQ(add->GetParamCount(), 2);
    EXPECT_EQ(add->GetParamType(0).GetTypeCode(), kTypeI4);
    EXPECT_EQ(add->GetParamType(1).GetTypeCode(), kTypeR4);
    EXPECT_EQ(add->GetReturnType().GetTypeCode(), kTypeI4);
    EXPECT_EQ(add->GetDeclaringClass(), r.engineObject);
    EXPECT_EQ(add->GetFrameText(), "Tests.EngineObject:Add(Int32,Single)");

    const Method* fill = r.behaviour->FindMethod("Fill");
    EXPECT_TRUE(fill->IsStatic());
    EXPECT_TRUE(fill->GetParamType(0).IsByRef());
    EXPECT_TRUE(fill->GetParamType(0).IsOut());
    EXPECT_EQ(fill->GetParamType(0).GetClass(), r.engineObject);
    const Method* bump = r.behaviour->FindMethod("Bump");
    EXPECT_TRUE(bump->GetParamType(0).IsByRef());
    EXPECT_FALSE(bump->GetParamType(0).IsOut());
    EXPECT_EQ(bump->GetParamType(0).GetFullName(), "System.Int32&");
    EXPECT_EQ(r.behaviour->FindMethod("Echo")->GetReturnType().GetTypeCode(), kTypeString);
    EXPECT_EQ(r.behaviour->FindMethod("Throws")->GetReturnType().GetTypeCode(), kTypeVoid);
    // Inherited methods are found through the parent; counts filter.
    EXPECT_EQ(r.behaviour->FindMethod("Add", 2), add);
    EXPECT_EQ(r.behaviour->FindMethod("Add", 1), nullptr);

    ManagedObject* type = r.behaviour->GetTypeObject();
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type, r.behaviour->GetTypeObject()); // made once
    EXPECT_EQ(ClassFromTypeObject(type), r.behaviour);
    EXPECT_EQ(ClassFromTypeObject(nullptr), nullptr);
    EXPECT_EQ(ToUTF8(type->ToString()), "Tests.Behaviour");
    EXPECT_EQ(MethodFromReflectionObject(add->GetReflectionObject()), add);
}

TEST(ManagedInvoke, ArgumentsResultsAndTargets)
{
    const Registered& r = SetUpTestRuntime();
    auto* o = New<EngineObject>();
    ManagedObject* exception = nullptr;

    int32_t a = 3;
    float b = 4.5f;
    void* args[] = {&a, &b};
    ManagedObject* result = Invoke(r.engineObject->FindMethod("Add"), o, args, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(UnboxAs<int32_t>(result), 7);
    EXPECT_EQ(result->GetClass(), GetCorlibClasses().int32);

    // Value-type result comes back boxed.
    float s = 2;
    void* sArgs[] = {&s};
    ManagedObject* vec = Invoke(r.behaviour->FindMethod("MakeVec"), nullptr, sArgs, &exception);
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->GetClass(), r.vec3);
    EXPECT_EQ(UnboxAs<Vec3>(vec).z, 6.0f);

    // A value-type instance method takes the address of the value as its target.
    Vec3 v{1, 2, 3};
    float factor = 2;
    void* scaleArgs[] = {&factor};
    Invoke(r.vec3->FindMethod("Scale"), &v, scaleArgs, &exception);
    EXPECT_EQ(v.y, 4.0f);
    Vec3 w{1, 1, 1};
    void* dotArgs[] = {&w};
    EXPECT_EQ(UnboxAs<float>(Invoke(r.vec3->FindMethod("Dot"), &v, dotArgs, &exception)), 12.0f);

    // Out and by-reference parameters.
    EngineObject* out = nullptr;
    void* outArgs[] = {&out};
    Invoke(r.behaviour->FindMethod("Fill"), nullptr, outArgs, &exception);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->GetClass(), r.engineObject);
    int32_t counter = 10;
    void* refArgs[] = {&counter};
    Invoke(r.behaviour->FindMethod("Bump"), nullptr, refArgs, &exception);
    EXPECT_EQ(counter, 15);
    // Reference arguments pass the object itself.
    String* text = String::New("same");
    void* echoArgs[] = {text};
    EXPECT_EQ(Invoke(r.behaviour->FindMethod("Echo"), nullptr, echoArgs, &exception), text);
}

TEST(ManagedInvoke, VirtualAndInterfaceDispatch)
{
    const Registered& r = SetUpTestRuntime();
    ManagedObject* exception = nullptr;
    ManagedObject* behaviour = New<Behaviour>();
    ManagedObject* plain = New<EngineObject>();
    const Method* baseSpeak = r.engineObject->FindMethod("Speak");
    const Method* ifaceSpeak = r.iface->FindMethod("Speak");

    EXPECT_EQ(GetVirtualMethod(behaviour, baseSpeak), r.behaviour->FindMethod("Speak"));
    EXPECT_EQ(GetVirtualMethod(behaviour, ifaceSpeak), r.behaviour->FindMethod("Speak"));
    EXPECT_EQ(GetVirtualMethod(plain, ifaceSpeak), baseSpeak);
    // The base method dispatches through the C++ override; the interface method through lookup.
    EXPECT_EQ(UnboxAs<int32_t>(Invoke(baseSpeak, behaviour, nullptr, &exception)), 2);
    EXPECT_EQ(UnboxAs<int32_t>(Invoke(ifaceSpeak, behaviour, nullptr, &exception)), 2);
    EXPECT_EQ(UnboxAs<int32_t>(Invoke(ifaceSpeak, plain, nullptr, &exception)), 1);
    EXPECT_EQ(exception, nullptr);

    // A null target of an instance method is a NullReferenceException, not a crash.
    EXPECT_EQ(Invoke(baseSpeak, nullptr, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "NullReferenceException");
}

TEST(ManagedMetadata, GenericArraysAndStubsKeepRegistrationTerse)
{
    const Registered& r = SetUpTestRuntime();
    const Class* arrayOfBehaviour = ClassOf<ArrayOf<Behaviour*>>();
    ASSERT_NE(arrayOfBehaviour, nullptr);
    EXPECT_TRUE(arrayOfBehaviour->IsArray());
    EXPECT_EQ(arrayOfBehaviour->GetElementClass(), r.behaviour);
    EXPECT_EQ(arrayOfBehaviour->GetArrayElementSize(), 8u);
    EXPECT_EQ(arrayOfBehaviour, r.behaviour->GetArrayClass());
    EXPECT_EQ(ClassOf<ArrayOf<Vec3>>()->GetArrayElementSize(), 12u);
    EXPECT_TRUE(ClassOf<ArrayOf<Behaviour*>>()->HasReferences());
    EXPECT_FALSE(ClassOf<ArrayOf<float>>()->HasReferences());

    EXPECT_EQ(r.stub->GetParent(), r.behaviour);
    EXPECT_EQ(r.stub->GetInstanceSize(), r.behaviour->GetInstanceSize());
}

TEST(ManagedRuntimeOptions, KeptFromTheFirstStartUpOnly)
{
    SetUpTestRuntime(); // started without options
    EXPECT_TRUE(GetRuntimeOptions().commandLine.empty());
    EXPECT_EQ(GetRuntimeOptions().rootDomainName, "");

    // The runtime cannot be started twice: later options are not taken.
    RuntimeOptions later;
    later.commandLine = {"tool", "-x"};
    later.configFolder = "cfg";
    later.rootDomainName = "Later Domain";
    InitializeRuntime(later);
    EXPECT_TRUE(GetRuntimeOptions().commandLine.empty());
    EXPECT_EQ(GetRuntimeOptions().configFolder, "");
    EXPECT_EQ(GetRuntimeOptions().rootDomainName, "");

    SetApplicationConfiguration("app-config");
    EXPECT_EQ(GetRuntimeOptions().applicationConfiguration, "app-config");
    SetApplicationConfiguration("");
}
