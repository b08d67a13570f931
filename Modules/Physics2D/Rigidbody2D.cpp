#include "Modules/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;

float Clamp(float v, float lo, float hi)
{
    if (!(v >= lo))
        return lo;
    return v > hi ? hi : v;
}

b2BodyType LibraryType(int32_t type)
{
    return type == kRigidbodyKinematic ? b2_kinematicBody : type == kRigidbodyStatic ? b2_staticBody : b2_dynamicBody;
}

bool Finite(float v)
{
    return std::isfinite(v);
}

void PutToSleep(b2Body* body)
{
    body->SetAwake(false);
    body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    body->SetAngularVelocity(0.0f);
}
} // namespace

Rigidbody2D::Rigidbody2D(MemLabelId label) : Vivov::Component(label)
{
    m_Pose.owner = this;
}

Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::Reset()
{
    Super::Reset();
    m_Simulated = true;
    m_UseAutoMass = false;
    m_UseFullKinematicContacts = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Constraints = 0;
    m_Interpolate = 0;
    m_SleepingMode = 1;
    m_CollisionDetection = 0;
    m_BodyType = kRigidbodyDynamic;
    m_Material = PPtr<PhysicsMaterial2D>();
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Mass = Clamp(m_Mass, 0.0001f, 1000000.0f);
    m_LinearDrag = Clamp(m_LinearDrag, 0.0f, 1000000.0f);
    m_AngularDrag = Clamp(m_AngularDrag, 0.0f, 1000000.0f);
    m_GravityScale = Clamp(m_GravityScale, -1000000.0f, 1000000.0f);
    if (m_Interpolate >= 3 || m_Interpolate < 0)
        m_Interpolate = 0;
    if (m_SleepingMode >= 3 || m_SleepingMode < 0)
        m_SleepingMode = 1;
    if (m_CollisionDetection >= 2 || m_CollisionDetection < 0)
        m_CollisionDetection = 0;
    if (m_BodyType >= 3 || m_BodyType < 0)
        m_BodyType = kRigidbodyDynamic;
}

void Rigidbody2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObject();
    if (go != nullptr && go->IsActive() && m_Body == nullptr)
        CreateBody();
    if (m_Body != nullptr && (mode & 0x7) == 0)
    {
        m_Body->SetEnabled(m_Simulated);
        SetBodyType(m_BodyType, true);
        if (m_UseAutoMass)
            ResetMassData();
        else
            SetMass(m_Mass);
        SetDrag(m_LinearDrag);
        SetAngularDrag(m_AngularDrag);
        SetGravityScale(m_GravityScale);
        ResetPoses();
        m_Body->SetBullet(m_CollisionDetection == 1);
        SetSleepMode(m_SleepingMode);
        if (m_SleepingMode == 0)
            WakeBody();
        else if ((mode & 0x8) != 0)
            SetAwake(m_SleepingMode == 2);
    }
    if ((mode & 0x4) != 0)
    {
        ReattachColliders();
        RefreshChildRigidbodies();
    }
    if (mode == 0 || (mode & 0x14) != 0)
    {
        SetMaterial(m_Material.GetInstanceID());
        RefreshAttachedColliders();
        FindParentRigidbody(nullptr);
    }
}

void Rigidbody2D::Deactivate(int32_t mode)
{
    DestroyBody(mode);
    Super::Deactivate(mode);
}

void Rigidbody2D::CreateBody()
{
    if (m_Body != nullptr)
        return;
    PhysicsManager2D* manager = GetPhysicsManager2D();
    GameObject* go = GetGameObject();
    if (manager == nullptr || go == nullptr)
        return;
    PhysicsScene2D* scene = manager->GetPhysicsSceneForGameObject(go);
    if (scene == nullptr || scene->GetWorld() == nullptr || scene->GetWorld()->IsLocked())
        return;
    b2BodyDef def;
    def.type = LibraryType(m_BodyType);
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    def.bullet = m_CollisionDetection == 1;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.enabled = m_Simulated;
    if (m_BodyType == kRigidbodyStatic)
    {
        def.allowSleep = true;
        def.awake = false;
    }
    else
    {
        def.allowSleep = m_SleepingMode != 0;
        def.awake = m_SleepingMode != 2;
    }
    Transform* t = TransformOfComponent(this);
    if (t != nullptr && go->IsActive())
    {
        Vector3f p;
        Quaternionf q;
        t->GetPositionAndRotation(p, q);
        float angle = ZAngleOfRotation(q);
        // The library refuses non-finite definitions: such a pose starts at the origin.
        if (Finite(p.x) && Finite(p.y) && Finite(angle))
        {
            def.position.Set(p.x, p.y);
            def.angle = angle;
        }
        m_Pose.current.position = p;
        m_Pose.current.rotation = q;
        m_Pose.transformPose = m_Pose.current;
    }
    m_Scene = scene;
    m_Body = scene->GetWorld()->CreateBody(&def);
    ResetMassData();
    ResetPoses();
    scene->AddRigidbody(this);
    manager->RegisterRigidbodyTransform(*this, true);
    FindParentRigidbody(nullptr);
}

void Rigidbody2D::DestroyBody(int32_t kind)
{
    if (m_Body == nullptr)
        return;
    if (m_Scene == nullptr || m_Scene->GetWorld() == nullptr || m_Scene->GetWorld()->IsLocked())
        return;
    if (kind != 2)
    {
        // First-level child rigid bodies find their parent again without this one.
        if (Transform* t = TransformOfComponent(this))
        {
            std::vector<Transform*> stack(t->GetChildrenInternal().begin(), t->GetChildrenInternal().end());
            while (!stack.empty())
            {
                Transform* c = stack.back();
                stack.pop_back();
                Rigidbody2D* child = c->GetGameObject() != nullptr ? c->GetGameObject()->QueryComponent<Rigidbody2D>() : nullptr;
                if (child != nullptr)
                    child->FindParentRigidbody(this);
                else
                    stack.insert(stack.end(), c->GetChildrenInternal().begin(), c->GetChildrenInternal().end());
            }
        }
    }
    if (m_Body->GetFixtureList() != nullptr)
    {
        std::vector<Collider2D*> colliders;
        GetAttachedColliders(colliders);
        GameObject* go = GetGameObject();
        for (Collider2D* c : colliders)
        {
            if (go != nullptr && go->IsActive())
                c->RecreateShapes(this);
            else
                c->DestroyShapes(Collider2D::kDeactivated, kind != 2);
        }
    }
    ApplyConstraints(true);
    // Colliders whose shapes are still on the body (they found no other body) let them go first, so
    // none keeps a fixture the world frees with the body.
    std::vector<Collider2D*> remaining;
    GetAttachedColliders(remaining);
    for (Collider2D* c : remaining)
        c->DestroyShapes(Collider2D::kDeactivated, false);
    // The joints on the body let their library joints go before the world frees them with it.
    std::vector<Joint2D*> joints;
    for (b2JointEdge* e = m_Body->GetJointList(); e != nullptr; e = e->next)
        if (Joint2D* joint = GetLibraryJointComponent(e->joint))
            joints.push_back(joint);
    for (Joint2D* joint : joints)
        joint->DestroyJoint();
    m_Scene->GetWorld()->DestroyBody(m_Body);
    m_Body = nullptr;
    m_FreezeJointX = m_FreezeJointY = nullptr;
    m_Scene->RemoveRigidbody(this);
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RegisterRigidbodyTransform(*this, false);
    m_Scene = nullptr;
    m_Parent = nullptr;
}

void Rigidbody2D::FindParentRigidbody(const Rigidbody2D* exclude)
{
    m_Parent = nullptr;
    if (m_BodyType == kRigidbodyStatic)
        return;
    Transform* t = TransformOfComponent(this);
    for (Transform* p = t != nullptr ? t->GetParent() : nullptr; p != nullptr; p = p->GetParent())
    {
        Rigidbody2D* rb = p->GetGameObject() != nullptr ? p->GetGameObject()->QueryComponent<Rigidbody2D>() : nullptr;
        if (rb != nullptr && rb != exclude)
        {
            m_Parent = rb;
            return;
        }
    }
}

Rigidbody2D* Rigidbody2D::FindRigidbodyForGameObject(GameObject* gameObject, const Rigidbody2D* exclude)
{
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody2D* own = gameObject->QueryComponent<Rigidbody2D>();
    if (own != nullptr && own != exclude && gameObject->IsActive())
        return own;
    Transform* t = gameObject->QueryComponent<Transform>();
    for (Transform* p = t != nullptr ? t->GetParent() : nullptr; p != nullptr; p = p->GetParent())
    {
        GameObject* g = p->GetGameObject();
        Rigidbody2D* rb = g != nullptr ? g->QueryComponent<Rigidbody2D>() : nullptr;
        if (rb != nullptr && rb != exclude && g->IsActive())
            return rb;
    }
    return nullptr;
}

int Rigidbody2D::GetAttachedColliders(std::vector<Collider2D*>& out) const
{
    if (m_Body == nullptr)
        return 0;
    size_t first = out.size();
    for (b2Fixture* f = m_Body->GetFixtureList(); f != nullptr; f = f->GetNext())
        if (Collider2D* c = GetFixtureCollider(f))
            out.push_back(c);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    out.erase(std::unique(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()), out.end());
    return static_cast<int>(out.size() - first);
}

void Rigidbody2D::RefreshAttachedColliders()
{
    if (m_Body == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* c : colliders)
    {
        if (!c->GetEnabled() || c->GetUsedByEffector() || c->GetShapeCount() == 0)
            continue;
        c->RefilterShapes();
        if (m_BodyType == kRigidbodyStatic)
            c->WakeTouchingBodies();
    }
    WakeBody();
}

void Rigidbody2D::ReattachColliders()
{
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return;
    std::vector<Transform*> stack;
    if (Transform* t = go->QueryComponent<Transform>())
        stack.push_back(t);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        GameObject* g = t->GetGameObject();
        if (g == nullptr || !g->IsActive())
            continue;
        for (int i = 0; i < g->GetComponentCount(); ++i)
        {
            Vivov::Component* c = g->GetComponentPtrAtIndex(i);
            if (c->IsDerivedFrom(&NativeType::Collider2D) && c->GetEnabled())
                static_cast<Collider2D*>(c)->AttachToRigidbody(this);
        }
        stack.insert(stack.end(), t->GetChildrenInternal().begin(), t->GetChildrenInternal().end());
    }
}

void Rigidbody2D::RefreshChildRigidbodies()
{
    Transform* t = TransformOfComponent(this);
    if (t == nullptr)
        return;
    std::vector<Transform*> stack(t->GetChildrenInternal().begin(), t->GetChildrenInternal().end());
    while (!stack.empty())
    {
        Transform* c = stack.back();
        stack.pop_back();
        Rigidbody2D* child = c->GetGameObject() != nullptr ? c->GetGameObject()->QueryComponent<Rigidbody2D>() : nullptr;
        if (child != nullptr)
            child->FindParentRigidbody(nullptr);
        else
            stack.insert(stack.end(), c->GetChildrenInternal().begin(), c->GetChildrenInternal().end());
    }
}

void Rigidbody2D::UpdateDepthList()
{
    if (m_Scene == nullptr)
        return;
    m_Scene->RemoveRigidbody(this);
    m_Scene->AddRigidbody(this);
}

void Rigidbody2D::ResetPoses()
{
    m_Pose.valid = false;
    m_Pose.previous = m_Pose.current;
    m_Pose.extrapolation = m_Pose.current;
}

void Rigidbody2D::WakeBody()
{
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() == b2_staticBody)
        PutToSleep(m_Body);
    else
        m_Body->SetAwake(true);
}

void Rigidbody2D::ResetMassData()
{
    if (m_Body == nullptr)
        return;
    b2MassData data;
    data.mass = 0.0f;
    data.center.SetZero();
    data.I = 0.0f;
    if (m_Body->GetType() != b2_dynamicBody)
    {
        // The library gives static and kinematic bodies no mass; setting mass data is ignored.
        m_Body->ResetMassData();
        ApplyConstraints(false);
        return;
    }
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 center(0.0f, 0.0f);
    for (b2Fixture* f = m_Body->GetFixtureList(); f != nullptr; f = f->GetNext())
    {
        if (f->GetDensity() == 0.0f || f->IsSensor())
            continue;
        b2MassData md;
        f->GetMassData(&md);
        mass += md.mass;
        center += md.mass * md.center;
        inertia += md.I;
    }
    bool hadMass = mass > 0.0f;
    if (hadMass)
        center *= 1.0f / mass;
    else
        mass = 1.0f;
    if (m_UseAutoMass)
        m_Mass = Clamp(mass, 0.0001f, 1000000.0f);
    data.mass = m_Mass;
    if ((m_Constraints & kFreezeRotation) != 0)
    {
        data.I = 0.0f;
    }
    else
    {
        float aboutCenter = std::max(inertia - (hadMass ? mass : 0.0f) * b2Dot(center, center), 1.1920929e-7f);
        if (m_UseCustomInertia)
            data.I = m_Inertia;
        else
            data.I = inertia > 0.0f ? aboutCenter * (m_Mass / mass) : 1.0f * (m_Mass / mass);
        // The library expects the inertia about the body origin.
    }
    b2Vec2 localCenter = m_UseCustomCenterOfMass ? b2Vec2(m_CenterOfMass.x, m_CenterOfMass.y) : center;
    data.center = localCenter;
    if (data.I > 0.0f)
        data.I += data.mass * b2Dot(localCenter, localCenter);
    m_Body->SetMassData(&data);
    ApplyConstraints(false);
}

void Rigidbody2D::ApplyConstraints(bool removeOnly)
{
    if (m_Body == nullptr || m_Scene == nullptr || m_Scene->GetWorld() == nullptr || m_Scene->GetWorld()->IsLocked())
        return;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    b2World* world = m_Scene->GetWorld();
    if (m_FreezeJointX != nullptr)
        world->DestroyJoint(m_FreezeJointX);
    if (m_FreezeJointY != nullptr)
        world->DestroyJoint(m_FreezeJointY);
    m_FreezeJointX = m_FreezeJointY = nullptr;
    if (removeOnly || m_BodyType == kRigidbodyStatic || m_Scene->GetGroundBody() == nullptr)
        return;
    auto make = [&](const b2Vec2& axis) {
        b2WheelJointDef def;
        def.Initialize(m_Scene->GetGroundBody(), m_Body, m_Body->GetWorldCenter(), axis);
        def.collideConnected = true;
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        // Frequency 0 means rigid across the axis.
        def.stiffness = 0.0f;
        def.damping = 0.0f;
        return world->CreateJoint(&def);
    };
    if ((m_Constraints & kFreezePositionX) != 0)
        m_FreezeJointX = make(b2Vec2(0.0f, 1.0f));
    if ((m_Constraints & kFreezePositionY) != 0)
        m_FreezeJointY = make(b2Vec2(1.0f, 0.0f));
}

void Rigidbody2D::RefreshJoints()
{
    if (m_Body == nullptr)
        return;
    std::vector<int32_t> joints;
    for (b2JointEdge* e = m_Body->GetJointList(); e != nullptr; e = e->next)
        if (Joint2D* joint = GetLibraryJointComponent(e->joint))
            joints.push_back(joint->GetInstanceID());
    // Re-creating a joint changes the body's joint list: walk the copy, by ID.
    for (int32_t id : joints)
    {
        Object* o = Object::IDToPointerMaybeThreaded(id, false);
        if (o != nullptr && o->IsDerivedFrom(&NativeType::Joint2D))
            static_cast<Joint2D*>(o)->RecreateJoint();
    }
}

void Rigidbody2D::UpdateAfterTeleport()
{
    // The library refreshes the broad phase inside SetTransform; the body is woken.
    WakeBody();
}

void Rigidbody2D::ResetInvalidPose()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if (!m_Body->IsFixedRotation())
            m_Body->SetAngularVelocity(0.0f);
    }
    RefreshJoints();
}

// ---- properties ----

void Rigidbody2D::SetBodyType(int32_t type, bool force)
{
    bool changed = type != m_BodyType;
    m_BodyType = type;
    if (!(force || changed) || m_Body == nullptr)
        return;
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    if (m_Scene != nullptr && m_Scene->GetContacts() != nullptr)
        for (Collider2D* c : colliders)
            m_Scene->GetContacts()->MarkColliderContactsForReuse(c);
    m_Body->SetType(LibraryType(type));
    if (type == kRigidbodyStatic)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        m_Body->SetAngularVelocity(0.0f);
    }
    for (Collider2D* c : colliders)
        c->RecreateShapes(nullptr);
    ResetMassData();
    ResetPoses();
    RestoreAfterMovePosition();
    RestoreAfterMoveRotation();
    ApplyConstraints(false);
    RefreshAttachedColliders();
    FindParentRigidbody(nullptr);
}

void Rigidbody2D::SetSimulated(bool value, bool fromScript)
{
    m_Simulated = value;
    if (m_Body == nullptr)
        return;
    if (value && fromScript)
    {
        ResetPoses();
        RestoreAfterMovePosition();
        RestoreAfterMoveRotation();
        if (Transform* t = TransformOfComponent(this))
        {
            Vector3f p;
            Quaternionf q;
            t->GetPositionAndRotation(p, q);
            if (Finite(p.x) && Finite(p.y))
                m_Body->SetTransform(b2Vec2(p.x, p.y), ZAngleOfRotation(q));
        }
    }
    m_Body->SetEnabled(value);
}

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        WarningStringObject("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    m_Mass = Clamp(mass, 0.0001f, 1000000.0f);
    ResetMassData();
}

void Rigidbody2D::SetUseAutoMass(bool value)
{
    m_UseAutoMass = value;
    ResetMassData();
}

void Rigidbody2D::SetDrag(float value)
{
    m_LinearDrag = Clamp(value, 0.0f, 1000000.0f);
    if (m_Body != nullptr && !m_Pose.positionMovePending)
        m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::SetAngularDrag(float value)
{
    m_AngularDrag = Clamp(value, 0.0f, 1000000.0f);
    if (m_Body != nullptr && !m_Pose.rotationMovePending)
        m_Body->SetAngularDamping(m_AngularDrag);
}

void Rigidbody2D::SetGravityScale(float value)
{
    m_GravityScale = Clamp(value, -1000000.0f, 1000000.0f);
    if (m_Body != nullptr && std::fabs(m_Body->GetGravityScale() - m_GravityScale) > 0.000001f)
    {
        m_Body->SetGravityScale(m_GravityScale);
        if (m_GravityScale != 0.0f)
            WakeBody();
    }
}

void Rigidbody2D::SetInterpolation(int32_t mode)
{
    m_Interpolate = mode;
    ResetPoses();
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    m_Body->SetSleepingAllowed(mode != 0);
    if (mode == 0)
        WakeBody();
    if (mode == 2 && m_Body->GetLinearVelocity().LengthSquared() < 1.1920929e-7f &&
        std::fabs(m_Body->GetAngularVelocity()) < 1.1920929e-7f)
        PutToSleep(m_Body);
}

void Rigidbody2D::SetCollisionDetectionMode(int32_t mode)
{
    m_CollisionDetection = mode;
    if (m_Body != nullptr)
        m_Body->SetBullet(mode == 1);
}

void Rigidbody2D::SetConstraints(int32_t bits)
{
    if (bits == m_Constraints)
        return;
    m_Constraints = bits;
    if (m_Body != nullptr)
    {
        ApplyConstraints(false);
        ResetMassData();
    }
    if (bits != 0 && m_BodyType == kRigidbodyStatic)
        WarningStringObject("Cannot use 'constraints' on a static body.", GetInstanceID());
}

void Rigidbody2D::SetMaterial(int32_t materialID)
{
    m_Material = PPtr<PhysicsMaterial2D>(materialID);
    std::vector<Collider2D*> colliders;
    GetAttachedColliders(colliders);
    for (Collider2D* c : colliders)
        c->ApplyMaterial();
}

// ---- motion ----

Vector2f Rigidbody2D::GetVelocity()
{
    if (PhysicsManager2D* m = GetPhysicsManager2D())
        m->AutoSyncTransforms();
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return Vector2f(0.0f, 0.0f);
    if (m_Pose.positionMovePending)
        return m_Pose.savedVelocity;
    b2Vec2 v = m_Body->GetLinearVelocity();
    return Vector2f(v.x, v.y);
}

void Rigidbody2D::SetVelocity(const Vector2f& v)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningStringObject("Cannot use 'velocity' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    if (m_Pose.positionMovePending)
    {
        m_Pose.savedVelocity = v;
        return;
    }
    if (m_Body->GetType() == b2_staticBody)
        return;
    m_Body->SetLinearVelocity(b2Vec2(v.x, v.y));
    if (v.x != 0.0f || v.y != 0.0f)
        m_Body->SetAwake(true);
}

float Rigidbody2D::GetAngularVelocity()
{
    if (m_Body == nullptr || m_BodyType == kRigidbodyStatic)
        return 0.0f;
    float radians = m_Pose.rotationMovePending ? m_Pose.savedAngularVelocity : m_Body->GetAngularVelocity();
    return radians * kRadToDeg;
}

void Rigidbody2D::SetAngularVelocity(float degrees)
{
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningStringObject("Cannot use 'angularVelocity' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    float radians = degrees * kDegToRad;
    if (m_Pose.rotationMovePending)
    {
        m_Pose.savedAngularVelocity = radians;
        return;
    }
    if (m_Body->GetType() == b2_staticBody || m_Body->IsFixedRotation())
        return;
    m_Body->SetAngularVelocity(radians);
    if (radians != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetAwake(bool sleep)
{
    if (m_Body == nullptr)
        return;
    if (sleep)
        PutToSleep(m_Body);
    else
        WakeBody();
}

void Rigidbody2D::AddForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    if (mode == 0)
        m_Body->ApplyForceToCenter(b2Vec2(force.x, force.y), false);
    else
        m_Body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), false);
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, int mode)
{
    if (m_Body == nullptr)
        return;
    b2Vec2 r = b2Mul(m_Body->GetTransform().q, b2Vec2(force.x, force.y));
    AddForce(Vector2f(r.x, r.y), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& point, int mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    if (mode == 0)
        m_Body->ApplyForce(b2Vec2(force.x, force.y), b2Vec2(point.x, point.y), false);
    else
        m_Body->ApplyLinearImpulse(b2Vec2(force.x, force.y), b2Vec2(point.x, point.y), false);
}

void Rigidbody2D::AddTorque(float torque, int mode)
{
    if (m_Body == nullptr || m_BodyType != kRigidbodyDynamic || m_Body->GetType() != b2_dynamicBody)
        return;
    m_Body->SetAwake(true);
    if (mode == 0)
        m_Body->ApplyTorque(torque, false);
    else
        m_Body->ApplyAngularImpulse(torque, false);
}

void Rigidbody2D::MoveRotation(float angleDegrees)
{
    if (PhysicsManager2D* m = GetPhysicsManager2D())
        m->AutoSyncTransforms();
    if (m_BodyType == kRigidbodyStatic)
    {
        WarningStringObject("Cannot use 'MoveRotation' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    float a = angleDegrees * kDegToRad;
    float delta = a - m_Body->GetAngle();
    float d = std::atan2(std::sin(delta), std::cos(delta));
    if (!m_Pose.rotationMovePending)
        m_Pose.savedAngularVelocity = m_Body->GetAngularVelocity();
    if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
    {
        TimeManager* time = GetTimeManagerPtr();
        float step = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
        m_Body->SetAngularVelocity(d / step);
        if (d != 0.0f)
            m_Body->SetAwake(true);
    }
    m_Body->SetAngularDamping(0.0f);
    m_Pose.rotationMovePending = true;
}

void Rigidbody2D::RestoreAfterMovePosition()
{
    if (m_Body == nullptr)
        return;
    if (m_Pose.positionMovePending)
    {
        m_Pose.positionMovePending = false;
        if (m_Body->GetType() != b2_staticBody)
        {
            m_Body->SetLinearVelocity(b2Vec2(m_Pose.savedVelocity.x, m_Pose.savedVelocity.y));
            if (m_Pose.savedVelocity.x != 0.0f || m_Pose.savedVelocity.y != 0.0f)
                m_Body->SetAwake(true);
        }
    }
    m_Body->SetLinearDamping(m_LinearDrag);
}

void Rigidbody2D::RestoreAfterMoveRotation()
{
    if (m_Body == nullptr)
        return;
    if (m_Pose.rotationMovePending)
    {
        m_Pose.rotationMovePending = false;
        if (m_Body->GetType() != b2_staticBody && !m_Body->IsFixedRotation())
        {
            m_Body->SetAngularVelocity(m_Pose.savedAngularVelocity);
            if (m_Pose.savedAngularVelocity != 0.0f)
                m_Body->SetAwake(true);
        }
    }
    m_Body->SetAngularDamping(m_AngularDrag);
}
