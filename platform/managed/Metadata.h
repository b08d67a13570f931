#pragma once
// Class metadata of the managed runtime: images (assemblies), classes, fields, methods and type
// descriptions. Everything here is registered explicitly at start-up (see Registration.h) and
// lives until the process ends; lookups are by image, namespace and name.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/managed/ManagedObject.h"

namespace Managed
{
class Class;
class Image;
class Method;
class Field;

// Element type codes, as the bridge reads them from a type description.
enum TypeCode : uint8_t
{
    kTypeEnd = 0x00,
    kTypeVoid = 0x01,
    kTypeBoolean = 0x02,
    kTypeChar = 0x03,
    kTypeI1 = 0x04,
    kTypeU1 = 0x05,
    kTypeI2 = 0x06,
    kTypeU2 = 0x07,
    kTypeI4 = 0x08,
    kTypeU4 = 0x09,
    kTypeI8 = 0x0a,
    kTypeU8 = 0x0b,
    kTypeR4 = 0x0c,
    kTypeR8 = 0x0d,
    kTypeString = 0x0e,
    kTypePtr = 0x0f,
    kTypeValueType = 0x11,
    kTypeClass = 0x12,
    kTypeVar = 0x13,
    kTypeArray = 0x14,
    kTypeGenericInst = 0x15,
    kTypeI = 0x18,
    kTypeU = 0x19,
    kTypeObject = 0x1c,
    kTypeSZArray = 0x1d,
    kTypeMVar = 0x1e,
};

// Type attribute bits of a class.
enum TypeAttributes : uint32_t
{
    kTypeAttrPublic = 0x1,
    kTypeAttrNestedPublic = 0x2,
    kTypeAttrInterface = 0x20,
    kTypeAttrAbstract = 0x80,
    kTypeAttrSealed = 0x100,
    kTypeAttrSerializable = 0x2000,
};

// Field attribute bits.
enum FieldAttributes : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80,
    kFieldSpecialName = 0x200,
    kFieldRTSpecialName = 0x400,
};

// Method attribute bits.
enum MethodAttributes : uint32_t
{
    kMethodPrivate = 0x1,
    kMethodPublic = 0x6,
    kMethodStatic = 0x10,
    kMethodVirtual = 0x40,
    kMethodAbstract = 0x400,
    kMethodSpecialName = 0x800,
};

// Parameter attribute bits (an out parameter is by-reference with bit 2).
enum ParamAttributes : uint16_t
{
    kParamIn = 0x1,
    kParamOut = 0x2,
};

using ClassResolver = const Class* (*)();

// A type description: a class by value or by reference. The class is resolved lazily so that
// members may name classes registered later.
struct TypeDesc
{
    ClassResolver resolve = nullptr;
    bool byRef = false;
    uint16_t attrs = 0;

    const Class* GetClass() const { return resolve ? resolve() : nullptr; }
    // The class, or the element class of an array type.
    const Class* GetClassOrElementClass() const;
    uint8_t GetTypeCode() const;
    bool IsByRef() const { return byRef; }
    bool IsOut() const { return byRef && (attrs & kParamOut) != 0; }
    // Full name for messages ("System.Int32", "VivovEngine.Vector3&", "System.Single[]").
    std::string GetFullName() const;

    bool operator==(const TypeDesc& o) const { return GetClass() == o.GetClass() && byRef == o.byRef; }
};

// An attribute attached to a class, field or method: its class and the attribute object (made on
// first request when only the class was given).
struct AttributeRecord
{
    ClassResolver resolve = nullptr;       // class given by registration
    const Class* instanceClass = nullptr;  // class of a prepared instance
    mutable uint32_t instanceHandle = 0xFFFFFFFFu; // strong GC handle of the instance, or none

    const Class* GetClass() const { return resolve ? resolve() : instanceClass; }
};

class AttributeList
{
public:
    void Add(ClassResolver cls, ManagedObject* instance);
    bool Has(const Class* attributeClass) const;
    // The first attribute whose class is (or derives from) the given class; null when none.
    ManagedObject* Get(const Class* attributeClass) const;
    size_t GetCount() const { return m_Records.size(); }
    const Class* GetClassAt(size_t i) const { return m_Records[i].GetClass(); }
    ManagedObject* GetInstanceAt(size_t i) const;

private:
    std::vector<AttributeRecord> m_Records;
};

// Invoker of a method: (method, target, argument pointers) -> result object (null for void, a
// boxed value for a value result). May raise managed exceptions.
using Invoker = ManagedObject* (*)(const Method* method, void* target, void** args);

class Method
{
public:
    const std::string& GetName() const { return m_Name; }
    const Class* GetDeclaringClass() const { return m_Owner; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kMethodStatic) != 0; }
    bool IsInstance() const { return !IsStatic(); }
    bool IsVirtual() const { return (m_Flags & kMethodVirtual) != 0; }
    bool IsAbstract() const { return m_Invoker == nullptr; }
    bool IsGeneric() const { return m_IsGeneric; }
    bool IsInflated() const { return m_IsInflated; }
    int32_t GetParamCount() const { return static_cast<int32_t>(m_Params.size()); }
    const TypeDesc& GetParamType(int32_t i) const { return m_Params[static_cast<size_t>(i)]; }
    const TypeDesc& GetReturnType() const { return m_Return; }
    const AttributeList& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const Class* attributeClass) const { return m_Attributes.Has(attributeClass); }
    Invoker GetInvoker() const { return m_Invoker; }
    const void* GetCallableStorage() const { return m_Callable; }
    // "Namespace.Class:Name(ParamType,...)", the form of one script stack frame.
    std::string GetFrameText() const;
    // The reflection object of the method ("System.Reflection.MethodInfo"), made once.
    ManagedObject* GetReflectionObject() const;

private:
    friend class MethodBuilderAccess;
    std::string m_Name;
    const Class* m_Owner = nullptr;
    uint32_t m_Flags = kMethodPublic;
    std::vector<TypeDesc> m_Params;
    TypeDesc m_Return;
    AttributeList m_Attributes;
    Invoker m_Invoker = nullptr;
    alignas(16) unsigned char m_Callable[16] = {};
    bool m_IsGeneric = false;
    bool m_IsInflated = false;
    mutable std::atomic<uint32_t> m_ReflectionHandle{0xFFFFFFFFu};
};

class Field
{
public:
    const std::string& GetName() const { return m_Name; }
    const Class* GetDeclaringClass() const { return m_Owner; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kFieldStatic) != 0; }
    // Byte offset inside the object, header included (boxed offset for value-type fields).
    uint32_t GetOffset() const { return m_Offset; }
    const TypeDesc& GetType() const { return m_Type; }
    // Storage of a static field.
    void* GetStaticAddress() const { return m_StaticAddress; }
    const AttributeList& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const Class* attributeClass) const { return m_Attributes.Has(attributeClass); }

private:
    friend class MethodBuilderAccess;
    std::string m_Name;
    const Class* m_Owner = nullptr;
    uint32_t m_Flags = kFieldPublic;
    uint32_t m_Offset = 0;
    TypeDesc m_Type;
    void* m_StaticAddress = nullptr;
    AttributeList m_Attributes;
};

// A named constant of an enumeration.
struct EnumValue
{
    std::string name;
    int64_t value;
};

using AllocateFn = ManagedObject* (*)(const Class* cls);
using FinalizeFn = void (*)(ManagedObject* object);
using ClassInitFn = void (*)();

class Class
{
public:
    const std::string& GetName() const { return m_Name; }
    const std::string& GetNamespace() const { return m_Namespace; }
    // "Namespace.Name", nested classes as "Namespace.Outer/Inner".
    std::string GetFullName() const;
    const Image* GetImage() const { return m_Image; }
    const Class* GetParent() const { return m_Parent; }
    const Class* GetDeclaringClass() const { return m_DeclaringClass; }
    uint32_t GetFlags() const { return m_Flags; }
    uint8_t GetTypeCode() const { return m_TypeCode; }
    // Bytes of one instance, header included (the boxed size for value types).
    uint32_t GetInstanceSize() const { return m_InstanceSize; }
    // Bytes of one value: the element size of an array of this class.
    uint32_t GetValueSize() const { return m_ValueSize; }
    // Element size of this array class.
    uint32_t GetArrayElementSize() const { return m_ElementClass ? m_ElementClass->GetStorageSize() : 0; }
    // Size this class takes inside a field or an array element: a pointer for reference types.
    uint32_t GetStorageSize() const { return m_IsValueType ? m_ValueSize : 8u; }

    bool IsValueType() const { return m_IsValueType; }
    bool IsEnum() const { return m_IsEnum; }
    bool IsArray() const { return m_IsArray; }
    bool IsAbstract() const { return (m_Flags & kTypeAttrAbstract) != 0; }
    bool IsInterface() const { return (m_Flags & kTypeAttrInterface) != 0; }
    bool IsSerializable() const { return (m_Flags & kTypeAttrSerializable) != 0; }
    bool IsGenericDefinition() const { return m_IsGenericDefinition; }
    bool IsGenericInstance() const { return m_GenericDefinition != nullptr; }
    bool HasReferences() const { return m_HasReferences; }
    bool IsDelegate() const;

    // Array element class, or the underlying class of an enumeration.
    const Class* GetElementClass() const { return m_ElementClass; }
    const Class* GetGenericDefinition() const { return m_GenericDefinition; }
    const std::vector<const Class*>& GetGenericArguments() const { return m_GenericArguments; }
    const std::vector<const Class*>& GetInterfaces() const { return m_Interfaces; }
    const std::vector<const Class*>& GetNestedClasses() const { return m_Nested; }
    const std::vector<Field*>& GetFields() const { return m_Fields; }
    const std::vector<Method*>& GetMethods() const { return m_Methods; }
    const std::vector<EnumValue>& GetEnumValues() const { return m_EnumValues; }
    const AttributeList& GetAttributes() const { return m_Attributes; }

    // This class or a base class, or (with interfaces) an implemented interface; a class is its
    // own subclass.
    bool IsSubclassOf(const Class* base, bool withInterfaces = true) const;
    // This class or one of its base classes equals the candidate.
    bool HasParent(const Class* base) const;
    bool HasAttribute(const Class* attributeClass) const { return m_Attributes.Has(attributeClass); }
    ManagedObject* GetAttribute(const Class* attributeClass) const { return m_Attributes.Get(attributeClass); }

    const Field* GetFieldByName(std::string_view name) const;
    const Class* GetNestedClass(std::string_view name) const;
    // First method of that name in this class, then its bases; -1 accepts any parameter count.
    const Method* FindMethod(std::string_view name, int32_t paramCount = -1) const;
    // The class of one-dimensional arrays of this class, made once.
    const Class* GetArrayClass() const;
    // The "System.Type" object of this class, made once and kept for the process.
    ManagedObject* GetTypeObject() const;

    // Construction hooks (null when the class has none).
    AllocateFn GetAllocator() const { return m_Allocate; }
    FinalizeFn GetFinalizer() const { return m_Finalize; }
    const Method* GetDefaultConstructor() const { return m_DefaultConstructor; }
    bool HasClassInitializer() const { return m_ClassInit != nullptr; }

private:
    friend class ClassAccess;
    friend class MethodBuilderAccess;
    std::string m_Name;
    std::string m_Namespace;
    Image* m_Image = nullptr;
    const Class* m_Parent = nullptr;
    const Class* m_DeclaringClass = nullptr;
    uint32_t m_Flags = kTypeAttrPublic;
    uint8_t m_TypeCode = kTypeClass;
    bool m_IsValueType = false;
    bool m_IsEnum = false;
    bool m_IsArray = false;
    bool m_IsGenericDefinition = false;
    bool m_HasReferences = true;
    uint32_t m_InstanceSize = 16;
    uint32_t m_ValueSize = 8;
    const Class* m_ElementClass = nullptr;
    const Class* m_GenericDefinition = nullptr;
    std::vector<const Class*> m_GenericArguments;
    std::vector<const Class*> m_Interfaces;
    std::vector<const Class*> m_Nested;
    std::vector<Field*> m_Fields;
    std::vector<Method*> m_Methods;
    std::vector<EnumValue> m_EnumValues;
    AttributeList m_Attributes;
    AllocateFn m_Allocate = nullptr;
    FinalizeFn m_Finalize = nullptr;
    const Method* m_DefaultConstructor = nullptr;
    ClassInitFn m_ClassInit = nullptr;
    mutable std::atomic<const Class*> m_ArrayClass{nullptr};
    mutable std::atomic<uint32_t> m_TypeObjectHandle{0xFFFFFFFFu};
    // Class initialiser state: 0 not run, 1 running, 2 done, 3 failed.
    mutable std::atomic<int> m_InitState{0};
    mutable uint32_t m_InitErrorHandle = 0xFFFFFFFFu;
    mutable std::recursive_mutex m_InitMutex;
};

// One loaded assembly. An alias image (such as "VivovEngine.dll") owns no classes and forwards
// every lookup to its target images in order.
class Image
{
public:
    const std::string& GetName() const { return m_Name; }
    // The name without its extension ("VivovEngine.CoreModule").
    std::string GetAssemblyName() const;
    // Top-level class by namespace and name; null when absent.
    const Class* FindClass(std::string_view nameSpace, std::string_view name) const;
    // Every class of the image in registration order (nested ones included).
    const std::vector<const Class*>& GetClasses() const { return m_Classes; }
    bool IsAlias() const { return !m_Forwards.empty(); }

private:
    friend class ClassAccess;
    std::string m_Name;
    std::vector<const Class*> m_Classes;
    std::unordered_map<std::string, const Class*> m_Lookup;
    std::vector<const Image*> m_Forwards;
};

// Images of the process ("the domain").
Image* CreateImage(std::string_view name);
Image* CreateAliasImage(std::string_view name, std::vector<const Image*> targets);
// Opens a registered assembly by name; the ".dll" extension is optional on either side.
const Image* OpenAssembly(std::string_view name);
const Image* GetCorlibImage();
std::vector<const Image*> GetImages();

// Runs the class initialiser of a class once (thread-safe; re-entry from the initialising thread
// returns at once). A failing initialiser raises "System.TypeInitializationException" now and on
// every later call.
void RunClassConstructor(const Class* cls);

} // namespace Managed
