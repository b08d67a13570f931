#include "Modules/Physics2D/PhysicsManager2D.h"

#include <cmath>

#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsQuery2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
PhysicsManager2D* g_Manager = nullptr;
Collision2DFactory g_Collision2DFactory = nullptr;

Transform* TransformFromAccess(const TransformAccess& a)
{
    return a.hierarchy != nullptr ? a.hierarchy->owner[a.index] : nullptr;
}

Quaternionf RotZ(float a)
{
    return Quaternionf(0.0f, 0.0f, std::sin(a * 0.5f), std::cos(a * 0.5f));
}

Quaternionf Mul(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

double CurrentFixedTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedTime().curFrameTime : 0.0;
}

void Physics2DFixedUpdateEntry()
{
    PhysicsManager2D* m = GetPhysicsManager2D();
    if (m == nullptr || !m->IsRegistered())
        return;
    if (IsWorldPlayingThisFrame())
        m->FixedUpdate();
    else
        m->SyncTransforms();
}

void Physics2DUpdateEntry()
{
    PhysicsManager2D* m = GetPhysicsManager2D();
    if (m != nullptr && m->IsRegistered() && IsWorldPlayingThisFrame())
        m->Update();
}

bool Finite2(float a, float b, float c)
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}
} // namespace

PhysicsManager2D* GetPhysicsManager2D()
{
    return g_Manager;
}

void SetCollision2DFactory(Collision2DFactory factory)
{
    g_Collision2DFactory = factory;
}

void InitializePhysics2DModule()
{
    if (g_Manager != nullptr)
        return;
    Physics2D::InstallContactTable();
    g_Manager = new PhysicsManager2D(kMemPhysics2D);
    SetIPhysics2D(g_Manager);
}

void CleanupPhysics2DModule()
{
    if (g_Manager == nullptr)
        return;
    SetIPhysics2D(nullptr);
    delete g_Manager;
    g_Manager = nullptr;
}

PhysicsManager2D::PhysicsManager2D(MemLabelId label) : m_Label(label)
{
}

PhysicsManager2D::~PhysicsManager2D()
{
    Unregister();
    for (auto& s : m_Scenes)
        delete s.second;
    m_Scenes.clear();
}

void PhysicsManager2D::Register()
{
    if (IsRegistered())
        return;
    SetPlayerLoopSlot(kPlayerLoop_FixedUpdate_Physics2DFixedUpdate, &Physics2DFixedUpdateEntry);
    SetPlayerLoopSlot(kPlayerLoop_PreUpdate_Physics2DUpdate, &Physics2DUpdateEntry);
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
    {
        m_RigidbodyT = d->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_T", TransformChangeDispatch::kPosition);
        m_RigidbodyR = d->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_R", TransformChangeDispatch::kRotation);
        m_RigidbodyS = d->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_S", TransformChangeDispatch::kScale);
        m_RigidbodyAnim = d->RegisterSystem("m_RigidbodyTransformChangeSystemHandle_Anim", TransformChangeDispatch::kPhysicsAnimation);
        m_ColliderTRS = d->RegisterSystem("m_ColliderTransformChangeSystemHandle_TRS",
                                          TransformChangeDispatch::kPosition | TransformChangeDispatch::kRotation |
                                              TransformChangeDispatch::kScale);
    }
    if (TransformHierarchyChangeDispatch* h = GetTransformHierarchyChangeDispatchPtr())
    {
        m_RigidbodyHierarchy = h->RegisterSystem("m_RigidbodyTransformChangeParentHierarchy",
                                                 TransformHierarchyChangeDispatch::kParentChanged, &RigidbodyHierarchyChanged);
        m_ColliderHierarchy = h->RegisterSystem("m_ColliderTransformChangeParentHierarchy",
                                                TransformHierarchyChangeDispatch::kParentChanged, &ColliderHierarchyChanged);
    }
    m_DefaultSceneHandle = CreatePhysicsScene();
}

void PhysicsManager2D::Unregister()
{
    ReleaseCachedReports();
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
    {
        for (TransformChangeDispatch::Handle* h : {&m_RigidbodyT, &m_RigidbodyR, &m_RigidbodyS, &m_RigidbodyAnim, &m_ColliderTRS})
            if (*h >= 0)
                d->UnregisterSystem(h);
    }
    if (TransformHierarchyChangeDispatch* d = GetTransformHierarchyChangeDispatchPtr())
    {
        if (m_RigidbodyHierarchy >= 0)
            d->UnregisterSystem(&m_RigidbodyHierarchy);
        if (m_ColliderHierarchy >= 0)
            d->UnregisterSystem(&m_ColliderHierarchy);
    }
    m_RigidbodyT = m_RigidbodyR = m_RigidbodyS = m_RigidbodyAnim = m_ColliderTRS = -1;
    m_RigidbodyHierarchy = m_ColliderHierarchy = -1;
    if (m_DefaultSceneHandle >= 0)
        DestroyPhysicsScene(m_DefaultSceneHandle);
    m_DefaultSceneHandle = -1;
}

int32_t PhysicsManager2D::CreatePhysicsScene()
{
    uint32_t handle = m_NextSceneHandle++;
    auto* scene = new PhysicsScene2D(m_Label, static_cast<int32_t>(handle));
    scene->CreateWorld();
    m_Scenes[handle] = scene;
    return static_cast<int32_t>(handle);
}

void PhysicsManager2D::DestroyPhysicsScene(int32_t handle)
{
    // An unknown handle is ignored.
    auto it = m_Scenes.find(static_cast<uint32_t>(handle));
    if (it == m_Scenes.end())
        return;
    delete it->second;
    m_Scenes.erase(it);
}

PhysicsScene2D* PhysicsManager2D::GetPhysicsScene(int32_t handle) const
{
    auto it = m_Scenes.find(static_cast<uint32_t>(handle));
    return it != m_Scenes.end() ? it->second : nullptr;
}

int32_t PhysicsManager2D::GetPhysicsSceneHandle(GameObject* gameObject) const
{
    // Loaded scenes keep the handle of their own 2D scene when they have one; everything else lives
    // in the default scene (its current handle, which changes when the manager registers again).
    Transform* t = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
    if (t != nullptr)
    {
        Transform* root = t->GetRoot();
        if (auto* scene = static_cast<RuntimeScene*>(root != nullptr ? root->GetOwnScene() : nullptr))
        {
            int32_t h = scene->GetPhysicsScene2D();
            if (h != 0 && GetPhysicsScene(h) != nullptr)
                return h;
        }
    }
    return m_DefaultSceneHandle;
}

PhysicsScene2D* PhysicsManager2D::GetPhysicsSceneForGameObject(GameObject* gameObject) const
{
    return GetPhysicsScene(GetPhysicsSceneHandle(gameObject));
}

void PhysicsManager2D::SetGravity(float x, float y)
{
    for (auto& s : m_Scenes)
    {
        b2World* world = s.second->GetWorld();
        if (world == nullptr)
            continue;
        world->SetGravity(b2Vec2(x, y));
        if (x == 0.0f && y == 0.0f)
            continue;
        for (b2Body* b = world->GetBodyList(); b != nullptr; b = b->GetNext())
            if (b->GetType() == b2_dynamicBody && b->GetGravityScale() != 0.0f)
                b->SetAwake(true);
    }
}

void PhysicsManager2D::ResetContactsOutsidePlay(int32_t handle)
{
    Physics2DSettings* settings = GetPhysics2DSettings();
    if (IsWorldPlaying() || settings == nullptr || !settings->GetAutoSimulation())
        return;
    PhysicsScene2D* scene = GetPhysicsScene(handle);
    if (scene == nullptr || scene->GetWorld() == nullptr || scene->GetWorld()->IsLocked())
        return;
    // The library keeps no queue of contacts to destroy: refiltering every fixture makes the next
    // step find the pairs anew.
    for (b2Body* b = scene->GetWorld()->GetBodyList(); b != nullptr; b = b->GetNext())
        for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
            f->Refilter();
}

void PhysicsManager2D::RecreateEmptyWorlds()
{
    for (auto& s : m_Scenes)
    {
        if (s.second->IsEmpty())
        {
            s.second->DestroyWorld();
            s.second->CreateWorld();
        }
    }
}

void PhysicsManager2D::ReleaseCachedReports()
{
    m_CachedCollisionHandle = 0;
    m_CachedContactArrayHandle = 0;
    m_CachedContactArrayLength = 0;
}

void PhysicsManager2D::RegisterCollider(Collider2D& collider)
{
    GameObject* go = collider.GetGameObject();
    if (go == nullptr)
        return;
    int32_t& count = m_ColliderMap[go->GetInstanceID()];
    if (++count != 1)
        return;
    Transform* t = go->QueryComponent<Transform>();
    if (t == nullptr || !t->HasHierarchy())
        return;
    TransformAccess a = t->GetTransformAccess();
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr(); d != nullptr && m_ColliderTRS >= 0)
        d->SetSystemInterested(*a.hierarchy, a.index, m_ColliderTRS, true);
    if (TransformHierarchyChangeDispatch* h = GetTransformHierarchyChangeDispatchPtr(); h != nullptr && m_ColliderHierarchy >= 0)
        h->SetSystemInterested(*a.hierarchy, a.index, m_ColliderHierarchy, true);
}

void PhysicsManager2D::UnregisterCollider(Collider2D& collider)
{
    GameObject* go = collider.GetGameObject();
    if (go == nullptr)
        return;
    auto it = m_ColliderMap.find(go->GetInstanceID());
    if (it == m_ColliderMap.end())
        return;
    if (--it->second > 0)
        return;
    m_ColliderMap.erase(it);
    Transform* t = go->QueryComponent<Transform>();
    if (t == nullptr || !t->HasHierarchy())
        return;
    TransformAccess a = t->GetTransformAccess();
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr(); d != nullptr && m_ColliderTRS >= 0)
        d->SetSystemInterested(*a.hierarchy, a.index, m_ColliderTRS, false);
    if (TransformHierarchyChangeDispatch* h = GetTransformHierarchyChangeDispatchPtr(); h != nullptr && m_ColliderHierarchy >= 0)
        h->SetSystemInterested(*a.hierarchy, a.index, m_ColliderHierarchy, false);
}

void PhysicsManager2D::RegisterRigidbodyTransform(Rigidbody2D& body, bool interested)
{
    Transform* t = TransformOfComponent(&body);
    if (t == nullptr || !t->HasHierarchy())
        return;
    TransformAccess a = t->GetTransformAccess();
    if (TransformChangeDispatch* d = GetTransformChangeDispatchPtr())
        for (TransformChangeDispatch::Handle h : {m_RigidbodyT, m_RigidbodyR, m_RigidbodyS, m_RigidbodyAnim})
            if (h >= 0)
                d->SetSystemInterested(*a.hierarchy, a.index, h, interested);
    if (TransformHierarchyChangeDispatch* h = GetTransformHierarchyChangeDispatchPtr(); h != nullptr && m_RigidbodyHierarchy >= 0)
        h->SetSystemInterested(*a.hierarchy, a.index, m_RigidbodyHierarchy, interested);
}

void PhysicsManager2D::SyncTransforms()
{
    SyncRigidbodyTransforms();
    SyncColliderTransforms();
}

void PhysicsManager2D::SyncRigidbodyTransforms()
{
    TransformChangeDispatch* d = GetTransformChangeDispatchPtr();
    if (d == nullptr || m_RigidbodyT < 0)
        return;
    // One mask per transform over the four systems, in first-delivered order.
    std::vector<std::pair<Transform*, uint32_t>> changed;
    std::unordered_map<Transform*, size_t> index;
    const TransformChangeDispatch::Handle systems[4] = {m_RigidbodyT, m_RigidbodyR, m_RigidbodyS, m_RigidbodyAnim};
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    for (int s = 0; s < 4; ++s)
    {
        accesses.clear();
        d->GetChangedTransforms(systems[s], accesses);
        for (const TransformAccess& a : accesses)
        {
            Transform* t = TransformFromAccess(a);
            if (t == nullptr)
                continue;
            auto it = index.find(t);
            if (it == index.end())
            {
                index.emplace(t, changed.size());
                changed.emplace_back(t, 1u << s);
            }
            else
            {
                changed[it->second].second |= 1u << s;
            }
        }
    }
    for (auto& [t, mask] : changed)
    {
        GameObject* go = t->GetGameObject();
        Rigidbody2D* rb = go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr;
        if (rb == nullptr || rb->GetBody() == nullptr)
            continue;
        b2Body* body = rb->GetBody();
        RigidbodyPoseState& pose = rb->GetPoseState();
        bool animated = (mask & 8u) != 0 && rb->GetBodyType() != kRigidbodyStatic;
        bool moved = (mask & 1u) != 0;
        bool rotated = (mask & 2u) != 0;
        bool teleported = false;
        if (moved || rotated)
        {
            Vector3f p;
            Quaternionf q;
            t->GetPositionAndRotation(p, q);
            bool positionChanged = moved;
            if (moved && pose.poseFlag && rb->GetInterpolation() == 1)
                positionChanged = std::fabs(p.x - pose.transformPose.position.x) > 0.0001f ||
                                  std::fabs(p.y - pose.transformPose.position.y) > 0.0001f;
            pose.transformPose.position = p;
            pose.transformPose.rotation = q;
            b2Vec2 position = body->GetPosition();
            float angle = body->GetAngle();
            if (moved)
                position.Set(p.x, p.y);
            if (rotated)
                angle = ZAngleOfRotation(q);
            if ((rotated || (moved && positionChanged)) && Finite2(position.x, position.y, angle) &&
                !body->GetWorld()->IsLocked())
            {
                body->SetTransform(position, angle);
                rb->UpdateAfterTeleport();
                rb->ApplyConstraints(false);
                teleported = true;
            }
        }
        if (!animated)
        {
            if (teleported)
            {
                pose.poseFlag = false;
                pose.previous = pose.transformPose;
                pose.current = pose.transformPose;
            }
            if (moved)
                rb->ApplyPendingLinearVelocity();
            if (rotated)
                rb->ApplyPendingAngularVelocity();
            // A move or turn carries the library joints along; a new scale changes their anchors.
            if ((mask & 4u) != 0)
                rb->RefreshJoints();
        }
    }
}

void PhysicsManager2D::SyncColliderTransforms()
{
    TransformChangeDispatch* d = GetTransformChangeDispatchPtr();
    if (d == nullptr || m_ColliderTRS < 0)
        return;
    dynamic_array<TransformAccess> accesses(kMemTempAlloc);
    d->GetChangedTransforms(m_ColliderTRS, accesses);
    for (const TransformAccess& a : accesses)
    {
        Transform* t = TransformFromAccess(a);
        GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        if (go == nullptr)
            continue;
        for (int i = 0; i < go->GetComponentCount(); ++i)
        {
            Vivov::Component* c = go->GetComponentPtrAtIndex(i);
            if (!c->IsDerivedFrom(&NativeType::Collider2D) || !c->GetEnabled())
                continue;
            auto* collider = static_cast<Collider2D*>(c);
            b2Body* body = nullptr;
            Matrix4x4f matrix;
            collider->FindBodyAndShapeMatrix(body, matrix, nullptr);
            Rigidbody2D* rb = body != nullptr ? GetBodyRigidbody(body) : nullptr;
            Transform* rbt = rb != nullptr ? TransformOfComponent(rb) : nullptr;
            Vector3f scale = rbt != nullptr ? rbt->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
            const Vector3f& cached = collider->GetBodyScale();
            float dx = scale.x - cached.x, dy = scale.y - cached.y, dz = scale.z - cached.z;
            if (dx * dx + dy * dy + dz * dz > 1e-10f || !CompareApproximately(matrix, collider->GetShapeMatrix(), 0.00001f))
                collider->RecreateShapes(nullptr);
        }
    }
}

void PhysicsManager2D::ClearTransformChanges()
{
    TransformChangeDispatch* d = GetTransformChangeDispatchPtr();
    if (d == nullptr)
        return;
    dynamic_array<TransformAccess> scratch(kMemTempAlloc);
    for (TransformChangeDispatch::Handle h : {m_RigidbodyT, m_RigidbodyR, m_RigidbodyS, m_RigidbodyAnim, m_ColliderTRS})
    {
        if (h < 0)
            continue;
        scratch.clear();
        d->GetChangedTransforms(h, scratch);
    }
}

void PhysicsManager2D::AutoSyncTransforms()
{
    if (GetAutoSyncTransforms())
        SyncTransforms();
}

void PhysicsManager2D::SetAutoSyncTransforms(bool value)
{
    if (Physics2DSettings* s = GetPhysics2DSettings())
        s->SetAutoSyncTransforms(value);
}

bool PhysicsManager2D::GetAutoSyncTransforms() const
{
    Physics2DSettings* s = GetPhysics2DSettings();
    return s != nullptr && s->GetAutoSyncTransforms();
}

void PhysicsManager2D::FixedUpdate()
{
    Physics2DSettings* s = GetPhysics2DSettings();
    if (s != nullptr && !s->GetAutoSimulation())
        return;
    TimeManager* time = GetTimeManagerPtr();
    Simulate(GetDefaultPhysicsScene(), time != nullptr ? time->GetFixedDeltaTime() : 0.02f);
}

bool PhysicsManager2D::Simulate(PhysicsScene2D* scene, float step)
{
    if (scene == nullptr || scene->IsEmpty())
        return true;
    if (step < 0.0f)
    {
        WarningString("2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.");
        return false;
    }
    if (scene->simulating)
    {
        WarningString("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run.");
        return false;
    }
    scene->simulating = true;
    SyncTransforms();
    scene->lastSimulationTime = CurrentFixedTime();
    scene->lastSimulationStep = step;
    // Previous poses (the serial form of the pose job).
    for (RigidbodyPoseState* record : scene->GetInterpolationList())
    {
        if (record == nullptr || record->owner == nullptr || !record->owner->GetSimulated())
            continue;
        if (record->owner->GetInterpolation() != 0)
        {
            record->previous = record->current;
            record->valid = true;
        }
        else
        {
            record->valid = false;
        }
    }
    Physics2DSettings* settings = GetPhysics2DSettings();
    scene->Step(settings != nullptr ? settings->GetVelocityIterations() : 8, settings != nullptr ? settings->GetPositionIterations() : 3, step);
    std::vector<RigidbodyPoseState*>& list = scene->GetInterpolationList();
    bool rebuild = scene->interpolationDirty;
    if (rebuild)
    {
        list.clear();
        list.reserve(scene->GetWorld()->GetBodyCount() > 0 ? scene->GetWorld()->GetBodyCount() - 1 : 0);
    }
    for (int depth = 0; depth < PhysicsScene2D::kDepthListCount; ++depth)
    {
        std::vector<Rigidbody2D*> bodies = scene->GetDepthList(depth);
        for (Rigidbody2D* rb : bodies)
        {
            b2Body* body = rb->GetBody();
            RigidbodyPoseState& pose = rb->GetPoseState();
            Rigidbody2D* parent = rb->GetParentRigidbody();
            if (rb->GetSimulated() && body != nullptr &&
                (parent != nullptr || (rb->GetBodyType() == kRigidbodyStatic && depth > 0) || body->IsAwake()))
            {
                Transform* t = TransformOfComponent(rb);
                if (t != nullptr)
                {
                    if (rb->GetBodyType() == kRigidbodyKinematic && parent != nullptr && parent->GetBody() != nullptr &&
                        parent->GetBody()->IsAwake())
                    {
                        Vector3f p;
                        Quaternionf q;
                        t->GetPositionAndRotation(p, q);
                        body->SetTransform(b2Vec2(p.x, p.y), ZAngleOfRotation(q));
                        rb->WakeBody();
                        pose.current.position = p;
                        pose.current.rotation = q;
                        pose.transformPose = pose.current;
                    }
                    else
                    {
                        if (!Finite2(body->GetPosition().x, body->GetPosition().y, body->GetAngle()))
                            rb->ResetInvalidPose();
                        Vector3f p;
                        Quaternionf q;
                        t->GetPositionAndRotation(p, q);
                        Quaternionf qq = q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
                        float c = 2.0f * std::atan2(qq.z, std::fabs(qq.w));
                        Quaternionf rotation = Mul(Mul(RotZ(body->GetAngle()), RotZ(-c)), q);
                        Vector3f position(body->GetPosition().x, body->GetPosition().y, p.z);
                        t->SetPositionAndRotation(position, rotation);
                        pose.current.position = position;
                        pose.current.rotation = rotation;
                        pose.transformPose = pose.current;
                    }
                }
            }
            rb->ApplyPendingLinearVelocity();
            rb->ApplyPendingAngularVelocity();
            rb->RestoreAfterMovePosition();
            rb->RestoreAfterMoveRotation();
            if (rebuild && rb->GetInterpolation() != 0)
            {
                pose.interpolationSlot = static_cast<int32_t>(list.size());
                list.push_back(&pose);
            }
        }
    }
    scene->interpolationDirty = false;
    ClearTransformChanges();
    scene->ApplyEffectors(step);
    scene->ProcessJointBreaks(step);
    if (PhysicsContacts2D* contacts = scene->GetContacts())
        contacts->ReportContacts(nullptr, IsWorldPlaying());
    scene->simulating = false;
    return true;
}

void PhysicsManager2D::Update()
{
    PhysicsScene2D* scene = GetDefaultPhysicsScene();
    if (scene == nullptr)
        return;
    double t0 = scene->lastSimulationTime;
    float h = scene->lastSimulationStep;
    std::vector<RigidbodyPoseState*>& list = scene->GetInterpolationList();
    if (scene->IsEmpty() || h < 1.1920929e-7f || list.empty())
        return;
    SyncTransforms();
    TimeManager* time = GetTimeManagerPtr();
    double now = time != nullptr ? time->GetActiveTime().curFrameTime : 0.0;
    double elapsed = now - t0;
    double f = elapsed / static_cast<double>(h);
    float fraction = static_cast<float>(f < 0.0 ? 0.0 : f > 1.0 ? 1.0 : f);
    for (RigidbodyPoseState* record : list)
    {
        if (record == nullptr || record->owner == nullptr)
            continue;
        Rigidbody2D* rb = record->owner;
        if (!rb->GetSimulated() || rb->GetInterpolation() == 0 || !record->valid || rb->GetBody() == nullptr || !rb->GetBody()->IsAwake())
            continue;
        if (rb->GetInterpolation() == 1)
        {
            record->transformPose.position.x = fraction * record->current.position.x + (1.0f - fraction) * record->previous.position.x;
            record->transformPose.position.y = fraction * record->current.position.y + (1.0f - fraction) * record->previous.position.y;
            record->transformPose.position.z = record->previous.position.z;
            record->transformPose.rotation = Slerp(record->previous.rotation, record->current.rotation, fraction);
        }
        else
        {
            Vector2f v = GetRigidbodyVelocity(*rb);
            float e = static_cast<float>(elapsed);
            record->transformPose.position.x = record->current.position.x + v.x * e;
            record->transformPose.position.y = record->current.position.y + v.y * e;
            record->transformPose.position.z = record->previous.position.z;
            record->transformPose.rotation = record->current.rotation;
        }
        if (Transform* t = TransformOfComponent(rb))
            t->SetPositionAndRotation(record->transformPose.position, record->transformPose.rotation);
        record->poseFlag = true;
    }
    ClearTransformChanges();
}

void* PhysicsManager2D::CreateCollision2D(const ContactRecord2D& record)
{
    if (g_Collision2DFactory == nullptr)
        return nullptr;
    Physics2DSettings* s = GetPhysics2DSettings();
    return g_Collision2DFactory(record, s != nullptr && s->GetReuseCollisionCallbacks(), &m_CachedCollisionHandle,
                                &m_CachedContactArrayHandle, &m_CachedContactArrayLength);
}

bool PhysicsManager2D::GetRayIntersection(int32_t handle, const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
                                          RaycastHit2D& hit, float distance)
{
    std::vector<RaycastHit2D> hits;
    PhysicsQuery2D::GetRayIntersection(GetPhysicsScene(handle), origin, direction, distance, layerMask, hits);
    if (hits.empty())
        return false;
    hit = hits[0];
    return true;
}

GameObject* PhysicsManager2D::GetHitGameObject(int32_t colliderInstanceID)
{
    Object* o = PPtrDereference(colliderInstanceID);
    if (o == nullptr || !o->IsDerivedFrom(&NativeType::Collider2D))
        return nullptr;
    auto* collider = static_cast<Collider2D*>(o);
    if (Rigidbody2D* rb = collider->GetAttachedRigidbody(false))
        return rb->GetGameObject();
    return collider->GetGameObject();
}

Vector2f PhysicsManager2D::GetRigidbodyVelocity(Rigidbody2D& body)
{
    if (body.GetBody() == nullptr || body.GetBodyType() == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    if (body.GetPoseState().positionMovePending)
        return body.GetPoseState().savedVelocity;
    b2Vec2 v = body.GetBody()->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

bool PhysicsManager2D::IsRigidbodyKinematic(const Rigidbody2D& body)
{
    return body.GetBodyType() == kRigidbodyKinematic;
}

void PhysicsManager2D::RigidbodyHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = TransformFromAccess(accesses[i]);
        GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        Rigidbody2D* rb = go != nullptr ? go->QueryComponent<Rigidbody2D>() : nullptr;
        if (rb == nullptr)
            continue;
        rb->FindParentRigidbody(nullptr);
        rb->UpdateDepthList();
        rb->GetPoseState().poseFlag = false;
    }
}

void PhysicsManager2D::ColliderHierarchyChanged(const TransformAccess* accesses, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* t = TransformFromAccess(accesses[i]);
        GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        if (go == nullptr)
            continue;
        for (int c = 0; c < go->GetComponentCount(); ++c)
        {
            Vivov::Component* comp = go->GetComponentPtrAtIndex(c);
            if (comp->IsDerivedFrom(&NativeType::Collider2D) && comp->GetEnabled() &&
                static_cast<Collider2D*>(comp)->IsAddedToManager())
            {
                static_cast<Collider2D*>(comp)->ReattachToRigidbody();
                break;
            }
        }
    }
}
