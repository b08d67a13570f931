#include "Modules/Physics2D/PhysicsScene2D.h"

#include <algorithm>
#include <cmath>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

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
