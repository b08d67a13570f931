#pragma once
// The save bodies of the engine components the play world keeps: transforms (an untagged body of
// child ids and the local pose), rect transforms, 2D bodies, physics materials, colliders, joints and
// effectors (tagged fields with small per-type tags that are part of the save format). Joints and
// effectors keep their anchored-joint, hinge (motor and limits gathered and applied after every
// field) and effector tables. Each type has one Write and one Read; Read
// applies the fields it finds up to `end`, leaves absent properties as they are and steps over
// unknown tags. A target of another type than the pair's fails with std::logic_error.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "game/serializer/objects/SaveTypeRegistry.h"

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

namespace RectTransformSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace AnchoredJoint2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace DistanceJoint2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace HingeJoint2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace TargetJoint2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace AreaEffector2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace SurfaceEffector2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace PlatformEffector2DSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// The joints' and effectors' table (called by RegisterEngineRecordSerializers).
void RegisterJointRecordSerializers();

class AssetBlobSink;
class AssetBlobSource;

// The texture blob of the asset store (readable 2D textures: settings, graphics format and raw
// data; rebuilt not readable).
namespace TextureBlob
{
bool CanStore(Object* asset);
void Write(Object* asset, AssetBlobSink& sink);
Object* Read(AssetBlobSource& source);
}

// The audio clip blob of the asset store (clips decoded at load: their values as 16-bit integers).
namespace AudioClipBlob
{
// The values pass in fills of this many (whole frames).
constexpr int32_t kSampleBufferValues = 8192;
int16_t ToSample(float value);
float FromSample(int16_t sample);
std::vector<uint8_t> Header(const std::u16string& name, int32_t valueCount, uint8_t channels, int32_t frequency);
// Reads the values through read(buffer, count, first frame) in fills and writes them as 16-bit
// values.
void WriteSamples(const std::function<bool(float*, uint32_t, uint32_t)>& read, int32_t total, int32_t channels, AssetBlobSink& sink);
bool CanStore(Object* asset);
void Write(Object* asset, AssetBlobSink& sink);
Object* Read(AssetBlobSource& source);
}

// The audio source's record: every setting (enabled first), then its clip (by the clip's store
// index) and its mixer group.
namespace AudioSourceSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}
// The registry entry of AudioClip, the hint of clip references.
const SaveTypeEntry* AudioClipSerializerEntry();

// Audio clip references by store index, the audio source's record and the store's audio clip blob
// codec.
void RegisterAudioClipRecords();

// The properties kept for a shader's materials: engine property ids and their kinds (0 colour,
// 1 vector, 2 float, 3 range, 4 texture), listed per shader name.
struct ShaderPropertyList
{
    std::vector<int32_t> ids;
    std::vector<uint8_t> kinds;
};
namespace ShaderPropertyTable
{
// An entry with an empty shader name is left out.
void Set(const std::string& shader, ShaderPropertyList list);
const ShaderPropertyList* TryGet(const std::string& shader);
void Clear();
}

// Materials: header (store index, shader name, name) and body (the shader's listed properties,
// keywords with their flags, render queue, instancing); a material still live for its store
// index is reused without its body.
class MaterialSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override;
    int32_t Order() const override { return 10; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;
    static void Write(Object* target, SerializationContext& context);
    static void Read(Object* target, DeserializationContext& context, int32_t end);
};
void RegisterMaterialRecords();

// Any renderer without a record of its own: probe usages and anchor, shadow settings, motion
// vectors, the shared materials, the light-probe volume override and enabled (tags 1 to 9).
namespace RendererSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// The line renderer (tags 1 to 21): the end colour is not saved, the start colour comes back at
// both ends.
namespace LineRendererSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// The curve value nested in records: tag 1 the keys (count, then per key its size and 25 bytes),
// tags 2 and 3 the wrap modes. Read adds the keys to the curve given.
namespace AnimationCurveSerializer
{
void Write(const AnimationCurve& curve, SerializationContext& context);
void Read(AnimationCurve& curve, DeserializationContext& context, int32_t end);
}

// The sprite renderer (sparse: flips, a draw mode other than simple and the disabled state are
// markers or fields written only when set), the sprite mask and the sorting group (tags 1, 3, 4).
namespace SpriteRendererSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace SpriteMaskSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

namespace SortingGroupSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// The text mesh (tags 1 to 12): text, offset z, character size, line spacing, anchor, alignment,
// tab size, font size, font style, rich text, font reference and colour (alpha first). A null text
// reads back empty.
namespace TextMeshSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// The animator: tags 1-14, every field on every save (tags 11 and 12 are read and dropped).
namespace AnimatorSerializer
{
void Write(Object* target, SerializationContext& context);
void Read(Object* target, DeserializationContext& context, int32_t end);
}

// The animator's row (called by RegisterEngineRecordSerializers).
void RegisterAnimatorRecords();

// The renderers' rows (called by RegisterEngineRecordSerializers).
void RegisterRendererRecords();

// Texture references by store index and the store's texture blob codec (called by
// RegisterEngineRecordSerializers).
void RegisterTextureRecords();

// Hands the engine records' registration table to the save type registry. Call once at start-up,
// before SaveTypeRegistry::EnsureBuilt.
void RegisterEngineRecordSerializers();
