#include "game/serializer/objects/ValueSerializers.h"

#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SerializationContext.h"

void BoundsSerializer::Write(SaveBounds value, SerializationContext& context)
{
    TaggedBinaryWriter& writer = context.GetWriter();
    writer.WriteVector3(1, value.center);
    writer.WriteVector3(2, Vector3f(value.extents.x * 2.0f, value.extents.y * 2.0f, value.extents.z * 2.0f));
}

SaveBounds BoundsSerializer::Read(DeserializationContext& context, int32_t end)
{
    SaveBounds value{};
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: value.center = reader.ReadVector3Field(); break;
            case 2:
            {
                const Vector3f size = reader.ReadVector3Field();
                value.extents = Vector3f(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f);
                break;
            }
            default: reader.SkipField(); break;
        }
    }
    return value;
}

void LayerMaskSerializer::Write(SaveLayerMask value, SerializationContext& context)
{
    context.GetWriter().WriteInt(1, value.value);
}

SaveLayerMask LayerMaskSerializer::Read(DeserializationContext& context, int32_t end)
{
    SaveLayerMask value{};
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        if (reader.ReadInt32() == 1)
            value.value = reader.ReadIntField();
        else
            reader.SkipField();
    }
    return value;
}

void RectOffsetSerializer::Write(SaveRectOffset value, SerializationContext& context)
{
    TaggedBinaryWriter& writer = context.GetWriter();
    writer.WriteInt(1, value.left);
    writer.WriteInt(2, value.right);
    writer.WriteInt(3, value.top);
    writer.WriteInt(4, value.bottom);
}

SaveRectOffset RectOffsetSerializer::Read(DeserializationContext& context, int32_t end)
{
    SaveRectOffset value{};
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: value.left = reader.ReadIntField(); break;
            case 2: value.right = reader.ReadIntField(); break;
            case 3: value.top = reader.ReadIntField(); break;
            case 4: value.bottom = reader.ReadIntField(); break;
            default: reader.SkipField(); break;
        }
    }
    return value;
}
