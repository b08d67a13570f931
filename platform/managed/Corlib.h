#pragma once
// The core library image ("mscorlib.dll"): the System classes the runtime itself needs
// (object, primitives, string, array, type, attribute, delegate, enumerator and exception
// classes) and the C++ types behind the reflection objects.

#include "platform/managed/Metadata.h"

namespace Managed
{
// "System.Type" object of a class.
class RuntimeType : public ManagedObject
{
public:
    const Class* GetTypeClass() const { return m_TypeClass; }
    String* ToString() override;

private:
    friend class Class;
    const Class* m_TypeClass = nullptr;
};

// "System.Reflection.MethodInfo" object of a method.
class RuntimeMethodInfo : public ManagedObject
{
public:
    const Method* GetMethod() const { return m_Method; }

private:
    friend class Method;
    const Method* m_Method = nullptr;
};

// "System.Attribute": base of attribute objects attached to classes, fields and methods.
class AttributeObject : public ManagedObject
{
};

// "System.AttributeUsageAttribute".
class AttributeUsageAttribute : public AttributeObject
{
public:
    using Super = AttributeObject;
    int32_t m_ValidOn = 0x7fff;
    bool m_AllowMultiple = false;
    bool m_Inherited = true;
};

// "System.Runtime.CompilerServices.FixedBufferAttribute".
class FixedBufferAttribute : public AttributeObject
{
public:
    using Super = AttributeObject;
    RuntimeType* m_ElementType = nullptr;
    int32_t m_Length = 0;
};

// Classes of the core library that runtime code uses directly; filled at start-up.
struct CorlibClasses
{
    const Class* object;
    const Class* valueType;
    const Class* enumClass;
    const Class* voidClass;
    const Class* boolean;
    const Class* charClass;
    const Class* sbyte;
    const Class* byte;
    const Class* int16;
    const Class* uint16;
    const Class* int32;
    const Class* uint32;
    const Class* int64;
    const Class* uint64;
    const Class* single;
    const Class* doubleClass;
    const Class* intPtr;
    const Class* uintPtr;
    const Class* string;
    const Class* array;
    const Class* type;
    const Class* methodInfo;
    const Class* attribute;
    const Class* delegate;
    const Class* multicastDelegate;
    const Class* enumerator;      // System.Collections.IEnumerator
    const Class* enumerable;      // System.Collections.IEnumerable
    const Class* disposable;      // System.IDisposable
    const Class* exception;
    const Class* typeInitializationException;
    const Class* outOfMemoryException;
    const Class* listDefinition;       // System.Collections.Generic.List`1
    const Class* dictionaryDefinition; // System.Collections.Generic.Dictionary`2
    const Class* hashSetDefinition;    // System.Collections.Generic.HashSet`1
    const Class* queueDefinition;      // System.Collections.Generic.Queue`1
    const Class* stackDefinition;      // System.Collections.Generic.Stack`1
    const Class* stringBuilder;
};
const CorlibClasses& GetCorlibClasses();
// For the registration functions of the core library only.
CorlibClasses& GetCorlibClassesForRegistration();

// Class of a "System.Type" object (null stays null; other objects give null).
const Class* ClassFromTypeObject(ManagedObject* typeObject);
// Method of a "System.Reflection.MethodInfo" object.
const Method* MethodFromReflectionObject(ManagedObject* methodInfo);

// Registers the core library; called by InitializeRuntime.
void RegisterCorlib();

} // namespace Managed
