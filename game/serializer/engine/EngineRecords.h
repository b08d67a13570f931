#pragma once
// The save bodies of the engine components the play world keeps: transforms (an untagged body of
// child ids and the local pose), 2D bodies, physics materials and colliders (tagged fields with small
// per-type tags that are part of the save format). Each type has one Write and one Read; Read
// applies the fields it finds up to `end`, leaves absent properties as they are and steps over
// unknown tags. A target of another type than the pair's fails with std::logic_error.

#include <cstdint>

class Object;
class SerializationContext;
class DeserializationContext;
struct SaveTypeEntry;

namespace TransformSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace Rigidbody2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace PhysicsMaterial2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
// The registry entry of PhysicsMaterial2D, the hint of every material reference.
const SaveTypeEntry* Instance();
}

namespace BoxCollider2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace CircleCollider2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace CapsuleCollider2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace EdgeCollider2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace PolygonCollider2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// Hands the engine records' registration table to the save type registry. Call once at start-up,
// before SaveTypeRegistry::EnsureBuilt.
void RegisterEngineRecordSerializers();
