#include "game/framework/core/ObjectLinks.h"

#include <string>

#include "game/framework/core/GenericClasses.h"
#include "game/framework/core/HierarchyUtils.h"
#include "platform/managed/Metadata.h"

namespace GameFramework
{
namespace
{
bool LinkIsLive(VivovEngine::Object* o)
{
    return VivovEngine::Object::op_Implicit(o);
}

const Managed::Class* FindByFullName(const Managed::Image* image, const std::string& fullName)
{
    if (image == nullptr)
        return nullptr;
    const size_t dot = fullName.rfind('.');
    if (dot == std::string::npos)
        return image->FindClass("", fullName);
    return image->FindClass(std::string_view(fullName).substr(0, dot), std::string_view(fullName).substr(dot + 1));
}
} // namespace

LiveRecordList<ObjectLink>& ObjectLink::All()
{
    static LiveRecordList<ObjectLink> s_All;
    return s_All;
}

ObjectLink::ObjectLink() { All().Add(this); }

void ObjectLink::Dispose() { All().Remove(this); }

bool ObjectLink::HasTarget() const { return LinkIsLive(target); }

void ObjectLink::Set(VivovEngine::GameObject* gameObject)
{
    if (gameObject == nullptr)
        Managed::RaiseNullReference();
    RegisteredObject* r = HierarchyUtils::GetRequiredComponent(gameObject);
    if (r == nullptr)
        return;
    Id = r->Id;
    target = gameObject;
}

ObjectLink* ObjectLink::FromGameObject(VivovEngine::GameObject* gameObject)
{
    auto* link = Managed::New<ObjectLink>();
    link->target = gameObject;
    return link;
}

void ObjectLink::ResolveAll(const IdMap& ids)
{
    All().ForEach([&ids](ObjectLink* link) {
        RegisteredObject* r = nullptr;
        if (ids.TryGetValue(link->Id, r) && r != nullptr)
            link->target = r->gameObject();
    });
}

LiveRecordList<ComponentRef>& ComponentRef::All()
{
    static LiveRecordList<ComponentRef> s_All;
    return s_All;
}

ComponentRef::ComponentRef()
{
    typeName = Managed::String::New("");
    All().Add(this);
}

void ComponentRef::Dispose() { All().Remove(this); }

bool ComponentRef::HasComponent() const { return LinkIsLive(component); }

void ComponentRef::BeforeWrite()
{
    if (component != nullptr)
        typeName = Managed::String::New(component->GetClass()->GetFullName());
}

ComponentRef* ComponentRef::FromComponent(VivovEngine::Component* component)
{
    auto* record = Managed::New<ComponentRef>();
    if (component == nullptr)
        return record;
    RegisteredObject* r = HierarchyUtils::GetRequiredComponent(component);
    if (r != nullptr)
    {
        record->Id = r->Id;
        record->component = component;
    }
    return record;
}

const Managed::Class* ComponentRef::ResolveTypeName(Managed::String* name)
{
    if (name == nullptr || name->GetLength() == 0)
        return nullptr;
    const std::string text = Managed::ToUTF8(name);
    if (const Managed::Class* own = FindByFullName(Managed::OpenAssembly(kGameAssembly), text))
        return own;
    for (const Managed::Image* image : Managed::GetImages())
        if (const Managed::Class* c = FindByFullName(image, text))
            return c;
    return nullptr;
}

void ComponentRef::ResolveAll(const IdMap& ids)
{
    All().ForEach([&ids](ComponentRef* record) {
        const Managed::Class* type = ResolveTypeName(record->typeName);
        if (type == nullptr)
            return;
        RegisteredObject* r = nullptr;
        if (ids.TryGetValue(record->Id, r) && r != nullptr)
            record->component = r->gameObject()->GetComponent(type->GetTypeObject());
    });
}
} // namespace GameFramework
