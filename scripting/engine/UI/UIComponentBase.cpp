#include "scripting/engine/UI/UIComponentBase.h"

#include "platform/managed/Registration.h"

namespace VivovEngine::EventSystems
{
void RegisterUIComponentBase(Managed::Image* image)
{
    // The hooks are registered once here; a subclass's C++ override is reached through them.
    Managed::DefineClass<UIComponentBase>(image, "VivovEngine.EventSystems", "UIComponentBase")
        .Abstract()
        .VirtualMethod("Awake", &UIComponentBase::Awake)
        .VirtualMethod("OnEnable", &UIComponentBase::OnEnable)
        .VirtualMethod("Start", &UIComponentBase::Start)
        .VirtualMethod("OnDisable", &UIComponentBase::OnDisable)
        .VirtualMethod("OnDestroy", &UIComponentBase::OnDestroy)
        .VirtualMethod("IsActive", &UIComponentBase::IsActive)
        .VirtualMethod("OnRectTransformDimensionsChange", &UIComponentBase::OnRectTransformDimensionsChange)
        .VirtualMethod("OnBeforeTransformParentChanged", &UIComponentBase::OnBeforeTransformParentChanged)
        .VirtualMethod("OnTransformParentChanged", &UIComponentBase::OnTransformParentChanged)
        .VirtualMethod("OnDidApplyAnimationProperties", &UIComponentBase::OnDidApplyAnimationProperties)
        .VirtualMethod("OnCanvasGroupChanged", &UIComponentBase::OnCanvasGroupChanged)
        .VirtualMethod("OnCanvasHierarchyChanged", &UIComponentBase::OnCanvasHierarchyChanged)
        .Method("IsDestroyed", &UIComponentBase::IsDestroyed);
}
} // namespace VivovEngine::EventSystems
