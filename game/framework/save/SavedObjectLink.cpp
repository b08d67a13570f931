#include "game/framework/save/SavedObjectLink.h"

#include <string>
#include <unordered_map>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/save/SavedObject.h"

namespace GameFramework
{
LiveRecordList<SavedObjectLink>& SavedObjectLink::All()
{
    static LiveRecordList<SavedObjectLink> s_All;
    return s_All;
}

SavedObjectLink::SavedObjectLink() { All().Add(this); }

void SavedObjectLink::Dispose() { All().Remove(this); }

bool SavedObjectLink::HasTarget() const { return VivovEngine::Object::op_Implicit(target); }

void SavedObjectLink::set_Target(SavedObject* object)
{
    target = object;
    if (VivovEngine::Object::op_Implicit(object) && object->Identity != nullptr)
        key = object->Identity->Key();
}

void SavedObjectLink::ResolveAll()
{
    Managed::List<SavedObject*>* all = SavedObject::All();
    // Ids are shared by identical objects and the key leaves out the origin app, so two saved
    // objects may well share a key; the first keeps it, as the id map does for ids, rather than
    // failing the load that calls this.
    std::unordered_map<int32_t, SavedObject*> byKey;
    byKey.reserve(static_cast<size_t>(all->GetCount()));
    for (int32_t i = 0; i < all->GetCount(); ++i)
    {
        SavedObject* s = all->Get(i);
        if (!VivovEngine::Object::op_Implicit(s) || s->Identity == nullptr || s->IsDestroyed)
            continue;
        if (!VivovEngine::Object::op_Implicit(s->GetComponent<RegisteredObject>()))
            continue;
        const int32_t k = s->Identity->Key();
        if (!byKey.emplace(k, s).second)
            GameLog::LogWarning("Save: two saved objects share the key " + std::to_string(k) + "; links keep the first");
    }
    All().ForEach([&byKey](SavedObjectLink* link) {
        auto it = byKey.find(link->key);
        if (it != byKey.end())
            link->target = it->second;
    });
}
} // namespace GameFramework
