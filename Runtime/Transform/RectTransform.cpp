// UI::RectTransform: geometry, setters, synchronisation with the transform, class initialisation.

#include "Runtime/Transform/RectTransform.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
int32_t g_RectSystem = -1;
int32_t g_ParentHierarchySystem = -1;
int g_UpdateDepth = 0;
RectTransformUpdateFunc g_UpdateHook = nullptr;
RectTransformHooks g_Hooks;

// Raises the update depth for its lifetime.
struct DepthScope
{
    DepthScope() { ++g_UpdateDepth; }
    ~DepthScope() { --g_UpdateDepth; }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
};

uint64_t RectSystemMask()
{
    return g_RectSystem >= 0 ? (uint64_t(1) << g_RectSystem) : 0;
}

bool IsRectTransform(const Object* o)
{
    return o != nullptr && NativeType::RectTransform.typeIndex != kTypeIndexUnassigned && o->IsDerivedFrom(&NativeType::RectTransform);
}

bool IsExactlyRectTransform(const Object* o)
{
    return o != nullptr && o->GetTypeIndex() == NativeType::RectTransform.typeIndex;
}

bool SameWithin10Ulps(const Vector2f& a, const Vector2f& b)
{
    return CompareApproximately10Ulps(a.x, b.x) && CompareApproximately10Ulps(a.y, b.y);
}

// The rect transform of an instance ID when it still exists.
UI::RectTransform* FindRectTransform(int32_t id)
{
    Object* o = InstanceIDMap::Find(id);
    return IsRectTransform(o) ? static_cast<UI::RectTransform*>(o) : nullptr;
}

void OnParentHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    // Updates send messages, and receivers may destroy transforms: work from IDs.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (uint32_t i = 0; i < count; ++i)
        if (Transform* t = accesses[i].hierarchy->owner[accesses[i].index])
            if (IsRectTransform(t))
                ids.push_back(t->GetInstanceID());
    for (int32_t id : ids)
    {
        if (UI::RectTransform* rt = FindRectTransform(id))
        {
            DepthScope depth;
            rt->UpdateRectTransform(true);
        }
    }
}

void BeforeParentChangedHandler(Object*, int, MessageArgument&)
{
    UpdateChangedRectTransforms();
}

void RectTransformStaticInitialize()
{
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        g_RectSystem = d->RegisterSystemForType("gRectTransformGlobalTChangeSystem", &NativeType::RectTransform,
                                                TransformChangeDispatch::kPosition);
    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
        g_ParentHierarchySystem = d->RegisterSystemForType("gRectTransformParentHierarchyChangeSystem", &NativeType::RectTransform,
                                                           TransformHierarchyChangeDispatch::kParentChanged, &OnParentHierarchyChanged);
    g_UpdateHook = &UpdateChangedRectTransforms;
    GetMessageHandler().SetMessageHandler(&NativeType::RectTransform, kOnBeforeTransformParentChanged, &BeforeParentChangedHandler,
                                          nullptr);
}

void RectTransformCleanup()
{
    // The two dispatcher systems stay registered; only the hook goes.
    g_UpdateHook = nullptr;
}
} // namespace

bool CompareApproximately10Ulps(float a, float b)
{
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, sizeof(ia));
    std::memcpy(&ib, &b, sizeof(ib));
    if ((ia < 0) != (ib < 0))
        return a == b;
    const int64_t d = static_cast<int64_t>(ia) - static_cast<int64_t>(ib);
    return std::llabs(d) <= 10;
}

void SetRectTransformHooks(const RectTransformHooks& hooks)
{
    g_Hooks = hooks;
}

RectTransformUpdateFunc GetRectTransformUpdateHook()
{
    return g_UpdateHook;
}

namespace UI
{
RectTransform::RectTransform(MemLabelId label)
    : Transform(label)
{
    SetConstructionValues(true);
}

int32_t RectTransform::GetRectSystem()
{
    return g_RectSystem;
}

int RectTransform::GetUpdateDepth()
{
    return g_UpdateDepth;
}

void RectTransform::SetConstructionValues(bool includingAnchoredPosition)
{
    m_AnchorMin = Vector2f(0.5f, 0.5f);
    m_AnchorMax = Vector2f(0.5f, 0.5f);
    if (includingAnchoredPosition)
        m_AnchoredPosition = Vector2f(0.0f, 0.0f);
    m_SizeDelta = Vector2f(100.0f, 100.0f);
    m_Pivot = Vector2f(0.5f, 0.5f);
    m_Rect = Rect();
    m_PositionFromAnchors = false;
    m_RectDirty = true;
}

// ---- geometry ----

RectTransform::Geometry RectTransform::ComputeGeometry()
{
    Rect parent;
    Transform* father = GetParent();
    if (IsRectTransform(father))
    {
        RectTransform* p = static_cast<RectTransform*>(father);
        if (p->m_RectDirty)
            p->UpdateRectAndPosition();
        parent = p->m_Rect;
    }
    Geometry g;
    g.anchorMinPos = Vector2f(parent.x + parent.width * m_AnchorMin.x, parent.y + parent.height * m_AnchorMin.y);
    g.anchorMaxPos = Vector2f(parent.x + parent.width * m_AnchorMax.x, parent.y + parent.height * m_AnchorMax.y);
    return g;
}

Vector2f RectTransform::GeometryLocalPosition(const Geometry& g) const
{
    const Vector2f span = g.anchorMaxPos - g.anchorMinPos;
    return Vector2f(g.anchorMinPos.x + m_AnchoredPosition.x + span.x * m_Pivot.x,
                    g.anchorMinPos.y + m_AnchoredPosition.y + span.y * m_Pivot.y);
}

Vector3f RectTransform::CurrentLocalPosition()
{
    return HasHierarchy() ? GetLocalPosition() : GetSerializedLocalPosition();
}

bool RectTransform::UpdateRectAndPosition()
{
    const Geometry g = ComputeGeometry();
    const Vector2f xy = GeometryLocalPosition(g);
    const Vector3f current = CurrentLocalPosition();
    const Vector3f position(xy.x, xy.y, current.z);
    if (position.x != current.x || position.y != current.y || position.z != current.z)
    {
        if (HasHierarchy())
        {
            SetLocalPositionExcluding(position, RectSystemMask());
            QueueChanges();
        }
        else
            SetSerializedLocalValues(position, GetSerializedLocalRotation(), GetSerializedLocalScale());
    }
    const Vector2f span = g.anchorMaxPos - g.anchorMinPos;
    const Vector2f size(m_SizeDelta.x + span.x, m_SizeDelta.y + span.y);
    Rect r;
    r.x = -size.x * m_Pivot.x;
    r.y = -size.y * m_Pivot.y;
    r.width = size.x;
    r.height = size.y;
    const bool changed = r != m_Rect;
    if (changed)
        m_Rect = r;
    m_RectDirty = false;
    return changed;
}

void RectTransform::UpdateRectTransform(bool sendMessage, const Rect* replacement)
{
    if (replacement != nullptr)
    {
        if (*replacement == m_Rect)
            return;
        m_Rect = *replacement;
    }
    else if (!UpdateRectAndPosition())
        return;

    // Children's messages run scripts, which may destroy any of these transforms (this one
    // included): every step looks its transform up again by ID.
    const int32_t selfID = GetInstanceID();
    dynamic_array<int32_t> children(kMemTempAlloc);
    for (Transform* c : GetChildrenInternal())
        if (IsRectTransform(c))
            children.push_back(c->GetInstanceID());
    for (int32_t id : children)
    {
        RectTransform* child = FindRectTransform(id);
        if (child != nullptr && child->GetParent() == this)
            child->UpdateRectTransform(sendMessage);
        if (InstanceIDMap::Find(selfID) != this)
            return;
    }
    if (sendMessage && GetGameObject() != nullptr)
    {
        MessageArgument none;
        SendMessageAny(kOnRectTransformDimensionsChange, none);
    }
}

// ---- setters and getters ----

bool RectTransform::SetValue(Vector2f& field, const Vector2f& v)
{
    DepthScope depth;
    const int32_t selfID = GetInstanceID();
    SyncFromTransform(true);
    // Folding moves may have sent messages whose receivers destroyed this transform.
    if (InstanceIDMap::Find(selfID) != this)
        return false;
    if (SameWithin10Ulps(v, field))
        return false;
    field = v;
    UpdateRectTransform(true);
    return true;
}

bool RectTransform::SetAnchorMin(const Vector2f& v)
{
    return SetValue(m_AnchorMin, v);
}

bool RectTransform::SetAnchorMax(const Vector2f& v)
{
    return SetValue(m_AnchorMax, v);
}

bool RectTransform::SetAnchoredPosition(const Vector2f& v)
{
    return SetValue(m_AnchoredPosition, v);
}

bool RectTransform::SetSizeDelta(const Vector2f& v)
{
    return SetValue(m_SizeDelta, v);
}

bool RectTransform::SetPivot(const Vector2f& v)
{
    return SetValue(m_Pivot, v);
}

Vector2f RectTransform::GetAnchoredPosition()
{
    DepthScope depth;
    const int32_t selfID = GetInstanceID();
    const Vector2f before = m_AnchoredPosition;
    SyncFromTransform(true);
    return InstanceIDMap::Find(selfID) == this ? m_AnchoredPosition : before;
}

RectTransform::Rect RectTransform::GetRect()
{
    DepthScope depth;
    const int32_t selfID = GetInstanceID();
    const Rect before = m_Rect;
    SyncFromTransform(true);
    if (InstanceIDMap::Find(selfID) != this)
        return before;
    if (m_RectDirty)
        UpdateRectTransform(false);
    return m_Rect;
}

// ---- synchronisation with transform moves ----

void RectTransform::SyncFromTransform(bool setterFlag)
{
    if (g_UpdateDepth > 1 || !HasHierarchy() || g_RectSystem < 0)
        return;
    const uint64_t bit = RectSystemMask();
    TransformAccess access = GetTransformAccess();
    TransformHierarchy& h = *access.hierarchy;
    int32_t top = static_cast<int32_t>(access.index);
    for (int32_t p = h.parentOf[top]; p != -1 && (h.changed[p] & bit) != 0; p = h.parentOf[p])
        top = p;

    // Clear the marks first, then fold: folding may send messages that run scripts.
    dynamic_array<int32_t> moved(kMemTempAlloc);
    const int32_t n = h.subtreeCount[top];
    int32_t s = top;
    for (int32_t k = 0; k < n && s != -1; ++k)
    {
        if ((h.changed[s] & bit) != 0)
        {
            h.changed[s] &= ~bit;
            if (IsExactlyRectTransform(h.owner[s]))
                moved.push_back(h.owner[s]->GetInstanceID());
        }
        s = h.orderNext[s];
    }
    const int32_t selfID = GetInstanceID();
    for (int32_t id : moved)
        if (RectTransform* rt = FindRectTransform(id))
            rt->SyncAnchoredPositionFromTransform(setterFlag);
    if (InstanceIDMap::Find(selfID) == this && HasHierarchy())
        QueueChanges();
}

void RectTransform::SyncAnchoredPositionFromTransform(bool setterFlag)
{
    Vector3f p = CurrentLocalPosition();
    const Geometry g = ComputeGeometry();
    if (m_PositionFromAnchors)
    {
        const Vector2f xy = GeometryLocalPosition(g);
        const Vector3f anchored(xy.x, xy.y, p.z);
        if (HasHierarchy())
            SetLocalPositionExcluding(anchored, RectSystemMask());
        m_PositionFromAnchors = false;
        p = anchored;
    }
    const Vector2f span = g.anchorMaxPos - g.anchorMinPos;
    const Vector2f reference(g.anchorMinPos.x + span.x * m_Pivot.x, g.anchorMinPos.y + span.y * m_Pivot.y);
    const Vector2f value(p.x - reference.x, p.y - reference.y);
    if (setterFlag)
        SetAnchoredPosition(value);
    else
        m_AnchoredPosition = value;
}

// ---- world placement ----

void RectTransform::SaveWorldPlacement(Vector3f& worldPosition, Vector2f& size)
{
    DepthScope depth;
    const int32_t selfID = GetInstanceID();
    SyncFromTransform(true);
    if (InstanceIDMap::Find(selfID) != this)
    {
        worldPosition = Vector3f(0.0f, 0.0f, 0.0f);
        size = Vector2f(0.0f, 0.0f);
        return;
    }
    const Rect r = GetRect();
    size = Vector2f(r.width, r.height);
    worldPosition = GetPosition();
}

void RectTransform::RestoreWorldPlacement(const Vector3f& worldPosition, const Vector2f& size, bool sendMessage)
{
    DepthScope depth;
    const Geometry g = ComputeGeometry();
    const Vector2f span = g.anchorMaxPos - g.anchorMinPos;
    const Vector2f current(m_SizeDelta.x + span.x, m_SizeDelta.y + span.y);
    m_SizeDelta += size - current;
    UpdateRectAndPosition();
    const Vector3f c = GetPosition();
    Transform* father = GetParent();
    const Matrix4x4f m = father != nullptr ? father->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
    const Vector3f d(worldPosition.x - c.x, worldPosition.y - c.y, worldPosition.z - c.z);
    m_AnchoredPosition.x += m.Get(0, 0) * d.x + m.Get(0, 1) * d.y + m.Get(0, 2) * d.z;
    m_AnchoredPosition.y += m.Get(1, 0) * d.x + m.Get(1, 1) * d.y + m.Get(1, 2) * d.z;
    UpdateRectTransform(sendMessage);
}

void RectTransform::ReapplyDrivenProperties()
{
    if (g_Hooks.reapplyDrivenProperties != nullptr)
        g_Hooks.reapplyDrivenProperties(this);
}

// ---- overrides ----

void RectTransform::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    const int32_t selfID = GetInstanceID();
    {
        DepthScope depth;
        if ((mode & 8) != 0)
            SyncFromTransform(true);
        m_PositionFromAnchors = true;
        UpdateRectTransform((mode & 0xD) == 0);
        // The message may have run scripts that destroyed this transform.
        if (InstanceIDMap::Find(selfID) != this)
            return;
        m_PositionFromAnchors = false;
    }
    if (mode == 8 || (mode & 0xD) == 0)
        ReapplyDrivenProperties();
}

void RectTransform::Reset()
{
    Super::Reset();
    SetConstructionValues(true);
}

void RectTransform::ResetAfterReplacement()
{
    Super::ResetAfterReplacement();
    SetConstructionValues(false);
    ResetWithSmartDefaults();
}

void RectTransform::ResetWithSmartDefaults()
{
    GameObject* go = GetGameObject();
    if (go == nullptr || NativeType::SpriteRenderer.typeIndex == kTypeIndexUnassigned)
        return;
    Vivov::Component* renderer = go->QueryComponentByType(&NativeType::SpriteRenderer);
    if (renderer == nullptr)
        return;
    float width = 0.0f, height = 0.0f, pixelsPerUnit = 0.0f;
    Vector3f centre, extent;
    const bool hasSprite = g_Hooks.getSprite != nullptr && g_Hooks.getSprite(renderer, width, height, pixelsPerUnit, centre, extent);
    // A sprite without a usable pixels-per-unit has no size in units: it gets the same unit size as
    // a renderer without a sprite instead of an infinite or undefined one.
    if (!hasSprite || !(pixelsPerUnit > 0.0f) || pixelsPerUnit == std::numeric_limits<float>::infinity())
    {
        SetSizeDelta(Vector2f(1.0f, 1.0f));
        return;
    }
    const int32_t selfID = GetInstanceID();
    SetSizeDelta(Vector2f(width / pixelsPerUnit, height / pixelsPerUnit));
    // The size change may have reached scripts that destroyed this transform.
    if (InstanceIDMap::Find(selfID) != this)
        return;
    if (width != 0.0f && height != 0.0f)
        SetPivot(Vector2f(-(centre.x - extent.x) / width, -(centre.y - extent.y) / height));
}

void RectTransform::Deactivate(int32_t mode)
{
    const int32_t selfID = GetInstanceID();
    if (mode == 1)
    {
        MessageArgument none;
        SendMessageToSubtree(kOnRectTransformRemoved, none);
        if (InstanceIDMap::Find(selfID) != this)
            return;
    }
    ReapplyDrivenProperties();
}
} // namespace UI

void UpdateChangedRectTransforms()
{
    TransformChangeDispatch* d = GetTransformChangeDispatchPtr();
    if (d == nullptr || g_RectSystem < 0)
        return;
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    d->GetChangedTransforms(g_RectSystem, changed);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const TransformAccess& a : changed)
        if (Transform* t = a.hierarchy->owner[a.index])
            if (IsRectTransform(t))
                ids.push_back(t->GetInstanceID());
    for (int32_t id : ids)
    {
        UI::RectTransform* rt = FindRectTransform(id);
        if (rt == nullptr)
            continue;
        rt->SyncAnchoredPositionFromTransform(true);
        if (FindRectTransform(id) == rt && rt->HasHierarchy())
            rt->QueueChanges();
    }
}

// ---- animated properties ----

namespace
{
using UI::RectTransform;

float GetLocalZ(RectTransform& t)
{
    return t.HasHierarchy() ? t.GetLocalPosition().z : t.GetSerializedLocalPosition().z;
}

void SetLocalZ(RectTransform& t, float v)
{
    if (!t.HasHierarchy())
        return;
    const Vector3f p = t.GetLocalPosition();
    if (p.z == v)
        return;
    t.SetLocalPositionWithMask(Vector3f(p.x, p.y, v), 0);
    t.AwakeAfterLoad(16);
}

// Setters of one component of a Vector2f value; the other component is kept.
template<int Axis>
Vector2f With(Vector2f v, float value)
{
    v[Axis] = value;
    return v;
}

void ReapplyIfChanged(RectTransform& t, bool changed)
{
    if (changed)
        t.ReapplyDrivenProperties();
}

template<int Axis>
float GetAnchoredAxis(RectTransform& t)
{
    return t.GetAnchoredPosition()[Axis];
}
template<int Axis>
void SetAnchoredAxis(RectTransform& t, float v)
{
    ReapplyIfChanged(t, t.SetAnchoredPosition(With<Axis>(t.GetAnchoredPosition(), v)));
}
template<int Axis>
float GetAnchorMinAxis(RectTransform& t)
{
    return t.GetAnchorMin()[Axis];
}
template<int Axis>
void SetAnchorMinAxis(RectTransform& t, float v)
{
    ReapplyIfChanged(t, t.SetAnchorMin(With<Axis>(t.GetAnchorMin(), v)));
}
template<int Axis>
float GetAnchorMaxAxis(RectTransform& t)
{
    return t.GetAnchorMax()[Axis];
}
template<int Axis>
void SetAnchorMaxAxis(RectTransform& t, float v)
{
    ReapplyIfChanged(t, t.SetAnchorMax(With<Axis>(t.GetAnchorMax(), v)));
}
template<int Axis>
float GetSizeDeltaAxis(RectTransform& t)
{
    return t.GetSizeDelta()[Axis];
}
template<int Axis>
void SetSizeDeltaAxis(RectTransform& t, float v)
{
    ReapplyIfChanged(t, t.SetSizeDelta(With<Axis>(t.GetSizeDelta(), v)));
}
template<int Axis>
float GetPivotAxis(RectTransform& t)
{
    return t.GetPivot()[Axis];
}
template<int Axis>
void SetPivotAxis(RectTransform& t, float v)
{
    ReapplyIfChanged(t, t.SetPivot(With<Axis>(t.GetPivot(), v)));
}

const RectTransformAnimatedProperty kAnimatedProperties[kRectTransformAnimatedPropertyCount] = {
    {"m_LocalPosition.z", &GetLocalZ, &SetLocalZ},
    {"m_AnchoredPosition.x", &GetAnchoredAxis<0>, &SetAnchoredAxis<0>},
    {"m_AnchoredPosition.y", &GetAnchoredAxis<1>, &SetAnchoredAxis<1>},
    {"m_AnchorMin.x", &GetAnchorMinAxis<0>, &SetAnchorMinAxis<0>},
    {"m_AnchorMin.y", &GetAnchorMinAxis<1>, &SetAnchorMinAxis<1>},
    {"m_AnchorMax.x", &GetAnchorMaxAxis<0>, &SetAnchorMaxAxis<0>},
    {"m_AnchorMax.y", &GetAnchorMaxAxis<1>, &SetAnchorMaxAxis<1>},
    {"m_SizeDelta.x", &GetSizeDeltaAxis<0>, &SetSizeDeltaAxis<0>},
    {"m_SizeDelta.y", &GetSizeDeltaAxis<1>, &SetSizeDeltaAxis<1>},
    {"m_Pivot.x", &GetPivotAxis<0>, &SetPivotAxis<0>},
    {"m_Pivot.y", &GetPivotAxis<1>, &SetPivotAxis<1>},
};
} // namespace

const RectTransformAnimatedProperty* GetRectTransformAnimatedProperties()
{
    return kAnimatedProperties;
}

const RectTransformAnimatedProperty* FindRectTransformAnimatedProperty(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const RectTransformAnimatedProperty& p : kAnimatedProperties)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}

void BindRectTransformClasses()
{
    NativeClassBinding b;
    b.factory = &ProduceNativeObject<UI::RectTransform>;
    b.size = sizeof(UI::RectTransform);
    b.callbacks.staticInitialize = &RectTransformStaticInitialize;
    b.callbacks.cleanup = &RectTransformCleanup;
    BindNativeClass(NativeType::RectTransform, b);
}
