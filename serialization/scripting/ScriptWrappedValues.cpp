#include "serialization/scripting/ScriptWrappedValues.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Registration.h"
#include "serialization/RemapPPtrTransfer.h"

using Scripting::ClassPtr;
using Scripting::ObjectPtr;

namespace
{
std::atomic<ClassPtr> g_RectOffsetClass{nullptr};
std::atomic<ClassPtr> g_GradientClass{nullptr};
std::atomic<ClassPtr> g_StyleClass{nullptr};

bool IsInstanceOf(ObjectPtr object, const std::atomic<ClassPtr>& klass)
{
    ClassPtr k = klass.load(std::memory_order_acquire);
    return object != nullptr && k != nullptr && object->GetClass()->IsSubclassOf(k, false);
}

// The engine curve behind a script curve object (its m_Ptr), made when the object has none.
AnimationCurve** CurveSlot(ObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    ClassPtr klass = object->GetClass();
    if (klass->GetName() != "AnimationCurve" || klass->GetNamespace() != "VivovEngine")
        return nullptr;
    const Managed::Field* ptr = klass->GetFieldByName("m_Ptr");
    if (ptr == nullptr || ptr->IsStatic())
        return nullptr;
    return reinterpret_cast<AnimationCurve**>(reinterpret_cast<uint8_t*>(object) + ptr->GetOffset());
}

void RemapID(PPtrRemapTransfer& transfer, int32_t& instanceID)
{
    GenerateIDFunctor* functor = transfer.GetGenerateIDFunctor();
    if (functor == nullptr)
        return;
    const int32_t replacement = functor->GenerateID(instanceID, transfer.GetMetaFlags());
    if (transfer.IsWritingBack())
        instanceID = replacement;
}
} // namespace

void ScriptGUIStyle::RemapReferences(PPtrRemapTransfer& transfer)
{
    for (ScriptGUIStyleState& state : m_States)
        RemapID(transfer, state.m_Background.instanceID);
    RemapID(transfer, m_Font.instanceID);
}

void ScriptCurveObject::Finalize(ScriptCurveObject* curve)
{
    AnimationCurve_Internal_Destroy(static_cast<AnimationCurve*>(curve->m_Ptr));
    curve->m_Ptr = nullptr;
}

void ScriptGUIStyleObject::Construct()
{
    if (m_Ptr == nullptr)
        m_Ptr = new ScriptGUIStyle();
}

void ScriptGUIStyleObject::Finalize(ScriptGUIStyleObject* style)
{
    delete style->m_Ptr;
    style->m_Ptr = nullptr;
}

namespace
{
// A placeholder made by the scripting bridge for a class no module defined: no fields, no storage.
bool IsPlaceholder(const Managed::Class* c)
{
    return !c->IsValueType() && c->GetFields().empty() &&
           (c->GetAllocator() == nullptr || c->GetAllocator() == &Managed::AllocateInstanceOf<Managed::ManagedObject>) &&
           c->GetInstanceSize() <= Managed::kObjectHeaderSize;
}

// The class of that name: defined for T when absent, T's storage given to a placeholder, else the
// existing class. `ours` tells whether the class is backed by T.
template<class T, class Fill>
const Managed::Class* EnsureValueClass(Managed::Image* image, const char* name, Fill fill, std::atomic<ClassPtr>* ours)
{
    using namespace Managed;
    const Class* c = image->FindClass("VivovEngine", name);
    if (c == nullptr)
    {
        auto builder = DefineClass<T>(image, "VivovEngine", name);
        fill(builder);
        c = builder.Get();
    }
    else if (IsPlaceholder(c))
    {
        ClassBuilder<T> builder(const_cast<Class*>(c), true);
        fill(builder);
    }
    if (ours != nullptr && c->GetAllocator() == &AllocateInstanceOf<T>)
        ours->store(c, std::memory_order_release);
    return c;
}
} // namespace

void RegisterScriptSerializedValueClasses()
{
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    using namespace Managed;
    Image* image = CreateImage(kCoreModuleAssembly);
    EnsureValueClass<ScriptCurveObject>(
        image, "AnimationCurve",
        [](auto& b) { b.Sealed().Field("m_Ptr", &ScriptCurveObject::m_Ptr, kFieldFamily).Finalizer(&ScriptCurveObject::Finalize); },
        nullptr);
    EnsureValueClass<ScriptRectOffsetObject>(image, "RectOffset", [](auto& b) { b.Serializable(); }, &g_RectOffsetClass);
    EnsureValueClass<ScriptGradientObject>(image, "Gradient", [](auto& b) { b.Serializable(); }, &g_GradientClass);
    EnsureValueClass<ScriptGUIStyleObject>(
        image, "GUIStyle",
        [](auto& b) { b.Serializable().Constructor(&ScriptGUIStyleObject::Construct).Finalizer(&ScriptGUIStyleObject::Finalize); },
        &g_StyleClass);
}

ClassPtr GUIStyleScriptClass()
{
    return g_StyleClass.load(std::memory_order_acquire);
}

// ---- curves ----

void WrappedValue<ScriptCurve>::Get(ObjectPtr object, ScriptCurve& value)
{
    AnimationCurve** slot = CurveSlot(object);
    if (slot == nullptr || *slot == nullptr)
        return;
    const AnimationCurve& curve = **slot;
    value.GetKeysWritable() = curve.GetKeys();
    value.SetPreInfinityInternal(curve.GetPreInfinityInternal());
    value.SetPostInfinityInternal(curve.GetPostInfinityInternal());
    value.SetRotationOrder(curve.GetRotationOrder());
}

void WrappedValue<ScriptCurve>::Set(ObjectPtr object, const ScriptCurve& value)
{
    AnimationCurve** slot = CurveSlot(object);
    if (slot == nullptr)
        return;
    if (*slot == nullptr)
        *slot = AnimationCurve_Internal_Create(nullptr, 0);
    if (*slot == nullptr)
        return;
    AnimationCurve& curve = **slot;
    // The keys are taken as stored (their order included).
    curve.GetKeysWritable() = value.GetKeys();
    curve.SetPreInfinityInternal(value.GetPreInfinityInternal());
    curve.SetPostInfinityInternal(value.GetPostInfinityInternal());
    curve.SetRotationOrder(value.GetRotationOrder());
    curve.ResetCaches();
}

// ---- gradients, rectangle offsets, styles ----

void WrappedValue<Gradient>::Get(ObjectPtr object, Gradient& value)
{
    if (IsInstanceOf(object, g_GradientClass))
        value = static_cast<ScriptGradientObject*>(object)->m_Value;
}

void WrappedValue<Gradient>::Set(ObjectPtr object, const Gradient& value)
{
    if (IsInstanceOf(object, g_GradientClass))
        static_cast<ScriptGradientObject*>(object)->m_Value = value;
}

void WrappedValue<ScriptRectOffset>::Get(ObjectPtr object, ScriptRectOffset& value)
{
    if (IsInstanceOf(object, g_RectOffsetClass))
        value = static_cast<ScriptRectOffsetObject*>(object)->m_Value;
}

void WrappedValue<ScriptRectOffset>::Set(ObjectPtr object, const ScriptRectOffset& value)
{
    if (IsInstanceOf(object, g_RectOffsetClass))
        static_cast<ScriptRectOffsetObject*>(object)->m_Value = value;
}

void WrappedValue<ScriptGUIStyle>::Get(ObjectPtr object, ScriptGUIStyle& value)
{
    if (!IsInstanceOf(object, g_StyleClass))
        return;
    const ScriptGUIStyleObject* style = static_cast<ScriptGUIStyleObject*>(object);
    if (style->m_Ptr != nullptr)
        value = *style->m_Ptr;
}

void WrappedValue<ScriptGUIStyle>::Set(ObjectPtr object, const ScriptGUIStyle& value)
{
    if (!IsInstanceOf(object, g_StyleClass))
        return;
    ScriptGUIStyleObject* style = static_cast<ScriptGUIStyleObject*>(object);
    if (style->m_Ptr == nullptr)
        style->m_Ptr = new ScriptGUIStyle(value);
    else
        *style->m_Ptr = value;
}
