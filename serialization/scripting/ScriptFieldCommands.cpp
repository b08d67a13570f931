// vivov: own unit (its file-scope names clash with other files of a batch)
// The commands of the script field transfer kinds: for every supported managed field type, the
// command that transfers one field, one array (through the array wrapper) and, for primitives, one
// fixed-size buffer; and each kind's generic commands (array wrapper, nested object and array,
// serialization callback, object references). One template per command shape, instantiated for each
// transfer kind; what differs between kinds is decided at compile time.

#include "serialization/scripting/ScriptFieldCommands.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Runtime.h"
#include "serialization/ConvertingRead.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/RemapPPtrTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "serialization/scripting/ManagedCommands.h"
#include "serialization/scripting/ScriptFieldSerialization.h"
#include "serialization/scripting/ScriptValueForms.h"
#include "serialization/scripting/ScriptWrappedValues.h"

using Scripting::ClassPtr;
using Scripting::ObjectPtr;

namespace
{
// Offsets of the corlib list's item array and element count inside the list object.
constexpr size_t kListItemsOffset = 16;
constexpr size_t kListSizeOffset = 24;

template<class TF>
constexpr bool kBinaryRead = std::is_same_v<TF, BinaryReadTransfer>;
template<class TF>
constexpr bool kBinaryWrite = std::is_same_v<TF, BinaryWriteTransfer>;
template<class TF>
constexpr bool kConvertingRead = std::is_same_v<TF, ConvertingReadTransfer>;
template<class TF>
constexpr bool kTypeTree = std::is_same_v<TF, TypeTreeBuildTransfer>;
template<class TF>
constexpr bool kRemap = std::is_same_v<TF, PPtrRemapTransfer>;
template<class TF>
constexpr bool kJsonWrite = std::is_same_v<TF, JsonWriteTransfer>;
template<class TF>
constexpr bool kJsonRead = std::is_same_v<TF, JsonReadTransfer>;
// Kinds that take values out of the instance.
template<class TF>
constexpr bool kWritesValues = kBinaryWrite<TF> || kJsonWrite<TF>;
// Kinds that put read values into the instance.
template<class TF>
constexpr bool kReadsValues = kBinaryRead<TF> || kConvertingRead<TF> || kJsonRead<TF>;

template<class TF>
TF& TransferOf(const ManagedTransferTarget& target)
{
    return *static_cast<TF*>(target.transfer);
}

template<class TF>
bool LastFieldWasRead(TF& transfer)
{
    if constexpr (kConvertingRead<TF>)
        return transfer.LastFieldFound();
    else if constexpr (kJsonRead<TF>)
        return transfer.DidReadLastField();
    else
        return true;
}

ObjectPtr NewConstructed(ClassPtr klass)
{
    ObjectPtr o = klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
    if (o != nullptr)
        ScriptingObjectConstruct(o); // an exception is logged; the object is used as created
    return o;
}

int32_t InstanceIDOf(ObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return 0;
    Object* native = static_cast<Object*>(GetNativePtrFromScriptingWrapper(wrapper));
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The wrapper of the object with an instance ID when it is of the wanted class (or derived), else
// null. With lookupOnly (references read from JSON text, which may come from outside) only objects
// already in memory are found: the text cannot make the engine load anything.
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

// The array to read n elements into: the holder's own when its length (a list's element count) is
// already n, else a new array of the element class with exactly n elements.
Scripting::ArrayPtr HolderArrayFor(const ManagedArrayHolder& holder, ClassPtr element, int32_t n)
{
    if (holder.array != nullptr && holder.length == n && holder.array->GetLength() >= n)
        return holder.array;
    return Managed::Array::New(element, n);
}

// ---- the array behind a T[] or List<T> field ----

struct ArrayAccessor
{
    uint8_t* fieldAddress = nullptr;
    ClassPtr fieldClass = nullptr;
    bool isList = false;

    ManagedArrayHolder Get() const
    {
        ManagedArrayHolder h;
        if (fieldAddress == nullptr)
            return h;
        if (!isList)
        {
            h.array = *reinterpret_cast<Scripting::ArrayPtr*>(fieldAddress);
            h.length = h.array != nullptr ? h.array->GetLength() : -1;
            return h;
        }
        uint8_t* list = *reinterpret_cast<uint8_t**>(fieldAddress);
        if (list == nullptr)
            return h;
        h.array = *reinterpret_cast<Scripting::ArrayPtr*>(list + kListItemsOffset);
        int32_t size = *reinterpret_cast<int32_t*>(list + kListSizeOffset);
        const int32_t capacity = h.array != nullptr ? h.array->GetLength() : 0;
        if (size < 0 || size > capacity)
            size = capacity;
        h.length = size;
        return h;
    }

    void Store(const ManagedArrayHolder& h) const
    {
        if (fieldAddress == nullptr || h.length < 0)
            return;
        if (!isList)
        {
            *reinterpret_cast<Scripting::ArrayPtr*>(fieldAddress) = h.array;
            return;
        }
        ObjectPtr& list = *reinterpret_cast<ObjectPtr*>(fieldAddress);
        if (list == nullptr)
            list = NewConstructed(fieldClass);
        if (list == nullptr)
            return;
        uint8_t* l = reinterpret_cast<uint8_t*>(list);
        *reinterpret_cast<Scripting::ArrayPtr*>(l + kListItemsOffset) = h.array;
        *reinterpret_cast<int32_t*>(l + kListSizeOffset) = h.length;
    }
};

ArrayAccessor AccessorFor(const ManagedCommandData& d, const ManagedTransferTarget& t)
{
    ArrayAccessor a;
    a.fieldAddress = ManagedFieldAddress(d, t);
    a.fieldClass = d.fieldClass;
    a.isList = !d.fieldClass->IsArray();
    return a;
}

// ---- nested targets ----

ManagedTransferTarget NestedTarget(const ManagedCommandData& d, const ManagedTransferTarget& t)
{
    ManagedTransferTarget r;
    r.transfer = t.transfer;
    r.klass = d.fieldClass;
    if (t.instance == nullptr)
    {
        if (d.fieldIsValueType)
            r.instance = ScriptingObjectNew(d.fieldClass);
        return r;
    }
    if (!d.fieldIsValueType)
        return GetOrCreateFieldObject(d, t, true);
    r.isObject = 0;
    r.instance = t.instance;
    r.offset = t.isObject ? d.fieldOffset : d.fieldOffset + t.offset - static_cast<int32_t>(Managed::kObjectHeaderSize);
    return r;
}

// Element i of an array (a null class element is replaced by a new constructed object first).
ManagedTransferTarget ElementTarget(Scripting::ArrayPtr array, ClassPtr element, int32_t i, void* transfer)
{
    ManagedTransferTarget r;
    r.transfer = transfer;
    r.klass = element;
    if (element->IsValueType())
    {
        r.isObject = 0;
        r.instance = array;
        r.offset = static_cast<int32_t>(Managed::kArrayDataOffset) + i * static_cast<int32_t>(element->GetStorageSize());
        return r;
    }
    ObjectPtr& slot = *static_cast<ObjectPtr*>(array->GetElementAddress(i, sizeof(void*)));
    if (slot == nullptr)
        slot = NewConstructed(element);
    r.instance = slot;
    return r;
}

// The child commands of a nested command, taken off the running cursor so the outer loop skips them.
ManagedCommandCursor TakeChildren(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    ManagedCommandCursor c;
    c.begin = t.cursor->next;
    c.end = c.begin + d.childCount;
    c.count = d.childCount;
    t.cursor->next = c.end;
    return c;
}

void RunChildren(ManagedCommandCursor& children, ManagedTransferTarget target)
{
    if (target.instance == nullptr)
        return;
    RunManagedCommandRange(children, target);
}

void RunElements(ManagedCommandCursor& children, Scripting::ArrayPtr array, ClassPtr element, int32_t count, void* transfer)
{
    for (int32_t i = 0; array != nullptr && i < count && i < array->GetLength(); ++i)
        RunChildren(children, ElementTarget(array, element, i, transfer));
}

// Pushes a command's meta flags on a remap transfer for the life of a step.
struct RemapFlagScope
{
    PPtrRemapTransfer* transfer = nullptr;
    RemapFlagScope(PPtrRemapTransfer& t, uint32_t flags)
    {
        if (flags != 0)
        {
            transfer = &t;
            t.PushMetaFlag(flags);
        }
    }
    ~RemapFlagScope()
    {
        if (transfer != nullptr)
            transfer->PopMetaFlag();
    }
};

// ---- values stored in place (primitives, engine value structs, property names) ----

template<class TF, class Native>
void ValueSingle(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    if constexpr (!kRemap<TF>)
    {
        uint8_t* address = ManagedFieldAddress(d, t);
        if (address == nullptr)
            return;
        TF& transfer = TransferOf<TF>(t);
        transfer.Transfer(*reinterpret_cast<Native*>(address), d.fieldName, d.metaFlags);
        if constexpr (sizeof(Native) < 4)
            transfer.Align();
    }
}

template<class TF, class Native>
void ValueArray(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    if constexpr (!kRemap<TF>)
    {
        ManagedArrayHolder& holder = *t.arrayHolder;
        // The managed elements must have the engine value's layout to be copied as bytes.
        if (d.valueClass->GetStorageSize() != sizeof(Native))
            return;
        TF& transfer = TransferOf<TF>(t);
        dynamic_array<Native> values;
        if constexpr (kWritesValues<TF>)
        {
            if (holder.array != nullptr && holder.length > 0)
            {
                values.resize(static_cast<size_t>(holder.length));
                std::memcpy(values.data(), holder.array->GetData(), sizeof(Native) * static_cast<size_t>(holder.length));
            }
        }
        transfer.Transfer(values, d.fieldName, d.metaFlags);
        // Arrays of 1- and 2-byte elements align once more after the array (a type tree marks it).
        if constexpr (sizeof(Native) < 4)
            transfer.Align();
        if constexpr (kReadsValues<TF>)
        {
            if (!LastFieldWasRead(transfer))
                return;
            const int32_t n = static_cast<int32_t>(values.size());
            Scripting::ArrayPtr array = HolderArrayFor(holder, d.valueClass, n);
            if (array == nullptr)
                return;
            if (n > 0)
                std::memcpy(array->GetData(), values.data(), sizeof(Native) * static_cast<size_t>(n));
            holder.array = array;
            holder.length = n;
        }
    }
}

// A fixed-size buffer of a primitive inside a struct: stored as an array of the buffer's capacity; a
// read fills at most that many elements and leaves the rest.
template<class TF, class Native>
void ValueFixedBuffer(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    if constexpr (!kRemap<TF>)
    {
        uint8_t* address = ManagedFieldAddress(d, t);
        if (address == nullptr)
            return;
        const size_t capacity = d.valueClass->GetValueSize() / sizeof(Native);
        TF& transfer = TransferOf<TF>(t);
        dynamic_array<Native> values;
        if constexpr (kWritesValues<TF>)
        {
            values.resize(capacity);
            if (capacity > 0)
                std::memcpy(values.data(), address, capacity * sizeof(Native));
        }
        transfer.Transfer(values, d.fieldName, d.metaFlags);
        if constexpr (kReadsValues<TF>)
        {
            const size_t n = std::min(values.size(), capacity);
            if (n > 0)
                std::memcpy(address, values.data(), n * sizeof(Native));
        }
        if constexpr (sizeof(Native) < 4)
            transfer.Align();
    }
}

// ---- strings ----

template<class TF>
void StringSingle(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    if constexpr (!kRemap<TF>)
    {
        uint8_t* address = ManagedFieldAddress(d, t);
        if (address == nullptr)
            return;
        Managed::String*& field = *reinterpret_cast<Managed::String**>(address);
        TF& transfer = TransferOf<TF>(t);
        core::string text;
        if constexpr (kWritesValues<TF>)
        {
            const std::string utf8 = Managed::ToUTF8(field);
            text.assign(utf8.data(), utf8.size());
        }
        transfer.Transfer(text, d.fieldName, d.metaFlags);
        if constexpr (kReadsValues<TF>)
            if (LastFieldWasRead(transfer))
                field = Managed::String::New(std::string_view(text.c_str(), text.size()));
    }
}

template<class TF>
void StringArray(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    if constexpr (!kRemap<TF>)
    {
        ManagedArrayHolder& holder = *t.arrayHolder;
        TF& transfer = TransferOf<TF>(t);
        std::vector<core::string> values;
        if constexpr (kWritesValues<TF>)
        {
            for (int32_t i = 0; holder.array != nullptr && i < holder.length; ++i)
            {
                const std::string utf8 = Managed::ToUTF8(*static_cast<Managed::String**>(holder.array->GetElementAddress(i, sizeof(void*))));
                values.emplace_back(utf8.data(), utf8.size());
            }
        }
        transfer.Transfer(values, d.fieldName, d.metaFlags);
        if constexpr (kReadsValues<TF>)
        {
            if (!LastFieldWasRead(transfer))
                return;
            const int32_t n = static_cast<int32_t>(values.size());
            Scripting::ArrayPtr array = HolderArrayFor(holder, d.valueClass, n);
            if (array == nullptr)
                return;
            for (int32_t i = 0; i < n; ++i)
                *static_cast<Managed::String**>(array->GetElementAddress(i, sizeof(void*))) =
                    Managed::String::New(std::string_view(values[i].c_str(), values[i].size()));
            holder.array = array;
            holder.length = n;
        }
    }
}

// ---- managed objects that wrap an engine value (curves, gradients, rectangle offsets, styles) ----

template<class TF, class Native>
void WrappedSingle(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    uint8_t* address = ManagedFieldAddress(d, t);
    if (address == nullptr)
        return;
    ObjectPtr& field = *reinterpret_cast<ObjectPtr*>(address);
    TF& transfer = TransferOf<TF>(t);
    Native value;
    if constexpr (kRemap<TF>)
    {
        if constexpr (WrappedValue<Native>::kHoldsReferences)
        {
            if (field == nullptr)
                field = NewConstructed(d.fieldClass);
            WrappedValue<Native>::Get(field, value);
            RemapFlagScope scope(transfer, d.metaFlags);
            value.RemapReferences(transfer);
            WrappedValue<Native>::Set(field, value);
        }
    }
    else
    {
        if constexpr (kWritesValues<TF>)
        {
            // A null field is written with a new object's value; the field stays null.
            ObjectPtr source = field != nullptr ? field : NewConstructed(d.fieldClass);
            WrappedValue<Native>::Get(source, value);
        }
        transfer.Transfer(value, d.fieldName, d.metaFlags);
        if constexpr (kReadsValues<TF>)
        {
            if (!LastFieldWasRead(transfer))
                return;
            if (field == nullptr)
                field = NewConstructed(d.fieldClass);
            if (field == nullptr)
                return;
            WrappedValue<Native>::Set(field, value);
            if constexpr (WrappedValue<Native>::kAfterDeserializeHook)
                CallInternalOnAfterDeserialize(field);
        }
    }
}

template<class TF, class Native>
void WrappedArray(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    ManagedArrayHolder& holder = *t.arrayHolder;
    TF& transfer = TransferOf<TF>(t);
    std::vector<Native> values;
    auto element = [&](int32_t i) -> ObjectPtr& { return *static_cast<ObjectPtr*>(holder.array->GetElementAddress(i, sizeof(void*))); };
    if constexpr (kWritesValues<TF> || kRemap<TF>)
    {
        values.resize(holder.array != nullptr && holder.length > 0 ? static_cast<size_t>(holder.length) : 0);
        for (size_t i = 0; i < values.size(); ++i)
            if (ObjectPtr o = element(static_cast<int32_t>(i)))
                WrappedValue<Native>::Get(o, values[i]);
    }
    if constexpr (kRemap<TF>)
    {
        if constexpr (WrappedValue<Native>::kHoldsReferences)
        {
            RemapFlagScope scope(transfer, d.metaFlags);
            for (Native& v : values)
                v.RemapReferences(transfer);
            for (size_t i = 0; i < values.size(); ++i)
            {
                ObjectPtr& o = element(static_cast<int32_t>(i));
                if (o == nullptr)
                    o = NewConstructed(d.valueClass);
                if (o != nullptr)
                    WrappedValue<Native>::Set(o, values[i]);
            }
        }
    }
    else
    {
        transfer.Transfer(values, d.fieldName, d.metaFlags);
        if constexpr (kReadsValues<TF>)
        {
            if (!LastFieldWasRead(transfer))
                return;
            const int32_t n = static_cast<int32_t>(values.size());
            Scripting::ArrayPtr array = HolderArrayFor(holder, d.valueClass, n);
            if (array == nullptr)
                return;
            holder.array = array;
            holder.length = n;
            for (int32_t i = 0; i < n; ++i)
            {
                ObjectPtr& o = element(i);
                if (o == nullptr)
                    o = NewConstructed(d.valueClass);
                if (o != nullptr)
                    WrappedValue<Native>::Set(o, values[static_cast<size_t>(i)]);
            }
            if constexpr (WrappedValue<Native>::kAfterDeserializeHook)
                for (int32_t i = 0; i < n; ++i)
                    CallInternalOnAfterDeserialize(element(i));
        }
    }
}

// ---- references to engine objects ----

template<class TF>
void ReferenceSingle(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    uint8_t* address = ManagedFieldAddress(d, t);
    TF& transfer = TransferOf<TF>(t);
    if constexpr (kTypeTree<TF>)
    {
        transfer.BeginTransfer(d.fieldName, ScriptReferenceTypeName(d.valueClass), nullptr, d.metaFlags);
        PPtr<Object> blank;
        transfer.TransferReferenceMembers(&blank);
        transfer.EndTransfer();
    }
    else
    {
        if (address == nullptr)
            return;
        ObjectPtr& field = *reinterpret_cast<ObjectPtr*>(address);
        PPtr<Object> reference;
        if constexpr (!kReadsValues<TF>)
            reference.SetInstanceID(InstanceIDOf(field));
        transfer.Transfer(reference, d.fieldName, d.metaFlags);
        if constexpr (kReadsValues<TF> || kRemap<TF>)
        {
            if (LastFieldWasRead(transfer))
                field = WrapperForInstanceID(reference.GetInstanceID(), transfer.GetOptions(), d.valueClass, kJsonRead<TF>);
        }
    }
}

template<class TF>
void ReferenceArray(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    ManagedArrayHolder& holder = *t.arrayHolder;
    TF& transfer = TransferOf<TF>(t);
    std::vector<PPtr<Object> > ids;
    if constexpr (kWritesValues<TF> || kRemap<TF>)
    {
        for (int32_t i = 0; holder.array != nullptr && i < holder.length; ++i)
            ids.emplace_back().SetInstanceID(InstanceIDOf(*static_cast<ObjectPtr*>(holder.array->GetElementAddress(i, sizeof(void*)))));
    }
    if constexpr (kTypeTree<TF>)
    {
        // The element type names the referenced class.
        transfer.BeginTransfer(d.fieldName, CommonName(kCommonString_vector), nullptr, d.metaFlags);
        transfer.BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), nullptr, 0);
        transfer.BeginTransfer(CommonName(kCommonString_data), ScriptReferenceTypeName(d.valueClass), nullptr, 0);
        PPtr<Object> blank;
        transfer.TransferReferenceMembers(&blank);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
        return;
    }
    else
        transfer.Transfer(ids, d.fieldName, d.metaFlags);
    if constexpr (kReadsValues<TF> || kRemap<TF>)
    {
        if (!LastFieldWasRead(transfer))
            return;
        const int32_t n = static_cast<int32_t>(ids.size());
        Scripting::ArrayPtr array = HolderArrayFor(holder, d.valueClass, n);
        if (array == nullptr)
            return;
        for (int32_t i = 0; i < n; ++i)
            *static_cast<ObjectPtr*>(array->GetElementAddress(i, sizeof(void*))) =
                WrapperForInstanceID(ids[static_cast<size_t>(i)].GetInstanceID(), transfer.GetOptions(), d.valueClass, kJsonRead<TF>);
        holder.array = array;
        holder.length = n;
    }
}

// ---- generic commands ----

template<class TF>
void ArrayWrapper(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    const ArrayAccessor accessor = AccessorFor(d, t);
    ManagedArrayHolder holder = accessor.Get();
    // The writing kinds and the remap see a null array as an empty one.
    if constexpr (kWritesValues<TF> || kRemap<TF>)
    {
        if (holder.length < 0)
        {
            holder.array = Managed::Array::New(d.valueClass, 0);
            holder.length = 0;
        }
    }
    ManagedTransferTarget inner = t;
    inner.arrayHolder = &holder;
    d.elementArrayCommand(d, inner);
    bool store = false;
    if constexpr (kReadsValues<TF>)
        store = holder.length != -1;
    else if constexpr (kRemap<TF>)
        store = TransferOf<TF>(t).IsWritingBack();
    if (store)
        accessor.Store(holder);
}

template<class TF>
void NestedSingle(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    ManagedCommandCursor children = TakeChildren(d, t);
    ManagedTransferTarget target = NestedTarget(d, t);
    if (target.instance == nullptr)
        return;
    TF& transfer = TransferOf<TF>(t);
    uint8_t* address = ManagedFieldAddress(d, t);
    if constexpr (kTypeTree<TF>)
    {
        transfer.BeginTransfer(d.fieldName, d.fieldClassName, d.fieldIsValueType ? address : nullptr, d.metaFlags);
        RunChildren(children, target);
        transfer.EndTransfer();
    }
    else if constexpr (kConvertingRead<TF>)
    {
        ConversionFunction converter = nullptr;
        if (transfer.BeginTransfer(d.fieldName, d.fieldClassName, &converter, true) == 0)
            return;
        RunChildren(children, target);
        transfer.EndTransfer();
    }
    else if constexpr (kJsonWrite<TF>)
    {
        if (!transfer.BeginValue(d.metaFlags))
            return;
        RunChildren(children, target);
        transfer.EndValue(d.fieldName);
    }
    else if constexpr (kJsonRead<TF>)
    {
        JsonReadTransfer::Frame saved;
        if (!transfer.BeginField(d.fieldName, d.fieldClassName, d.metaFlags, saved))
            return;
        RunChildren(children, target);
        transfer.EndField(saved);
    }
    else if constexpr (kRemap<TF>)
    {
        RemapFlagScope scope(transfer, d.metaFlags);
        RunChildren(children, target);
    }
    else
        RunChildren(children, target);
}

template<class TF>
void NestedArray(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    ManagedCommandCursor children = TakeChildren(d, t);
    ManagedArrayHolder& holder = *t.arrayHolder;
    ClassPtr element = d.valueClass;
    TF& transfer = TransferOf<TF>(t);
    const char* typeName = d.elementClassName != nullptr ? d.elementClassName : "Generic Mono";
    const int32_t length = std::max(holder.length, 0);

    if constexpr (kBinaryWrite<TF>)
    {
        transfer.GetCachedWriter().Write(length);
        RunElements(children, holder.array, element, length, t.transfer);
    }
    else if constexpr (kBinaryRead<TF>)
    {
        const int32_t n = transfer.ReadCount(1);
        Scripting::ArrayPtr array = HolderArrayFor(holder, element, n);
        if (array == nullptr)
            return;
        holder.array = array;
        holder.length = n;
        RunElements(children, array, element, n, t.transfer);
    }
    else if constexpr (kRemap<TF>)
    {
        RemapFlagScope scope(transfer, d.metaFlags);
        RunElements(children, holder.array, element, length, t.transfer);
    }
    else if constexpr (kTypeTree<TF>)
    {
        // The element layout is described once, on a blank element: describing a layout runs no
        // script code, so a class element is allocated without its constructor.
        transfer.BeginTransfer(d.fieldName, typeName, nullptr, d.metaFlags);
        transfer.BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), nullptr, 0);
        transfer.BeginTransfer(CommonName(kCommonString_data), typeName, nullptr, 0);
        Scripting::ArrayPtr blank = Managed::Array::New(element, 1);
        if (blank != nullptr && !element->IsValueType())
            *static_cast<ObjectPtr*>(blank->GetElementAddress(0, sizeof(void*))) = ScriptingObjectNew(element);
        if (blank != nullptr)
            RunElements(children, blank, element, 1, t.transfer);
        transfer.EndTransfer();
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
    else if constexpr (kConvertingRead<TF>)
    {
        ConversionFunction converter = nullptr;
        if (transfer.BeginTransfer(d.fieldName, typeName, &converter, true) == 0)
            return;
        int32_t count = 0;
        if (transfer.BeginArrayTransfer(CommonName(kCommonString_Array), CommonName(kCommonString_Array), count))
        {
            // Every stored element takes at least one byte.
            const size_t remaining = transfer.GetCachedReader().GetRemainingBytes();
            if (count < 0 || static_cast<size_t>(count) > remaining)
                count = 0;
            Scripting::ArrayPtr array = HolderArrayFor(holder, element, count);
            if (array != nullptr)
            {
                holder.array = array;
                holder.length = count;
                for (int32_t i = 0; i < count; ++i)
                {
                    ConversionFunction elementConverter = nullptr;
                    if (transfer.BeginTransfer(CommonName(kCommonString_data), typeName, &elementConverter, true) == 0)
                        continue;
                    RunChildren(children, ElementTarget(array, element, i, t.transfer));
                    transfer.EndTransfer();
                }
            }
            transfer.EndArrayTransfer();
        }
        transfer.EndTransfer();
    }
    else if constexpr (kJsonWrite<TF>)
    {
        if (!transfer.BeginValue(d.metaFlags))
            return;
        transfer.MakeArray();
        for (int32_t i = 0; holder.array != nullptr && i < length; ++i)
        {
            const ManagedTransferTarget e = ElementTarget(holder.array, element, i, t.transfer);
            transfer.BeginValue(0);
            RunChildren(children, e);
            transfer.EndValue(CommonName(kCommonString_data));
        }
        transfer.EndValue(d.fieldName);
    }
    else if constexpr (kJsonRead<TF>)
    {
        JsonReadTransfer::Frame saved;
        if (!transfer.BeginField(d.fieldName, CommonName(kCommonString_Array), d.metaFlags, saved))
            return;
        const JsonReadTransfer::NodeKind kind = transfer.CurrentKind();
        if (kind == JsonReadTransfer::kNodeNull)
        {
            if (Scripting::ArrayPtr array = HolderArrayFor(holder, element, 0))
            {
                holder.array = array;
                holder.length = 0;
            }
        }
        else if (kind == JsonReadTransfer::kNodeArray)
        {
            const int32_t n = static_cast<int32_t>(transfer.CurrentArraySize());
            if (Scripting::ArrayPtr array = HolderArrayFor(holder, element, n))
            {
                holder.array = array;
                holder.length = n;
                for (int32_t i = 0; i < n; ++i)
                {
                    const ManagedTransferTarget e = ElementTarget(array, element, i, t.transfer);
                    JsonReadTransfer::Frame elementSaved = transfer.EnterElement(static_cast<size_t>(i), typeName);
                    RunChildren(children, e);
                    transfer.Restore(elementSaved);
                }
            }
        }
        else
            JsonReadTransfer::ReportUnexpectedNode();
        transfer.EndField(saved);
    }
}

// OnBeforeSerialize before an object's fields are written (or remapped); OnAfterDeserialize after
// they were read (or remapped with write-back). The type-tree build calls neither.
template<class TF>
void Callback(const ManagedCommandData& d, ManagedTransferTarget& t)
{
    TF& transfer = TransferOf<TF>(t);
    const bool skip = (transfer.GetOptions() & kSkipCallbacks) != 0;
    bool call = false;
    if (d.isBeforeSerialize)
        call = (kWritesValues<TF> || kRemap<TF>) && !skip;
    else if constexpr (kReadsValues<TF>)
        call = !skip;
    else if constexpr (kRemap<TF>)
        call = transfer.IsWritingBack();
    if (!call || t.instance == nullptr || d.method == nullptr)
        return;
    void* self = t.isObject ? static_cast<void*>(t.instance) : reinterpret_cast<uint8_t*>(t.instance) + t.offset;
    ScriptingInvocation invocation(static_cast<ObjectPtr>(self), d.method);
    ObjectPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// ---- the tables ----

ClassPtr EngineClass(const char* name)
{
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

template<class TF, class Native>
void AddValueRow(ManagedTransferTable& table, ClassPtr klass, uint32_t metaFlags, bool fixedBuffer)
{
    ManagedTypeHandler h;
    h.klass = klass;
    h.singleCommand = &ValueSingle<TF, Native>;
    h.arrayCommand = &ValueArray<TF, Native>;
    h.fixedBufferCommand = fixedBuffer ? &ValueFixedBuffer<TF, Native> : nullptr;
    h.metaFlags = metaFlags;
    table.handlers.push_back(h);
}

template<class TF, class Native>
void AddWrappedRow(ManagedTransferTable& table, ClassPtr klass)
{
    ManagedTypeHandler h;
    h.klass = klass;
    h.singleCommand = &WrappedSingle<TF, Native>;
    h.arrayCommand = &WrappedArray<TF, Native>;
    h.holdsReferences = WrappedValue<Native>::kHoldsReferences ? 1 : 0;
    table.handlers.push_back(h);
}

template<class TF>
void FillTable(ManagedTransferTable& table)
{
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    table.handlers.clear();
    AddValueRow<TF, int32_t>(table, corlib.int32, 0, true);
    AddValueRow<TF, uint8_t>(table, corlib.boolean, kBoolInUInt8Flag, true);
    AddValueRow<TF, float>(table, corlib.single, 0, true);
    {
        ManagedTypeHandler h;
        h.klass = corlib.string;
        h.singleCommand = &StringSingle<TF>;
        h.arrayCommand = &StringArray<TF>;
        table.handlers.push_back(h);
    }
    AddValueRow<TF, Vector3f>(table, EngineClass("Vector3"), 0, false);
    AddValueRow<TF, ScriptInt3>(table, EngineClass("Vector3Int"), 0, false);
    AddValueRow<TF, Vector2f>(table, EngineClass("Vector2"), 0, false);
    AddValueRow<TF, ScriptInt2>(table, EngineClass("Vector2Int"), 0, false);
    AddValueRow<TF, Quaternionf>(table, EngineClass("Quaternion"), 0, false);
    AddValueRow<TF, ColorRGBAf>(table, EngineClass("Color"), 0, false);
    AddValueRow<TF, ScriptBounds>(table, EngineClass("Bounds"), 0, false);
    AddValueRow<TF, ScriptBoundsInt>(table, EngineClass("BoundsInt"), 0, false);
    // Byte shares the Boolean row's commands, without its flag.
    AddValueRow<TF, uint8_t>(table, corlib.byte, 0, true);
    AddValueRow<TF, int16_t>(table, corlib.int16, 0, true);
    AddValueRow<TF, int64_t>(table, corlib.int64, 0, true);
    AddValueRow<TF, uint16_t>(table, corlib.charClass, kCharValueFlag, true);
    AddValueRow<TF, Vector4f>(table, EngineClass("Vector4"), 0, false);
    AddValueRow<TF, ScriptRect>(table, EngineClass("Rect"), 0, false);
    AddValueRow<TF, ScriptRectInt>(table, EngineClass("RectInt"), 0, false);
    AddValueRow<TF, Matrix4x4f>(table, EngineClass("Matrix4x4"), 0, false);
    AddValueRow<TF, ColorRGBA32>(table, EngineClass("Color32"), 0, false);
    AddValueRow<TF, ScriptBitField>(table, EngineClass("LayerMask"), 0, false);
    AddValueRow<TF, ScriptPropertyName>(table, EngineClass("PropertyName"), 0, false);
    AddWrappedRow<TF, ScriptCurve>(table, EngineClass("AnimationCurve"));
    AddWrappedRow<TF, Gradient>(table, EngineClass("Gradient"));
    AddWrappedRow<TF, ScriptRectOffset>(table, EngineClass("RectOffset"));
    AddValueRow<TF, int8_t>(table, corlib.sbyte, 0, true);
    // UInt16 shares the Char row's commands, without its flag.
    AddValueRow<TF, uint16_t>(table, corlib.uint16, 0, true);
    AddValueRow<TF, uint32_t>(table, corlib.uint32, 0, true);
    AddValueRow<TF, uint64_t>(table, corlib.uint64, 0, true);
    AddValueRow<TF, double>(table, corlib.doubleClass, 0, true);
    if (ClassPtr style = GUIStyleScriptClass())
        AddWrappedRow<TF, ScriptGUIStyle>(table, style);

    table.callbackCommand = &Callback<TF>;
    table.arrayCommand = &ArrayWrapper<TF>;
    table.nestedHandler = ManagedTypeHandler();
    table.nestedHandler.singleCommand = &NestedSingle<TF>;
    table.nestedHandler.arrayCommand = &NestedArray<TF>;
    table.objectReferenceHandler = ManagedTypeHandler();
    table.objectReferenceHandler.klass = EngineClass("Object");
    table.objectReferenceHandler.singleCommand = &ReferenceSingle<TF>;
    table.objectReferenceHandler.arrayCommand = &ReferenceArray<TF>;
    table.objectReferenceHandler.holdsReferences = 1;
}
} // namespace

void BuildBinaryReadTransferTable(ManagedTransferTable& table)
{
    FillTable<BinaryReadTransfer>(table);
}

void BuildBinaryWriteTransferTable(ManagedTransferTable& table)
{
    FillTable<BinaryWriteTransfer>(table);
}

void BuildTypeTreeTransferTable(ManagedTransferTable& table)
{
    FillTable<TypeTreeBuildTransfer>(table);
}

void BuildRemapTransferTable(ManagedTransferTable& table)
{
    FillTable<PPtrRemapTransfer>(table);
}

void BuildConvertingReadTransferTable(ManagedTransferTable& table)
{
    FillTable<ConvertingReadTransfer>(table);
}

void BuildJsonReadHandlerTable(ManagedTransferTable& table)
{
    FillTable<JsonReadTransfer>(table);
}

void BuildJsonWriteHandlerTable(ManagedTransferTable& table)
{
    FillTable<JsonWriteTransfer>(table);
}
