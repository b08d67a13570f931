#include "Modules/Physics2D/scripting/Collision2DScript.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"

#include <mutex>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/PhysicsContacts2D.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace VivovEngine
{
namespace
{
using Managed::ArrayOf;

void Fill(const ContactRecord2D& record, Collision2D& report, ArrayOf<ContactPoint2D> points)
{
    // The receiving collider is "otherCollider"; the report is seen from the other side when it is
    // the record's second collider.
    bool second = record.receivingCollider == record.colliderB;
    const ::Collider2D* collider = second ? record.colliderA : record.colliderB;
    const ::Collider2D* other = second ? record.colliderB : record.colliderA;
    int32_t rigidbody = second ? record.rigidbodyA : record.rigidbodyB;
    int32_t otherRigidbody = second ? record.rigidbodyB : record.rigidbodyA;
    float sign = second ? -1.0f : 1.0f;
    report.m_Collider = collider != nullptr ? collider->GetInstanceID() : 0;
    report.m_OtherCollider = other != nullptr ? other->GetInstanceID() : 0;
    report.m_Rigidbody = rigidbody;
    report.m_OtherRigidbody = otherRigidbody;
    report.m_Enabled = record.enabled ? 1 : 0;
    report.m_RelativeVelocity = Vector2{0.0f, 0.0f};
    if (record.entryCount > 0 && record.entries[0].pointCount > 0)
        report.m_RelativeVelocity = Vector2{sign * record.entries[0].relativeVelocities[0].x, sign * record.entries[0].relativeVelocities[0].y};
    int32_t count = 0;
    for (int e = 0; e < record.entryCount; ++e)
    {
        const ContactEntry2D& entry = record.entries[e];
        for (int p = 0; p < entry.pointCount; ++p)
        {
            ContactPoint2D& cp = (*points)[count++];
            cp.m_Point = Vector2{entry.points[p].x, entry.points[p].y};
            cp.m_Normal = Vector2{sign * entry.normal.x, sign * entry.normal.y};
            cp.m_RelativeVelocity = Vector2{sign * entry.relativeVelocities[p].x, sign * entry.relativeVelocities[p].y};
            cp.m_Separation = entry.separations[p];
            cp.m_NormalImpulse = entry.normalImpulses[p];
            cp.m_TangentImpulse = entry.tangentImpulses[p];
            cp.m_Collider = report.m_Collider;
            cp.m_OtherCollider = report.m_OtherCollider;
            cp.m_Rigidbody = report.m_Rigidbody;
            cp.m_OtherRigidbody = report.m_OtherRigidbody;
            cp.m_Enabled = report.m_Enabled;
        }
    }
    report.m_ContactCount = count;
}

int32_t PointCount(const ContactRecord2D& record)
{
    int32_t n = 0;
    for (int e = 0; e < record.entryCount; ++e)
        n += record.entries[e].pointCount;
    return n;
}

void* MakeCollision2D(const ContactRecord2D& record, bool reuse, uint32_t* cachedObject, uint32_t* cachedArray,
                      int32_t* cachedArrayLength)
{
    int32_t count = PointCount(record);
    if (!reuse)
    {
        auto* report = Managed::New<Collision2D>();
        auto points = ArrayOf<ContactPoint2D>::New(count);
        Fill(record, *report, points);
        report->m_LegacyContacts = points;
        return report;
    }
    int32_t length = PhysicsManager2D::NextContactArrayLength(*cachedArray != 0 ? *cachedArrayLength : 0, count);
    if (*cachedArray == 0 || length != *cachedArrayLength)
    {
        if (*cachedArray != 0)
            Managed::FreeHandle(*cachedArray);
        *cachedArray = Managed::NewStrongHandle(ArrayOf<ContactPoint2D>::New(length));
        *cachedArrayLength = length;
    }
    if (*cachedObject == 0)
        *cachedObject = Managed::NewStrongHandle(Managed::New<Collision2D>());
    auto* report = static_cast<Collision2D*>(Managed::GetHandleTarget(*cachedObject));
    auto points = static_cast<ArrayOf<ContactPoint2D>>(Managed::GetHandleTarget(*cachedArray));
    Fill(record, *report, points);
    report->m_ReusedContacts = points;
    report->m_LegacyContacts = nullptr;
    return report;
}
} // namespace

Collider2D* Collision2D::collider()
{
    auto* c = static_cast<Collider2D*>(
        Managed::CastTo(Object::FindObjectFromInstanceID(m_Collider), Managed::ManagedClassOf<Collider2D>::Get()));
    return Object::op_Implicit(c) ? c : nullptr;
}

Collider2D* Collision2D::otherCollider()
{
    auto* c = static_cast<Collider2D*>(
        Managed::CastTo(Object::FindObjectFromInstanceID(m_OtherCollider), Managed::ManagedClassOf<Collider2D>::Get()));
    return Object::op_Implicit(c) ? c : nullptr;
}

Rigidbody2D* Collision2D::rigidbody()
{
    Object* o = Object::FindObjectFromInstanceID(m_Rigidbody);
    // Exactly a rigid body: the class is sealed, so the cast is the test.
    auto* rb = static_cast<Rigidbody2D*>(Managed::CastTo(o, Managed::ManagedClassOf<Rigidbody2D>::Get()));
    return Object::op_Implicit(rb) ? rb : nullptr;
}

Transform* Collision2D::transform()
{
    if (Rigidbody2D* rb = rigidbody())
        return rb->transform();
    if (Collider2D* c = collider())
        return c->transform();
    Managed::RaiseNullReference(nullptr);
}

GameObject* Collision2D::gameObject()
{
    if (Rigidbody2D* rb = rigidbody())
        return rb->gameObject();
    if (Collider2D* c = collider())
        return c->gameObject();
    Managed::RaiseNullReference(nullptr);
}

Managed::ArrayOf<ContactPoint2D> Collision2D::contacts()
{
    if (m_LegacyContacts != nullptr)
        return static_cast<ArrayOf<ContactPoint2D>>(m_LegacyContacts);
    auto copy = ArrayOf<ContactPoint2D>::New(m_ContactCount);
    auto reused = static_cast<ArrayOf<ContactPoint2D>>(m_ReusedContacts);
    for (int32_t i = 0; i < m_ContactCount && reused != nullptr && i < reused->GetLength(); ++i)
        (*copy)[i] = (*reused)[i];
    m_LegacyContacts = copy;
    return copy;
}

void RegisterPhysics2DScriptClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::Image* image = Managed::CreateImage("VivovEngine.Physics2DModule.dll");
        Managed::DefineValueType<ContactPoint2D>(image, "VivovEngine", "ContactPoint2D")
            .Field("m_Point", &ContactPoint2D::m_Point, Managed::kFieldPrivate)
            .Field("m_Normal", &ContactPoint2D::m_Normal, Managed::kFieldPrivate)
            .Field("m_RelativeVelocity", &ContactPoint2D::m_RelativeVelocity, Managed::kFieldPrivate)
            .Field("m_Separation", &ContactPoint2D::m_Separation, Managed::kFieldPrivate)
            .Field("m_NormalImpulse", &ContactPoint2D::m_NormalImpulse, Managed::kFieldPrivate)
            .Field("m_TangentImpulse", &ContactPoint2D::m_TangentImpulse, Managed::kFieldPrivate)
            .Field("m_Collider", &ContactPoint2D::m_Collider, Managed::kFieldPrivate)
            .Field("m_OtherCollider", &ContactPoint2D::m_OtherCollider, Managed::kFieldPrivate)
            .Field("m_Rigidbody", &ContactPoint2D::m_Rigidbody, Managed::kFieldPrivate)
            .Field("m_OtherRigidbody", &ContactPoint2D::m_OtherRigidbody, Managed::kFieldPrivate)
            .Field("m_Enabled", &ContactPoint2D::m_Enabled, Managed::kFieldPrivate)
            .Method("get_point", &ContactPoint2D::point)
            .Method("get_normal", &ContactPoint2D::normal);
        Managed::DefineClass<Collision2D>(image, "VivovEngine", "Collision2D")
            .Field("m_Collider", &Collision2D::m_Collider, Managed::kFieldPrivate)
            .Field("m_OtherCollider", &Collision2D::m_OtherCollider, Managed::kFieldPrivate)
            .Field("m_Rigidbody", &Collision2D::m_Rigidbody, Managed::kFieldPrivate)
            .Field("m_OtherRigidbody", &Collision2D::m_OtherRigidbody, Managed::kFieldPrivate)
            .Field("m_RelativeVelocity", &Collision2D::m_RelativeVelocity, Managed::kFieldPrivate)
            .Field("m_Enabled", &Collision2D::m_Enabled, Managed::kFieldPrivate)
            .Field("m_ContactCount", &Collision2D::m_ContactCount, Managed::kFieldPrivate)
            .Field("m_ReusedContacts", &Collision2D::m_ReusedContacts, Managed::kFieldPrivate)
            .Field("m_LegacyContacts", &Collision2D::m_LegacyContacts, Managed::kFieldPrivate)
            .Method("get_collider", &Collision2D::collider)
            .Method("get_otherCollider", &Collision2D::otherCollider)
            .Method("get_rigidbody", &Collision2D::rigidbody)
            .Method("get_relativeVelocity", &Collision2D::relativeVelocity)
            .Method("get_transform", &Collision2D::transform)
            .Method("get_gameObject", &Collision2D::gameObject)
            .Method("get_contacts", &Collision2D::contacts);
        RegisterPhysics2DApiClasses(image);
    });
    SetCollision2DFactory(&MakeCollision2D);
}
} // namespace VivovEngine
