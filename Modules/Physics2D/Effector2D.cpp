#include "Modules/Physics2D/Effector2D.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/PlatformEffector2D.h"
#include "Modules/Physics2D/SurfaceEffector2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kEffectorDegToRad = 0.017453292f;
constexpr float kEffectorEpsilon = 1.1920929e-7f;
constexpr float kEffectorLimit = 1000000.0f;
constexpr float kEffectorAngleLimit = 359.9999f;

float ClampEffectorValue(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

// The world manifold of a contact with its normal pointing from the effector to the other body.
bool EffectorNormal(const EffectorContact& record, b2WorldManifold& world, b2Vec2& normal)
{
    b2Contact* c = record.contact;
    if (c->GetManifold()->pointCount == 0)
        return false;
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    world.Initialize(c->GetManifold(), fa->GetBody()->GetTransform(), fa->GetShape()->m_radius, fb->GetBody()->GetTransform(),
                     fb->GetShape()->m_radius);
    normal = record.effectorIsFixtureA ? world.normal : -world.normal;
    return true;
}

void RemixContact(b2Contact* contact, bool friction, bool bounce)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    contact->SetFriction(friction ? std::sqrt(fa->GetFriction() * fb->GetFriction()) : 0.0f);
    contact->SetRestitution(bounce ? std::max(fa->GetRestitution(), fb->GetRestitution()) : 0.0f);
}
} // namespace

// ---- Effector2D ----

Effector2D::~Effector2D()
{
    if (PhysicsScene2D* scene = GetScene())
        scene->UnregisterEffector(this);
}

PhysicsScene2D* Effector2D::GetScene() const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && m_SceneHandle >= 0 ? manager->GetPhysicsScene(m_SceneHandle) : nullptr;
}

void Effector2D::Reset()
{
    Super::Reset();
    m_UseColliderMask = true;
    m_ColliderMask.m_Bits = 0xFFFFFFFFu;
}

void Effector2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode == 0 || (mode & 0x14) != 0)
        Refresh();
}

void Effector2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    PhysicsScene2D* scene = manager != nullptr ? manager->GetPhysicsSceneForGameObject(GetGameObject()) : nullptr;
    if (PhysicsScene2D* old = GetScene())
        old->UnregisterEffector(this);
    m_SceneHandle = scene != nullptr ? scene->GetHandle() : -1;
    if (scene != nullptr && TracksContacts())
        scene->RegisterEffector(this);
}

void Effector2D::RemoveFromManager()
{
    if (PhysicsScene2D* scene = GetScene())
        scene->UnregisterEffector(this);
    m_SceneHandle = -1;
}

void Effector2D::SetUseColliderMask(bool value)
{
    m_UseColliderMask = value;
    Refresh();
}

void Effector2D::SetColliderMask(int32_t mask)
{
    m_ColliderMask.m_Bits = static_cast<uint32_t>(mask);
    Refresh();
}

Effector2D* Effector2D::FindEffector(const Collider2D* collider)
{
    GameObject* go = collider != nullptr ? collider->GetGameObject() : nullptr;
    if (go == nullptr)
        return nullptr;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* c = go->GetComponentPtrAtIndex(i);
        if (c != nullptr && c->IsDerivedFrom(&NativeType::Effector2D))
            return static_cast<Effector2D*>(c);
    }
    return nullptr;
}

void Effector2D::DisableContactForLife(b2Contact* contact)
{
    contact->SetEnabled(false);
    Physics2D::SetDisabledMark(contact, true);
}

void Effector2D::DispatchContactBegin(b2Contact* contact)
{
    for (int side = 0; side < 2; ++side)
    {
        bool isA = side == 0;
        b2Fixture* own = isA ? contact->GetFixtureA() : contact->GetFixtureB();
        b2Fixture* other = isA ? contact->GetFixtureB() : contact->GetFixtureA();
        Collider2D* collider = GetFixtureCollider(own);
        if (collider == nullptr || !collider->GetUsedByEffector())
            continue;
        Effector2D* effector = FindEffector(collider);
        if (effector == nullptr)
            continue;
        EffectorContact record;
        record.effectorBody = collider->GetFirstShapeBody();
        record.effectorCollider = collider;
        record.effectorFixture = own;
        record.effectorChildIndex = isA ? contact->GetChildIndexA() : contact->GetChildIndexB();
        record.otherBody = other->GetBody();
        record.otherCollider = GetFixtureCollider(other);
        record.otherFixture = other;
        record.otherChildIndex = isA ? contact->GetChildIndexB() : contact->GetChildIndexA();
        record.contact = contact;
        record.effectorIsFixtureA = isA;
        if (effector->TracksContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

void Effector2D::DispatchContactEnd(b2Contact* contact)
{
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        Effector2D* effector = FindEffector(GetFixtureCollider(fixture));
        if (effector == nullptr)
            continue;
        std::vector<EffectorContact>& list = effector->m_Contacts;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i].contact != contact)
                continue;
            list[i] = list.back();
            list.pop_back();
            break;
        }
    }
}

namespace
{
bool EffectorSideAllows(const Collider2D* c, const Collider2D* other)
{
    if (!c->GetUsedByEffector())
        return true;
    Effector2D* effector = Effector2D::FindEffector(c);
    if (effector == nullptr)
        return false;
    if (!effector->GetUseColliderMask())
        return true;
    if (effector->ExcludesCollider(other))
        return false;
    GameObject* go = other->GetGameObject();
    uint32_t layer = go != nullptr ? (go->GetLayer() & 31u) : 0u;
    return (static_cast<uint32_t>(effector->GetColliderMask()) & (1u << layer)) != 0;
}
} // namespace

bool Effector2D::AllowsCollision(const Collider2D* a, const Collider2D* b)
{
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    return EffectorSideAllows(a, b) && EffectorSideAllows(b, a);
}

void Effector2D::WakeRecordedBody(b2Body* body)
{
    if (body == nullptr)
        return;
    if (body->GetType() == b2_staticBody)
    {
        body->SetAwake(false);
        body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        body->SetAngularVelocity(0.0f);
    }
    else
    {
        body->SetAwake(true);
    }
}

void Effector2D::WakeRecordedBodies()
{
    for (const EffectorContact& record : m_Contacts)
        WakeRecordedBody(record.otherBody);
}

void Effector2D::Refresh()
{
    if (!GetEnabled())
        return;
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        Vivov::Component* c = go->GetComponentPtrAtIndex(i);
        if (c == nullptr || !c->IsDerivedFrom(&NativeType::Collider2D))
            continue;
        auto* collider = static_cast<Collider2D*>(c);
        if (collider->GetUsedByEffector() && collider->GetEnabled() && collider->GetShapeCount() > 0)
            colliders.push_back(collider);
    }
    if (colliders.empty())
        return;
    for (Collider2D* collider : colliders)
    {
        b2Body* body = collider->GetFirstShapeBody();
        if (body == nullptr || body->GetWorld()->IsLocked())
            continue;
        collider->RefilterShapes();
        WakeRecordedBody(body);
        // Friction and bounce of every contact of the body return to the mixed values.
        for (b2ContactEdge* e = body->GetContactList(); e != nullptr; e = e->next)
        {
            e->contact->ResetFriction();
            e->contact->ResetRestitution();
        }
    }
    WakeRecordedBodies();
}

// ---- AreaEffector2D ----

void AreaEffector2D::Reset()
{
    Super::Reset();
    m_ForceAngle = 0.0f;
    m_ForceMagnitude = 10.0f;
    m_ForceVariation = 0.0f;
    m_Drag = 0.0f;
    m_AngularDrag = 0.0f;
    m_ForceTarget = 0;
    m_UseGlobalAngle = false;
}

void AreaEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_ForceAngle = ClampEffectorValue(m_ForceAngle, -kEffectorAngleLimit, kEffectorAngleLimit);
    m_ForceMagnitude = ClampEffectorValue(m_ForceMagnitude, -kEffectorLimit, kEffectorLimit);
    m_ForceVariation = ClampEffectorValue(m_ForceVariation, -kEffectorLimit, kEffectorLimit);
    m_Drag = ClampEffectorValue(m_Drag, 0.0f, kEffectorLimit);
    m_AngularDrag = ClampEffectorValue(m_AngularDrag, 0.0f, kEffectorLimit);
    if (static_cast<uint32_t>(m_ForceTarget) > 1u)
        m_ForceTarget = 0;
}

void AreaEffector2D::SetForceAngle(float value)
{
    m_ForceAngle = ClampEffectorValue(value, -kEffectorAngleLimit, kEffectorAngleLimit);
}
void AreaEffector2D::SetForceMagnitude(float value)
{
    m_ForceMagnitude = ClampEffectorValue(value, -kEffectorLimit, kEffectorLimit);
}
void AreaEffector2D::SetForceVariation(float value)
{
    m_ForceVariation = ClampEffectorValue(value, -kEffectorLimit, kEffectorLimit);
}
void AreaEffector2D::SetDrag(float value)
{
    m_Drag = ClampEffectorValue(value, 0.0f, kEffectorLimit);
}
void AreaEffector2D::SetAngularDrag(float value)
{
    m_AngularDrag = ClampEffectorValue(value, 0.0f, kEffectorLimit);
}

void AreaEffector2D::ApplyEffector(float timeStep)
{
    float magnitude = m_ForceMagnitude + m_ForceVariation * m_Random.NextFloat();
    float angle = m_ForceAngle * kEffectorDegToRad;
    if (!m_UseGlobalAngle)
        if (Transform* t = TransformOfComponent(this))
            angle += ZAngleOfRotation(t->GetRotation());
    b2Vec2 force(magnitude * std::cos(angle), magnitude * std::sin(angle));
    std::sort(m_Contacts.begin(), m_Contacts.end(), [](const EffectorContact& a, const EffectorContact& b) {
        if (a.otherBody != b.otherBody)
            return std::less<b2Body*>()(a.otherBody, b.otherBody);
        return std::less<b2Fixture*>()(a.otherFixture, b.otherFixture);
    });
    for (size_t first = 0; first < m_Contacts.size();)
    {
        size_t last = first + 1;
        while (last < m_Contacts.size() && m_Contacts[last].otherBody == m_Contacts[first].otherBody)
            ++last;
        b2Body* body = m_Contacts[first].otherBody;
        if (body != nullptr && body->GetType() == b2_dynamicBody)
        {
            b2Vec2 point = body->GetWorldCenter();
            if (m_ForceTarget == 1)
            {
                b2AABB bounds;
                bool any = false;
                for (size_t i = first; i < last; ++i)
                {
                    b2AABB box;
                    m_Contacts[i].otherFixture->GetShape()->ComputeAABB(&box, body->GetTransform(), m_Contacts[i].otherChildIndex);
                    if (any)
                        bounds.Combine(box);
                    else
                        bounds = box;
                    any = true;
                }
                point = bounds.GetCenter();
            }
            body->ApplyForce(force, point, true);
            if (m_Drag > 0.0f)
                body->SetLinearVelocity((1.0f / (m_Drag * timeStep + 1.0f)) * body->GetLinearVelocity());
            if (m_AngularDrag > 0.0f && !body->IsFixedRotation())
                body->SetAngularVelocity(body->GetAngularVelocity() * (1.0f / (m_AngularDrag * timeStep + 1.0f)));
        }
        first = last;
    }
}

// ---- SurfaceEffector2D ----

void SurfaceEffector2D::Reset()
{
    Super::Reset();
    m_Speed = 1.0f;
    m_SpeedVariation = 0.0f;
    m_ForceScale = 0.1f;
    m_UseContactForce = false;
    m_UseFriction = true;
    m_UseBounce = true;
}

void SurfaceEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Speed = ClampEffectorValue(m_Speed, -kEffectorLimit, kEffectorLimit);
    m_SpeedVariation = ClampEffectorValue(m_SpeedVariation, -kEffectorLimit, kEffectorLimit);
    m_ForceScale = ClampEffectorValue(m_ForceScale, 0.0f, 1.0f);
}

void SurfaceEffector2D::SetSpeed(float value)
{
    m_Speed = ClampEffectorValue(value, -kEffectorLimit, kEffectorLimit);
}
void SurfaceEffector2D::SetSpeedVariation(float value)
{
    m_SpeedVariation = ClampEffectorValue(value, -kEffectorLimit, kEffectorLimit);
}
void SurfaceEffector2D::SetForceScale(float value)
{
    m_ForceScale = ClampEffectorValue(value, 0.0f, 1.0f);
}

void SurfaceEffector2D::RemixRecordedContacts()
{
    for (const EffectorContact& record : m_Contacts)
        RemixContact(record.contact, m_UseFriction, m_UseBounce);
}

void SurfaceEffector2D::SetUseFriction(bool value)
{
    m_UseFriction = value;
    RemixRecordedContacts();
}

void SurfaceEffector2D::SetUseBounce(bool value)
{
    m_UseBounce = value;
    RemixRecordedContacts();
}

void SurfaceEffector2D::OnContactBegin(EffectorContact& record)
{
    if (!m_UseFriction)
        record.contact->SetFriction(0.0f);
    if (!m_UseBounce)
        record.contact->SetRestitution(0.0f);
}

void SurfaceEffector2D::ApplyEffector(float)
{
    for (const EffectorContact& record : m_Contacts)
    {
        b2WorldManifold world;
        b2Vec2 n;
        bool hasNormal = EffectorNormal(record, world, n);
        float r = m_Random.NextFloat();
        b2Body* body = record.otherBody;
        if (!hasNormal || body == nullptr || body->GetType() != b2_dynamicBody)
            continue;
        b2Vec2 tangent(n.y, -n.x);
        b2Vec2 point = m_UseContactForce ? world.points[0] : body->GetWorldCenter();
        body->SetAwake(true);
        float j = body->GetMass() * m_ForceScale * ((m_Speed + m_SpeedVariation * r) - b2Dot(body->GetLinearVelocity(), tangent));
        body->ApplyLinearImpulse(j * tangent, point, true);
    }
}

// ---- PlatformEffector2D ----

void PlatformEffector2D::Reset()
{
    Super::Reset();
    m_UseOneWay = true;
    m_UseOneWayGrouping = false;
    m_UseSideFriction = false;
    m_UseSideBounce = false;
    m_SurfaceArc = 180.0f;
    m_SideArc = 1.0f;
    m_RotationalOffset = 0.0f;
}

void PlatformEffector2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_SurfaceArc = std::isfinite(m_SurfaceArc) && m_SurfaceArc >= 0.0f ? std::min(m_SurfaceArc, 360.0f) : 0.0f;
    m_SideArc = std::isfinite(m_SideArc) && m_SideArc >= 0.0f ? std::min(m_SideArc, 180.0f) : 0.0f;
    m_RotationalOffset =
        std::isfinite(m_RotationalOffset) ? ClampEffectorValue(m_RotationalOffset, -kEffectorAngleLimit, kEffectorAngleLimit) : 0.0f;
}

void PlatformEffector2D::SetUseOneWay(bool value)
{
    m_UseOneWay = value;
    Refresh();
}
void PlatformEffector2D::SetUseOneWayGrouping(bool value)
{
    m_UseOneWayGrouping = value;
    Refresh();
}
void PlatformEffector2D::SetUseSideFriction(bool value)
{
    m_UseSideFriction = value;
    Refresh();
}
void PlatformEffector2D::SetUseSideBounce(bool value)
{
    m_UseSideBounce = value;
    Refresh();
}
void PlatformEffector2D::SetSurfaceArc(float value)
{
    m_SurfaceArc = ClampEffectorValue(value, 0.0f, 360.0f);
    Refresh();
}
void PlatformEffector2D::SetSideArc(float value)
{
    m_SideArc = ClampEffectorValue(value, 0.0f, 180.0f);
    Refresh();
}
void PlatformEffector2D::SetRotationalOffset(float value)
{
    m_RotationalOffset = ClampEffectorValue(value, -kEffectorAngleLimit, kEffectorAngleLimit);
    Refresh();
}

void PlatformEffector2D::OnContactBegin(EffectorContact& record)
{
    if (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce)
        return;
    b2Contact* contact = record.contact;
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        return;
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
    {
        // All colliders of one body pass through together.
        for (b2ContactEdge* e = record.otherBody->GetContactList(); e != nullptr; e = e->next)
        {
            if (e->contact == contact || !Physics2D::HasDisabledMark(e->contact))
                continue;
            Collider2D* ca = GetFixtureCollider(e->contact->GetFixtureA());
            Collider2D* cb = GetFixtureCollider(e->contact->GetFixtureB());
            if ((ca != nullptr && ca->GetUsedByEffector() && FindEffector(ca) == this) ||
                (cb != nullptr && cb->GetUsedByEffector() && FindEffector(cb) == this))
            {
                DisableContactForLife(contact);
                break;
            }
        }
    }
    if (Physics2D::HasDisabledMark(contact))
        return;
    if (m_UseOneWay && m_SurfaceArc < kEffectorEpsilon)
    {
        DisableContactForLife(contact);
        return;
    }
    Transform* t = TransformOfComponent(this);
    if (t == nullptr)
        return;
    float theta = m_RotationalOffset * kEffectorDegToRad;
    Vector3f up3 = t->GetLocalToWorldMatrix().MultiplyVector3(Vector3f(-std::sin(theta), std::cos(theta), 0.0f));
    b2Vec2 up(up3.x, up3.y);
    float length = up.Length();
    if (length < kEffectorEpsilon)
        return;
    up *= 1.0f / length;
    b2WorldManifold world;
    b2Vec2 n;
    if (!EffectorNormal(record, world, n))
        return;
    if (m_UseOneWay)
    {
        float c = std::cos(m_SurfaceArc * 0.5f * kEffectorDegToRad);
        float d = b2Dot(up, n);
        if (d < c && std::fabs(d - c) > 0.000001f)
        {
            DisableContactForLife(contact);
            return;
        }
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    float s = n.x * up.y - n.y * up.x;
    float k = std::cos(m_SideArc * 0.5f * kEffectorDegToRad);
    if (s >= -k && s <= k)
    {
        RemixContact(contact, true, true);
        return;
    }
    if (!m_UseSideFriction)
        contact->SetFriction(0.0f);
    if (!m_UseSideBounce)
        contact->SetRestitution(0.0f);
}

void PlatformEffector2D::Refresh()
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive())
        return;
    WakeRecordedBodies();
    // Every recorded contact is destroyed so that the world finds it anew and it is decided afresh.
    std::vector<b2Contact*> contacts;
    for (const EffectorContact& record : m_Contacts)
        contacts.push_back(record.contact);
    std::sort(contacts.begin(), contacts.end());
    contacts.erase(std::unique(contacts.begin(), contacts.end()), contacts.end());
    if (!contacts.empty())
    {
        b2World* world = contacts[0]->GetFixtureA()->GetBody()->GetWorld();
        // The library may not change its contacts in the middle of a step.
        if (!world->IsLocked())
        {
            auto& manager = const_cast<b2ContactManager&>(world->GetContactManager());
            for (b2Contact* c : contacts)
                manager.Destroy(c);
        }
    }
    Effector2D::Refresh();
}
