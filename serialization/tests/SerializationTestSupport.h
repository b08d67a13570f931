#pragma once
// Shared fixtures of the serialization tests: start-up of the object model once per process, stand-in
// classes bound to entries of the class table, a log capture and byte helpers.
//
// Test files that need more classes bound before the class table is registered add a binding
// function with SERIALIZATION_TEST_BINDING(fn) at namespace scope.

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "serialization/ObjectTransferRegistration.h"

// A stand-in for a class whose real code lives elsewhere: bound to a concrete class record.
template<TypeRecord* Record, class Base>
class SerializationTestNative : public Base
{
public:
    explicit SerializationTestNative(MemLabelId label) : Base(label) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetTypeVirtual() const override { return Record; }
};

// Binds T's factory and instance size to its class record (before the class table is registered).
template<class T>
void BindSerializationTestClass()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<T>;
    b.size = sizeof(T);
    BindNativeClass(*const_cast<TypeRecord*>(TypeOf<T>()), b);
}

typedef void (*SerializationTestBindingFunc)();
struct SerializationTestBinding
{
    explicit SerializationTestBinding(SerializationTestBindingFunc f);
};
#define SERIALIZATION_TEST_BINDING_CAT2(a, b) a##b
#define SERIALIZATION_TEST_BINDING_CAT(a, b) SERIALIZATION_TEST_BINDING_CAT2(a, b)
#define SERIALIZATION_TEST_BINDING(fn) \
    static SerializationTestBinding SERIALIZATION_TEST_BINDING_CAT(s_SerializationTestBinding, __LINE__)(fn)

template<class T>
T* ProduceSerializationTestObject()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Collects every log entry while alive (console output is silenced meanwhile).
class SerializationLogCapture
{
public:
    SerializationLogCapture();
    ~SerializationLogCapture();
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
    size_t Count(const std::string& text) const;
    void Clear();
};

inline std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}
