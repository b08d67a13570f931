#pragma once
// UI::RectTransform: the transform of user-interface objects. Besides position, rotation and scale it
// places a rectangle inside its parent's rectangle by two normalised anchors, an anchored position,
// a size difference and a pivot, keeps its rectangle and its local position consistent with those
// values, follows its parent's rectangle, folds moves made by other code back into the anchored
// position, and tells the game object's components when its size changed.

#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/Transform.h"

namespace Vivov
{
class Component;
}

namespace UI
{
class RectTransform : public Transform
{
    DECLARE_NATIVE_CLASS(RectTransform, Transform, RectTransform)
public:
    // The rectangle in local space, relative to the pivot.
    struct Rect
    {
        float x = 0.0f;
        float y = 0.0f;
        float width = 0.0f;
        float height = 0.0f;
        bool operator==(const Rect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
        bool operator!=(const Rect& o) const { return !(*this == o); }
    };

    explicit RectTransform(MemLabelId label);
    ~RectTransform() override = default;

    // ---- the five values; setters answer whether the value changed (beyond 10 ULPs) ----
    bool SetAnchorMin(const Vector2f& v);
    bool SetAnchorMax(const Vector2f& v);
    bool SetAnchoredPosition(const Vector2f& v);
    bool SetSizeDelta(const Vector2f& v);
    bool SetPivot(const Vector2f& v);
    const Vector2f& GetAnchorMin() const { return m_AnchorMin; }
    const Vector2f& GetAnchorMax() const { return m_AnchorMax; }
    const Vector2f& GetSizeDelta() const { return m_SizeDelta; }
    const Vector2f& GetPivot() const { return m_Pivot; }
    // Folds pending moves of the transform into the anchored position first.
    Vector2f GetAnchoredPosition();
    Rect GetRect();
    // Stores the anchored position only (component replacement).
    void SetAnchoredPositionWithoutUpdate(const Vector2f& v) { m_AnchoredPosition = v; }

    // Recomputes rect and position (or takes `replacement`); when the rect changed, updates the
    // rect-transform children and, with sendMessage, sends "OnRectTransformDimensionsChange" (children
    // hear it before their parent).
    void UpdateRectTransform(bool sendMessage, const Rect* replacement = nullptr);
    // Folds moves of this transform's tree, made by other code, back into anchored positions.
    void SyncFromTransform(bool setterFlag);
    void SyncAnchoredPositionFromTransform(bool setterFlag);

    // World position and rectangle size, and their restoration after a re-parent or a clone.
    void SaveWorldPlacement(Vector3f& worldPosition, Vector2f& size);
    void RestoreWorldPlacement(const Vector3f& worldPosition, const Vector2f& size, bool sendMessage);
    // Asks the scripting layer to re-apply driven properties; nothing without it.
    void ReapplyDrivenProperties();
    // Driven-property bookkeeping lives in the scripting layer: these record nothing.
    void SetDrivenByObject(Object*) {}
    void SetDrivenProperties(int32_t) {}
    Object* GetDrivenByObject() const { return nullptr; }

    // ---- overrides ----
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;
    void ResetWithSmartDefaults() override;
    // Mode 1 sends "OnRectTransformRemoved" to the whole subtree; every mode re-applies driven
    // properties. The component part is not called.
    void Deactivate(int32_t mode) override;
    void ResetAfterReplacement() override;

    bool IsRectDirty() const { return m_RectDirty; }

    // The transform part, then the five Vector2f fields (flow style, meta flag 0x200000).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_AnchorMin, "m_AnchorMin", kVector2MetaFlags);
        transfer.Transfer(m_AnchorMax, "m_AnchorMax", kVector2MetaFlags);
        transfer.Transfer(m_AnchoredPosition, "m_AnchoredPosition", kVector2MetaFlags);
        transfer.Transfer(m_SizeDelta, "m_SizeDelta", kVector2MetaFlags);
        transfer.Transfer(m_Pivot, "m_Pivot", kVector2MetaFlags);
        if (transfer.IsReading())
            m_RectDirty = true;
    }

    static constexpr uint32_t kVector2MetaFlags = 0x200000;
    // Data stored under this old name is read as m_AnchoredPosition.
    static constexpr const char* kOldAnchoredPositionName = "m_Position";

    // The rect system's handle on the TransformChangeDispatch (-1 before start-up).
    static int32_t GetRectSystem();
    // Operations nest: synchronisation runs only at depth 1.
    static int GetUpdateDepth();

private:
    struct Geometry
    {
        Vector2f anchorMinPos;
        Vector2f anchorMaxPos;
    };
    Geometry ComputeGeometry();
    Vector2f GeometryLocalPosition(const Geometry& g) const;
    Vector3f CurrentLocalPosition();
    bool UpdateRectAndPosition();
    bool SetValue(Vector2f& field, const Vector2f& v);
    void SetConstructionValues(bool includingAnchoredPosition);

    Rect m_Rect;
    Vector2f m_AnchorMin;
    Vector2f m_AnchorMax;
    Vector2f m_AnchoredPosition;
    Vector2f m_SizeDelta;
    Vector2f m_Pivot;
    bool m_PositionFromAnchors = false;
    bool m_RectDirty = true;
};
} // namespace UI

// Folds the rect transforms moved since the last call into their anchored positions. Also the
// process-wide rect-transform update hook and the handler of "OnBeforeTransformParentChanged".
void UpdateChangedRectTransforms();
typedef void (*RectTransformUpdateFunc)();
// Null until the rect transform's class initialisation installed UpdateChangedRectTransforms.
RectTransformUpdateFunc GetRectTransformUpdateHook();

// What the rect transform needs of sprites and of the scripting layer.
struct RectTransformHooks
{
    // The sprite of a SpriteRenderer component: false when it has none. Null: never a sprite.
    bool (*getSprite)(Vivov::Component* spriteRenderer, float& rectWidth, float& rectHeight, float& pixelsPerUnit,
                      Vector3f& boundsCentre, Vector3f& boundsExtent) = nullptr;
    // Invokes the managed "SendReapplyDrivenProperties" with the rect transform's wrapper when the
    // script manager is present. Null: nothing.
    void (*reapplyDrivenProperties)(UI::RectTransform* rectTransform) = nullptr;
};
void SetRectTransformHooks(const RectTransformHooks& hooks);

// The eleven animatable float properties of a rect transform, in table order: "m_LocalPosition.z",
// "m_AnchoredPosition.x/y", "m_AnchorMin.x/y", "m_AnchorMax.x/y", "m_SizeDelta.x/y", "m_Pivot.x/y".
// The animation module's binding for UI::RectTransform (binding type 28) reads and writes through
// them; every setter but the first re-applies driven properties when the value changed.
struct RectTransformAnimatedProperty
{
    const char* name;
    float (*get)(UI::RectTransform& target);
    void (*set)(UI::RectTransform& target, float value);
};
inline constexpr int kRectTransformAnimationBindingType = 28;
inline constexpr int kRectTransformAnimatedPropertyCount = 11;
const RectTransformAnimatedProperty* GetRectTransformAnimatedProperties();
// The property of that name, or null.
const RectTransformAnimatedProperty* FindRectTransformAnimatedProperty(const char* name);

// True when a and b are within 10 units in the last place (opposite signs only when equal).
bool CompareApproximately10Ulps(float a, float b);

// Binds the class's factory and its start-up callbacks. Call before RegisterAllClasses.
void BindRectTransformClasses();
