#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/engine/SpriteRecords.h"

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/EngineHooks.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/ManagedObject.h"

namespace
{
// The pair's own class exactly; anything else is refused before a property is touched.
template <class T>
T& Exact(Object* target, const char* what)
{
    if (target == nullptr || target->GetType() != TypeOf<T>())
        throw std::logic_error(std::string(what) + ": the target is not of the serializer's type");
    return *static_cast<T*>(target);
}

template <class T>
T& Derived(Object* target, const char* what)
{
    if (target == nullptr || !target->IsDerivedFrom(TypeOf<T>()))
        throw std::logic_error(std::string(what) + ": the target is not of the serializer's type");
    return *static_cast<T*>(target);
}

Object* MaterialOf(int32_t materialId)
{
    return EngineHooks::ObjectFromInstanceId(materialId);
}

void WriteMaterial(SerializationContext& context, int32_t tag, int32_t materialId)
{
    context.WriteObjectReference(tag, MaterialOf(materialId), PhysicsMaterial2DSerializer::Instance());
}

// A material reference field (tag read): the material's id, 0 when it resolves to none.
int32_t ReadMaterial(DeserializationContext& context)
{
    PhysicsMaterial2D* material = ReadObjectReference<PhysicsMaterial2D>(context);
    return material != nullptr ? material->GetInstanceID() : 0;
}

void WriteVector2Array(TaggedBinaryWriter& writer, int32_t tag, const dynamic_array<Vector2f>& points)
{
    writer.WriteBlittable(tag, points.data(), static_cast<int32_t>(points.size()));
}

// A 2-vector array field (tag read); false for the null array.
bool ReadVector2Array(TaggedBinaryReader& reader, std::vector<Vector2f>& out)
{
    const TaggedBinaryReader::Block block = reader.ReadBlock(sizeof(Vector2f));
    if (block.isNull)
        return false;
    out.resize(static_cast<size_t>(block.count));
    TaggedBinaryReader::CopyBlock(block, out.data());
    return true;
}

const SaveTypeEntry*& MaterialEntry()
{
    static const SaveTypeEntry* s_Entry = nullptr;
    return s_Entry;
}

void CacheMaterialEntry()
{
    MaterialEntry() = SaveTypeRegistry::Get(SaveType::Native(TypeOf<PhysicsMaterial2D>()));
}
} // namespace

// ---- Transform -------------------------------------------------------------------------------

void TransformSerializer::Write(Object* target, SerializationContext& context)
{
    Transform& t = Derived<Transform>(target, "TransformSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    const int n = t.GetChildCount();
    writer.WriteInt32(n);
    for (int i = 0; i < n; ++i)
        writer.WriteInt32(t.GetChild(i)->GetInstanceID());
    writer.WriteRawVector3(t.GetLocalPosition());
    writer.WriteRawVector3(t.GetLocalScale());
    writer.WriteRawQuaternion(t.GetLocalRotation());
}

void TransformSerializer::Read(Object* target, DeserializationContext& context, int32_t)
{
    Transform& t = Derived<Transform>(target, "TransformSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    const int32_t n = reader.ReadInt32();
    reader.CheckCount(n, 4);
    for (int32_t i = 0; i < n; ++i)
    {
        Object* child = context.ResolveById(reader.ReadInt32(), kResolveField | kResolveMayCreateOwner);
        if (child != nullptr && child->IsDerivedFrom(TypeOf<Transform>()) && child != &t)
            static_cast<Transform*>(child)->SetParent(&t, 0);
    }
    t.SetLocalPosition(reader.ReadRawVector3());
    t.SetLocalScale(reader.ReadRawVector3());
    t.SetLocalRotation(reader.ReadRawQuaternion());
}

// ---- Rigidbody2D -----------------------------------------------------------------------------

void Rigidbody2DSerializer::Write(Object* target, SerializationContext& context)
{
    Rigidbody2D& body = Exact<Rigidbody2D>(target, "Rigidbody2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    // Body types are 0 (dynamic), 1 (kinematic) and 2 (static); a static body is saved as static so
    // that it is restored as static.
    const int32_t bodyType = body.GetBodyType();
    writer.WriteByteField(1, static_cast<uint8_t>(bodyType >= 0 && bodyType <= 2 ? bodyType : 1));
    if (body.GetMaterialID() != 0 && MaterialOf(body.GetMaterialID()) != nullptr)
        WriteMaterial(context, 2, body.GetMaterialID());
    if (!body.GetSimulated())
        writer.WriteMarker(3);
    if (body.GetUseAutoMass())
        writer.WriteMarker(4);
    writer.WriteFloat(5, body.GetMass());
    writer.WriteFloat(8, body.GetGravityScale());
    writer.WriteByteField(9, static_cast<uint8_t>(body.GetCollisionDetection()));
    if (body.GetSleepMode() != 1)
        writer.WriteByteField(10, static_cast<uint8_t>(body.GetSleepMode()));
    if (body.GetInterpolation() != 0)
        writer.WriteByteField(11, static_cast<uint8_t>(body.GetInterpolation()));
    if (body.GetConstraints() != 0)
        writer.WriteByteField(12, static_cast<uint8_t>(body.GetConstraints()));
    writer.WriteFloat(6, body.GetDrag());
    writer.WriteFloat(7, body.GetAngularDrag());
}

void Rigidbody2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    Rigidbody2D& body = Exact<Rigidbody2D>(target, "Rigidbody2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: body.SetBodyType(reader.ReadByteField(), false); break;
            case 2: body.SetMaterial(ReadMaterial(context)); break;
            case 3: reader.Skip(4); body.SetSimulated(false, true); break;
            case 4: reader.Skip(4); body.SetUseAutoMass(true); break;
            case 5: body.SetMass(reader.ReadFloatField()); break;
            case 6: body.SetDrag(reader.ReadFloatField()); break;
            case 7: body.SetAngularDrag(reader.ReadFloatField()); break;
            case 8: body.SetGravityScale(reader.ReadFloatField()); break;
            case 9: body.SetCollisionDetectionMode(reader.ReadByteField()); break;
            case 10: body.SetSleepMode(reader.ReadByteField()); break;
            case 11: body.SetInterpolation(reader.ReadByteField()); break;
            case 12: body.SetConstraints(reader.ReadByteField()); break;
            default: reader.SkipField(); break;
        }
    }
}

// ---- PhysicsMaterial2D -----------------------------------------------------------------------

const SaveTypeEntry* PhysicsMaterial2DSerializer::Instance()
{
    // Looked up again until the registry has it, so an early call never pins "none" for good.
    if (MaterialEntry() == nullptr)
        CacheMaterialEntry();
    return MaterialEntry();
}

void PhysicsMaterial2DSerializer::Write(Object* target, SerializationContext& context)
{
    PhysicsMaterial2D& material = Exact<PhysicsMaterial2D>(target, "PhysicsMaterial2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    writer.WriteFloat(1, material.GetBounciness());
    writer.WriteFloat(2, material.GetFriction());
    writer.WriteString(3, Managed::UTF8ToUTF16(material.GetName()));
}

void PhysicsMaterial2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    PhysicsMaterial2D& material = Exact<PhysicsMaterial2D>(target, "PhysicsMaterial2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: material.SetBounciness(reader.ReadFloatField()); break;
            case 2: material.SetFriction(reader.ReadFloatField()); break;
            case 3:
            {
                const std::optional<std::u16string> name = reader.ReadStringField();
                material.SetName(name ? Managed::UTF16ToUTF8(*name).c_str() : "");
                break;
            }
            default: reader.SkipField(); break;
        }
    }
}

// ---- colliders -------------------------------------------------------------------------------

void BoxCollider2DSerializer::Write(Object* target, SerializationContext& context)
{
    BoxCollider2D& c = Exact<BoxCollider2D>(target, "BoxCollider2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    if (c.GetMaterialID() != 0 && MaterialOf(c.GetMaterialID()) != nullptr)
        WriteMaterial(context, 1, c.GetMaterialID());
    if (c.GetIsTrigger())
        writer.WriteMarker(2);
    if (c.GetUsedByEffector())
        writer.WriteMarker(3);
    if (c.GetUsedByComposite())
        writer.WriteMarker(4);
    if (c.GetAutoTiling())
        writer.WriteMarker(5);
    writer.WriteVector2(6, c.GetOffset());
    writer.WriteVector2(7, c.GetSize());
    if (c.GetEdgeRadius() != 0.0f)
        writer.WriteFloat(8, c.GetEdgeRadius());
    if (!c.GetEnabled())
        writer.WriteMarker(9);
}

void BoxCollider2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    BoxCollider2D& c = Exact<BoxCollider2D>(target, "BoxCollider2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: c.SetMaterial(ReadMaterial(context)); break;
            case 2: reader.Skip(4); c.SetIsTrigger(true); break;
            case 3: reader.Skip(4); c.SetUsedByEffector(true); break;
            case 4: reader.Skip(4); c.SetUsedByComposite(true); break;
            case 5: reader.Skip(4); c.SetAutoTiling(true); break;
            case 6: c.SetOffset(reader.ReadVector2Field()); break;
            case 7: c.SetSize(reader.ReadVector2Field()); break;
            case 8: c.SetEdgeRadius(reader.ReadFloatField()); break;
            case 9: reader.Skip(4); c.SetEnabled(false); break;
            default: reader.SkipField(); break;
        }
    }
}

void CircleCollider2DSerializer::Write(Object* target, SerializationContext& context)
{
    CircleCollider2D& c = Exact<CircleCollider2D>(target, "CircleCollider2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    WriteMaterial(context, 1, c.GetMaterialID());
    writer.WriteBool(2, c.GetIsTrigger());
    writer.WriteBool(3, c.GetUsedByEffector());
    writer.WriteVector2(4, c.GetOffset());
    writer.WriteFloat(5, c.GetRadius());
    writer.WriteBool(6, c.GetEnabled());
}

void CircleCollider2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    CircleCollider2D& c = Exact<CircleCollider2D>(target, "CircleCollider2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: c.SetMaterial(ReadMaterial(context)); break;
            case 2: c.SetIsTrigger(reader.ReadBoolField()); break;
            case 3: c.SetUsedByEffector(reader.ReadBoolField()); break;
            case 4: c.SetOffset(reader.ReadVector2Field()); break;
            case 5: c.SetRadius(reader.ReadFloatField()); break;
            case 6: c.SetEnabled(reader.ReadBoolField()); break;
            default: reader.SkipField(); break;
        }
    }
}

void CapsuleCollider2DSerializer::Write(Object* target, SerializationContext& context)
{
    CapsuleCollider2D& c = Exact<CapsuleCollider2D>(target, "CapsuleCollider2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    WriteMaterial(context, 1, c.GetMaterialID());
    writer.WriteBool(2, c.GetIsTrigger());
    writer.WriteBool(3, c.GetUsedByEffector());
    writer.WriteVector2(4, c.GetOffset());
    writer.WriteVector2(5, c.GetSize());
    writer.WriteInt(6, c.GetDirection());
    writer.WriteBool(7, c.GetEnabled());
}

void CapsuleCollider2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    CapsuleCollider2D& c = Exact<CapsuleCollider2D>(target, "CapsuleCollider2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: c.SetMaterial(ReadMaterial(context)); break;
            case 2: c.SetIsTrigger(reader.ReadBoolField()); break;
            case 3: c.SetUsedByEffector(reader.ReadBoolField()); break;
            case 4: c.SetOffset(reader.ReadVector2Field()); break;
            case 5: c.SetSize(reader.ReadVector2Field()); break;
            case 6: c.SetDirection(reader.ReadIntField()); break;
            case 7: c.SetEnabled(reader.ReadBoolField()); break;
            default: reader.SkipField(); break;
        }
    }
}

void EdgeCollider2DSerializer::Write(Object* target, SerializationContext& context)
{
    EdgeCollider2D& c = Exact<EdgeCollider2D>(target, "EdgeCollider2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    if (c.GetMaterialID() != 0 && MaterialOf(c.GetMaterialID()) != nullptr)
        WriteMaterial(context, 1, c.GetMaterialID());
    if (c.GetIsTrigger())
        writer.WriteBool(2, true);
    if (c.GetUsedByEffector())
        writer.WriteBool(3, true);
    writer.WriteVector2(4, c.GetOffset());
    if (c.GetEdgeRadius() != 0.0f)
        writer.WriteFloat(5, c.GetEdgeRadius());
    if (!c.GetEnabled())
        writer.WriteBool(6, false);
    WriteVector2Array(writer, 7, c.GetPoints());
}

void EdgeCollider2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    EdgeCollider2D& c = Exact<EdgeCollider2D>(target, "EdgeCollider2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    std::vector<Vector2f> points;
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: c.SetMaterial(ReadMaterial(context)); break;
            case 2: c.SetIsTrigger(reader.ReadBoolField()); break;
            case 3: c.SetUsedByEffector(reader.ReadBoolField()); break;
            case 4: c.SetOffset(reader.ReadVector2Field()); break;
            case 5: c.SetEdgeRadius(reader.ReadFloatField()); break;
            case 6: c.SetEnabled(reader.ReadBoolField()); break;
            case 7:
                // A null array is passed on as none: the collider keeps no points it refuses.
                if (ReadVector2Array(reader, points))
                    c.SetPoints(points.data(), points.size());
                break;
            default: reader.SkipField(); break;
        }
    }
}

void PolygonCollider2DSerializer::Write(Object* target, SerializationContext& context)
{
    PolygonCollider2D& c = Exact<PolygonCollider2D>(target, "PolygonCollider2DSerializer");
    TaggedBinaryWriter& writer = context.GetWriter();
    if (c.GetMaterialID() != 0 && MaterialOf(c.GetMaterialID()) != nullptr)
        WriteMaterial(context, 1, c.GetMaterialID());
    writer.WriteBool(2, c.GetIsTrigger());
    writer.WriteBool(3, c.GetUsedByEffector());
    if (c.GetUsedByComposite())
        writer.WriteBool(4, true);
    if (c.GetAutoTiling())
        writer.WriteBool(5, true);
    writer.WriteVector2(6, c.GetOffset());
    static const dynamic_array<Vector2f> s_NoPoints;
    WriteVector2Array(writer, 7, c.GetPathCount() > 0 ? c.GetPath(0) : s_NoPoints);
    if (!c.GetEnabled())
        writer.WriteBool(8, false);
}

void PolygonCollider2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    PolygonCollider2D& c = Exact<PolygonCollider2D>(target, "PolygonCollider2DSerializer");
    TaggedBinaryReader& reader = context.GetReader();
    std::vector<Vector2f> points;
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: c.SetMaterial(ReadMaterial(context)); break;
            case 2: c.SetIsTrigger(reader.ReadBoolField()); break;
            case 3: c.SetUsedByEffector(reader.ReadBoolField()); break;
            case 4: c.SetUsedByComposite(reader.ReadBoolField()); break;
            case 5: c.SetAutoTiling(reader.ReadBoolField()); break;
            case 6: c.SetOffset(reader.ReadVector2Field()); break;
            case 7:
                if (ReadVector2Array(reader, points))
                    c.SetPoints(points.data(), points.size());
                break;
            case 8: c.SetEnabled(reader.ReadBoolField()); break;
            default: reader.SkipField(); break;
        }
    }
}

// ---- registration ----------------------------------------------------------------------------

namespace
{
const SaveTypeRegistration kEngineRows[] = {
    {"VivovEngine.CoreModule", "VivovEngine.Transform", &TransformSerializer::Write, &TransformSerializer::Read},
    {"VivovEngine.CoreModule", "VivovEngine.RectTransform", &RectTransformSerializer::Write, &RectTransformSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.Rigidbody2D", &Rigidbody2DSerializer::Write, &Rigidbody2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.PhysicsMaterial2D", &PhysicsMaterial2DSerializer::Write, &PhysicsMaterial2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.BoxCollider2D", &BoxCollider2DSerializer::Write, &BoxCollider2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.CircleCollider2D", &CircleCollider2DSerializer::Write, &CircleCollider2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.CapsuleCollider2D", &CapsuleCollider2DSerializer::Write, &CapsuleCollider2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.EdgeCollider2D", &EdgeCollider2DSerializer::Write, &EdgeCollider2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.PolygonCollider2D", &PolygonCollider2DSerializer::Write, &PolygonCollider2DSerializer::Read},
};
} // namespace

void RegisterEngineRecordSerializers()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SaveTypeRegistry::AddTable(kEngineRows, std::size(kEngineRows));
    RegisterJointRecordSerializers();
    RegisterTextureRecords();
    RegisterAudioClipRecords();
    RegisterSpriteRecords();
    RegisterMaterialRecords();
    RegisterRendererRecords();
    RegisterAnimatorRecords();
    // After all pairs: the material entry every collider and body reference passes as its hint.
    SaveTypeRegistry::AddRoutines(nullptr, &CacheMaterialEntry);
}
