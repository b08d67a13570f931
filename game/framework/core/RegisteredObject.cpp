#include "game/framework/core/RegisteredObject.h"

#include <string>

#include "game/framework/core/HandlerSets.h"
#include "game/framework/core/NeighbourServices.h"
#include "scripting/engine/SceneManagement.h"

namespace GameFramework
{
namespace
{
bool RegistryPresent()
{
    return Neighbours().objectRegistry != nullptr && Neighbours().objectRegistry() != nullptr && Neighbours().registerObject != nullptr;
}

// Gives the borrowed component list back on every path out of the walk.
struct PooledListReturn
{
    PooledComponentList<RegisteredObject>& list;
    ~PooledListReturn() { list.Dispose(); }
};
} // namespace

void RegisteredObject::Register()
{
    if (!RegistryPresent() || IsRegistered)
        return;
    Neighbours().registerObject(this, true);
    ComputeFlags();
    IsRegistered = true;
}

void RegisteredObject::ComputeFlags()
{
    if (HasFlags(kFlagsComputed))
        return;
    Flags = 0;
    if (Neighbours().carriesSavedObject != nullptr && Neighbours().carriesSavedObject(this))
        AddFlags(kCarriesSavedObject);
    AddFlags(kFlagsComputed);
}

void RegisteredObject::OnDestroy()
{
    if (!IsRegistered)
        return;
    if (RegistryPresent())
        Neighbours().registerObject(this, false);
    IsRegistered = false;
}

IntKeyMap<RegisteredObject> RegisteredObject::BuildIdMap()
{
    VivovEngine::SceneManagement::Scene scene = VivovEngine::SceneManagement::SceneManager::GetActiveScene();
    return BuildIdMap(scene.IsValid() ? scene.GetRootGameObjects() : nullptr);
}

IntKeyMap<RegisteredObject> RegisteredObject::BuildIdMap(Managed::ArrayOf<VivovEngine::GameObject*> roots)
{
    IntKeyMap<RegisteredObject> map(kIdMapCapacity);
    PooledComponentList<RegisteredObject> found;
    PooledListReturn giveBack{found};
    for (int32_t i = 0; roots != nullptr && i < roots->GetLength(); ++i)
    {
        VivovEngine::GameObject* root = roots->GetUnchecked(i);
        if (!VivovEngine::Object::op_Implicit(root))
            continue;
        found.Refill(root, true, true, false);
        for (int32_t k = 0; k < found.Count(); ++k)
        {
            RegisteredObject* r = found[k];
            if (r != nullptr && r->Id != 0)
                map.TryAdd(r->Id, r);
        }
    }
    return map;
}

Managed::String* IdRecord::ToString() { return Managed::String::New(std::to_string(Id)); }
} // namespace GameFramework
