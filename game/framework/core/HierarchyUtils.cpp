#include "game/framework/core/HierarchyUtils.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/NeighbourServices.h"
#include "game/framework/core/RegisteredObject.h"
#include "game/framework/interaction/Interactable.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/LayerMask.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Mesh.h"

using VivovEngine::Component;
using VivovEngine::GameObject;
using VivovEngine::Object;
using VivovEngine::Transform;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
constexpr const char* kMissingRegisteredObject = " has no RegisteredObject";
constexpr const char* kMeasureSeparator = ": ms ";
constexpr int32_t kTransparentFXLayer = 1;

void LogMissingRegisteredObject(Object* o)
{
    VivovEngine::Debug::Log(Managed::String::New(Managed::ToUTF8(o->name()) + kMissingRegisteredObject));
}

// The root's parent, scale and sibling index, put back when measurement ends (also when it fails).
class DetachedForMeasure
{
public:
    explicit DetachedForMeasure(Transform* root) : m_Root(root)
    {
        m_Scale = root->localScale();
        m_Parent = root->parent();
        m_Sibling = root->GetSiblingIndex();
        root->set_parent(nullptr);
        root->set_localScale(Vector3::one());
    }
    ~DetachedForMeasure()
    {
        try
        {
            m_Root->set_parent(m_Parent);
            m_Root->set_localScale(m_Scale);
            m_Root->SetSiblingIndex(m_Sibling);
        }
        catch (...)
        {
            GameLog::LogError("Sprite bounds: the measured object could not be put back in place");
        }
    }

private:
    Transform* m_Root;
    Transform* m_Parent = nullptr;
    Vector3 m_Scale{};
    int32_t m_Sibling = 0;
};

struct MinMax
{
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();

    void Widen(float x0, float y0, float x1, float y1)
    {
        minX = std::min(minX, x0);
        minY = std::min(minY, y0);
        maxX = std::max(maxX, x1);
        maxY = std::max(maxY, y1);
    }
};

// The renderer's box: its pivot widened by every flipped sprite vertex in world space.
void AddRendererBox(VivovEngine::SpriteRenderer* renderer, MinMax& out)
{
    Transform* t = renderer->transform();
    const Vector3 pivot = t->position();
    float x0 = pivot.x, y0 = pivot.y, x1 = pivot.x, y1 = pivot.y;
    VivovEngine::Sprite* sprite = renderer->sprite();
    if (Object::op_Implicit(sprite))
    {
        const bool fx = renderer->flipX(), fy = renderer->flipY();
        Managed::ArrayOf<Vector2> vertices = sprite->vertices();
        for (int32_t i = 0; vertices != nullptr && i < vertices->GetLength(); ++i)
        {
            const Vector2 v = vertices->GetUnchecked(i);
            const Vector3 w = t->TransformPoint(Vector3{fx ? -v.x : v.x, fy ? -v.y : v.y, 0.0f});
            x0 = std::min(x0, w.x);
            y0 = std::min(y0, w.y);
            x1 = std::max(x1, w.x);
            y1 = std::max(y1, w.y);
        }
    }
    out.Widen(x0, y0, x1, y1);
}

BoundsRect MeasureSprites(Transform* root, Managed::ArrayOf<VivovEngine::SpriteRenderer*> renderers,
                          VivovEngine::SpriteRenderer* only, bool skipDisabled)
{
    if (renderers == nullptr || renderers->GetLength() == 0)
        return BoundsRect();
    MinMax box;
    {
        DetachedForMeasure detached(root);
        if (only == nullptr)
        {
            const int32_t ignored = VivovEngine::LayerMask::NameToLayer(Managed::String::New(HierarchyUtils::kBoundsIgnoredLayer));
            for (int32_t i = 0; i < renderers->GetLength(); ++i)
            {
                VivovEngine::SpriteRenderer* r = renderers->GetUnchecked(i);
                const int32_t layer = r->gameObject()->layer();
                if (layer == ignored || layer == kTransparentFXLayer)
                    continue;
                if (!Object::op_Implicit(r->sprite()))
                    continue;
                if (skipDisabled && !r->enabled())
                    continue;
                AddRendererBox(r, box);
            }
        }
        else
        {
            AddRendererBox(only, box);
        }
    }
    const float width = box.maxX - box.minX;
    const float height = box.maxY - box.minY;
    return BoundsRect(Vector2{box.minX + width * 0.5f, box.minY + height * 0.5f}, Vector2{width, height});
}

DrawKey KeyOf(VivovEngine::Renderer* r) { return DrawKey{r->sortingOrder(), r->transform()->position().z}; }
DrawKey KeyOf(VivovEngine::Rendering::SortingGroup* g) { return DrawKey{g->sortingOrder(), g->transform()->position().z}; }

// The sorting groups on the component's object and its active ancestors, outermost first.
std::vector<DrawKey> GroupChain(Component* c)
{
    std::vector<DrawKey> keys;
    Managed::ArrayOf<VivovEngine::Rendering::SortingGroup*> groups = c->GetComponentsInParent<VivovEngine::Rendering::SortingGroup>(false);
    for (int32_t i = groups != nullptr ? groups->GetLength() - 1 : -1; i >= 0; --i)
        keys.push_back(KeyOf(groups->GetUnchecked(i)));
    return keys;
}

template<class A, class B>
bool DrawnAbove(A* a, B* b)
{
    if (b->transform()->IsChildOf(a->transform()))
        return false;
    if (a->transform()->IsChildOf(b->transform()))
        return true;
    return HierarchyUtils::IsDrawnAbove(GroupChain(a), KeyOf(a), GroupChain(b), KeyOf(b));
}
} // namespace

Vector2 HierarchyUtils::GetMouseWorldPosition()
{
    VivovEngine::Camera* camera = VivovEngine::Camera::main();
    if (camera == nullptr)
        Managed::RaiseNullReference();
    const Vector3 world = camera->ScreenToWorldPoint(VivovEngine::Input::mousePosition());
    return Vector2{world.x, world.y};
}

int32_t HierarchyUtils::StableHash(std::u16string_view text)
{
    uint32_t h = 23;
    for (char16_t c : text)
        h = h * 31u + static_cast<uint32_t>(c);
    return static_cast<int32_t>(h);
}

int32_t HierarchyUtils::StableHash(Managed::String* text)
{
    if (text == nullptr)
        Managed::RaiseNullReference();
    return StableHash(text->View());
}

void HierarchyUtils::SetSortingGroup(VivovEngine::Rendering::SortingGroup* group, int32_t order)
{
    if (!Object::op_Implicit(group))
        return;
    group->set_sortingLayerName(Managed::String::New(SortingLayerNames()[0]));
    group->set_sortingOrder(order);
}

int32_t HierarchyUtils::SortingOrderFromHeight(float y, float orthographicSize)
{
    if (y < 0.0f)
        return 31000;
    const float order = (1.0f - (y + 0.001f) / (2.0f * orthographicSize)) * 31000.0f;
    return static_cast<int32_t>(order);
}

int32_t HierarchyUtils::SortingOrderFromHeight(float y)
{
    if (y < 0.0f)
        return 31000;
    VivovEngine::Camera* camera = Neighbours().cameraRigCamera != nullptr ? Neighbours().cameraRigCamera() : nullptr;
    if (camera == nullptr)
        Managed::RaiseNullReference();
    return SortingOrderFromHeight(y, camera->orthographicSize());
}

RegisteredObject* HierarchyUtils::GetRequiredComponent(Component* component)
{
    RegisteredObject* r = Component::GetComponent<RegisteredObject>(component);
    if (!Object::op_Implicit(r))
    {
        LogMissingRegisteredObject(component);
        return nullptr;
    }
    return r;
}

RegisteredObject* HierarchyUtils::GetRequiredComponent(GameObject* gameObject)
{
    RegisteredObject* r = GameObject::GetComponent<RegisteredObject>(gameObject);
    if (!Object::op_Implicit(r))
    {
        LogMissingRegisteredObject(gameObject);
        return nullptr;
    }
    return r;
}

bool HierarchyUtils::TryGetRequiredComponent(Component* component, RegisteredObject*& result)
{
    result = Component::GetComponent<RegisteredObject>(component);
    if (!Object::op_Implicit(result))
        result = nullptr;
    return result != nullptr;
}

bool HierarchyUtils::TryGetRequiredComponent(GameObject* gameObject, RegisteredObject*& result)
{
    result = GameObject::GetComponent<RegisteredObject>(gameObject);
    if (!Object::op_Implicit(result))
        result = nullptr;
    return result != nullptr;
}

float HierarchyUtils::MaxChildDepthOffset(Transform* t)
{
    const float z = t->position().z;
    float best = 0.0f;
    Managed::ArrayOf<Transform*> all = t->GetComponentsInChildren<Transform>(false);
    for (int32_t i = 0; all != nullptr && i < all->GetLength(); ++i)
    {
        const float d = std::fabs(all->GetUnchecked(i)->position().z - z);
        if (d <= 10.0f && d > best)
            best = d;
    }
    return best;
}

void HierarchyUtils::ForEachAncestor(Transform* t, const std::function<void(Transform*)>& action, Transform* stop)
{
    Transform* n = t;
    while (n != nullptr && n != stop)
    {
        Transform* parent = n->parent();
        if (parent == nullptr)
            return;
        action(parent);
        n = parent;
    }
}

bool HierarchyUtils::IsOutsideScenes(GameObject* gameObject)
{
    VivovEngine::SceneManagement::Scene scene;
    scene.m_Handle = gameObject->scene();
    return !scene.IsValid();
}

bool HierarchyUtils::IsChildOf(Component* a, Component* b)
{
    return a->transform()->IsChildOf(b->transform());
}

void HierarchyUtils::Unparent(Component* component)
{
    component->transform()->SetParent(nullptr);
}

void HierarchyUtils::SetParent(Component* child, Component* parent)
{
    child->transform()->SetParent(Object::op_Implicit(parent) ? parent->transform() : nullptr);
}

bool HierarchyUtils::HasParent(Component* component)
{
    if (!Object::op_Implicit(component))
        return false;
    return component->transform()->parent() != nullptr;
}

Transform* HierarchyUtils::FindNamedAncestor(Transform* t, Managed::String* name)
{
    for (Transform* n = t; n != nullptr; n = n->parent())
    {
        if (Managed::StringEquals(n->name(), name))
            return n;
    }
    return nullptr;
}

BoundsRect HierarchyUtils::GetSpriteBounds(GameObject* root, VivovEngine::SpriteRenderer* only)
{
    return MeasureSprites(root->transform(), root->GetComponentsInChildren<VivovEngine::SpriteRenderer>(false), only, true);
}

BoundsRect HierarchyUtils::GetSpriteBounds(Component* root, VivovEngine::SpriteRenderer* only)
{
    return MeasureSprites(root->transform(), root->GetComponentsInChildren<VivovEngine::SpriteRenderer>(false), only, false);
}

bool HierarchyUtils::IsDrawnAbove(const std::vector<DrawKey>& groupsA, DrawKey a, const std::vector<DrawKey>& groupsB, DrawKey b)
{
    const size_t levels = std::max(groupsA.size(), groupsB.size());
    for (size_t i = 0; i < levels; ++i)
    {
        if (i < groupsA.size() && i < groupsB.size())
        {
            const DrawKey& ga = groupsA[i];
            const DrawKey& gb = groupsB[i];
            if (gb.order < ga.order)
                return true;
            if (ga.order < gb.order)
                return false;
            if (ga.z < gb.z)
                return true;
            if (ga.z > gb.z)
                return false;
            continue;
        }
        if (i < groupsA.size())
        {
            const DrawKey& ga = groupsA[i];
            if (ga.order < b.order)
                return false;
            if (b.order < ga.order)
                return true;
            return b.z >= ga.z;
        }
        const DrawKey& gb = groupsB[i];
        if (gb.order < a.order)
            return true;
        if (a.order < gb.order)
            return false;
        return a.z < gb.z;
    }
    if (b.order < a.order)
        return true;
    if (a.order < b.order)
        return false;
    return a.z < b.z;
}

bool HierarchyUtils::IsDrawnAbove(VivovEngine::Renderer* a, VivovEngine::Renderer* b) { return DrawnAbove(a, b); }
bool HierarchyUtils::IsDrawnAbove(VivovEngine::Rendering::SortingGroup* a, VivovEngine::Rendering::SortingGroup* b) { return DrawnAbove(a, b); }
bool HierarchyUtils::IsDrawnAbove(VivovEngine::Rendering::SortingGroup* a, VivovEngine::Renderer* b) { return DrawnAbove(a, b); }
bool HierarchyUtils::IsDrawnAbove(VivovEngine::Renderer* a, VivovEngine::Rendering::SortingGroup* b) { return DrawnAbove(a, b); }

VivovEngine::Mesh* HierarchyUtils::SpriteToMesh(VivovEngine::Sprite* sprite)
{
    if (sprite == nullptr)
        Managed::RaiseNullReference();
    Managed::ArrayOf<VivovEngine::Vector2> points = sprite->vertices();
    Managed::ArrayOf<uint16_t> indices = sprite->triangles();
    const int32_t pointCount = points != nullptr ? points->GetLength() : 0;
    const int32_t indexCount = indices != nullptr ? indices->GetLength() : 0;
    auto vertices = Managed::ArrayOf<VivovEngine::Vector3>::New(pointCount);
    for (int32_t i = 0; i < pointCount; ++i)
    {
        const VivovEngine::Vector2 p = points->GetUnchecked(i);
        vertices->GetUnchecked(i) = VivovEngine::Vector3{p.x, p.y, 0.0f};
    }
    auto triangles = Managed::ArrayOf<int32_t>::New(indexCount);
    for (int32_t i = 0; i < indexCount; ++i)
        triangles->GetUnchecked(i) = indices->GetUnchecked(i);
    VivovEngine::Mesh* mesh = VivovEngine::Mesh::Create();
    mesh->set_vertices(vertices);
    mesh->set_uv(sprite->uv());
    mesh->set_triangles(triangles);
    return mesh;
}

int64_t HierarchyUtils::MeasureMilliseconds(const std::function<void()>& action)
{
    Managed::CollectGarbage();
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

int64_t HierarchyUtils::MeasureMilliseconds(const std::function<void()>& action, Managed::String* label)
{
    const int64_t ms = MeasureMilliseconds(action);
    VivovEngine::Debug::Log(Managed::String::New(Managed::ToUTF8(label) + kMeasureSeparator + std::to_string(ms)));
    return ms;
}
} // namespace GameFramework
