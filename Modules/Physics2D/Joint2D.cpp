#include "Modules/Physics2D/Joint2D.h"

#include <cstdio>

#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kMinimumReactionStep = 0.0001f;

void JointWarning(const char* format, const char* name, int32_t instanceID)
{
    char text[512];
    std::snprintf(text, sizeof(text), format, name);
    WarningStringObject(text, instanceID);
}

const char* JointObjectName(const Joint2D* joint)
{
    GameObject* go = joint->GetGameObject();
    return go != nullptr ? go->GetName() : "";
}

b2Body* LibraryBodyOnDemand(Rigidbody2D* body)
{
    if (body == nullptr)
        return nullptr;
    if (body->GetBody() == nullptr)
        body->CreateBody();
    return body->GetBody();
}

bool JointAnchorFinite(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
} // namespace

// ---- Joint2D ----

Joint2D::~Joint2D()
{
    if (m_InBreakableList)
        if (PhysicsScene2D* scene = GetScene())
            scene->RemoveBreakableJoint(this);
    m_InBreakableList = false;
}

PhysicsScene2D* Joint2D::GetScene() const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager != nullptr && m_SceneHandle >= 0 ? manager->GetPhysicsScene(m_SceneHandle) : nullptr;
}

void Joint2D::Reset()
{
    Super::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = false;
    m_BreakForce = std::numeric_limits<float>::infinity();
    m_BreakTorque = std::numeric_limits<float>::infinity();
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_BreakForce < 0.0f)
        m_BreakForce = 0.0f;
    if (m_BreakTorque < 0.0f)
        m_BreakTorque = 0.0f;
}

void Joint2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode != 0 && (mode & 0x4) == 0)
        return;
    m_CreatedWhilePlaying = false;
    RecreateJoint();
    if (mode == 0)
    {
        if (Rigidbody2D* own = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Rigidbody2D>() : nullptr)
            own->RefreshAttachedColliders();
        if (Rigidbody2D* connected = GetConnectedBody())
            connected->RefreshAttachedColliders();
    }
}

void Joint2D::Deactivate(int32_t mode)
{
    m_CreatedWhilePlaying = false;
    DestroyJoint();
    Super::Deactivate(mode);
}

void Joint2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    PhysicsScene2D* scene = manager->GetPhysicsSceneForGameObject(GetGameObject());
    m_SceneHandle = scene != nullptr ? scene->GetHandle() : -1;
    RecreateJoint();
}

void Joint2D::RemoveFromManager()
{
    DestroyJoint();
    if (m_InBreakableList)
        if (PhysicsScene2D* scene = GetScene())
            scene->RemoveBreakableJoint(this);
    m_InBreakableList = false;
    m_SceneHandle = -1;
}

void Joint2D::RecreateJoint()
{
    DestroyJoint();
    GameObject* go = GetGameObject();
    if (go != nullptr && go->IsActive() && GetEnabled())
        CreateJoint();
}

void Joint2D::DestroyJoint()
{
    if (m_Joint == nullptr)
        return;
    b2World* world = m_Joint->GetBodyA()->GetWorld();
    // The library may not change a world in the middle of its step.
    if (world->IsLocked())
        return;
    m_CreatedWhilePlaying = false;
    world->DestroyJoint(m_Joint);
    m_Joint = nullptr;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->ResetContactsOutsidePlay(m_SceneHandle);
}

Rigidbody2D* Joint2D::GetConnectedBody() const
{
    return ResolveTransferredReference(m_ConnectedRigidBody, 0);
}

bool Joint2D::ConnectedBodyUsable(bool required) const
{
    if (m_ConnectedRigidBody.IsNull())
        return !required;
    Rigidbody2D* connected = GetConnectedBody();
    if (connected == nullptr)
        return !required;
    GameObject* go = connected->GetGameObject();
    return go != nullptr && go->IsActive();
}

Vector2f Joint2D::OwnScale(const Vivov::Component* component)
{
    Transform* t = TransformOfComponent(component);
    if (t == nullptr)
        return Vector2f(1.0f, 1.0f);
    Vector3f s = t->GetWorldScaleLossy();
    return Vector2f(s.x, s.y);
}

bool Joint2D::ResolveBodies(b2Body*& bodyA, b2Body*& bodyB)
{
    bodyA = bodyB = nullptr;
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive())
        return false;
    PhysicsScene2D* scene = GetScene();
    if (scene == nullptr)
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            scene = manager->GetPhysicsSceneForGameObject(go);
        m_SceneHandle = scene != nullptr ? scene->GetHandle() : -1;
    }
    if (scene == nullptr || scene->GetWorld() == nullptr || scene->GetWorld()->IsLocked())
        return false;
    bodyA = LibraryBodyOnDemand(go->QueryComponent<Rigidbody2D>());
    if (bodyA == nullptr)
    {
        JointWarning("Cannot create 2D joint on '%s' because somehow the Joint2D is on a GameObject with no Rigidbody2D.\n",
                     JointObjectName(this), GetInstanceID());
        return false;
    }
    Rigidbody2D* connected = UsesConnectedBody() ? GetConnectedBody() : nullptr;
    bodyB = connected != nullptr ? LibraryBodyOnDemand(connected) : nullptr;
    if (bodyB == nullptr)
        bodyB = scene->GetGroundBody();
    if (bodyA == bodyB)
    {
        JointWarning("Cannot create the 2D joint on '%s' because it connects to itself.\n", JointObjectName(this), GetInstanceID());
        return false;
    }
    if (bodyB == nullptr || bodyA->GetWorld() != bodyB->GetWorld())
    {
        JointWarning("Cannot create the 2D joint on '%s' because it connects to a Rigidbody2D in a different physics scene. This is not "
                     "supported.\n",
                     JointObjectName(this), GetInstanceID());
        return false;
    }
    return true;
}

void Joint2D::FinalizeCreateJoint(b2JointDef& def, b2Body* bodyA, b2Body* bodyB)
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive() || bodyA == nullptr || bodyB == nullptr)
        return;
    def.bodyA = UsesReversedBodies() ? bodyB : bodyA;
    def.bodyB = UsesReversedBodies() ? bodyA : bodyB;
    def.collideConnected = m_EnableCollision;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    m_Joint = bodyA->GetWorld()->CreateJoint(&def);
    // A body that starts asleep stays asleep until something else wakes it.
    for (b2Body* body : {bodyA, bodyB})
    {
        Rigidbody2D* rb = GetBodyRigidbody(body);
        if (rb == nullptr || !rb->IsStartAsleep())
            body->SetAwake(true);
    }
    UpdateBreakRegistration();
    m_CreatedWhilePlaying = IsWorldPlaying();
}

void Joint2D::SetConnectedBody(int32_t rigidbodyInstanceID)
{
    if (!UsesConnectedBody())
    {
        JointWarning("The connected rigidbody for the '%s' type cannot be set.", GetTypeVirtual()->className, GetInstanceID());
        return;
    }
    PPtr<Rigidbody2D> reference;
    reference.SetInstanceID(rigidbodyInstanceID);
    Rigidbody2D* body = ResolveTransferredReference(reference, 0);
    if (body != nullptr)
    {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        PhysicsScene2D* own = manager != nullptr ? manager->GetPhysicsSceneForGameObject(GetGameObject()) : nullptr;
        PhysicsScene2D* other = manager != nullptr ? manager->GetPhysicsSceneForGameObject(body->GetGameObject()) : nullptr;
        if (own != other)
        {
            JointWarning("Cannot set the connected rigidbody for the '%s' type because it connects to a rigidbody in a different "
                         "physics scene.\n",
                         GetTypeVirtual()->className, GetInstanceID());
            return;
        }
    }
    m_ConnectedRigidBody = reference;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AutoSyncTransforms();
    RecreateJoint();
}

void Joint2D::SetEnableCollision(bool value)
{
    if (!UsesConnectedBody())
    {
        JointWarning("The enable collision flag for the '%s' type cannot be changed.", GetTypeVirtual()->className, GetInstanceID());
        return;
    }
    m_EnableCollision = value;
    RecreateJoint();
}

void Joint2D::SetBreakForce(float value)
{
    m_BreakForce = value > 0.0f ? value : 0.0f;
    UpdateBreakRegistration();
}

void Joint2D::SetBreakTorque(float value)
{
    m_BreakTorque = value > 0.0f ? value : 0.0f;
    UpdateBreakRegistration();
}

void Joint2D::UpdateBreakRegistration()
{
    PhysicsScene2D* scene = GetScene();
    if (scene == nullptr)
        return;
    if (m_InBreakableList)
        scene->RemoveBreakableJoint(this);
    m_InBreakableList = false;
    if (std::isfinite(m_BreakForce) || std::isfinite(m_BreakTorque))
    {
        scene->AddBreakableJoint(this);
        m_InBreakableList = true;
    }
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    if (!(timeStep >= kMinimumReactionStep) || m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    b2Vec2 f = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(f.x, f.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (!(timeStep >= kMinimumReactionStep) || m_Joint == nullptr)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

namespace
{
float FixedStepOfTimeManager()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : TimeManager::kDefaultFixedTimestep;
}
} // namespace

Vector2f Joint2D::GetReactionForceFixedTime() const
{
    return GetReactionForce(FixedStepOfTimeManager());
}

float Joint2D::GetReactionTorqueFixedTime() const
{
    return GetReactionTorque(FixedStepOfTimeManager());
}

// ---- AnchoredJoint2D ----

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::SanitizeAnchors()
{
    if (!JointAnchorFinite(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!JointAnchorFinite(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    SanitizeAnchors();
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    SanitizeAnchors();
    if (m_Joint != nullptr)
        RecreateJoint();
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    SanitizeAnchors();
    if (m_Joint != nullptr)
        RecreateJoint();
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool value)
{
    m_AutoConfigureConnectedAnchor = value;
    if (m_Joint != nullptr)
        RecreateJoint();
}

void AnchoredJoint2D::ComputeLocalAnchors(b2Body* bodyA, b2Body* bodyB, b2Vec2& localA, b2Vec2& localB)
{
    Vector2f sA = OwnScale(this);
    Rigidbody2D* connected = GetConnectedBody();
    Vector2f sB = connected != nullptr ? OwnScale(connected) : Vector2f(1.0f, 1.0f);
    localA.Set(m_Anchor.x * sA.x, m_Anchor.y * sA.y);
    if (!m_AutoConfigureConnectedAnchor || m_CreatedWhilePlaying)
    {
        localB.Set(m_ConnectedAnchor.x * sB.x, m_ConnectedAnchor.y * sB.y);
        return;
    }
    b2Vec2 w = b2Mul(bodyA->GetTransform(), localA);
    if (connected != nullptr && bodyB != nullptr)
    {
        localB = b2MulT(bodyB->GetTransform(), w);
        // A zero scale cannot be undone: the stored anchor keeps its value on that axis.
        m_ConnectedAnchor = Vector2f(sB.x != 0.0f ? localB.x / sB.x : m_ConnectedAnchor.x,
                                     sB.y != 0.0f ? localB.y / sB.y : m_ConnectedAnchor.y);
    }
    else
    {
        localB = w;
        m_ConnectedAnchor = Vector2f(w.x, w.y);
    }
    SanitizeAnchors();
}

float AnchoredJoint2D::AnchorDistance(b2Body* bodyA, b2Body* bodyB, const b2Vec2& localA, const b2Vec2& localB)
{
    return (b2Mul(bodyB->GetTransform(), localB) - b2Mul(bodyA->GetTransform(), localA)).Length();
}
