#include "game/interaction/PersistentId.h"

#include <mutex>

#include "platform/managed/Collections.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/SceneManagement.h"

namespace VivovGame
{
PersistentIdMap BuildPersistentIdMap()
{
    PersistentIdMap map;
    VivovEngine::SceneManagement::Scene scene = VivovEngine::SceneManagement::SceneManager::GetActiveScene();
    Managed::ArrayOf<VivovEngine::GameObject*>* roots = scene.GetRootGameObjects();
    if (roots == nullptr)
        return map;
    for (int32_t i = 0; i < roots->GetLength(); ++i)
    {
        VivovEngine::GameObject* root = roots->GetUnchecked(i);
        if (!VivovEngine::Object::op_Implicit(root))
            continue;
        Managed::ArrayOf<PersistentId*>* ids = root->GetComponentsInChildren<PersistentId>(true);
        for (int32_t j = 0; ids != nullptr && j < ids->GetLength(); ++j)
        {
            PersistentId* p = ids->GetUnchecked(j);
            if (p != nullptr && p->Id != 0)
                map.emplace(p->Id, p);
        }
    }
    return map;
}

void RegisterPersistentIdClass()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.Interaction.dll");
        Managed::DefineClass<PersistentId>(image, "VivovGame", "PersistentId").Field("Id", &PersistentId::Id);
    });
}
} // namespace VivovGame
