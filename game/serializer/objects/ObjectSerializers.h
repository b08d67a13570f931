#pragma once
// The object serializers: how each kind of saved object writes its record header and is found or
// made again on loading. Game objects (with their own body record), components of every type
// (matched to the live components of their game object in engine order, missing ones added),
// shaders (by name only), scriptable objects, asset types saved by store index only, and the
// fallback for any other object. RegisterObjectSerializers hands one instance of each to the
// registry.

#include <cstdint>

#include "game/serializer/objects/SaveTypeRegistry.h"

class GameObject;
class Transform;

class GameObjectSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override { return type.IsGameObject(); }
    int32_t Order() const override { return 1; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;

    // The body record (tags 2-7, sparse).
    static void Write(Object* target, SerializationContext& context);
    static void Read(Object* target, DeserializationContext& context, int32_t end);

    // The registry entry of GameObject (null before the registry holds one).
    static const SaveTypeEntry* Entry();
    // The transform under which top-level game objects of a load are created; set by the load
    // driver for the holder being loaded and cleared after.
    static Transform* s_LoadRoot;
    // The tag whose game objects write no tag field.
    static constexpr const char* kDefaultTag = "Untagged";
};

class ComponentObjectSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override { return type.IsComponent(); }
    int32_t Order() const override { return 50; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;
};

class ShaderSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override;
    int32_t Order() const override { return 11; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;
    static void RegisterShaderSerialization();
};

class ScriptableObjectSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override;
    int32_t Order() const override { return 20; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;
};

// Asset types saved only as their store index: an asset the store does not list saves as 0 and
// loads as none; a listed one loads as the store's live object. No blob is ever decoded here.
class AssetReferenceSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override;
    int32_t Order() const override { return 1; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;
    static void Register();
};

class DefaultObjectSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType&) const override { return true; }
    int32_t Order() const override { return 999; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;
};

// Body pairs that refuse their type: saving or loading such an object stops with an error.
namespace SerializerNotSupported
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
} // namespace SerializerNotSupported

// The object serializers, the game object's body pair and the refused and reference-only types,
// handed to the registry. Call once at start-up, before SaveTypeRegistry::EnsureBuilt.
void RegisterObjectSerializers();
