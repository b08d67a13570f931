#include "serialization/scripting/ScriptFieldSerialization.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/SerializedScriptFields.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Runtime.h"
#include "serialization/ConvertingRead.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"

using Scripting::ClassPtr;
using Scripting::FieldPtr;
using Scripting::ObjectPtr;

namespace
{
typedef ScriptTransferCommand Command;

// Offsets of the corlib list's item array and element count inside the list object.
constexpr size_t kListItemsOffset = 16;
constexpr size_t kListSizeOffset = 24;

enum class ValueKind
{
    kBool,
    kChar,
    kSInt8,
    kUInt8,
    kSInt16,
    kUInt16,
    kSInt32,
    kUInt32,
    kSInt64,
    kUInt64,
    kFloat,
    kDouble,
    kString,
    kReference,
    kNone,
};

ClassPtr EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

ValueKind KindOf(ClassPtr klass)
{
    if (klass == nullptr)
        return ValueKind::kNone;
    uint8_t code = klass->GetTypeCode();
    if (klass->IsEnum())
        code = klass->GetElementClass() != nullptr ? klass->GetElementClass()->GetTypeCode() : static_cast<uint8_t>(Managed::kTypeI4);
    switch (code)
    {
        case Managed::kTypeBoolean: return ValueKind::kBool;
        case Managed::kTypeChar: return ValueKind::kChar;
        case Managed::kTypeI1: return ValueKind::kSInt8;
        case Managed::kTypeU1: return ValueKind::kUInt8;
        case Managed::kTypeI2: return ValueKind::kSInt16;
        case Managed::kTypeU2: return ValueKind::kUInt16;
        case Managed::kTypeI4: return ValueKind::kSInt32;
        case Managed::kTypeU4: return ValueKind::kUInt32;
        case Managed::kTypeI8: return ValueKind::kSInt64;
        case Managed::kTypeU8: return ValueKind::kUInt64;
        case Managed::kTypeR4: return ValueKind::kFloat;
        case Managed::kTypeR8: return ValueKind::kDouble;
        case Managed::kTypeString: return ValueKind::kString;
        default: break;
    }
    ClassPtr object = EngineClass("Object");
    if (object != nullptr && !klass->IsValueType() && klass->IsSubclassOf(object, false))
        return ValueKind::kReference;
    return ValueKind::kNone;
}

int32_t InstanceIDOf(ObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return 0;
    Object* native = static_cast<Object*>(GetNativePtrFromScriptingWrapper(wrapper));
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The wrapper of the object with an instance ID when it is of the wanted class (or derived), else
// null. With lookupOnly, objects that are not in memory are not loaded.
ObjectPtr WrapperForInstanceID(int32_t instanceID, uint32_t options, ClassPtr wanted, bool lookupOnly)
{
    if (instanceID == 0)
        return nullptr;
    const bool loading = lookupOnly || (options & kLoadingObjects) != 0;
    Object* native = Object::IDToPointerThreadSafe(instanceID, loading ? 1u : 0u);
    if (native == nullptr)
        return nullptr;
    ObjectPtr wrapper = Scripting::ScriptingWrapperFor(native);
    if (wrapper == nullptr || wanted == nullptr || !wrapper->GetClass()->IsSubclassOf(wanted, false))
        return nullptr;
    return wrapper;
}

ObjectPtr NewConstructed(ClassPtr klass)
{
    ObjectPtr o = ScriptingObjectNew(klass);
    if (o != nullptr)
        ScriptingObjectConstruct(o); // an exception is logged; the object is used as created
    return o;
}

// The receiver is looked for in the interface lists of the class and its bases (it may be known only
// by name, without the interface attribute).
bool ImplementsReceiver(ClassPtr klass, ClassPtr receiver)
{
    if (klass->IsSubclassOf(receiver, true))
        return true;
    for (ClassPtr c = klass; c != nullptr; c = c->GetParent())
        for (ClassPtr i : c->GetInterfaces())
            if (i == receiver || (i != nullptr && i->IsSubclassOf(receiver, false)))
                return true;
    return false;
}

const Managed::Method* FindCallback(ClassPtr klass, const char* name)
{
    static ClassPtr receiver = nullptr;
    if (receiver == nullptr)
        receiver = EngineClass("ISerializationCallbackReceiver");
    if (receiver == nullptr || klass == nullptr || klass == receiver || !ImplementsReceiver(klass, receiver))
        return nullptr;
    for (ClassPtr c = klass; c != nullptr && c != receiver; c = c->GetParent())
        if (const Managed::Method* m = c->FindMethod(name, 0))
            if (!m->IsStatic() && !m->IsAbstract())
                return m;
    return nullptr;
}

void InvokeCallback(ClassPtr klass, const char* name, void* target)
{
    if (target == nullptr)
        return;
    const Managed::Method* m = FindCallback(klass, name);
    if (m == nullptr)
        return;
    ScriptingInvocation invocation(static_cast<ObjectPtr>(target), m);
    ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Where a command's fields live: field address = base + the field's offset. For an object the base
// is the object itself; for a value embedded in other storage it is that storage minus the header.
struct Target
{
    uint8_t* base;
    void* callbackTarget; // the object, or the value's storage
    ClassPtr klass;
};

Target ObjectTarget(ObjectPtr o, ClassPtr klass)
{
    return Target{reinterpret_cast<uint8_t*>(o), o, klass};
}

Target ValueTarget(void* storage, ClassPtr klass)
{
    return Target{static_cast<uint8_t*>(storage) - Managed::kObjectHeaderSize, storage, klass};
}

// Managed array behind a T[] or List<T> field.
struct ArrayAccess
{
    uint8_t* fieldAddress;
    ClassPtr fieldClass;
    bool isList;

    ObjectPtr List() const { return *reinterpret_cast<ObjectPtr*>(fieldAddress); }
    Managed::Array* Get(int32_t* length) const
    {
        if (!isList)
        {
            Managed::Array* a = *reinterpret_cast<Managed::Array**>(fieldAddress);
            *length = a != nullptr ? a->GetLength() : -1;
            return a;
        }
        ObjectPtr list = List();
        if (list == nullptr)
        {
            *length = -1;
            return nullptr;
        }
        uint8_t* l = reinterpret_cast<uint8_t*>(list);
        Managed::Array* items = *reinterpret_cast<Managed::Array**>(l + kListItemsOffset);
        int32_t size = *reinterpret_cast<int32_t*>(l + kListSizeOffset);
        const int32_t capacity = items != nullptr ? items->GetLength() : 0;
        if (size < 0 || size > capacity)
            size = capacity;
        *length = size;
        return items;
    }
    void Store(Managed::Array* array, int32_t length) const
    {
        if (!isList)
        {
            *reinterpret_cast<Managed::Array**>(fieldAddress) = array;
            return;
        }
        ObjectPtr list = List();
        if (list == nullptr)
        {
            list = NewConstructed(fieldClass);
            if (list == nullptr)
                return;
            *reinterpret_cast<ObjectPtr*>(fieldAddress) = list;
        }
        uint8_t* l = reinterpret_cast<uint8_t*>(list);
        *reinterpret_cast<Managed::Array**>(l + kListItemsOffset) = array;
        *reinterpret_cast<int32_t*>(l + kListSizeOffset) = length;
    }
};

// An array of the element class with exactly n elements: the given one when its length already is n.
Managed::Array* SizedArray(Managed::Array* current, ClassPtr element, int32_t n)
{
    if (current != nullptr && current->GetLength() == n)
        return current;
    return Managed::Array::New(element, n);
}

bool IsBuiltinElement(ClassPtr element)
{
    return KindOf(element) != ValueKind::kNone;
}

// Index past the last command that belongs to command i (its nested steps).
size_t ChildEnd(const std::vector<Command>& commands, size_t i)
{
    const int32_t depth = commands[i].depth;
    size_t j = i + 1;
    while (j < commands.size() && commands[j].depth > depth)
        ++j;
    return j;
}

bool RangeHoldsReferences(const std::vector<Command>& commands, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
    {
        ClassPtr k = commands[i].klass;
        if (KindOf(k) == ValueKind::kReference)
            return true;
        if (commands[i].kind == Command::kBeginNested || (commands[i].kind == Command::kArray && !IsBuiltinElement(k)))
            if (FindCallback(k, "OnAfterDeserialize") != nullptr || FindCallback(k, "OnBeforeSerialize") != nullptr)
                return true;
    }
    return false;
}

template<class TF>
constexpr bool kWritesValues = std::is_same_v<TF, BinaryWriteTransfer> || std::is_same_v<TF, JsonWriteTransfer>;

template<class TF>
bool LastFieldWasRead(TF& transfer)
{
    if constexpr (std::is_same_v<TF, ConvertingReadTransfer>)
        return transfer.LastFieldFound();
    else if constexpr (std::is_same_v<TF, JsonReadTransfer>)
        return transfer.DidReadLastField();
    else
        return true;
}

const char* InternName(const std::string& name)
{
    static std::mutex mutex;
    static std::set<std::string>* names = new std::set<std::string>();
    std::lock_guard<std::mutex> lock(mutex);
    return names->insert(name).first->c_str();
}

const char* ClassTypeName(ClassPtr klass)
{
    return klass != nullptr ? InternName(klass->GetName()) : "Generic Mono";
}

template<class TF>
class FieldRunner
{
public:
    FieldRunner(TF& transfer, const std::vector<Command>& commands) : m_Transfer(transfer), m_Commands(commands) {}

    void RunObject(const Target& target, size_t begin, size_t end)
    {
        BeforeFields(target);
        Run(target, begin, end);
        AfterFields(target);
    }

private:
    void BeforeFields(const Target& target)
    {
        const uint32_t options = m_Transfer.GetOptions();
        bool call = false;
        if constexpr (kWritesValues<TF> || std::is_same_v<TF, PPtrRemapTransfer>)
            call = (options & kSkipCallbacks) == 0;
        if (call)
            InvokeCallback(target.klass, "OnBeforeSerialize", target.callbackTarget);
    }

    void AfterFields(const Target& target)
    {
        const uint32_t options = m_Transfer.GetOptions();
        bool call = false;
        if constexpr (std::is_same_v<TF, BinaryReadTransfer> || std::is_same_v<TF, ConvertingReadTransfer> ||
                      std::is_same_v<TF, JsonReadTransfer>)
            call = (options & kSkipCallbacks) == 0;
        else if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
            call = m_Transfer.IsWritingBack();
        if (call)
            InvokeCallback(target.klass, "OnAfterDeserialize", target.callbackTarget);
    }

    void Run(const Target& target, size_t begin, size_t end)
    {
        size_t i = begin;
        while (i < end)
        {
            const Command& c = m_Commands[i];
            const size_t childEnd = ChildEnd(m_Commands, i);
            uint8_t* address = target.base + c.field->GetOffset();
            switch (c.kind)
            {
                case Command::kBuiltin: Single(c, address); break;
                case Command::kArray:
                    if (IsBuiltinElement(c.klass))
                        BuiltinArray(c, address);
                    else
                        NestedArray(c, address, i + 1, childEnd);
                    break;
                case Command::kBeginNested:
                    // The children end at the matching end marker, which shares the depth.
                    Nested(c, address, i + 1, childEnd);
                    break;
                default: break;
            }
            i = childEnd;
            if (c.kind == Command::kBeginNested && i < end && m_Commands[i].kind == Command::kEndNested)
                ++i;
        }
    }

    // ---- one value of a built-in kind ----

    template<class T>
    void Basic(T& value, const char* name, uint32_t flags)
    {
        if constexpr (!std::is_same_v<TF, PPtrRemapTransfer>)
        {
            m_Transfer.Transfer(value, name, flags);
            if constexpr (sizeof(T) < 4)
                m_Transfer.Align();
        }
    }

    void Single(const Command& c, uint8_t* address)
    {
        const char* name = c.field->GetName().c_str();
        switch (KindOf(c.klass))
        {
            case ValueKind::kBool: Basic(*reinterpret_cast<uint8_t*>(address), name, kBoolInUInt8Flag); break;
            case ValueKind::kUInt8: Basic(*reinterpret_cast<uint8_t*>(address), name, 0); break;
            case ValueKind::kSInt8: Basic(*reinterpret_cast<int8_t*>(address), name, 0); break;
            case ValueKind::kChar: Basic(*reinterpret_cast<uint16_t*>(address), name, kCharValueFlag); break;
            case ValueKind::kUInt16: Basic(*reinterpret_cast<uint16_t*>(address), name, 0); break;
            case ValueKind::kSInt16: Basic(*reinterpret_cast<int16_t*>(address), name, 0); break;
            case ValueKind::kSInt32: Basic(*reinterpret_cast<int32_t*>(address), name, 0); break;
            case ValueKind::kUInt32: Basic(*reinterpret_cast<uint32_t*>(address), name, 0); break;
            case ValueKind::kSInt64: Basic(*reinterpret_cast<int64_t*>(address), name, 0); break;
            case ValueKind::kUInt64: Basic(*reinterpret_cast<uint64_t*>(address), name, 0); break;
            case ValueKind::kFloat: Basic(*reinterpret_cast<float*>(address), name, 0); break;
            case ValueKind::kDouble: Basic(*reinterpret_cast<double*>(address), name, 0); break;
            case ValueKind::kString: String(c, address); break;
            case ValueKind::kReference: Reference(c, address); break;
            case ValueKind::kNone: break;
        }
    }

    void String(const Command& c, uint8_t* address)
    {
        if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
            return;
        else
        {
            Managed::String*& field = *reinterpret_cast<Managed::String**>(address);
            core::string text;
            if constexpr (!TF::kIsReading)
            {
                const std::string utf8 = Managed::ToUTF8(field);
                text.assign(utf8.data(), utf8.size());
            }
            m_Transfer.Transfer(text, c.field->GetName().c_str(), 0);
            if constexpr (TF::kIsReading)
                if (LastFieldWasRead(m_Transfer))
                    field = Managed::String::New(std::string_view(text.c_str(), text.size()));
        }
    }

    void Reference(const Command& c, uint8_t* address)
    {
        ObjectPtr& field = *reinterpret_cast<ObjectPtr*>(address);
        const char* name = c.field->GetName().c_str();
        if constexpr (std::is_same_v<TF, TypeTreeBuildTransfer>)
        {
            m_Transfer.BeginTransfer(name, ScriptReferenceTypeName(c.klass), nullptr, 0);
            PPtr<Object> blank;
            m_Transfer.TransferReferenceMembers(&blank);
            m_Transfer.EndTransfer();
        }
        else
        {
            PPtr<Object> reference;
            if constexpr (!TF::kIsReading)
                reference.SetInstanceID(InstanceIDOf(field));
            m_Transfer.Transfer(reference, name, 0);
            if constexpr (TF::kIsReading || std::is_same_v<TF, PPtrRemapTransfer>)
            {
                if (LastFieldWasRead(m_Transfer))
                    field = WrapperForInstanceID(reference.GetInstanceID(), m_Transfer.GetOptions(), c.klass, IsJsonRead());
            }
        }
    }

    static constexpr bool IsJsonRead() { return std::is_same_v<TF, JsonReadTransfer>; }

    // ---- arrays of built-in kinds ----

    template<class T>
    void BasicArray(const Command& c, const ArrayAccess& access, uint32_t flags)
    {
        if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
            return;
        else
        {
            int32_t length = 0;
            Managed::Array* current = access.Get(&length);
            dynamic_array<T> values;
            if constexpr (!TF::kIsReading && !std::is_same_v<TF, TypeTreeBuildTransfer>)
            {
                if (current != nullptr && length > 0)
                {
                    values.resize(static_cast<size_t>(length));
                    std::memcpy(values.data(), current->GetData(), sizeof(T) * static_cast<size_t>(length));
                }
            }
            m_Transfer.Transfer(values, c.field->GetName().c_str(), flags);
            if constexpr (TF::kIsReading)
            {
                if (!LastFieldWasRead(m_Transfer))
                    return;
                const int32_t n = static_cast<int32_t>(values.size());
                Managed::Array* array = SizedArray(current, c.klass, n);
                if (array == nullptr)
                    return;
                if (n > 0)
                    std::memcpy(array->GetData(), values.data(), sizeof(T) * static_cast<size_t>(n));
                access.Store(array, n);
            }
        }
    }

    void StringArray(const Command& c, const ArrayAccess& access)
    {
        if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
            return;
        else
        {
            int32_t length = 0;
            Managed::Array* current = access.Get(&length);
            std::vector<core::string> values;
            if constexpr (!TF::kIsReading && !std::is_same_v<TF, TypeTreeBuildTransfer>)
            {
                for (int32_t i = 0; current != nullptr && i < length; ++i)
                {
                    const std::string utf8 = Managed::ToUTF8(*static_cast<Managed::String**>(current->GetElementAddress(i, sizeof(void*))));
                    values.emplace_back(utf8.data(), utf8.size());
                }
            }
            m_Transfer.Transfer(values, c.field->GetName().c_str(), 0);
            if constexpr (TF::kIsReading)
            {
                if (!LastFieldWasRead(m_Transfer))
                    return;
                const int32_t n = static_cast<int32_t>(values.size());
                Managed::Array* array = SizedArray(current, c.klass, n);
                if (array == nullptr)
                    return;
                for (int32_t i = 0; i < n; ++i)
                    *static_cast<Managed::String**>(array->GetElementAddress(i, sizeof(void*))) =
                        Managed::String::New(std::string_view(values[i].c_str(), values[i].size()));
                access.Store(array, n);
            }
        }
    }

    void ReferenceArray(const Command& c, const ArrayAccess& access)
    {
        int32_t length = 0;
        Managed::Array* current = access.Get(&length);
        std::vector<PPtr<Object> > ids;
        if constexpr (!TF::kIsReading && !std::is_same_v<TF, TypeTreeBuildTransfer>)
        {
            for (int32_t i = 0; current != nullptr && i < length; ++i)
                ids.emplace_back().SetInstanceID(InstanceIDOf(*static_cast<ObjectPtr*>(current->GetElementAddress(i, sizeof(void*)))));
        }
        m_Transfer.Transfer(ids, c.field->GetName().c_str(), 0);
        constexpr bool kStores = TF::kIsReading || std::is_same_v<TF, PPtrRemapTransfer>;
        if constexpr (kStores)
        {
            if (!LastFieldWasRead(m_Transfer))
                return;
            if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
            {
                // Without write-back the elements are still refreshed, but a null field stays null.
                if (current == nullptr && !m_Transfer.IsWritingBack())
                    return;
            }
            const int32_t n = static_cast<int32_t>(ids.size());
            Managed::Array* array = SizedArray(current, c.klass, n);
            if (array == nullptr)
                return;
            for (int32_t i = 0; i < n; ++i)
                *static_cast<ObjectPtr*>(array->GetElementAddress(i, sizeof(void*))) =
                    WrapperForInstanceID(ids[i].GetInstanceID(), m_Transfer.GetOptions(), c.klass, IsJsonRead());
            if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
            {
                if (!m_Transfer.IsWritingBack())
                    return;
            }
            access.Store(array, n);
        }
    }

    void BuiltinArray(const Command& c, uint8_t* address)
    {
        const ArrayAccess access{address, c.field->GetType().GetClass(), !c.field->GetType().GetClass()->IsArray()};
        switch (KindOf(c.klass))
        {
            case ValueKind::kBool: BasicArray<uint8_t>(c, access, kBoolInUInt8Flag); break;
            case ValueKind::kUInt8: BasicArray<uint8_t>(c, access, 0); break;
            case ValueKind::kSInt8: BasicArray<int8_t>(c, access, 0); break;
            case ValueKind::kChar: BasicArray<uint16_t>(c, access, kCharValueFlag); break;
            case ValueKind::kUInt16: BasicArray<uint16_t>(c, access, 0); break;
            case ValueKind::kSInt16: BasicArray<int16_t>(c, access, 0); break;
            case ValueKind::kSInt32: BasicArray<int32_t>(c, access, 0); break;
            case ValueKind::kUInt32: BasicArray<uint32_t>(c, access, 0); break;
            case ValueKind::kSInt64: BasicArray<int64_t>(c, access, 0); break;
            case ValueKind::kUInt64: BasicArray<uint64_t>(c, access, 0); break;
            case ValueKind::kFloat: BasicArray<float>(c, access, 0); break;
            case ValueKind::kDouble: BasicArray<double>(c, access, 0); break;
            case ValueKind::kString: StringArray(c, access); break;
            case ValueKind::kReference: ReferenceArray(c, access); break;
            case ValueKind::kNone: break;
        }
    }

    // ---- nested plain objects ----

    // The target of a nested value: in place for a value type; for a class the object in the field,
    // a new constructed one stored into the field when it is null.
    Target NestedTarget(ClassPtr klass, uint8_t* address)
    {
        if (klass->IsValueType())
            return ValueTarget(address, klass);
        ObjectPtr& field = *reinterpret_cast<ObjectPtr*>(address);
        if (field == nullptr)
            field = NewConstructed(klass);
        return ObjectTarget(field, klass);
    }

    void Nested(const Command& c, uint8_t* address, size_t begin, size_t end)
    {
        if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
        {
            if (!RangeHoldsReferences(m_Commands, begin, end) && FindCallback(c.klass, "OnAfterDeserialize") == nullptr &&
                FindCallback(c.klass, "OnBeforeSerialize") == nullptr)
                return;
        }
        const Target target = NestedTarget(c.klass, address);
        if (target.base == nullptr)
            return;
        const char* name = c.field->GetName().c_str();
        const char* typeName = ClassTypeName(c.klass);
        if constexpr (std::is_same_v<TF, TypeTreeBuildTransfer>)
        {
            m_Transfer.BeginTransfer(name, typeName, address, 0);
            RunObject(target, begin, end);
            m_Transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<TF, ConvertingReadTransfer>)
        {
            ConversionFunction converter = nullptr;
            if (m_Transfer.BeginTransfer(name, typeName, &converter, true) == 0)
                return;
            RunObject(target, begin, end);
            m_Transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<TF, JsonWriteTransfer>)
        {
            if (!m_Transfer.BeginValue(0))
                return;
            RunObject(target, begin, end);
            m_Transfer.EndValue(name);
        }
        else if constexpr (std::is_same_v<TF, JsonReadTransfer>)
        {
            JsonReadTransfer::Frame saved;
            if (!m_Transfer.BeginField(name, typeName, 0, saved))
                return;
            RunObject(target, begin, end);
            m_Transfer.EndField(saved);
        }
        else
            RunObject(target, begin, end);
    }

    // The target of element i (a null class element replaced by a new constructed object).
    Target ElementTarget(Managed::Array* array, ClassPtr element, int32_t i)
    {
        if (element->IsValueType())
            return ValueTarget(array->GetElementAddress(i, element->GetStorageSize()), element);
        ObjectPtr& slot = *static_cast<ObjectPtr*>(array->GetElementAddress(i, sizeof(void*)));
        if (slot == nullptr)
            slot = NewConstructed(element);
        return ObjectTarget(slot, element);
    }

    void RunElements(Managed::Array* array, ClassPtr element, int32_t count, size_t begin, size_t end)
    {
        for (int32_t i = 0; array != nullptr && i < count; ++i)
        {
            const Target t = ElementTarget(array, element, i);
            if (t.base != nullptr)
                RunObject(t, begin, end);
        }
    }

    void NestedArray(const Command& c, uint8_t* address, size_t begin, size_t end)
    {
        ClassPtr element = c.klass;
        const ArrayAccess access{address, c.field->GetType().GetClass(), !c.field->GetType().GetClass()->IsArray()};
        const char* name = c.field->GetName().c_str();
        const char* typeName = ClassTypeName(element);
        int32_t length = 0;
        Managed::Array* current = access.Get(&length);
        if (length < 0)
            length = 0;

        if constexpr (std::is_same_v<TF, BinaryWriteTransfer>)
        {
            m_Transfer.GetCachedWriter().Write(length);
            RunElements(current, element, length, begin, end);
        }
        else if constexpr (std::is_same_v<TF, BinaryReadTransfer>)
        {
            const int32_t n = m_Transfer.ReadCount(1);
            Managed::Array* array = SizedArray(current, element, n);
            if (array == nullptr)
                return;
            access.Store(array, n);
            RunElements(array, element, n, begin, end);
        }
        else if constexpr (std::is_same_v<TF, PPtrRemapTransfer>)
        {
            if (RangeHoldsReferences(m_Commands, begin, end) || FindCallback(element, "OnAfterDeserialize") != nullptr ||
                FindCallback(element, "OnBeforeSerialize") != nullptr)
                RunElements(current, element, length, begin, end);
        }
        else if constexpr (std::is_same_v<TF, TypeTreeBuildTransfer>)
        {
            // The element layout is described once, on a blank value.
            m_Transfer.BeginTransfer(name, typeName, nullptr, 0);
            m_Transfer.BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), nullptr, 0);
            m_Transfer.BeginTransfer(CommonName(kCommonString_data), typeName, nullptr, 0);
            Managed::Array* blank = Managed::Array::New(element, 1);
            if (blank != nullptr)
                RunElements(blank, element, 1, begin, end);
            m_Transfer.EndTransfer();
            m_Transfer.EndArrayTransfer();
            m_Transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<TF, ConvertingReadTransfer>)
        {
            ConversionFunction converter = nullptr;
            if (m_Transfer.BeginTransfer(name, typeName, &converter, true) == 0)
                return;
            int32_t count = 0;
            if (m_Transfer.BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), count))
            {
                // Every stored element takes at least one byte.
                const size_t remaining = m_Transfer.GetCachedReader().GetRemainingBytes();
                if (count < 0 || static_cast<size_t>(count) > remaining)
                    count = 0;
                Managed::Array* array = SizedArray(current, element, count);
                if (array != nullptr)
                {
                    access.Store(array, count);
                    for (int32_t i = 0; i < count; ++i)
                    {
                        ConversionFunction elementConverter = nullptr;
                        if (m_Transfer.BeginTransfer(CommonName(kCommonString_data), typeName, &elementConverter, true) == 0)
                            continue;
                        const Target t = ElementTarget(array, element, i);
                        if (t.base != nullptr)
                            RunObject(t, begin, end);
                        m_Transfer.EndTransfer();
                    }
                }
                m_Transfer.EndArrayTransfer();
            }
            m_Transfer.EndTransfer();
        }
        else if constexpr (std::is_same_v<TF, JsonWriteTransfer>)
        {
            if (!m_Transfer.BeginValue(0))
                return;
            m_Transfer.MakeArray();
            for (int32_t i = 0; current != nullptr && i < length; ++i)
            {
                const Target t = ElementTarget(current, element, i);
                m_Transfer.BeginValue(0);
                if (t.base != nullptr)
                    RunObject(t, begin, end);
                m_Transfer.EndValue(CommonName(kCommonString_data));
            }
            m_Transfer.EndValue(name);
        }
        else if constexpr (std::is_same_v<TF, JsonReadTransfer>)
        {
            JsonReadTransfer::Frame saved;
            if (!m_Transfer.BeginField(name, CommonName(kCommonString_Array), 0, saved))
                return;
            const JsonReadTransfer::NodeKind kind = m_Transfer.CurrentKind();
            if (kind == JsonReadTransfer::kNodeNull)
            {
                Managed::Array* array = SizedArray(current, element, 0);
                if (array != nullptr)
                    access.Store(array, 0);
            }
            else if (kind == JsonReadTransfer::kNodeArray)
            {
                const int32_t n = static_cast<int32_t>(m_Transfer.CurrentArraySize());
                Managed::Array* array = SizedArray(current, element, n);
                if (array != nullptr)
                {
                    access.Store(array, n);
                    for (int32_t i = 0; i < n; ++i)
                    {
                        const Target t = ElementTarget(array, element, i);
                        JsonReadTransfer::Frame elementSaved = m_Transfer.EnterElement(static_cast<size_t>(i), typeName);
                        if (t.base != nullptr)
                            RunObject(t, begin, end);
                        m_Transfer.Restore(elementSaved);
                    }
                }
            }
            else
                JsonReadTransfer::ReportUnexpectedNode();
            m_Transfer.EndField(saved);
        }
    }

    TF& m_Transfer;
    const std::vector<Command>& m_Commands;
};

template<class TF>
void RunFields(TF& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    if (klass == nullptr && instance != nullptr)
        klass = instance->GetClass();
    if (klass == nullptr)
        return;
    std::unique_ptr<ScriptTransferCommandList> temporary;
    const ScriptTransferCommandList* list = nullptr;
    if (cache != nullptr && cache->klass == klass)
        list = GetScriptTransferCommands(cache, kScriptTransferCodes[0], nullptr);
    if (list == nullptr)
    {
        temporary.reset(new ScriptTransferCommandList());
        BuildScriptTransferCommands(klass, *temporary);
        list = temporary.get();
    }
    std::vector<uint8_t> blank;
    if (instance == nullptr)
    {
        if constexpr (!std::is_same_v<TF, TypeTreeBuildTransfer>)
            return;
        else
        {
            // A layout is described without a value: a zeroed instance stands in (nothing is kept).
            blank.assign(std::max<size_t>(klass->GetInstanceSize(), Managed::kObjectHeaderSize), 0);
            Managed::ObjectAccess::SetClass(reinterpret_cast<ObjectPtr>(blank.data()), klass);
            FieldRunner<TF> runner(transfer, list->commands);
            runner.RunObject(Target{blank.data(), nullptr, klass}, 0, list->commands.size());
            return;
        }
    }
    FieldRunner<TF> runner(transfer, list->commands);
    runner.RunObject(ObjectTarget(instance, klass), 0, list->commands.size());
}
} // namespace

const char* ScriptClassTypeName(ClassPtr klass)
{
    return ClassTypeName(klass);
}

const char* ScriptReferenceTypeName(ClassPtr klass)
{
    return InternName("PPtr<$" + (klass != nullptr ? klass->GetName() : std::string()) + ">");
}

void TransferScriptFields(BinaryWriteTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}

void TransferScriptFields(BinaryReadTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}

void TransferScriptFields(TypeTreeBuildTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}

void TransferScriptFields(PPtrRemapTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}

void TransferScriptFields(ConvertingReadTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}

void TransferScriptFields(JsonWriteTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}

void TransferScriptFields(JsonReadTransfer& transfer, ObjectPtr instance, ClassPtr klass, MonoScriptCache* cache)
{
    RunFields(transfer, instance, klass, cache);
}
