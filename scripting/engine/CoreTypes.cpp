// vivov: own unit (its file-scope names clash with other files of a batch)
// Small core types: field offsets and pinning of the unsafe utility, text assets, tracked
// references, property names, playable handles and the type-rule attribute; with the engine sides
// of their calls (the playable handles' belong to the engine's playable support).

#include "scripting/engine/CoreTypes.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Bindings.h"

using Managed::ManagedObject;
using Managed::String;

namespace VivovEngine
{
// ---- field descriptions -------------------------------------------------------------------------

FieldInfo* FieldInfo::For(const Managed::Field* field)
{
    if (field == nullptr)
        return nullptr;
    // One description per field for the whole run, held by a strong handle.
    static std::mutex s_Lock;
    static std::unordered_map<const Managed::Field*, uint32_t> s_Descriptions;
    std::lock_guard<std::mutex> guard(s_Lock);
    auto it = s_Descriptions.find(field);
    if (it != s_Descriptions.end())
        return static_cast<FieldInfo*>(Managed::GetHandleTarget(it->second));
    auto* info = Managed::New<FieldInfo>();
    info->m_Field = const_cast<Managed::Field*>(field);
    s_Descriptions.emplace(field, Managed::NewStrongHandle(info));
    return info;
}

// ---- unsafe utility -----------------------------------------------------------------------------

int32_t UnsafeUtility::GetFieldOffset(FieldInfo* field)
{
    if (field == nullptr)
        Managed::RaiseNullReference();
    const auto* f = static_cast<const Managed::Field*>(field->m_Field);
    const Managed::Class* declaring = f != nullptr ? f->GetDeclaringClass() : nullptr;
    if (declaring != nullptr && declaring->IsValueType())
        return Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::GetFieldOffsetInStruct(System.Reflection.FieldInfo)",
                     int32_t (*)(ManagedObject*)>()(field);
    if (declaring != nullptr && !declaring->IsInterface())
        return Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::GetFieldOffsetInClass(System.Reflection.FieldInfo)",
                     int32_t (*)(ManagedObject*)>()(field);
    return -1;
}

void* UnsafeUtility::PinObjectAndGetAddress(ManagedObject* target, uint64_t* gcHandle)
{
    return Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::PinSystemObjectAndGetAddress(System.Object,System.UInt64&)",
                 void* (*)(ManagedObject*, uint64_t*)>()(target, gcHandle);
}

void* UnsafeUtility::PinArrayAndGetAddress(ManagedObject* target, uint64_t* gcHandle)
{
    return Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::PinSystemArrayAndGetAddress(System.Object,System.UInt64&)",
                 void* (*)(ManagedObject*, uint64_t*)>()(target, gcHandle);
}

void UnsafeUtility::ReleaseGCObject(uint64_t gcHandle)
{
    Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::ReleaseGCObject(System.UInt64)", void (*)(uint64_t)>()(gcHandle);
}

void UnsafeUtility::CopyObjectAddressToPtr(ManagedObject* target, void* dstPtr)
{
    Bound<"Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::CopyObjectAddressToPtr(System.Object,System.Void*)",
          void (*)(ManagedObject*, void*)>()(target, dstPtr);
}

// ---- text assets, tracked references, property names ----------------------------------------------

String* TextAsset::text()
{
    return Bound<"VivovEngine.TextAsset::get_text()", String* (*)(ManagedObject*)>()(this);
}

Managed::ArrayOf<uint8_t> TextAsset::bytes()
{
    return static_cast<Managed::ArrayOf<uint8_t>>(Bound<"VivovEngine.TextAsset::get_bytes()", ManagedObject* (*)(ManagedObject*)>()(this));
}

bool TrackedReference::op_Equality(const TrackedReference* x, const TrackedReference* y)
{
    if (x == nullptr && y == nullptr)
        return true;
    if (y == nullptr)
        return x->m_Ptr == nullptr;
    if (x == nullptr)
        return y->m_Ptr == nullptr;
    return x->m_Ptr == y->m_Ptr;
}

bool TrackedReference::Equals(ManagedObject* o)
{
    static const Managed::Class* s_Class = Managed::ManagedClassOf<TrackedReference>::Get();
    auto* other = static_cast<TrackedReference*>(Managed::IsInstanceOf(o, s_Class));
    return op_Equality(other, this);
}

PropertyName PropertyName::FromString(String* name)
{
    PropertyName p;
    Bound<"VivovEngine.PropertyNameUtils::PropertyNameFromString_Injected(System.String,VivovEngine.PropertyName&)",
          void (*)(String*, PropertyName*)>()(name, &p);
    return p;
}

bool PropertyName::Equals(ManagedObject* other) const
{
    static const Managed::Class* s_Class = Managed::TypeClass<PropertyName>::Get();
    if (other == nullptr || other->GetClass() != s_Class)
        return false;
    return Managed::UnboxAs<PropertyName>(other).id == id;
}

String* PropertyName::ToString() const
{
    return FormatHelper::Format("PropertyName({0})", {Managed::Box(id)});
}

// ---- playables -------------------------------------------------------------------------------------

namespace Playables
{
PlayableHandle PlayableHandle::s_Null;
PlayableOutputHandle PlayableOutputHandle::s_Null;
PlayableOutput PlayableOutput::s_NullPlayableOutput{PlayableOutputHandle::s_Null};

bool PlayableHandle::IsValid() const
{
    PlayableHandle copy = *this;
    return Bound<"VivovEngine.Playables.PlayableHandle::IsValid_Injected(VivovEngine.Playables.PlayableHandle&)",
                 bool (*)(PlayableHandle*)>()(&copy);
}

ManagedObject* PlayableHandle::GetPlayableType() const
{
    PlayableHandle copy = *this;
    return Bound<"VivovEngine.Playables.PlayableHandle::GetPlayableType_Injected(VivovEngine.Playables.PlayableHandle&)",
                 ManagedObject* (*)(PlayableHandle*)>()(&copy);
}

bool PlayableOutputHandle::Equals(ManagedObject* other) const
{
    static const Managed::Class* s_Class = Managed::TypeClass<PlayableOutputHandle>::Get();
    if (other == nullptr || other->GetClass() != s_Class)
        return false;
    return Managed::UnboxAs<PlayableOutputHandle>(other) == *this;
}
} // namespace Playables

// ---- type rules ------------------------------------------------------------------------------------

TypeRuleAttribute* TypeRuleAttribute::Create(String* rule)
{
    auto* a = Managed::New<TypeRuleAttribute>();
    a->m_Rule = rule;
    return a;
}

TypeRuleAttribute* TypeRuleAttribute::CreateFromBoxed(ManagedObject* boxedRule)
{
    if (boxedRule == nullptr)
        Managed::RaiseNullReference();
    String* text = boxedRule->ToString();
    return Create(text);
}

// ---- engine sides ----------------------------------------------------------------------------------

namespace
{
const Managed::Field* FieldOf(ManagedObject* info)
{
    if (info == nullptr)
        Managed::RaiseArgumentNull("field");
    return static_cast<const Managed::Field*>(static_cast<FieldInfo*>(info)->m_Field);
}

// A value's field offsets count from the start of the value; the stored offsets count from the
// start of the boxed object.
int32_t GetFieldOffsetInStructBody(ManagedObject* info)
{
    const Managed::Field* f = FieldOf(info);
    return f != nullptr ? static_cast<int32_t>(f->GetOffset()) - static_cast<int32_t>(Managed::kObjectHeaderSize) : -1;
}

int32_t GetFieldOffsetInClassBody(ManagedObject* info)
{
    const Managed::Field* f = FieldOf(info);
    return f != nullptr ? static_cast<int32_t>(f->GetOffset()) : -1;
}

// The collector never moves objects: a pin is a strong handle that keeps the object alive.
void* PinSystemObjectAndGetAddressBody(ManagedObject* target, uint64_t* gcHandle)
{
    if (target == nullptr)
        Managed::RaiseArgumentNull("target");
    *gcHandle = Managed::NewStrongHandle(target);
    return reinterpret_cast<uint8_t*>(target) + Managed::kObjectHeaderSize;
}

void* PinSystemArrayAndGetAddressBody(ManagedObject* target, uint64_t* gcHandle)
{
    if (target == nullptr)
        Managed::RaiseArgumentNull("target");
    if (!target->GetClass()->IsArray())
        Managed::RaiseArgument("Only an array can be pinned as an array.", "target");
    *gcHandle = Managed::NewStrongHandle(target);
    return static_cast<Managed::Array*>(target)->GetData();
}

void ReleaseGCObjectBody(uint64_t gcHandle)
{
    Managed::FreeHandle(static_cast<uint32_t>(gcHandle));
}

void CopyObjectAddressToPtrBody(ManagedObject* target, void* dstPtr)
{
    *static_cast<ManagedObject**>(dstPtr) = target;
}

// Names become small ids, the same id for the same text for the whole run; the empty name is 0.
void PropertyNameFromStringBody(String* name, PropertyName* out)
{
    static std::mutex s_Lock;
    static std::unordered_map<std::string, int32_t> s_Ids;
    out->id = 0;
    if (name == nullptr || name->GetLength() == 0)
        return;
    std::string text = Managed::ToUTF8(name);
    std::lock_guard<std::mutex> guard(s_Lock);
    auto [it, added] = s_Ids.emplace(std::move(text), static_cast<int32_t>(s_Ids.size() + 1));
    out->id = it->second;
}

template<class F>
void Add(const char* name, F f)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(f));
}
} // namespace

void RegisterCoreTypeInternalCalls()
{
    Add("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::GetFieldOffsetInStruct", &GetFieldOffsetInStructBody);
    Add("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::GetFieldOffsetInClass", &GetFieldOffsetInClassBody);
    Add("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::PinSystemObjectAndGetAddress", &PinSystemObjectAndGetAddressBody);
    Add("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::PinSystemArrayAndGetAddress", &PinSystemArrayAndGetAddressBody);
    Add("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::ReleaseGCObject", &ReleaseGCObjectBody);
    Add("Vivov.Collections.LowLevel.Unsafe.UnsafeUtility::CopyObjectAddressToPtr", &CopyObjectAddressToPtrBody);
    Add("VivovEngine.PropertyNameUtils::PropertyNameFromString_Injected", &PropertyNameFromStringBody);
}

void RegisterCoreTypeClasses(Managed::Image* image)
{
    using namespace Managed;
    Image* corlib = CreateImage(GetCorlibImage()->GetName());
    if (corlib->FindClass("System.Reflection", "FieldInfo") == nullptr)
        DefineClass<FieldInfo>(corlib, "System.Reflection", "FieldInfo").Field("m_Field", &FieldInfo::m_Field, kFieldPrivate);
    DefineClass<TextAsset>(image, "VivovEngine", "TextAsset")
        .Method("get_text", &TextAsset::text)
        .Method("get_bytes", &TextAsset::bytes)
        .VirtualMethod("ToString", &TextAsset::ToString);
    DefineClass<TrackedReference>(image, "VivovEngine", "TrackedReference")
        .Field("m_Ptr", &TrackedReference::m_Ptr, kFieldFamily)
        .VirtualMethod("Equals", &TrackedReference::Equals)
        .VirtualMethod("GetHashCode", &TrackedReference::GetHashCode)
        .StaticMethod("op_Equality", &TrackedReference::op_Equality)
        .StaticMethod("op_Inequality", &TrackedReference::op_Inequality);
    DefineValueType<PropertyName>(image, "VivovEngine", "PropertyName").Field("id", &PropertyName::id);
    DefineStubClass(image, "VivovEngine", "PropertyNameUtils", GetCorlibClasses().object);
    DefineValueType<Playables::PlayableHandle>(image, "VivovEngine.Playables", "PlayableHandle")
        .Field("m_Handle", &Playables::PlayableHandle::m_Handle, kFieldPrivate)
        .Field("m_Version", &Playables::PlayableHandle::m_Version, kFieldPrivate);
    DefineValueType<Playables::PlayableOutputHandle>(image, "VivovEngine.Playables", "PlayableOutputHandle")
        .Field("m_Handle", &Playables::PlayableOutputHandle::m_Handle, kFieldPrivate)
        .Field("m_Version", &Playables::PlayableOutputHandle::m_Version, kFieldPrivate);
    DefineValueType<Playables::PlayableOutput>(image, "VivovEngine.Playables", "PlayableOutput")
        .Field("m_Handle", &Playables::PlayableOutput::m_Handle, kFieldPrivate);
    DefineValueType<DrivenPropertyTracker>(image, "VivovEngine", "DrivenPropertyTracker");
    DefineClass<ObjectStack>(image, "VivovEngineInternal", "ObjectStack");
    DefineClass<ForeignClassHandle>(image, "VivovEngine", "ForeignClassHandle");
    DefineClass<ForeignObjectHandle>(image, "VivovEngine", "ForeignObjectHandle");
    DefineClass<ForeignInterfaceProxy>(image, "VivovEngine", "ForeignInterfaceProxy");
    DefineClass<TypeRuleAttribute>(image, "VivovEngineInternal", "TypeRuleAttribute")
        .Field("m_Rule", &TypeRuleAttribute::m_Rule, kFieldPrivate)
        .VirtualMethod("ToString", &TypeRuleAttribute::ToString);
}

} // namespace VivovEngine
