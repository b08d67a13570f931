#include "Modules/Physics2D/PhysicsContacts2D.h"

#include <algorithm>

#include "Modules/Physics2D/Box2DAdapter.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effector2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsScene2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NativeTypes.h"

namespace
{
Rigidbody2D* ResolveRigidbody(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* o = Object::IDToPointerMaybeThreaded(instanceID, false);
    return o != nullptr && o->IsDerivedFrom(&NativeType::Rigidbody2D) ? static_cast<Rigidbody2D*>(o) : nullptr;
}

Rigidbody2D* FirstShapeRigidbody(const Collider2D* collider)
{
    b2Body* body = collider->GetFirstShapeBody();
    return body != nullptr ? GetBodyRigidbody(body) : nullptr;
}

// Asleep bodies keep their stay messages back; a rigid body without a library body does not.
bool AwakeOrBodyless(int32_t id)
{
    Rigidbody2D* rb = ResolveRigidbody(id);
    return rb != nullptr && (rb->GetBody() == nullptr || rb->GetBody()->IsAwake());
}
} // namespace

PhysicsContacts2D::~PhysicsContacts2D()
{
    for (ContactRecord2D* r : m_Records)
        delete r;
    for (ContactRecord2D* r : m_FreeRecords)
        delete r;
    for (ContactRecord2D* r : m_ScratchCopies)
        delete r;
}

uint32_t PhysicsContacts2D::PairHash(int32_t idA, int32_t idB)
{
    uint32_t h1 = static_cast<uint32_t>(idA) * 4097u + 0x7ED55D16u;
    uint32_t h2 = h1 ^ static_cast<uint32_t>(idB) ^ (h1 >> 19) ^ 0xC761C23Cu;
    uint32_t h3 = h2 * 33u;
    return (h3 + 0xE9F8CC1Du) ^ ((h3 << 9) + 0xACCF6200u);
}

size_t PhysicsContacts2D::PairKeyHash::operator()(const PairKey& k) const
{
    return PairHash(k.a->GetInstanceID(), k.b->GetInstanceID());
}

ContactRecord2D* PhysicsContacts2D::AllocateRecord()
{
    ContactRecord2D* r;
    if (!m_FreeRecords.empty())
    {
        r = m_FreeRecords.back();
        m_FreeRecords.pop_back();
        *r = ContactRecord2D();
    }
    else
    {
        r = new ContactRecord2D();
    }
    return r;
}

void PhysicsContacts2D::FreeRecord(ContactRecord2D* record)
{
    m_FreeRecords.push_back(record);
}

ContactRecord2D* PhysicsContacts2D::FindRecord(const Collider2D* a, const Collider2D* b) const
{
    if (a == nullptr || b == nullptr)
        return nullptr;
    if (b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    auto it = m_PairMap.find(PairKey{a, b});
    return it != m_PairMap.end() ? m_Records[it->second] : nullptr;
}

void PhysicsContacts2D::FillManifold(b2Contact* contact, ContactEntry2D& entry, bool swapped, bool velocities)
{
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    b2Vec2 n = swapped ? world.normal : -world.normal;
    entry.normal = Vector2f(n.x, n.y);
    entry.pointCount = contact->GetManifold()->pointCount;
    for (int i = 0; i < entry.pointCount; ++i)
    {
        entry.points[i] = Vector2f(world.points[i].x, world.points[i].y);
        entry.separations[i] = world.separations[i];
    }
    if (velocities && entry.stamp != m_StepStamp)
    {
        b2Body* bodyA = entry.shapeA->GetBody();
        b2Body* bodyB = entry.shapeB->GetBody();
        for (int i = 0; i < entry.pointCount; ++i)
        {
            b2Vec2 v = bodyB->GetLinearVelocityFromWorldPoint(world.points[i]) - bodyA->GetLinearVelocityFromWorldPoint(world.points[i]);
            entry.relativeVelocities[i] = Vector2f(v.x, v.y);
            entry.normalImpulses[i] = 0.0f;
            entry.tangentImpulses[i] = 0.0f;
        }
        entry.stamp = m_StepStamp;
    }
}

void PhysicsContacts2D::BeginContact(b2Contact* contact)
{
    if (Physics2D::HasDisabledMark(contact))
        contact->SetEnabled(false);
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = GetFixtureCollider(fa);
    Collider2D* cb = GetFixtureCollider(fb);
    if (ca == nullptr || cb == nullptr)
        return;
    int32_t ia = contact->GetChildIndexA();
    int32_t ib = contact->GetChildIndexB();
    bool swapped = cb->GetInstanceID() < ca->GetInstanceID();
    if (swapped)
    {
        std::swap(ca, cb);
        std::swap(fa, fb);
        std::swap(ia, ib);
    }
    bool trigger = fa->IsSensor() || fb->IsSensor();
    bool enabled = contact->IsEnabled();

    auto fillEntry = [&](ContactEntry2D& e) {
        e = ContactEntry2D();
        e.enabled = enabled;
        e.contact = contact;
        e.shapeA = fa;
        e.shapeB = fb;
        e.childA = ia;
        e.childB = ib;
        e.stamp = m_StepStamp - 1; // velocities are taken at the first update of this step
        e.pointCount = 0;
    };

    ContactRecord2D* record = FindRecord(ca, cb);
    if (record != nullptr)
    {
        int32_t entryIndex = -1;
        if (trigger)
        {
            record->trigger = true;
            ++record->touchingCount;
        }
        else if (record->entryCount < ContactRecord2D::kMaxEntries)
        {
            record->trigger = false;
            entryIndex = record->entryCount;
            fillEntry(record->entries[entryIndex]);
            ++record->entryCount;
            ++record->touchingCount;
        }
        else
        {
            m_Links[contact] = Link{nullptr, -2};
            return;
        }
        if (record->markedForReuse)
        {
            contact->SetEnabled(record->enabled);
            Physics2D::SetDisabledMark(contact, !record->enabled);
        }
        else
        {
            record->enabled = enabled;
            if (record->state == kContactExited)
                record->state = kContactStaying;
            else if (record->state == kContactEnteredAndExited)
                record->state = kContactEntered;
        }
        m_Links[contact] = Link{record, entryIndex};
        return;
    }

    record = AllocateRecord();
    record->colliderA = ca;
    record->colliderB = cb;
    Rigidbody2D* ra = FirstShapeRigidbody(ca);
    Rigidbody2D* rb = FirstShapeRigidbody(cb);
    record->rigidbodyA = ra != nullptr ? ra->GetInstanceID() : 0;
    record->rigidbodyB = rb != nullptr ? rb->GetInstanceID() : 0;
    record->state = kContactEntered;
    record->touchingCount = 1;
    record->enabled = enabled;
    record->trigger = trigger;
    record->swapped = swapped;
    record->index = static_cast<int32_t>(m_Records.size());
    int32_t entryIndex = -1;
    if (!trigger)
    {
        fillEntry(record->entries[0]);
        record->entryCount = 1;
        entryIndex = 0;
    }
    m_Records.push_back(record);
    m_PairMap[PairKey{ca, cb}] = record->index;
    m_Links[contact] = Link{record, entryIndex};
}

void PhysicsContacts2D::UpdateContactPoints(b2Contact* contact)
{
    auto it = m_Links.find(contact);
    if (it == m_Links.end() || it->second.entry == -2 || it->second.record == nullptr)
        return;
    ContactRecord2D* record = it->second.record;
    record->enabled = contact->IsEnabled();
    int32_t e = it->second.entry;
    if (e >= 0 && e < record->entryCount)
    {
        bool swapped = GetFixtureCollider(contact->GetFixtureA()) != record->colliderA;
        record->entries[e].enabled = record->enabled;
        FillManifold(contact, record->entries[e], swapped, true);
    }
}

void PhysicsContacts2D::AddContactImpulses(b2Contact* contact, const b2ContactImpulse* impulse)
{
    auto it = m_Links.find(contact);
    if (it == m_Links.end() || it->second.record == nullptr || it->second.entry < 0)
        return;
    ContactRecord2D* record = it->second.record;
    int32_t e = it->second.entry;
    if (e >= record->entryCount)
        return;
    ContactEntry2D& entry = record->entries[e];
    bool swapped = GetFixtureCollider(contact->GetFixtureA()) != record->colliderA;
    FillManifold(contact, entry, swapped, true);
    for (int i = 0; i < entry.pointCount && i < impulse->count; ++i)
    {
        entry.normalImpulses[i] += impulse->normalImpulses[i];
        entry.tangentImpulses[i] += impulse->tangentImpulses[i];
    }
}

void PhysicsContacts2D::EndContact(b2Contact* contact)
{
    Physics2D::SetDisabledMark(contact, false);
    contact->SetEnabled(true);
    auto it = m_Links.find(contact);
    if (it == m_Links.end())
        return;
    Link link = it->second;
    m_Links.erase(it);
    if (link.entry == -2 || link.record == nullptr)
        return;
    ContactRecord2D* record = link.record;
    --record->touchingCount;
    if (!record->trigger && link.entry >= 0 && link.entry < record->entryCount)
    {
        if (record->state == kContactEntered || record->state == kContactEnteredAndExited)
        {
            record->entries[link.entry].contact = nullptr;
        }
        else
        {
            int32_t last = record->entryCount - 1;
            if (link.entry != last)
            {
                record->entries[link.entry] = record->entries[last];
                if (b2Contact* moved = record->entries[link.entry].contact)
                {
                    auto m = m_Links.find(moved);
                    if (m != m_Links.end())
                        m->second.entry = link.entry;
                }
            }
            --record->entryCount;
        }
    }
    if (record->touchingCount <= 0 && !record->markedForReuse)
    {
        record->touchingCount = 0;
        if (record->state == kContactStaying)
            record->state = kContactExited;
        else if (record->state == kContactEntered)
            record->state = kContactEnteredAndExited;
    }
}

void PhysicsContacts2D::RemoveRecord(ContactRecord2D* record)
{
    // Contacts still linked to the record forget it.
    for (auto& link : m_Links)
    {
        if (link.second.record == record)
            link.second = Link{nullptr, -2};
    }
    m_PairMap.erase(PairKey{record->colliderA, record->colliderB});
    int32_t index = record->index;
    ContactRecord2D* last = m_Records.back();
    m_Records[index] = last;
    last->index = index;
    m_Records.pop_back();
    if (last != record)
        m_PairMap[PairKey{last->colliderA, last->colliderB}] = index;
    FreeRecord(record);
}

void PhysicsContacts2D::RemoveColliderContacts(Collider2D* collider)
{
    for (size_t i = 0; i < m_Records.size();)
    {
        ContactRecord2D* r = m_Records[i];
        if (r->colliderA == collider || r->colliderB == collider)
            RemoveRecord(r);
        else
            ++i;
    }
}

void PhysicsContacts2D::MarkColliderContactsForReuse(Collider2D* collider)
{
    for (ContactRecord2D* r : m_Records)
    {
        if (r->colliderA == collider || r->colliderB == collider)
        {
            r->markedForReuse = true;
            r->state = kContactStaying;
        }
    }
}

void PhysicsContacts2D::ProduceMessages(ContactRecord2D* r, bool send, std::vector<Message>& out)
{
    if (r->markedForReuse)
    {
        r->markedForReuse = false;
        if (r->touchingCount == 0)
            r->state = kContactExited;
    }
    bool produced = false;
    if (send && (r->state != kContactStaying || AwakeOrBodyless(r->rigidbodyA) || AwakeOrBodyless(r->rigidbodyB)))
    {
        Message m;
        m.kind = (r->state == kContactEntered || r->state == kContactEnteredAndExited) ? 0 : r->state == kContactExited ? 2 : 1;
        m.trigger = r->trigger;
        m.colliderA = r->colliderA;
        m.colliderB = r->colliderB;
        Rigidbody2D* ra = ResolveRigidbody(r->rigidbodyA);
        Rigidbody2D* rb = ResolveRigidbody(r->rigidbodyB);
        m.rigidbodyA = ra != nullptr && ra->GetGameObject() != r->colliderA->GetGameObject() ? ra : nullptr;
        m.rigidbodyB = rb != nullptr && rb->GetGameObject() != r->colliderB->GetGameObject() ? rb : nullptr;
        m.copy = nullptr;
        if (!m.trigger)
        {
            m.copy = AllocateRecord();
            *m.copy = *r;
        }
        out.push_back(m);
        produced = true;
    }
    if (r->touchingCount != r->entryCount)
    {
        for (int32_t i = 0; i < r->entryCount;)
        {
            if (r->entries[i].contact == nullptr)
            {
                int32_t last = r->entryCount - 1;
                r->entries[i] = r->entries[last];
                if (b2Contact* moved = r->entries[i].contact)
                {
                    auto it = m_Links.find(moved);
                    if (it != m_Links.end())
                        it->second.entry = i;
                }
                --r->entryCount;
            }
            else
            {
                ++i;
            }
        }
    }
    if (r->state == kContactEnteredAndExited && send && produced)
    {
        Message exit = out.back();
        exit.kind = 2;
        if (!exit.trigger)
        {
            exit.copy = AllocateRecord();
            *exit.copy = *r;
            exit.copy->entryCount = 0;
            exit.copy->state = kContactExited;
        }
        out.push_back(exit);
    }
}

void PhysicsContacts2D::ReportContacts(Collider2D* collider, bool send)
{
    if (m_Records.empty())
        return;
    std::vector<Message> messages;
    for (size_t i = 0; i < m_Records.size();)
    {
        ContactRecord2D* r = m_Records[i];
        if (collider != nullptr && r->colliderA != collider && r->colliderB != collider)
        {
            ++i;
            continue;
        }
        ProduceMessages(r, send, messages);
        if (r->state == kContactEntered)
        {
            r->state = kContactStaying;
        }
        else if (r->state == kContactExited || r->state == kContactEnteredAndExited)
        {
            RemoveRecord(r);
            continue;
        }
        ++i;
    }
    if (send && !m_Dispatching)
        Dispatch(messages);
    for (Message& m : messages)
    {
        if (m.copy != nullptr)
            FreeRecord(m.copy);
    }
}

void PhysicsContacts2D::Dispatch(std::vector<Message>& messages)
{
    if (messages.empty())
        return;
    m_Dispatching = true;
    uint32_t previousMask = SetDisallowedCallsMask(GetDisallowedCallsMask() | 0x1u);
    static MessageIdentifier* const kTrigger[3] = {&kOnTriggerEnter2D, &kOnTriggerStay2D, &kOnTriggerExit2D};
    static MessageIdentifier* const kCollision[3] = {&kOnCollisionEnter2D, &kOnCollisionStay2D, &kOnCollisionExit2D};
    auto sendTo = [](Vivov::Component* target, const MessageIdentifier& id, MessageArgument argument) {
        if (target != nullptr && target->GetGameObject() != nullptr)
            target->GetGameObject()->SendMessageAny(id, argument);
    };
    for (const Message& m : messages)
    {
        if (!m.trigger)
            continue;
        const MessageIdentifier& id = *kTrigger[m.kind];
        sendTo(m.colliderA, id, MessageArgument(&NativeType::Collider2D, m.colliderB));
        sendTo(m.rigidbodyA, id, MessageArgument(&NativeType::Collider2D, m.colliderB));
        sendTo(m.colliderB, id, MessageArgument(&NativeType::Collider2D, m.colliderA));
        sendTo(m.rigidbodyB, id, MessageArgument(&NativeType::Collider2D, m.colliderA));
    }
    for (const Message& m : messages)
    {
        if (m.trigger)
            continue;
        const MessageIdentifier& id = *kCollision[m.kind];
        m.copy->receivingCollider = m.colliderA;
        sendTo(m.colliderA, id, MessageArgument(&NativeType::Collision2D, m.copy));
        sendTo(m.rigidbodyA, id, MessageArgument(&NativeType::Collision2D, m.copy));
        m.copy->receivingCollider = m.colliderB;
        sendTo(m.colliderB, id, MessageArgument(&NativeType::Collision2D, m.copy));
        sendTo(m.rigidbodyB, id, MessageArgument(&NativeType::Collision2D, m.copy));
    }
    SetDisallowedCallsMask(previousMask);
    m_Dispatching = false;
}

// ---- listener ----

void WorldContactListener2D::BeginContact(b2Contact* contact)
{
    Effector2D::DispatchContactBegin(contact);
    m_Contacts->BeginContact(contact);
}

void WorldContactListener2D::EndContact(b2Contact* contact)
{
    Effector2D::DispatchContactEnd(contact);
    m_Contacts->EndContact(contact);
}

void WorldContactListener2D::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // The library enables every contact at each update: a contact the engine disabled stays so.
    if (Physics2D::HasDisabledMark(contact))
        contact->SetEnabled(false);
    m_Contacts->UpdateContactPoints(contact);
}

void WorldContactListener2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    m_Contacts->AddContactImpulses(contact, impulse);
}

// ---- filter ----

bool WorldContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* a = GetFixtureCollider(fixtureA);
    Collider2D* b = GetFixtureCollider(fixtureB);
    if (a == nullptr || b == nullptr || !a->GetEnabled() || !b->GetEnabled())
        return false;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        Rigidbody2D* ra = GetBodyRigidbody(bodyA);
        Rigidbody2D* rb = GetBodyRigidbody(bodyB);
        bool allowed = (bodyA->GetType() == b2_kinematicBody && ra != nullptr && ra->GetUseFullKinematicContacts()) ||
                       (bodyB->GetType() == b2_kinematicBody && rb != nullptr && rb->GetUseFullKinematicContacts()) ||
                       fixtureA->IsSensor() || fixtureB->IsSensor();
        if (!allowed)
            return false;
    }
    // A collider used by an effector that masks colliders: the effectors decide instead of the layers.
    auto masks = [](const Collider2D* c) {
        if (!c->GetUsedByEffector())
            return false;
        Effector2D* effector = Effector2D::FindEffector(c);
        return effector != nullptr && effector->GetUseColliderMask();
    };
    if (masks(a) || masks(b))
    {
        if (!Effector2D::AllowsCollision(a, b))
            return false;
    }
    else if (Physics2DSettings* settings = GetPhysics2DSettings())
    {
        GameObject* ga = a->GetGameObject();
        GameObject* gb = b->GetGameObject();
        if (ga != nullptr && gb != nullptr &&
            settings->GetIgnoreLayerCollision(static_cast<int>(ga->GetLayer()), static_cast<int>(gb->GetLayer())))
            return false;
    }
    if (m_Scene->IsIgnoredCollision(a, b))
        return false;
    WakeForNewContact(fixtureA, fixtureB);
    return true;
}

void WorldContactFilter2D::WakeForNewContact(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    // The library makes a contact right after the filter accepts a new pair but never wakes its
    // bodies for it, so a trigger placed around a sleeping body would stay silent until the body
    // woke. The pair's bodies are woken here: with no sensor both; with one sensor only when the
    // sensor's body is static; with two only when a body is static. A body that starts asleep is
    // left asleep.
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    bool sensorA = fixtureA->IsSensor(), sensorB = fixtureB->IsSensor();
    bool staticA = bodyA->GetType() == b2_staticBody, staticB = bodyB->GetType() == b2_staticBody;
    bool wake = true;
    if (sensorA && sensorB)
        wake = staticA || staticB;
    else if (sensorA)
        wake = staticA;
    else if (sensorB)
        wake = staticB;
    if (!wake)
        return;
    for (b2Body* body : {bodyA, bodyB})
    {
        if (body->GetType() == b2_staticBody || body->IsAwake())
            continue;
        Rigidbody2D* rb = GetBodyRigidbody(body);
        if (rb == nullptr || !rb->IsStartAsleep())
            body->SetAwake(true);
    }
}
