// Registration of the core library image: the System classes the runtime and the bridge name.

#include "platform/managed/Corlib.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"

namespace Managed
{
void RegisterDelegateClasses(Image* corlib);
void RegisterCoroutineClasses(Image* corlib);
void RegisterCollectionClasses(Image* corlib);

namespace
{
CorlibClasses g_Corlib{};

template<class T>
const Class* Primitive(Image* corlib, const char* name, uint8_t code)
{
    Class* c = DefineValueType<T>(corlib, "System", name).Get();
    ClassAccess::SetKind(c, code, true, sizeof(T), false);
    return c;
}

Class* ValueStub(Image* corlib, const char* nameSpace, const char* name, uint32_t size)
{
    Class* c = DefineStubClass(corlib, nameSpace, name, g_Corlib.valueType);
    ClassAccess::SetKind(c, kTypeValueType, true, size, false);
    return c;
}

const Class* ExceptionClass(Image* corlib, const char* nameSpace, const char* name, const Class* parent)
{
    return DefineClassSharingType<Exception>(corlib, nameSpace, name, parent).Get();
}

const Class* ArgumentExceptionClass(Image* corlib, const char* name, const Class* parent)
{
    return DefineClassSharingType<ArgumentException>(corlib, "System", name, parent).Get();
}
} // namespace

const CorlibClasses& GetCorlibClasses()
{
    return g_Corlib;
}

CorlibClasses& GetCorlibClassesForRegistration()
{
    return g_Corlib;
}

String* RuntimeType::ToString()
{
    return String::New(m_TypeClass ? m_TypeClass->GetFullName() : std::string());
}

const Class* ClassFromTypeObject(ManagedObject* typeObject)
{
    if (typeObject == nullptr || !typeObject->GetClass()->IsSubclassOf(g_Corlib.type, false))
        return nullptr;
    return static_cast<RuntimeType*>(typeObject)->GetTypeClass();
}

const Method* MethodFromReflectionObject(ManagedObject* methodInfo)
{
    if (methodInfo == nullptr || !methodInfo->GetClass()->IsSubclassOf(g_Corlib.methodInfo, false))
        return nullptr;
    return static_cast<RuntimeMethodInfo*>(methodInfo)->GetMethod();
}

void RegisterCorlib()
{
    Image* corlib = CreateImage("mscorlib.dll");
    CorlibClasses& c = g_Corlib;

    Class* object = DefineClass<ManagedObject>(corlib, "System", "Object")
                        .VirtualMethod("ToString", &ManagedObject::ToString)
                        .VirtualMethod("GetHashCode", &ManagedObject::GetHashCode)
                        .VirtualMethod("Equals", &ManagedObject::Equals)
                        .Get();
    ClassAccess::SetKind(object, kTypeObject, false, 8, true);
    c.object = object;

    c.valueType = DefineStubClass(corlib, "System", "ValueType", object);
    ClassAccess::AddFlags(const_cast<Class*>(c.valueType), kTypeAttrAbstract);
    ClassAccess::SetAllocator(const_cast<Class*>(c.valueType), nullptr);
    c.enumClass = DefineStubClass(corlib, "System", "Enum", c.valueType);
    ClassAccess::AddFlags(const_cast<Class*>(c.enumClass), kTypeAttrAbstract);

    Class* voidClass = DefineStubClass(corlib, "System", "Void", c.valueType);
    ClassAccess::SetKind(voidClass, kTypeVoid, true, 0, false);
    ClassSlot<void>::s_Class = voidClass;
    c.voidClass = voidClass;

    c.boolean = Primitive<bool>(corlib, "Boolean", kTypeBoolean);
    c.charClass = Primitive<char16_t>(corlib, "Char", kTypeChar);
    c.sbyte = Primitive<int8_t>(corlib, "SByte", kTypeI1);
    c.byte = Primitive<uint8_t>(corlib, "Byte", kTypeU1);
    c.int16 = Primitive<int16_t>(corlib, "Int16", kTypeI2);
    c.uint16 = Primitive<uint16_t>(corlib, "UInt16", kTypeU2);
    c.int32 = Primitive<int32_t>(corlib, "Int32", kTypeI4);
    c.uint32 = Primitive<uint32_t>(corlib, "UInt32", kTypeU4);
    c.int64 = Primitive<int64_t>(corlib, "Int64", kTypeI8);
    c.uint64 = Primitive<uint64_t>(corlib, "UInt64", kTypeU8);
    c.single = Primitive<float>(corlib, "Single", kTypeR4);
    c.doubleClass = Primitive<double>(corlib, "Double", kTypeR8);
    c.intPtr = Primitive<void*>(corlib, "IntPtr", kTypeI);
    Class* uintPtr = ValueStub(corlib, "System", "UIntPtr", 8);
    ClassAccess::SetKind(uintPtr, kTypeU, true, 8, false);
    c.uintPtr = uintPtr;

    Class* string = DefineClass<String>(corlib, "System", "String").Sealed().Get();
    ClassAccess::SetKind(string, kTypeString, false, 8, false);
    ClassAccess::SetAllocator(string, nullptr);
    c.string = string;

    Class* array = DefineClass<Array>(corlib, "System", "Array").Abstract().Get();
    ClassAccess::SetAllocator(array, nullptr);
    c.array = array;

    c.type = DefineClass<RuntimeType>(corlib, "System", "Type").Get();
    c.methodInfo = DefineClass<RuntimeMethodInfo>(corlib, "System.Reflection", "MethodInfo").Get();
    c.attribute = DefineClass<AttributeObject>(corlib, "System", "Attribute").Abstract().Get();
    DefineClass<AttributeUsageAttribute>(corlib, "System", "AttributeUsageAttribute")
        .Field("m_AttributeTarget", &AttributeUsageAttribute::m_ValidOn)
        .Field("m_AllowMultiple", &AttributeUsageAttribute::m_AllowMultiple)
        .Field("m_Inherited", &AttributeUsageAttribute::m_Inherited);
    DefineClass<FixedBufferAttribute>(corlib, "System.Runtime.CompilerServices", "FixedBufferAttribute")
        .Field("elementType", &FixedBufferAttribute::m_ElementType)
        .Field("length", &FixedBufferAttribute::m_Length);

    c.enumerator = DefineInterface(corlib, "System.Collections", "IEnumerator")
                       .AbstractMethod<bool>("MoveNext")
                       .AbstractMethod<ManagedObject*>("get_Current")
                       .AbstractMethod<void>("Reset")
                       .Get();
    c.enumerable = DefineInterface(corlib, "System.Collections", "IEnumerable")
                       .AbstractMethod<ManagedObject*>("GetEnumerator")
                       .Get();
    c.disposable = DefineInterface(corlib, "System", "IDisposable").AbstractMethod<void>("Dispose").Get();
    const Class* collection = DefineInterface(corlib, "System.Collections", "ICollection").Implements(c.enumerable).Get();
    DefineInterface(corlib, "System.Collections", "IList").Implements(collection);
    DefineInterface(corlib, "System.Collections", "IDictionary").Implements(collection);
    DefineStubClass(corlib, "System.Collections", "Hashtable", object);
    DefineStubClass(corlib, "System.Collections", "ArrayList", object);
    ValueStub(corlib, "System", "DateTime", 8);
    ValueStub(corlib, "System", "TimeSpan", 8);

    // Exceptions.
    c.exception = DefineClass<Exception>(corlib, "System", "Exception")
                      .VirtualMethod("get_Message", &Exception::GetMessage)
                      .Method("get_StackTrace", &Exception::GetStackTrace)
                      .Method("get_InnerException", &Exception::GetInnerException)
                      .VirtualMethod("ToString", &Exception::ToString)
                      .Get();
    const Class* systemException = ExceptionClass(corlib, "System", "SystemException", c.exception);
    Class* argument = DefineClass<ArgumentException>(corlib, "System", "ArgumentException")
                          .VirtualMethod("get_Message", &ArgumentException::GetMessage)
                          .Method("get_ParamName", &ArgumentException::GetParamName)
                          .Get();
    ClassAccess::SetParent(argument, systemException);
    ArgumentExceptionClass(corlib, "ArgumentNullException", argument);
    ArgumentExceptionClass(corlib, "ArgumentOutOfRangeException", argument);
    ExceptionClass(corlib, "System", "NullReferenceException", systemException);
    ExceptionClass(corlib, "System", "IndexOutOfRangeException", systemException);
    const Class* invalidOperation = ExceptionClass(corlib, "System", "InvalidOperationException", systemException);
    ExceptionClass(corlib, "System", "ObjectDisposedException", invalidOperation);
    ExceptionClass(corlib, "System", "InvalidCastException", systemException);
    const Class* arithmetic = ExceptionClass(corlib, "System", "ArithmeticException", systemException);
    ExceptionClass(corlib, "System", "OverflowException", arithmetic);
    ExceptionClass(corlib, "System", "DivideByZeroException", arithmetic);
    ExceptionClass(corlib, "System", "NotSupportedException", systemException);
    ExceptionClass(corlib, "System", "NotImplementedException", systemException);
    ExceptionClass(corlib, "System", "FormatException", systemException);
    ExceptionClass(corlib, "System.Reflection", "TargetParameterCountException", c.exception);
    c.outOfMemoryException = ExceptionClass(corlib, "System", "OutOfMemoryException", systemException);
    c.typeInitializationException = ExceptionClass(corlib, "System", "TypeInitializationException", systemException);
    const Class* memberAccess = ExceptionClass(corlib, "System", "MemberAccessException", systemException);
    const Class* missingMember = ExceptionClass(corlib, "System", "MissingMemberException", memberAccess);
    ExceptionClass(corlib, "System", "MissingMethodException", missingMember);
    ExceptionClass(corlib, "System.Collections.Generic", "KeyNotFoundException", systemException);
    const Class* io = ExceptionClass(corlib, "System.IO", "IOException", systemException);
    ExceptionClass(corlib, "System.IO", "FileNotFoundException", io);
    ExceptionClass(corlib, "System.IO", "DirectoryNotFoundException", io);

    RegisterDelegateClasses(corlib);
    RegisterCoroutineClasses(corlib);
    RegisterCollectionClasses(corlib);
}

} // namespace Managed
