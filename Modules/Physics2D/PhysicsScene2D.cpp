#include "Modules/Physics2D/PhysicsScene2D.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effector2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The library destroys the joints of a body it destroys; their components must not keep them.
class JointDestructionListener2D : public b2DestructionListener
{
public:
    void SayGoodbye(b2Joint* joint) override
    {
        if (Joint2D* component = GetLibraryJointComponent(joint))
            component->ForgetJoint();
    }
    void SayGoodbye(b2Fixture*) override {}
};
} // namespace

PhysicsScene2D::PhysicsScene2D(MemLabelId label, int32_t handle) : m_Label(label), m_Handle(handle)
{
}

PhysicsScene2D::~PhysicsScene2D()
{
    DestroyWorld();
}

b2Body* PhysicsScene2D::CreateWorld()
{
    if (m_World != nullptr)
        return m_GroundBody;
    Physics2DSettings* settings = GetPhysics2DSettings();
    Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, 0.0f);
    m_World = new b2World(b2Vec2(gravity.x, gravity.y));
    m_Contacts = new PhysicsContacts2D(this);
    m_Listener = new WorldContactListener2D(m_Contacts);
    m_World->SetContactListener(m_Listener);
    m_Filter = new WorldContactFilter2D(this);
    m_World->SetContactFilter(m_Filter);
    m_DestructionListener = new JointDestructionListener2D();
    m_World->SetDestructionListener(m_DestructionListener);
    b2BodyDef def;
    def.type = b2_staticBody;
    def.allowSleep = true;
    def.awake = false;
    m_GroundBody = m_World->CreateBody(&def);
    return m_GroundBody;
}

void PhysicsScene2D::DestroyWorld()
{
    if (m_World == nullptr)
        return;
    m_World->SetContactListener(nullptr);
    for (b2Joint* j = m_World->GetJointList(); j != nullptr; j = j->GetNext())
        if (Joint2D* joint = GetLibraryJointComponent(j))
            joint->ForgetJoint();
    for (Joint2D* joint : m_BreakableJoints)
        joint->ClearBreakableLink();
    // The library frees the contacts with the world; no end of contact is reported.
    for (Effector2D* effector : m_Effectors)
        effector->ForgetContacts();
    m_BreakableJoints.clear();
    // Bodies still in the world are destroyed with it; their components forget them first so that
    // none later reaches into freed library memory.
    for (b2Body* b = m_World->GetBodyList(); b != nullptr; b = b->GetNext())
    {
        for (b2Fixture* f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
            if (Collider2D* c = GetFixtureCollider(f))
                c->ForgetShapes();
        if (Rigidbody2D* rb = GetBodyRigidbody(b))
            rb->ForgetBody();
    }
    for (auto& list : m_DepthLists)
        list.clear();
    m_InterpolationList.clear();
    delete m_Listener;
    m_Listener = nullptr;
    delete m_Contacts;
    m_Contacts = nullptr;
    m_World->SetContactFilter(nullptr);
    delete m_Filter;
    m_Filter = nullptr;
    if (m_GroundBody != nullptr && !m_World->IsLocked())
        m_World->DestroyBody(m_GroundBody);
    m_GroundBody = nullptr;
    m_World->SetDestructionListener(nullptr);
    delete m_DestructionListener;
    m_DestructionListener = nullptr;
    delete m_World;
    m_World = nullptr;
    m_IgnoredPairs.clear();
}

bool PhysicsScene2D::IsEmpty() const
{
    if (m_World == nullptr)
        return true;
    return m_World->GetBodyCount() == 1 && m_GroundBody != nullptr && m_GroundBody->GetFixtureList() == nullptr &&
           m_GroundBody->GetJointList() == nullptr;
}

std::vector<Rigidbody2D*>& PhysicsScene2D::GetDepthList(int depth)
{
    return m_DepthLists[std::clamp(depth, 0, kDepthListCount - 1)];
}

void PhysicsScene2D::AddRigidbody(Rigidbody2D* body)
{
    for (auto& list : m_DepthLists)
        list.erase(std::remove(list.begin(), list.end(), body), list.end());
    Transform* t = body->GetGameObject() != nullptr ? body->GetGameObject()->QueryComponent<Transform>() : nullptr;
    GetDepthList(t != nullptr ? GetTransformDepth(t) : 0).push_back(body);
    interpolationDirty = true;
}

void PhysicsScene2D::RemoveRigidbody(Rigidbody2D* body)
{
    for (auto& list : m_DepthLists)
        list.erase(std::remove(list.begin(), list.end(), body), list.end());
    RigidbodyPoseState& pose = body->GetPoseState();
    if (pose.interpolationSlot >= 0 && pose.interpolationSlot < static_cast<int32_t>(m_InterpolationList.size()))
        m_InterpolationList[pose.interpolationSlot] = nullptr;
    pose.interpolationSlot = -1;
    interpolationDirty = true;
}

namespace
{
std::pair<const Collider2D*, const Collider2D*> OrderedPair(const Collider2D* a, const Collider2D* b)
{
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    return {a, b};
}
} // namespace

void PhysicsScene2D::SetIgnoreCollision(Collider2D* a, Collider2D* b, bool ignore)
{
    if (a == nullptr || b == nullptr || a == b)
        return;
    auto key = OrderedPair(a, b);
    bool changed = ignore ? m_IgnoredPairs.insert(key).second : m_IgnoredPairs.erase(key) != 0;
    if (!changed)
        return;
    a->RefilterShapes();
    b->RefilterShapes();
}

bool PhysicsScene2D::IsIgnoredCollision(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.count(OrderedPair(a, b)) != 0;
}

void PhysicsScene2D::RemoveIgnoredCollider(const Collider2D* collider)
{
    for (auto it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end();)
    {
        if (it->first == collider || it->second == collider)
            it = m_IgnoredPairs.erase(it);
        else
            ++it;
    }
}

void PhysicsScene2D::Step(int32_t velocityIterations, int32_t positionIterations, float step)
{
    if (m_World == nullptr)
        return;
    if (m_Contacts != nullptr)
        m_Contacts->CountStep();
    m_World->Step(step, velocityIterations, positionIterations);
}

void PhysicsScene2D::AddBreakableJoint(Joint2D* joint)
{
    RemoveBreakableJoint(joint);
    m_BreakableJoints.push_back(joint);
}

void PhysicsScene2D::RemoveBreakableJoint(Joint2D* joint)
{
    m_BreakableJoints.erase(std::remove(m_BreakableJoints.begin(), m_BreakableJoints.end(), joint), m_BreakableJoints.end());
}

void PhysicsScene2D::RegisterEffector(Effector2D* effector)
{
    UnregisterEffector(effector);
    m_Effectors.push_back(effector);
}

void PhysicsScene2D::UnregisterEffector(Effector2D* effector)
{
    m_Effectors.erase(std::remove(m_Effectors.begin(), m_Effectors.end(), effector), m_Effectors.end());
}

void PhysicsScene2D::ApplyEffectors(float step)
{
    for (size_t i = 0; i < m_Effectors.size(); ++i)
        if (!m_Effectors[i]->GetContacts().empty())
            m_Effectors[i]->ApplyEffector(step);
}

void PhysicsScene2D::ProcessJointBreaks(float step)
{
    if (m_BreakableJoints.empty())
        return;
    // Message handlers may add, remove or destroy joints: walk a copy by instance ID.
    std::vector<int32_t> ids;
    ids.reserve(m_BreakableJoints.size());
    for (Joint2D* joint : m_BreakableJoints)
        ids.push_back(joint->GetInstanceID());
    for (int32_t id : ids)
    {
        Object* o = Object::IDToPointerMaybeThreaded(id, false);
        if (o == nullptr || !o->IsDerivedFrom(&NativeType::Joint2D))
            continue;
        Joint2D* joint = static_cast<Joint2D*>(o);
        if (!joint->IsBreakable() || joint->GetJoint() == nullptr)
            continue;
        bool breaks = false;
        if (std::isfinite(joint->GetBreakForce()))
        {
            Vector2f f = joint->GetReactionForce(step);
            breaks = std::sqrt(f.x * f.x + f.y * f.y) > joint->GetBreakForce();
        }
        // A torque against the break direction never breaks a joint.
        if (!breaks && std::isfinite(joint->GetBreakTorque()))
            breaks = joint->GetReactionTorque(step) > joint->GetBreakTorque();
        if (!breaks)
            continue;
        GameObject* go = joint->GetGameObject();
        if (go != nullptr)
        {
            // Handlers may not destroy the joint at once; the check does it right after.
            uint32_t previous = SetDisallowedCallsMask(GetDisallowedCallsMask() | 0x1);
            MessageArgument argument(&NativeType::Joint2D, joint);
            go->SendMessageAny(kOnJointBreak2D, argument);
            SetDisallowedCallsMask(previous);
        }
        o = Object::IDToPointerMaybeThreaded(id, false);
        if (o != nullptr && static_cast<Joint2D*>(o)->GetGameObject() != nullptr)
            DestroyIfAllowed(o, false);
    }
}

Transform* TransformOfComponent(const Vivov::Component* component)
{
    GameObject* go = component != nullptr ? component->GetGameObject() : nullptr;
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

int GetTransformDepth(Transform* transform)
{
    int depth = 0;
    for (Transform* p = transform != nullptr ? transform->GetParent() : nullptr; p != nullptr; p = p->GetParent())
        ++depth;
    return depth;
}

float ZAngleOfRotation(const Quaternionf& q)
{
    float z = q.z, w = q.w;
    if (w < 0.0f)
    {
        z = -z;
        w = -w;
    }
    return 2.0f * std::atan2(z, w);
}
