#include "Modules/Physics2D/Collider2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Rotation about z by the angle: (0, 0, sin(a/2), cos(a/2)).
Matrix4x4f RotationZ(float angle)
{
    Matrix4x4f m;
    m.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f)));
    return m;
}

void WakeOrSleep(b2Body* body)
{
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

template<class T>
T* ResolveMaterialObject(int32_t id)
{
    if (id == 0)
        return nullptr;
    Object* o = PPtrDereference(id);
    return o != nullptr && o->IsDerivedFrom(&NativeType::PhysicsMaterial2D) ? static_cast<T*>(o) : nullptr;
}
} // namespace

Collider2D::Collider2D(MemLabelId label) : Behaviour(label)
{
    m_ShapeMatrix.SetIdentity();
}

Collider2D::~Collider2D() = default;

void Collider2D::Reset()
{
    Super::Reset();
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = m_UsedByEffector = m_UsedByComposite = false;
}

void Collider2D::CheckConsistency()
{
    Super::CheckConsistency();
    if (!(m_Density >= 0.0f))
        m_Density = 0.0f;
    if (m_Density > 1000000.0f)
        m_Density = 1000000.0f;
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    if (m_UsedByComposite && GetCompositeCapability() == 0)
        m_UsedByComposite = false;
}

float Collider2D::GetSkin() const
{
    Physics2DSettings* s = GetPhysics2DSettings();
    return s != nullptr ? s->GetDefaultContactOffset() : 0.01f;
}

void Collider2D::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive())
        return;
    if ((mode & 0xF) != 0)
    {
        if (!m_Shapes.empty())
            DestroyShapes(kRebuild, true);
        CreateShapes(nullptr);
    }
    else if (mode == 0 || (mode & 0x10) != 0)
    {
        if (GetEnabled())
            RecreateShapes(nullptr);
        else
            DestroyShapes(kDisabled, true);
    }
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    if (enabled)
    {
        Super::SetEnabled(true);
        GameObject* go = GetGameObject();
        if (go != nullptr && go->IsActive())
            CreateShapes(nullptr);
    }
    else
    {
        DestroyShapes(kDisabled, true);
        Super::SetEnabled(false);
    }
}

void Collider2D::Deactivate(int32_t mode)
{
    if (m_Scene != nullptr)
        m_Scene->RemoveIgnoredCollider(this);
    DestroyShapes(kDeactivated, mode != 2);
    Super::Deactivate(mode);
    if (mode != 0)
        m_Scene = nullptr;
}

void Collider2D::AddToManager()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    m_Scene = manager->GetPhysicsSceneForGameObject(GetGameObject());
    manager->RegisterCollider(*this);
    m_Registered = true;
}

void Collider2D::RemoveFromManager()
{
    if (m_Registered)
    {
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            manager->UnregisterCollider(*this);
    }
    m_Registered = false;
}

void Collider2D::FindBodyAndShapeMatrix(b2Body*& body, Matrix4x4f& matrix, const Rigidbody2D* excluded)
{
    Transform* t = TransformOfComponent(this);
    body = nullptr;
    matrix.SetIdentity();
    if (t == nullptr)
        return;
    Matrix4x4f localToWorld = t->GetLocalToWorldMatrix();
    GameObject* go = GetGameObject();
    Rigidbody2D* own = go->QueryComponent<Rigidbody2D>();
    if (own != nullptr && own != excluded && go->IsActive() && own->GetBody() != nullptr)
    {
        Matrix4x4f m = localToWorld;
        m.Get(0, 3) = m.Get(1, 3) = m.Get(2, 3) = 0.0f;
        matrix = RotationZ(-ZAngleOfRotation(t->GetRotation())) * m;
        body = own->GetBody();
        return;
    }
    for (Transform* p = t->GetParent(); p != nullptr; p = p->GetParent())
    {
        GameObject* g = p->GetGameObject();
        Rigidbody2D* rb = g != nullptr ? g->QueryComponent<Rigidbody2D>() : nullptr;
        if (rb != nullptr && rb != excluded && g->IsActive() && rb->GetBody() != nullptr)
        {
            Matrix4x4f frame;
            frame.SetTR(p->GetPosition(), Quaternionf(0.0f, 0.0f, std::sin(ZAngleOfRotation(p->GetRotation()) * 0.5f),
                                                      std::cos(ZAngleOfRotation(p->GetRotation()) * 0.5f)));
            Matrix4x4f inverse;
            InvertMatrix4x4Full(frame, inverse);
            matrix = inverse * localToWorld;
            body = rb->GetBody();
            return;
        }
    }
    matrix = localToWorld;
    body = m_Scene != nullptr ? m_Scene->GetGroundBody() : nullptr;
}

void Collider2D::ResolveMaterial(float& friction, float& bounciness) const
{
    friction = 0.4f;
    bounciness = 0.0f;
    PhysicsMaterial2D* material = ResolveMaterialObject<PhysicsMaterial2D>(m_Material.GetInstanceID());
    if (material == nullptr)
        if (Rigidbody2D* rb = GetAttachedRigidbody(true))
            material = ResolveMaterialObject<PhysicsMaterial2D>(rb->GetMaterialID());
    if (material == nullptr)
        if (Physics2DSettings* s = GetPhysics2DSettings())
            material = ResolveMaterialObject<PhysicsMaterial2D>(s->GetDefaultMaterialID());
    if (material != nullptr)
    {
        friction = material->GetFriction();
        bounciness = material->GetBounciness();
    }
}

bool Collider2D::CreateShapes(const Rigidbody2D* excluded)
{
    m_BuildStatus = 0;
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive() || !GetEnabled() || !IsAddedToManager() || m_Scene == nullptr ||
        m_Scene->GetWorld() == nullptr || m_Scene->GetWorld()->IsLocked())
        return false;
    b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindBodyAndShapeMatrix(body, matrix, excluded);
    if (body == nullptr)
        return false;
    std::vector<b2Shape*> shapes;
    if (!PrepareShapes(shapes, matrix))
    {
        for (b2Shape* s : shapes)
            DestroyShape(s);
        return false;
    }
    float friction, bounciness;
    ResolveMaterial(friction, bounciness);
    Rigidbody2D* rb = GetBodyRigidbody(body);
    float density = (rb != nullptr && rb->GetUseAutoMass() && rb->GetBodyType() == kRigidbodyDynamic) ? m_Density : 1.0f;
    Physics2DSettings* settings = GetPhysics2DSettings();
    float threshold = settings != nullptr ? settings->GetVelocityThreshold() : 1.0f;
    m_Shapes.resize(shapes.size());
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        b2FixtureDef def;
        def.shape = shapes[i];
        def.userData.pointer = reinterpret_cast<uintptr_t>(this);
        def.friction = friction;
        def.restitution = bounciness;
        def.restitutionThreshold = threshold;
        def.density = density;
        def.isSensor = m_IsTrigger;
        m_Shapes[i] = body->CreateFixture(&def);
    }
    for (b2Shape* s : shapes)
        DestroyShape(s);
    if (rb != nullptr)
        rb->ResetMassData();
    m_ShapeMatrix = matrix;
    Transform* rbTransform = rb != nullptr && rb->GetGameObject() != nullptr ? rb->GetGameObject()->QueryComponent<Transform>() : nullptr;
    m_BodyScale = rbTransform != nullptr ? rbTransform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
    return true;
}

void Collider2D::DestroyShapes(int mode, bool flag)
{
    if (!m_Shapes.empty())
    {
        PhysicsContacts2D* contacts = m_Scene != nullptr ? m_Scene->GetContacts() : nullptr;
        if (mode == kRebuild && contacts != nullptr)
            contacts->MarkColliderContactsForReuse(this);
        b2Body* body = m_Shapes[0]->GetBody();
        if (body->GetWorld()->IsLocked())
            return; // never mutate a locked world; the shapes stay until the next change
        for (size_t i = m_Shapes.size(); i-- > 0;)
            body->DestroyFixture(m_Shapes[i]);
        m_Shapes.clear();
        if (Rigidbody2D* rb = GetBodyRigidbody(body))
            rb->ResetMassData();
        if (PhysicsManager2D* manager = GetPhysicsManager2D())
            if (m_Scene != nullptr)
                manager->ResetContactsOutsidePlay(m_Scene->GetHandle());
    }
    if (mode == kRebuild)
    {
        m_BuildStatus = 0;
        m_ShapeMatrix.SetIdentity();
        return;
    }
    if (m_Scene != nullptr && m_Scene->GetContacts() != nullptr)
    {
        Physics2DSettings* settings = GetPhysics2DSettings();
        if (mode == kDisabled)
        {
            if (settings != nullptr && settings->GetCallbacksOnDisable())
                m_Scene->GetContacts()->ReportContacts(this, flag);
        }
        else
        {
            m_Scene->GetContacts()->RemoveColliderContacts(this);
        }
    }
    m_BuildStatus = 0;
    m_ShapeMatrix.SetIdentity();
}

void Collider2D::WakeTouchingBodies()
{
    b2Body* body = GetFirstShapeBody();
    if (body == nullptr)
        return;
    for (b2ContactEdge* e = body->GetContactList(); e != nullptr; e = e->next)
    {
        if (Physics2D::HasDisabledMark(e->contact))
            continue;
        WakeOrSleep(e->contact->GetFixtureA()->GetBody());
        WakeOrSleep(e->contact->GetFixtureB()->GetBody());
    }
}

void Collider2D::RecreateShapes(const Rigidbody2D* excluded)
{
    WakeTouchingBodies();
    DestroyShapes(excluded != nullptr ? kRebuildExcluding : kRebuild, true);
    if (!CreateShapes(excluded) && m_Scene != nullptr && m_Scene->GetContacts() != nullptr)
        m_Scene->GetContacts()->RemoveColliderContacts(this);
    if (!m_Shapes.empty())
        if (Rigidbody2D* rb = GetBodyRigidbody(m_Shapes[0]->GetBody()))
            rb->SetAwake(false);
}

void Collider2D::RefilterShapes()
{
    if (m_Shapes.empty())
        return;
    for (b2Fixture* f : m_Shapes)
        f->Refilter();
    b2Body* body = m_Shapes[0]->GetBody();
    WakeOrSleep(body);
    for (b2ContactEdge* e = body->GetContactList(); e != nullptr; e = e->next)
    {
        b2Contact* c = e->contact;
        c->SetFriction(std::sqrt(c->GetFixtureA()->GetFriction() * c->GetFixtureB()->GetFriction()));
        c->SetRestitution(std::max(c->GetFixtureA()->GetRestitution(), c->GetFixtureB()->GetRestitution()));
    }
}

void Collider2D::ApplyMaterial()
{
    if (m_Shapes.empty())
        return;
    float friction, bounciness;
    ResolveMaterial(friction, bounciness);
    for (b2Fixture* f : m_Shapes)
    {
        f->SetFriction(friction);
        f->SetRestitution(bounciness);
    }
    RefilterShapes();
}

void Collider2D::AttachToRigidbody(Rigidbody2D*)
{
    if (GetEnabled())
        RecreateShapes(nullptr);
}

void Collider2D::ReattachToRigidbody()
{
    Rigidbody2D* now = Rigidbody2D::FindRigidbodyForGameObject(GetGameObject(), nullptr);
    b2Body* body = GetFirstShapeBody();
    Rigidbody2D* old = body != nullptr ? GetBodyRigidbody(body) : nullptr;
    if (now == old)
        return;
    RecreateShapes(old);
}

Rigidbody2D* Collider2D::GetAttachedRigidbody(bool search) const
{
    if (!m_Shapes.empty())
    {
        if (Rigidbody2D* rb = GetBodyRigidbody(m_Shapes[0]->GetBody()))
            return rb;
        if (!search)
            return nullptr;
    }
    if (!search)
        return nullptr;
    GameObject* go = GetGameObject();
    if (go == nullptr)
        return nullptr;
    if (Rigidbody2D* own = go->QueryComponent<Rigidbody2D>())
        return own;
    Transform* t = go->QueryComponent<Transform>();
    for (Transform* p = t != nullptr ? t->GetParent() : nullptr; p != nullptr; p = p->GetParent())
        if (Rigidbody2D* rb = p->GetGameObject() != nullptr ? p->GetGameObject()->QueryComponent<Rigidbody2D>() : nullptr)
            return rb;
    return nullptr;
}

bool Collider2D::ComputeShapeAABB(b2AABB& out) const
{
    if (m_Shapes.empty())
        return false;
    bool first = true;
    for (b2Fixture* f : m_Shapes)
    {
        const b2Shape* shape = f->GetShape();
        const b2Transform& xf = f->GetBody()->GetTransform();
        for (int32 c = 0; c < shape->GetChildCount(); ++c)
        {
            b2AABB box;
            shape->ComputeAABB(&box, xf, c);
            if (first)
                out = box;
            else
                out.Combine(box);
            first = false;
        }
    }
    return true;
}

bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    if (PhysicsManager2D* m = GetPhysicsManager2D())
        m->AutoSyncTransforms();
    for (b2Fixture* f : m_Shapes)
        if (f->TestPoint(b2Vec2(point.x, point.y)))
            return true;
    return false;
}

void Collider2D::DestroyShape(b2Shape* shape)
{
    delete shape;
}

void Collider2D::SetIsTrigger(bool value)
{
    if (value == m_IsTrigger)
        return;
    m_IsTrigger = value;
    RecreateShapes(nullptr);
}

void Collider2D::SetUsedByComposite(bool value)
{
    if (GetCompositeCapability() == 0)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "%s.usedByComposite assign attempt for '%s' is not valid as collider is not capable of being composited.",
                      GetTypeVirtual()->className, GetName());
        ErrorStringObject(text, GetInstanceID());
        return;
    }
    m_UsedByComposite = value;
    RecreateShapes(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    float dx = offset.x - m_Offset.x, dy = offset.y - m_Offset.y;
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Offset = offset;
    RecreateShapes(nullptr);
}

void Collider2D::SetDensity(float density)
{
    m_Density = std::isfinite(density) ? std::clamp(density, 0.0f, 1000000.0f) : 0.0f;
    RecreateShapes(nullptr);
}

void Collider2D::SetMaterial(int32_t materialID)
{
    m_Material = PPtr<PhysicsMaterial2D>(materialID);
    ApplyMaterial();
}
