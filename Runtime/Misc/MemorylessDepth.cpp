#include "Runtime/Misc/MemorylessDepth.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/SceneManager/SceneManager.h"

namespace
{
bool g_MemorylessDepthFlag = true;

int32_t MemorylessSetting()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    if (o == nullptr || !o->IsDerivedFrom(&NativeType::PlayerSettings))
        return 0;
    return static_cast<PlayerSettings*>(o)->framebufferDepthMemorylessMode;
}

void ResetOnSceneUnload(int32_t)
{
    g_MemorylessDepthFlag = true;
}
} // namespace

bool* GetMemorylessDepthFlag()
{
    return &g_MemorylessDepthFlag;
}

void SetMemorylessDepthFlag(bool* flag, bool value)
{
    if (flag != nullptr)
        *flag = value;
}

bool UseMemorylessDepth(const bool* flag)
{
    const int32_t setting = MemorylessSetting();
    return setting == 1 || (setting == 2 && flag != nullptr && *flag);
}

bool IsMemorylessDepthForced()
{
    return MemorylessSetting() == 1;
}

void RegisterMemorylessDepthStaticInit()
{
    g_MemorylessDepthFlag = true;
    CallbackArray<int32_t>& unloaded = GetSceneManagerCallbacks().sceneUnloaded;
    if (!unloaded.IsRegistered(&ResetOnSceneUnload))
        unloaded.Register(&ResetOnSceneUnload);
}
