#include "game/serializer/objects/SaveType.h"

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/GameObject.h"

SaveType SaveType::Of(const Object* object)
{
    if (object == nullptr)
        return SaveType();
    if (object->IsScriptObject())
    {
        const auto* behaviour = static_cast<const MonoBehaviour*>(object);
        if (const Managed::Class* klass = static_cast<const Managed::Class*>(behaviour->GetClass()))
            return Script(klass);
    }
    return Native(object->GetType());
}

const TypeRecord* SaveType::GetNativeTypeOfObjects() const
{
    return m_Script != nullptr ? &NativeType::MonoBehaviour : m_Native;
}

bool SaveType::IsAssignableTo(const SaveType& base) const
{
    if (base.m_Script != nullptr)
        return m_Script != nullptr && m_Script->IsSubclassOf(base.m_Script, false);
    if (base.m_Native == nullptr)
        return false;
    const TypeRecord* own = GetNativeTypeOfObjects();
    return own != nullptr && own->IsDerivedFrom(base.m_Native);
}

bool SaveType::IsComponent() const
{
    if (m_Script != nullptr)
        return m_Script->IsSubclassOf(Managed::ManagedClassOf<VivovEngine::Component>::Get(), false);
    return m_Native != nullptr && m_Native->IsDerivedFrom(&NativeType::Component);
}

bool SaveType::IsGameObject() const
{
    return m_Script == nullptr && m_Native == &NativeType::GameObject;
}

std::string SaveType::GetName() const
{
    if (m_Script != nullptr)
        return m_Script->GetFullName();
    return m_Native != nullptr ? m_Native->GetName() : "(none)";
}

bool IsDontSave(const Object* object)
{
    return (object->GetHideFlags() & kDontSaveHideFlags) == kDontSaveHideFlags;
}
