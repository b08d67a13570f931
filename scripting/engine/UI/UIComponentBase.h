#pragma once
// The script-component base of the UI package: the lifecycle and layout-notification hooks the
// engine calls by message name, overridable by every UI component (derived classes call the base
// version: enable hooks first, disable hooks last), and the two queries IsActive and IsDestroyed.

#include "scripting/engine/MonoBehaviour.h"

namespace Managed
{
class Image;
}

namespace VivovEngine::EventSystems
{
class UIComponentBase : public MonoBehaviour
{
public:
    using Super = MonoBehaviour;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Enabled and on an object active in the hierarchy.
    virtual bool IsActive() { return isActiveAndEnabled(); }
    virtual void OnRectTransformDimensionsChange() {}
    virtual void OnBeforeTransformParentChanged() {}
    virtual void OnTransformParentChanged() {}
    virtual void OnDidApplyAnimationProperties() {}
    virtual void OnCanvasGroupChanged() {}
    virtual void OnCanvasHierarchyChanged() {}
    // The engine object behind the component is gone (engine-object equality with null).
    bool IsDestroyed() { return !Object::op_Implicit(this); }
};

void RegisterUIComponentBase(Managed::Image* image);
} // namespace VivovEngine::EventSystems
