// vivov: own unit
#include "game/interaction/BRCameraManager.h"
#include "game/interaction/RoomContent.h"

#include <cmath>
#include <limits>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/interaction/Interactable.h"
#include "game/interaction/AppManager.h"
#include "game/interaction/Draggable.h"
#include "game/interaction/InteractionServices.h"
#include "game/interaction/RoomTable.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/Transform.h"

using VivovEngine::Time;
using VivovEngine::Vector2;
using VivovEngine::Vector3;

namespace GameFramework
{
namespace
{
constexpr const char* kUnknownRoomText = "Camera: no such room in the room table";
constexpr const char* kNoPointerText = "Camera: the pointer to attach to is not down: ";
constexpr const char* kOverlayCameraName = "OverlayCamera";
constexpr float kDefaultOrthographicSize = 5.0f;

bool Live(const VivovEngine::Object* o) { return VivovEngine::Object::op_Implicit(o); }

float Lerp(float a, float b, float t)
{
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + (b - a) * t;
}

float Clamp(float v, float lo, float hi)
{
    // With crossed limits the lower one is tested first, as the engine's clamp does.
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return v;
}

// The camera's x kept inside the room's limits for a view half as wide as `half`. A room narrower
// than the view has crossed limits: clamping against them flips the camera between the two limits
// at every pass (the picture jumps every frame), so the view is centred on the room instead.
float ClampViewToRoom(float x, float minX, float maxX, float half)
{
    const float lo = minX + half, hi = maxX - half;
    if (lo > hi)
        return (minX + maxX) * 0.5f;
    return Clamp(x, lo, hi);
}

Vector2 Negate(Vector2 v) { return Vector2{-v.x, -v.y}; }

bool IsOverUI(int32_t pointerId) { return Interaction().isPointerOverUI != nullptr && Interaction().isPointerOverUI(pointerId); }

VivovEngine::Transform* TransformOf(Managed::ManagedObject* o)
{
    if (auto* c = dynamic_cast<VivovEngine::Component*>(o); Live(c))
        return c->transform();
    return nullptr;
}
} // namespace

IPointerTarget* AsPointerTarget(Managed::ManagedObject* o) { return dynamic_cast<IPointerTarget*>(o); }

Vector2 ScreenToWorld2D(Vector2 screen)
{
    if (Interaction().screenToWorld != nullptr)
        return Interaction().screenToWorld(screen);
    VivovEngine::Camera* cam = VivovEngine::Camera::main();
    if (!Live(cam))
    {
        // A world without a camera is seen through the default view: orthographic, 5 units half
        // height, centred on the origin.
        static bool s_Logged = false;
        if (!s_Logged)
        {
            s_Logged = true;
            GameLog::LogWarning(std::string("Camera: no main camera; touches are seen through the default view"));
        }
        const float height = static_cast<float>(VivovEngine::Screen::height());
        const float width = static_cast<float>(VivovEngine::Screen::width());
        const float unitsPerPixel = height > 0.0f ? kDefaultOrthographicSize * 2.0f / height : 0.0f;
        return Vector2{(screen.x - width * 0.5f) * unitsPerPixel, (screen.y - height * 0.5f) * unitsPerPixel};
    }
    const Vector3 w = cam->ScreenToWorldPoint(Vector3{screen.x, screen.y, 0.0f});
    return Vector2{w.x, w.y};
}

// ---- camera rig --------------------------------------------------------------------------------

VivovEngine::Camera* CameraRig::get_Camera()
{
    if (!Live(camera))
        camera = GetComponent<VivovEngine::Camera>();
    return camera;
}

BoundsRect CameraRig::get_ViewRect()
{
    const int32_t frame = Time::renderedFrameCount();
    if (viewFrame != frame)
    {
        viewFrame = frame;
        RefreshViewRect();
    }
    return view;
}

void CameraRig::RefreshViewRect()
{
    VivovEngine::Camera* cam = get_Camera();
    if (!Live(cam))
        Managed::RaiseNullReference();
    const float height = cam->orthographicSize() * 2.0f;
    const float width = height * cam->aspect();
    const Vector3 p = transform()->position();
    view = BoundsRect(Vector2{p.x, p.y}, Vector2{width, height});
}

void CameraRig::Start() { RefreshViewRect(); }

VivovEngine::Coroutine* CameraRig::Shake()
{
    if (shakeRunning)
        return nullptr;
    return StartCoroutine(ShakeRoutine());
}

Managed::ScriptCoroutine CameraRig::ShakeRoutine()
{
    shakeRunning = true;
    float elapsed = 0.0f;
    const Vector3 start = transform()->position();
    VivovEngine::Camera* cam = get_Camera();
    const float startSize = cam->orthographicSize();
    float ox = 0.0f, oy = 0.0f;
    while (elapsed < kShakeDuration)
    {
        const float dt = Time::deltaTime();
        elapsed += dt;
        const float t = Clamp(elapsed / kShakeDuration * 4.0f - 3.0f, 0.0f, 1.0f);
        cam->set_orthographicSize(startSize - (1.0f - t) * kShakeAmplitude);
        const float r1 = VivovEngine::Random::value();
        const float r2 = VivovEngine::Random::value();
        ox = Lerp(ox, (1.0f - t) * (r1 * 2.0f - 1.0f) * kShakeAmplitude, dt * 10.0f);
        oy = Lerp(oy, (1.0f - t) * (r2 * 2.0f - 1.0f) * kShakeAmplitude, dt * 10.0f);
        transform()->set_position(Vector3{start.x + ox, start.y + oy, start.z});
        co_yield nullptr;
    }
    if (VivovEngine::Camera* main = VivovEngine::Camera::main(); Live(main))
        main->transform()->set_position(start);
    shakeRunning = false;
}

// ---- caches ------------------------------------------------------------------------------------

Managed::List<TouchRecord*>* BRCameraManager::Touches()
{
    if (touches == nullptr)
        touches = Managed::List<TouchRecord*>::New();
    return touches;
}

Managed::List<int32_t>* BRCameraManager::PanFingers()
{
    if (panFingers == nullptr)
        panFingers = Managed::List<int32_t>::New();
    return panFingers;
}

TouchRecord* BRCameraManager::FindRecord(int32_t pointerId, int32_t* index)
{
    Managed::List<TouchRecord*>* t = Touches();
    for (int32_t i = 0; i < t->GetCount(); ++i)
    {
        if (t->Get(i)->PointerId == pointerId)
        {
            if (index != nullptr)
                *index = i;
            return t->Get(i);
        }
    }
    return nullptr;
}

CameraRig* BRCameraManager::get_CameraRig()
{
    if (!Live(cameraRig))
    {
        AppManager* app = AppManager::Instance();
        if (Live(app) && Live(app->renderCamera))
            cameraRig = app->renderCamera->GetComponent<CameraRig>();
        else
            cameraRig = CameraRig::Instance();
    }
    return cameraRig;
}

VivovEngine::Transform* BRCameraManager::get_CameraTransform()
{
    if (!Live(cameraTransform))
    {
        AppManager* app = AppManager::Instance();
        if (Live(app) && Live(app->renderCamera))
            cameraTransform = app->renderCamera->transform();
        else if (VivovEngine::Camera* main = VivovEngine::Camera::main(); Live(main))
            cameraTransform = main->transform();
    }
    return cameraTransform;
}

VivovEngine::Camera* BRCameraManager::get_Camera()
{
    if (!Live(camera))
    {
        VivovEngine::Transform* t = get_CameraTransform();
        camera = Live(t) ? t->GetComponent<VivovEngine::Camera>() : nullptr;
    }
    return camera;
}

// ---- touch routing -----------------------------------------------------------------------------

void BRCameraManager::Update()
{
    ProcessTouches();
    UpdatePanning(true);
}

void BRCameraManager::ProcessTouches()
{
    const int32_t count = VivovEngine::Input::touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VivovEngine::Touch t = VivovEngine::Input::GetTouch(i);
        const Vector2 world = ScreenToWorld2D(t.position());
        switch (t.phase())
        {
        case VivovEngine::TouchPhase::Began:
            OnPointerDown(t.fingerId(), world);
            break;
        case VivovEngine::TouchPhase::Moved:
            OnPointerMove(t.fingerId(), true, i, world, ScreenToWorld2D(t.deltaPosition()), t.deltaPosition());
            break;
        case VivovEngine::TouchPhase::Stationary:
            OnPointerMove(t.fingerId(), false, i, world, Vector2{0, 0}, Vector2{0, 0});
            break;
        case VivovEngine::TouchPhase::Ended:
        case VivovEngine::TouchPhase::Canceled:
            OnPointerUp(t.fingerId(), world);
            break;
        default:
            break;
        }
    }
}

void BRCameraManager::MouseInput()
{
    const Vector3 m = VivovEngine::Input::mousePosition();
    const Vector2 world = ScreenToWorld2D(Vector2{m.x, m.y});
    const Vector2 delta{lastMouseWorldPoint.x - world.x, lastMouseWorldPoint.y - world.y};
    lastMouseWorldPoint = world;
    if (VivovEngine::Input::GetMouseButtonDown(0))
        OnPointerDown(-1, world);
    if (VivovEngine::Input::GetMouseButton(0))
    {
        const Vector2 screenDelta{m.x - lastMouseScreenPoint.x, m.y - lastMouseScreenPoint.y};
        const bool moved = std::sqrt(screenDelta.x * screenDelta.x + screenDelta.y * screenDelta.y) > 0.05f;
        OnPointerMove(-1, moved, 0, world, delta, screenDelta);
    }
    if (VivovEngine::Input::GetMouseButtonUp(0))
        OnPointerUp(-1, world);
    if (!VivovEngine::Input::GetMouseButton(0))
        PanFingers()->Clear();
}

void BRCameraManager::OnPointerDown(int32_t pointerId, Vector2 worldPoint)
{
    if (Pressed != nullptr)
        RaiseDynamic(Pressed, worldPoint);
    const bool overUI = IsOverUI(pointerId);
    AppManager* app = AppManager::Instance();
    if (!Live(app) || !app->get_StateFlag() || overUI)
        return;
    Managed::ManagedObject* target = PickTarget(worldPoint);
    if (target != nullptr)
    {
        if (FindRecord(pointerId) == nullptr)
        {
            auto* r = Managed::New<TouchRecord>();
            r->PointerId = pointerId;
            r->Target = target;
            r->Point = worldPoint;
            Touches()->Add(r);
        }
        AsPointerTarget(target)->PointerDown(worldPoint);
        return;
    }
    PanFingers()->Add(pointerId);
    if (worldPoint.y > 0.0f && EmptyPressed != nullptr)
        RaiseDynamic(EmptyPressed, worldPoint);
}

void BRCameraManager::OnPointerMove(int32_t pointerId, bool moved, int32_t touchIndex, Vector2 worldPoint, Vector2 deltaPoint,
                                    Vector2 screenDelta)
{
    int32_t index = -1;
    TouchRecord* record = FindRecord(pointerId, &index);
    if (record == nullptr)
        return;
    record->Point = worldPoint;
    // A target that is gone or inactive loses the finger without a release.
    auto* component = dynamic_cast<VivovEngine::Component*>(record->Target);
    if (!Live(component) || !component->gameObject()->activeInHierarchy())
    {
        Touches()->RemoveAt(index);
        return;
    }
    IPointerTarget* target = AsPointerTarget(record->Target);
    if (moved)
        target->PointerMoved(worldPoint, deltaPoint);
    const bool kept = target->PointerUpdate(touchIndex + kPointerCodeBase, worldPoint);
    if (!kept && moved)
    {
        if (worldPoint.y > 0.0f)
        {
            panVelocity = Lerp(panVelocity, -screenDelta.x, Time::deltaTime() * 16.0f);
            PanBy(Negate(screenDelta), 1.0f);
        }
        else if (LowerAreaDragged != nullptr)
        {
            RaiseDynamic(LowerAreaDragged, Negate(screenDelta));
        }
    }
}

void BRCameraManager::OnPointerUp(int32_t pointerId, Vector2 worldPoint)
{
    if (Released != nullptr)
        RaiseDynamic(Released, worldPoint);
    int32_t index = -1;
    if (TouchRecord* record = FindRecord(pointerId, &index))
    {
        if (auto* c = dynamic_cast<VivovEngine::Component*>(record->Target); Live(c))
            AsPointerTarget(record->Target)->PointerUp(worldPoint);
        // The release may have changed the holds; the record is looked up again.
        if (FindRecord(pointerId, &index) == record)
            Touches()->RemoveAt(index);
        return;
    }
    PanFingers()->Remove(pointerId);
}

Managed::ManagedObject* BRCameraManager::PickTarget(Vector2 worldPoint)
{
    VivovEngine::Camera* cam = nullptr;
    if (AppManager* app = AppManager::Instance(); Live(app))
        cam = app->renderCamera;
    const float distance = Live(cam) ? cam->farClipPlane() : std::numeric_limits<float>::infinity();
    Managed::ArrayOf<VivovEngine::RaycastHit2D> hits = VivovEngine::Physics2D::RaycastAll(
        worldPoint, Vector2{0, 0}, distance, pickLayerMask, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    std::vector<Interactable*> candidates;
    const int32_t n = hits != nullptr ? hits->GetLength() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        VivovEngine::RaycastHit2D& hit = hits->GetUnchecked(i);
        VivovEngine::Collider2D* collider = hit.collider();
        if (!Live(collider) || !collider->isTrigger())
            continue;
        Interactable* c = nullptr;
        if (VivovEngine::Transform* t = hit.transform(); Live(t))
            c = collider->GetComponent<Interactable>();
        if (!Live(c))
        {
            c = nullptr;
            if (VivovEngine::Rigidbody2D* body = collider->attachedRigidbody(); Live(body))
                c = body->GetComponent<Interactable>();
        }
        if (!Live(c) || std::find(candidates.begin(), candidates.end(), c) != candidates.end())
            continue;
        if (AsPointerTarget(c) != nullptr && c->enabled())
        {
            if (SortingOrderOf(c) == kWinningSortingOrder)
                return c;
            candidates.push_back(c);
        }
    }
    if (candidates.empty())
        return nullptr;
    // The front-most first. The comparison never reports equality, so an insertion sort is used:
    // it stays well defined whatever the comparison does.
    for (size_t i = 1; i < candidates.size(); ++i)
    {
        for (size_t j = i; j > 0 && IsInFrontOf(candidates[j], candidates[j - 1]); --j)
            std::swap(candidates[j], candidates[j - 1]);
    }
    return AsPointerTarget(candidates[0]) != nullptr ? candidates[0] : nullptr;
}

bool BRCameraManager::IsMouseOverPickable()
{
    const Vector3 m = VivovEngine::Input::mousePosition();
    const VivovEngine::RaycastHit2D hit = VivovEngine::Physics2D::Raycast(
        ScreenToWorld2D(Vector2{m.x, m.y}), Vector2{0, 0}, std::numeric_limits<float>::infinity(), pickLayerMask,
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    return VivovEngine::RaycastHit2D::op_Implicit(hit);
}

// ---- held objects ------------------------------------------------------------------------------

void BRCameraManager::CancelDrag(Draggable* draggable)
{
    if (draggable == nullptr)
        Managed::RaiseNullReference();
    if (draggable->get_IsInSocket())
        return;
    Managed::List<TouchRecord*>* t = Touches();
    for (int32_t i = 0; i < t->GetCount(); ++i)
    {
        TouchRecord* r = t->Get(i);
        if (r->Target == draggable)
        {
            t->RemoveAt(i);
            draggable->OnRelease(r->Point.x, r->Point.y);
            return;
        }
    }
}

void BRCameraManager::DropAllDragged()
{
    Managed::List<TouchRecord*>* t = Touches();
    // The releases may not change the list under the walk: it is walked over a copy.
    std::vector<TouchRecord*> records;
    for (int32_t i = 0; i < t->GetCount(); ++i)
        records.push_back(t->Get(i));
    for (TouchRecord* r : records)
    {
        if (auto* c = dynamic_cast<VivovEngine::Component*>(r->Target); Live(c))
            AsPointerTarget(r->Target)->PointerUp(r->Point);
        if (auto* d = dynamic_cast<Draggable*>(r->Target); Live(d) && !Live(d->transform()->parent()))
        {
            d->Drop();
            VivovEngine::Transform* parent = d->transform()->parent();
            GameLog::Log(std::string("Camera: dropped, parent ") + (Live(parent) ? Managed::ToUTF8(parent->name()) : std::string("none")));
        }
    }
    t->Clear();
    PanFingers()->Clear();
}

void BRCameraManager::HandOver(Managed::ManagedObject* oldTarget, Draggable* newObject, Vector2 worldPoint)
{
    if (oldTarget == nullptr)
        return;
    Managed::List<TouchRecord*>* t = Touches();
    for (int32_t i = 0; i < t->GetCount(); ++i)
    {
        TouchRecord* r = t->Get(i);
        if (r->Target != oldTarget)
            continue;
        AsPointerTarget(oldTarget)->PointerUp(r->Point);
        r->Target = newObject;
        if (newObject == nullptr)
            Managed::RaiseNullReference();
        newObject->SetPosition2D(worldPoint.x, worldPoint.y);
        newObject->BeginDrag(worldPoint.x, worldPoint.y);
        return;
    }
}

void BRCameraManager::AttachToPointer(int32_t pointerId, Draggable* draggable)
{
    Vector2 world{0, 0};
    const bool found = TryGetPointerWorldPoint(pointerId, world);
    if (!found)
    {
        VivovEngine::Debug::LogError(Managed::String::New(std::string(kNoPointerText) +
                                                          (draggable != nullptr ? Managed::ToUTF8(draggable->ToString()) : "null")));
        return;
    }
    if (TouchRecord* r = FindRecord(pointerId))
    {
        AsPointerTarget(r->Target)->PointerUp(r->Point);
        r->Target = draggable;
        draggable->BeginDrag(world.x, world.y);
        return;
    }
    auto* r = Managed::New<TouchRecord>();
    r->PointerId = pointerId;
    r->Target = draggable;
    r->Point = world;
    Touches()->Add(r);
    draggable->BeginDrag(world.x, world.y);
}

bool BRCameraManager::TryGetPointerWorldPoint(int32_t pointerId, Vector2& worldPoint)
{
    if (pointerId == -1)
    {
        worldPoint = HierarchyUtils::GetMouseWorldPosition();
        return true;
    }
    const int32_t count = VivovEngine::Input::touchCount();
    for (int32_t i = 0; i < count; ++i)
    {
        const VivovEngine::Touch t = VivovEngine::Input::GetTouch(i);
        if (t.fingerId() == pointerId)
        {
            worldPoint = ScreenToWorld2D(t.position());
            return true;
        }
    }
    worldPoint = Vector2{0, 0};
    return false;
}

// ---- panning -----------------------------------------------------------------------------------

float BRCameraManager::HalfViewWidth()
{
    // A world without a camera rig (a headless world without cameras) has no view to keep inside
    // the room.
    CameraRig* rig = get_CameraRig();
    if (!Live(rig) || !Live(rig->get_Camera()))
        return 0.0f;
    return rig->get_ViewRect().Size.x * 0.5f;
}

void BRCameraManager::ReportCameraX()
{
    VivovEngine::Transform* ct = get_CameraTransform();
    if (!Live(ct))
        return;
    const float x = ct->position().x;
    if (lastReportedCameraX != x && CameraMoved != nullptr)
        RaiseDynamic(CameraMoved, x);
    lastReportedCameraX = x;
}

void BRCameraManager::UpdatePanning(bool touchMode)
{
    if (!touchMode)
    {
        const Vector3 m3 = VivovEngine::Input::mousePosition();
        const Vector2 m{m3.x, m3.y};
        const Vector2 n{lastMouseScreenPoint.x - m.x, lastMouseScreenPoint.y - m.y};
        lastMouseScreenPoint = m;
        for (int32_t i = 0; i < Touches()->GetCount() && PointerHeld != nullptr; ++i)
            RaiseDynamic(PointerHeld, m);
        panVelocity = Lerp(panVelocity, 0.0f, Time::deltaTime() * 8.0f);
        if (std::fabs(panVelocity) < 0.05f)
            panVelocity = 0.0f;
        if (PanFingers()->GetCount() > 0)
        {
            if (ScreenToWorld2D(m).y > 0.0f)
            {
                panVelocity = Lerp(panVelocity, n.x, Time::deltaTime() * 16.0f);
                PanBy(n, 1.0f);
            }
            else
            {
                PanBy(Vector2{panVelocity, 0}, 1.0f);
                if (LowerAreaDragged != nullptr)
                    RaiseDynamic(LowerAreaDragged, n);
            }
            if (Touches()->GetCount() == 0 && PointerHeld != nullptr)
                RaiseDynamic(PointerHeld, m);
            return;
        }
        PanBy(Vector2{panVelocity, 0}, 1.0f);
        return;
    }

    const int32_t count = VivovEngine::Input::touchCount();
    auto findTouch = [count](int32_t fingerId, VivovEngine::Touch& out) {
        for (int32_t i = 0; i < count; ++i)
        {
            out = VivovEngine::Input::GetTouch(i);
            if (out.fingerId() == fingerId)
                return true;
        }
        return false;
    };
    for (int32_t i = 0; i < Touches()->GetCount(); ++i)
    {
        VivovEngine::Touch t;
        if (findTouch(Touches()->Get(i)->PointerId, t))
        {
            EdgeScroll(t.position());
            if (PointerHeld != nullptr)
                RaiseDynamic(PointerHeld, t.position());
        }
    }
    panVelocity = Lerp(panVelocity, 0.0f, Time::deltaTime() * 8.0f);
    if (std::fabs(panVelocity) < 0.05f)
        panVelocity = 0.0f;
    if (PanFingers()->GetCount() > 0)
    {
        VivovEngine::Touch t;
        if (!findTouch(PanFingers()->Get(0), t))
            return;
        float factor = Time::deltaTime() / t.deltaTime();
        if (std::isnan(factor) || std::isinf(factor))
            factor = 1.0f;
        const Vector2 d{t.deltaPosition().x * factor, t.deltaPosition().y * factor};
        if (ScreenToWorld2D(t.position()).y > 0.0f)
        {
            panVelocity = Lerp(panVelocity, -d.x, Time::deltaTime() * 16.0f);
            PanBy(Negate(d), 1.0f);
        }
        else
        {
            PanBy(Vector2{panVelocity, 0}, 1.0f);
            if (LowerAreaDragged != nullptr)
                RaiseDynamic(LowerAreaDragged, Negate(d));
        }
        if (Touches()->GetCount() == 0 && PointerHeld != nullptr)
            RaiseDynamic(PointerHeld, t.position());
        return;
    }
    PanBy(Vector2{panVelocity, 0}, 1.0f);
}

void BRCameraManager::PanBy(Vector2 screenDelta, float speed)
{
    const int32_t frame = Time::renderedFrameCount();
    if (lastPanFrame == frame)
        return;
    lastPanFrame = frame;
    if (currentRoom == nullptr)
        return;
    targetX += ScreenToWorld2D(screenDelta).x - ScreenToWorld2D(Vector2{0, 0}).x;
    if (currentRoom->FixedCamera)
        return;
    const float half = HalfViewWidth();
    targetX = ClampViewToRoom(targetX, currentRoom->MinX, currentRoom->MaxX, half);
    VivovEngine::Transform* ct = get_CameraTransform();
    if (!Live(ct))
        return;
    const Vector3 p = ct->position();
    ct->set_position(Vector3{Lerp(p.x, targetX, speed * 60.0f * Time::deltaTime()), p.y, p.z});
    currentRoom->CameraX = ct->position().x;
    ReportCameraX();
}

bool BRCameraManager::EdgeScroll(Vector2 screenPoint)
{
    // Without a room there is nothing to scroll in (a finger can hold an object before the first
    // room is entered).
    if (currentRoom == nullptr || currentRoom->FixedCamera)
        return false;
    const int32_t frame = Time::renderedFrameCount();
    if (lastEdgeScrollFrame == frame)
        return false;
    lastEdgeScrollFrame = frame;
    if (ScreenToWorld2D(screenPoint).y < 0.0f)
        return false;
    const float s = edgeScrollSpeed;
    const float x = screenPoint.x;
    const float width = static_cast<float>(VivovEngine::Screen::width());
    float g = 0.0f;
    if (x < 100.0f)
    {
        const float depth = (100.0f - x) / 100.0f;
        g = -s * depth * depth;
    }
    else if (x > width - 100.0f)
    {
        const float depth = (x - (width - 100.0f)) / 100.0f;
        g = s * depth * depth;
    }
    else
    {
        return false;
    }
    VivovEngine::Transform* ct = get_CameraTransform();
    if (!Live(ct))
        return false;
    const Vector3 p = ct->position();
    const float half = HalfViewWidth();
    const float target = ClampViewToRoom(p.x + s * g, currentRoom->MinX, currentRoom->MaxX, half);
    const float t = Clamp(Time::deltaTime() * 30.0f, 0.0f, 1.0f);
    ct->set_position(Vector3{p.x + (target - p.x) * t, p.y, p.z});
    targetX = ct->position().x;
    currentRoom->CameraX = targetX;
    ReportCameraX();
    return true;
}

// ---- rooms -------------------------------------------------------------------------------------

void BRCameraManager::MoveToRoom(Room* room, float cameraPosition, float delay)
{
    if (Interaction().reportRoom != nullptr)
    {
        if (room == nullptr)
            Managed::RaiseNullReference();
        if (analyticsRoom != nullptr)
            timeInPreviousRoom = Time::time() - roomEnterTime;
        analyticsRoom = room;
        roomEnterTime = Time::time();
        Interaction().reportRoom(room->Name, timeInPreviousRoom);
    }
    RoomTable* table = RoomTable::Instance();
    if (table != nullptr && table->IsFirstRoom(room))
        DropAllDragged();
    AppManager* app = AppManager::Instance();
    if (Live(app))
        app->DelayedCalls()->Remove(InteractionHandler::Create(this, &BRCameraManager::CompletePendingMove));
    if (currentRoom != nullptr && table != nullptr && !table->IsFirstRoom(currentRoom) && room != nullptr && !currentRoom->SameName(room) &&
        Interaction().rememberLeftRoom != nullptr)
    {
        VivovEngine::Transform* ct = get_CameraTransform();
        const float camX = Live(ct) ? ct->position().x : currentRoom->CameraX;
        const float span = currentRoom->MaxX - currentRoom->MinX;
        const float rel = span != 0.0f ? Clamp((camX - currentRoom->MinX) / span, 0.0f, 1.0f) : 0.0f;
        Interaction().rememberLeftRoom(currentRoom->Name, rel);
    }
    if (delay != 0.0f)
    {
        pendingRoom = room;
        pendingCameraPosition = cameraPosition;
        if (Live(app))
            app->DelayedCalls()->Add(InteractionHandler::Create(this, &BRCameraManager::CompletePendingMove), false, delay);
        return;
    }
    if (room == nullptr)
        Managed::RaiseNullReference();
    Room* resolved = table != nullptr ? table->FindRoom(room) : nullptr;
    if (cameraPosition == -0.1f && resolved != nullptr && resolved == currentRoom)
        return;
    if (resolved == nullptr)
    {
        GameLog::Log(std::string(kUnknownRoomText));
        return;
    }
    currentRoom = resolved;
    currentRoomEntry = nullptr;
    Managed::List<RoomContent*>* contents = RoomContent::All();
    for (int32_t i = 0; i < contents->GetCount(); ++i)
    {
        RoomContent* c = contents->Get(i);
        if (c != nullptr && c->RoomRef != nullptr && c->RoomRef->SameName(currentRoom))
        {
            currentRoomEntry = c;
            break;
        }
    }
    RaiseRoomChanged();
    ApplyRoom(resolved, cameraPosition);
    if (RoomEntered != nullptr)
        RoomEntered->Invoke(currentRoom);
}

void BRCameraManager::CompletePendingMove(Managed::ManagedObject*)
{
    if (AppManager* app = AppManager::Instance(); Live(app))
        app->DelayedCalls()->Remove(InteractionHandler::Create(this, &BRCameraManager::CompletePendingMove));
    RoomTable* table = RoomTable::Instance();
    Room* room = (table != nullptr && pendingRoom != nullptr) ? table->FindRoom(pendingRoom) : nullptr;
    pendingRoom = room;
    if (room != nullptr && room == currentRoom)
        return;
    if (room == nullptr)
    {
        GameLog::Log(std::string(kUnknownRoomText));
        return;
    }
    currentRoom = room;
    RaiseRoomChanged();
    ApplyRoom(room, pendingCameraPosition);
    if (RoomEntered != nullptr)
        RoomEntered->Invoke(room);
}

bool BRCameraManager::MoveToNamedRoom(Managed::String* name, float cameraPosition, float delay)
{
    RoomTable* table = RoomTable::Instance();
    if (table == nullptr || table->rooms == nullptr)
        return false;
    for (int32_t i = 0; i < table->rooms->GetLength(); ++i)
    {
        Room* r = table->rooms->GetUnchecked(i);
        if (r != nullptr && r->Name != nullptr && name != nullptr && r->Name->View() == name->View())
        {
            MoveToRoom(r, cameraPosition, delay);
            return true;
        }
    }
    return false;
}

void BRCameraManager::RaiseRoomChanged()
{
    if (RoomChanged != nullptr)
        RaiseDynamic(RoomChanged, currentRoom);
}

namespace
{
// The viewport of a room: full when the screen is narrower than the room, else a centred band.
bool RoomViewport(Room* room, VivovEngine::Camera* cam, bool approximate, VivovEngine::Rect& out)
{
    const float screenAspect = static_cast<float>(VivovEngine::Screen::width()) / static_cast<float>(VivovEngine::Screen::height());
    const float roomAspect = (room->MaxX - room->MinX) / (cam->orthographicSize() * 2.0f);
    if (approximate && VivovEngine::Mathf::Approximately(screenAspect, roomAspect))
    {
        out = VivovEngine::Rect(0, 0, 1, 1);
        return true;
    }
    if (screenAspect < roomAspect)
    {
        out = VivovEngine::Rect(0, 0, 1, 1);
        return true;
    }
    if (screenAspect > roomAspect)
    {
        const float w = roomAspect / screenAspect;
        out = VivovEngine::Rect((1.0f - w) / 2.0f, 0, w, 1);
        return true;
    }
    return false;
}
} // namespace

void BRCameraManager::ApplyRoom(Room* room, float cameraPosition)
{
    VivovEngine::Transform* ct = get_CameraTransform();
    VivovEngine::Camera* cam = Live(ct) ? ct->GetComponent<VivovEngine::Camera>() : nullptr;
    VivovEngine::Rect viewport;
    if (Live(cam) && RoomViewport(room, cam, false, viewport))
        cam->set_rect(viewport);
    if (cameraPosition >= 0.0f)
        currentRoom->CameraX = room->MinX + (room->MaxX - room->MinX) * Clamp(cameraPosition, 0.0f, 1.0f);
    const float half = HalfViewWidth();
    currentRoom->CameraX = ClampViewToRoom(currentRoom->CameraX, room->MinX, room->MaxX, half);
    if (!Live(ct))
        return;
    const Vector3 p = ct->position();
    ct->set_position(Vector3{currentRoom->CameraX, p.y, p.z});
    targetX = ct->position().x;
    ReportCameraX();
}

void BRCameraManager::FitViewportToRoom()
{
    VivovEngine::Camera* cam = get_Camera();
    if (currentRoom == nullptr || !Live(cam))
        return;
    VivovEngine::Rect viewport;
    if (RoomViewport(currentRoom, cam, true, viewport))
        cam->set_rect(viewport);
}

// ---- camera set-up -----------------------------------------------------------------------------

void BRCameraManager::OnSaving(Managed::ManagedObject*)
{
    // A save stores the world as it rests: no finger holds anything in it.
    DropAllDragged();
}

void BRCameraManager::SetupCamera()
{
    if (Saves().addSaving != nullptr)
        Saves().addSaving(InteractionHandler::Create(this, &BRCameraManager::OnSaving));
    VivovEngine::Camera* main = VivovEngine::Camera::main();
    if (!Live(main))
    {
        GameLog::LogWarning(std::string("Camera: no main camera to set up"));
        return;
    }
    const float aspect = static_cast<float>(VivovEngine::Screen::width()) / static_cast<float>(VivovEngine::Screen::height());
    if (aspect > 1.7777778f)
    {
        const float w = 1.7777778f / aspect;
        main->set_rect(VivovEngine::Rect((1.0f - w) * 0.5f, 0, w, 1));
    }
    auto* go = VivovEngine::GameObject::Create(Managed::String::New(kOverlayCameraName));
    go->transform()->SetParent(main->transform());
    go->transform()->set_localPosition(Vector3{0, 0, 0});
    auto* overlay = go->AddComponent<VivovEngine::Camera>();
    overlay->set_orthographic(true);
    overlay->set_orthographicSize(main->orthographicSize());
    overlay->set_clearFlags(4);
    overlay->set_depth(main->depth() + 1.0f);
    overlay->set_cullingMask(2);
    main->set_cullingMask(main->cullingMask() & ~2);
    overlay->set_useOcclusionCulling(false);
    overlay->set_allowHDR(false);
    overlay->set_allowMSAA(false);
    overlay->set_farClipPlane(main->farClipPlane());
}

void BRCameraManager::ShakeCamera()
{
    if (CameraRig* rig = get_CameraRig(); Live(rig))
        rig->Shake();
}
} // namespace GameFramework
