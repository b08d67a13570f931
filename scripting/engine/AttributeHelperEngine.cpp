// Attribute questions the engine asks about script behaviour classes.

#include "scripting/engine/AttributeHelperEngine.h"

#include "platform/managed/Registration.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/SmallTypes.h"

using Managed::Class;
using Managed::ManagedObject;

namespace VivovEngine
{
namespace
{
const Class* MonoBehaviourClass()
{
    return Managed::ManagedClassOf<MonoBehaviour>::Get();
}

// The attribute declared on the class itself or inherited from a base class.
bool HasInherited(const Class* c, const Class* attribute)
{
    for (; c != nullptr; c = c->GetParent())
        if (c->HasAttribute(attribute))
            return true;
    return false;
}
} // namespace

DefaultExecutionOrder* DefaultExecutionOrder::Create(int32_t order)
{
    auto* a = Managed::New<DefaultExecutionOrder>();
    a->m_Order = order;
    return a;
}

ManagedObject* AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(ManagedObject* type)
{
    const Class* single = Managed::ManagedClassOf<SingleInstanceAttribute>::Get();
    const Class* found = nullptr;
    for (const Class* c = Managed::ClassFromTypeObject(type); c != nullptr && c != MonoBehaviourClass(); c = c->GetParent())
        if (HasInherited(c, single))
            found = c;
    return found != nullptr ? found->GetTypeObject() : nullptr;
}

Managed::ArrayOf<ManagedObject*> AttributeHelperEngine::GetRequiredComponents(ManagedObject* type)
{
    const Class* required = Managed::ManagedClassOf<RequiredComponentAttribute>::Get();
    Managed::List<ManagedObject*>* list = nullptr;
    const Class* c = Managed::ClassFromTypeObject(type);
    while (c != nullptr && c != MonoBehaviourClass())
    {
        const Managed::AttributeList& attributes = c->GetAttributes();
        const Class* base = c->GetParent();
        size_t count = 0;
        for (size_t i = 0; i < attributes.GetCount(); ++i)
            if (attributes.GetClassAt(i) != nullptr && attributes.GetClassAt(i)->IsSubclassOf(required, false))
                ++count;
        for (size_t i = 0; i < attributes.GetCount(); ++i)
        {
            if (attributes.GetClassAt(i) == nullptr || !attributes.GetClassAt(i)->IsSubclassOf(required, false))
                continue;
            auto* attribute = static_cast<RequiredComponentAttribute*>(attributes.GetInstanceAt(i));
            if (attribute == nullptr)
                continue;
            if (list == nullptr && count == 1 && base == MonoBehaviourClass())
            {
                auto three = Managed::ArrayOf<ManagedObject*>::New(3);
                three->GetUnchecked(0) = attribute->m_Type0;
                three->GetUnchecked(1) = attribute->m_Type1;
                three->GetUnchecked(2) = attribute->m_Type2;
                return three;
            }
            if (list == nullptr)
                list = Managed::List<ManagedObject*>::New();
            for (ManagedObject* t : {attribute->m_Type0, attribute->m_Type1, attribute->m_Type2})
                if (t != nullptr)
                    list->Add(t);
        }
        c = base;
    }
    return list != nullptr ? list->ToArray() : nullptr;
}

int32_t AttributeHelperEngine::GetDefaultExecutionOrderFor(ManagedObject* type)
{
    const Class* orderClass = Managed::ManagedClassOf<DefaultExecutionOrder>::Get();
    for (const Class* c = Managed::ClassFromTypeObject(type); c != nullptr; c = c->GetParent())
        if (auto* order = static_cast<DefaultExecutionOrder*>(c->GetAttributes().Get(orderClass)))
            return order->m_Order;
    return 0;
}

int32_t AttributeHelperEngine::CheckIsEditorScript(ManagedObject* type)
{
    const Class* always = Managed::ManagedClassOf<ExecuteAlways>::Get();
    const Class* editMode = Managed::ManagedClassOf<ExecuteInEditMode>::Get();
    for (const Class* c = Managed::ClassFromTypeObject(type); c != nullptr && c != MonoBehaviourClass(); c = c->GetParent())
    {
        if (c->HasAttribute(always))
            return 2;
        if (c->HasAttribute(editMode))
            return 1;
    }
    return 0;
}

void RegisterAttributeHelperClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<SingleInstanceAttribute>(image, "VivovEngine", "SingleInstanceAttribute").Sealed();
    DefineClass<DefaultExecutionOrder>(image, "VivovEngine", "DefaultExecutionOrder").Field("m_Order", &DefaultExecutionOrder::m_Order, kFieldPrivate);
    DefineClass<ExecuteAlways>(image, "VivovEngine", "ExecuteAlways").Sealed();
    DefineClass<ExecuteInEditMode>(image, "VivovEngine", "ExecuteInEditMode").Sealed();
    DefineStubClass(image, "VivovEngine", "ExcludeFromObjectFactoryAttribute", GetCorlibClasses().attribute);
    DefineStubClass(image, "VivovEngine", "ExcludeFromPresetAttribute", GetCorlibClasses().attribute);
    Class* helper = DefineStubClass(image, "VivovEngine", "AttributeHelperEngine", GetCorlibClasses().object);
    Detail::AddCallable(helper, "GetParentTypeDisallowingMultipleInclusion",
                        &AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(helper, "GetRequiredComponents", &AttributeHelperEngine::GetRequiredComponents, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(helper, "GetDefaultExecutionOrderFor", &AttributeHelperEngine::GetDefaultExecutionOrderFor,
                        kMethodPrivate | kMethodStatic);
    Detail::AddCallable(helper, "CheckIsEditorScript", &AttributeHelperEngine::CheckIsEditorScript, kMethodPrivate | kMethodStatic);
}

} // namespace VivovEngine
