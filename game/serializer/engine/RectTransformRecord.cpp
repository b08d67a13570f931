#include "game/serializer/engine/EngineRecords.h"

#include <stdexcept>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/RectTransform.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SerializationContext.h"

// vivov: own unit

namespace
{
using UI::RectTransform;

RectTransform& ExactRect(Object* target)
{
    if (target == nullptr || target->GetType() != TypeOf<RectTransform>())
        throw std::logic_error("RectTransformSerializer: the target is not a rect transform");
    return *static_cast<RectTransform*>(target);
}

Vector2f Sub(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x - b.x, a.y - b.y); }
Vector2f Add(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x + b.x, a.y + b.y); }
Vector2f Scale(const Vector2f& a, const Vector2f& b) { return Vector2f(a.x * b.x, a.y * b.y); }

Vector2f OffsetMin(RectTransform& t)
{
    return Sub(t.GetAnchoredPosition(), Scale(t.GetSizeDelta(), t.GetPivot()));
}

Vector2f OffsetMax(RectTransform& t)
{
    const Vector2f pivot = t.GetPivot();
    return Add(t.GetAnchoredPosition(), Scale(t.GetSizeDelta(), Vector2f(1.0f - pivot.x, 1.0f - pivot.y)));
}

void SetOffsetMin(RectTransform& t, const Vector2f& value)
{
    const Vector2f offset = Sub(value, OffsetMin(t));
    const Vector2f pivot = t.GetPivot();
    t.SetSizeDelta(Sub(t.GetSizeDelta(), offset));
    t.SetAnchoredPosition(Add(t.GetAnchoredPosition(), Scale(offset, Vector2f(1.0f - pivot.x, 1.0f - pivot.y))));
}

void SetOffsetMax(RectTransform& t, const Vector2f& value)
{
    const Vector2f offset = Sub(value, OffsetMax(t));
    t.SetSizeDelta(Add(t.GetSizeDelta(), offset));
    t.SetAnchoredPosition(Add(t.GetAnchoredPosition(), Scale(offset, t.GetPivot())));
}

// The ids of a reference array field (tag read), each resolved with the field flags.
std::vector<Object*> ReadReferences(DeserializationContext& context)
{
    TaggedBinaryReader& reader = context.GetReader();
    std::vector<Object*> objects;
    const int32_t length = reader.ReadInt32();
    if (length == -1)
        return objects;
    const int32_t end = reader.PayloadEnd(length);
    const int32_t count = length / 4;
    objects.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        objects.push_back(context.ResolveById(reader.ReadInt32(), kResolveField));
    reader.SetPosition(end);
    return objects;
}
} // namespace

void RectTransformSerializer::Write(Object* target, SerializationContext& context)
{
    RectTransform& t = ExactRect(target);
    TaggedBinaryWriter& w = context.GetWriter();
    const int n = t.GetChildCount();
    // Child game objects not yet written are queued; the child transforms are only named.
    std::vector<Object*> children;
    std::vector<Object*> childObjects;
    for (int i = 0; i < n; ++i)
    {
        children.push_back(t.GetChild(i));
        childObjects.push_back(t.GetChild(i)->GetGameObject());
    }
    ObjectReferenceDetail::WriteIds(context, -1, n, GameObjectSerializer::Entry(), [&](int32_t i) { return childObjects[static_cast<size_t>(i)]; });
    ObjectReferenceDetail::WriteIds(context, -2, n, nullptr, [&](int32_t i) { return children[static_cast<size_t>(i)]; });
    w.WriteVector3(1, t.GetLocalPosition());
    w.WriteVector3(2, t.GetLocalScale());
    w.WriteQuaternion(3, t.GetLocalRotation());
    w.WriteVector2(4, t.GetAnchorMax());
    w.WriteVector2(5, t.GetAnchorMin());
    const Vector2f anchored = t.GetAnchoredPosition();
    w.WriteVector3(6, Vector3f(anchored.x, anchored.y, t.GetLocalPosition().z));
    w.WriteVector2(7, anchored);
    w.WriteVector2(8, t.GetSizeDelta());
    w.WriteVector2(9, t.GetPivot());
    w.WriteVector2(10, OffsetMin(t));
    w.WriteVector2(11, OffsetMax(t));
}

void RectTransformSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    RectTransform& t = ExactRect(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case -1: ReadReferences(context); break;
            case -2:
                for (Object* child : ReadReferences(context))
                    if (child != nullptr && child != &t && child->IsDerivedFrom(TypeOf<Transform>()))
                        static_cast<Transform*>(child)->SetParent(&t, Transform::kWorldPositionStays);
                break;
            case 1: t.SetLocalPosition(r.ReadVector3Field()); break;
            case 2: t.SetLocalScale(r.ReadVector3Field()); break;
            case 3: t.SetLocalRotation(r.ReadQuaternionField()); break;
            case 4: t.SetAnchorMax(r.ReadVector2Field()); break;
            case 5: t.SetAnchorMin(r.ReadVector2Field()); break;
            case 6:
            {
                const Vector3f v = r.ReadVector3Field();
                t.SetAnchoredPosition(Vector2f(v.x, v.y));
                Vector3f p = t.GetLocalPosition();
                p.z = v.z;
                t.SetLocalPosition(p);
                break;
            }
            case 7: t.SetAnchoredPosition(r.ReadVector2Field()); break;
            case 8: t.SetSizeDelta(r.ReadVector2Field()); break;
            case 9: t.SetPivot(r.ReadVector2Field()); break;
            case 10: SetOffsetMin(t, r.ReadVector2Field()); break;
            case 11: SetOffsetMax(t, r.ReadVector2Field()); break;
            default: r.SkipField(); break;
        }
    }
}
