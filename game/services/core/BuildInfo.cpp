#include "game/services/core/BuildInfo.h"

#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Sprite.h"

namespace GameServices
{
namespace
{
uint32_t& KeptHandle()
{
    static uint32_t s_Handle = Managed::kNoGCHandle;
    return s_Handle;
}
} // namespace

BuildInfo* BuildInfo::Get()
{
    auto* kept = static_cast<BuildInfo*>(Managed::GetHandleTarget(KeptHandle()));
    if (kept != nullptr && VivovEngine::Object::op_Implicit(kept))
        return kept;
    VivovEngine::Object* loaded = VivovEngine::Resources::Load(Managed::String::New(kResourcePath));
    auto* info = static_cast<BuildInfo*>(Managed::IsInstanceOf(loaded, Managed::ManagedClassOf<BuildInfo>::Get()));
    if (info == nullptr)
    {
        VivovEngine::Debug::LogError(Managed::String::New(std::string("The build configuration \"") + kResourcePath + "\" is not in the resources"));
        return nullptr;
    }
    Keep(info);
    return info;
}

void BuildInfo::Keep(BuildInfo* info)
{
    Forget();
    if (info != nullptr)
        KeptHandle() = Managed::NewStrongHandle(info);
}

void BuildInfo::Forget()
{
    Managed::FreeHandle(KeptHandle());
    KeptHandle() = Managed::kNoGCHandle;
}

void RegisterBuildInfoClass(Managed::Image* image)
{
    Managed::DefineClass<BuildInfo>(image, "", "BuildInfo").Field("LoadingPicture", &BuildInfo::LoadingPicture);
}
} // namespace GameServices
