// vivov: own unit
// The renderers' records: any renderer without a record of its own (probe and shadow settings, the
// shared materials, enabled), the sprite renderer (sparse: flips, a draw mode other than simple
// and the disabled state are written only when they differ from the usual), the sprite mask and
// the sorting group.

#include "game/serializer/engine/EngineRecords.h"

#include <stdexcept>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"

namespace
{
Renderer& AnyRendererOf(Object* target)
{
    auto* renderer = dynamic_cast<Renderer*>(target);
    if (renderer == nullptr)
        throw std::logic_error("RendererSerializer: the target is not a renderer");
    return *renderer;
}

template<class T>
T& ExactlyOf(Object* target, const char* what)
{
    if (target == nullptr || target->GetType() != TypeOf<T>())
        throw std::logic_error(std::string(what) + ": the target is of another type");
    return *static_cast<T*>(target);
}

void WriteMaterials(SerializationContext& context, int32_t tag, const Renderer& r)
{
    ObjectReferenceDetail::WriteIds(context, tag, r.GetMaterialCount(), nullptr, [&](int32_t i) -> Object* { return r.GetMaterial(i); });
}

// The material array read as a whole: slots that name no material (or another type) stay empty.
void ReadMaterials(DeserializationContext& context, Renderer& r)
{
    TaggedBinaryReader& reader = context.GetReader();
    int32_t count = 0;
    int32_t end = 0;
    if (!ObjectReferenceDetail::ReadIdCount(reader, count, end))
    {
        r.SetMaterialCount(0);
        return;
    }
    r.SetMaterialCount(count);
    for (int32_t i = 0; i < count; ++i)
    {
        Material* m = ObjectReferenceDetail::ResolveAs<Material>(context, reader.ReadInt32(), kResolveField);
        r.SetMaterial(m != nullptr ? m->GetInstanceID() : 0, i);
    }
    reader.SetPosition(end);
}

int32_t IdOf(Object* o) { return o != nullptr ? o->GetInstanceID() : 0; }

SaveColor ToSave(const ColorRGBAf& c) { return SaveColor{c.r, c.g, c.b, c.a}; }
ColorRGBAf FromSave(const SaveColor& c) { return ColorRGBAf(c.r, c.g, c.b, c.a); }

// The sprite's registry entry, the hint of every sprite reference: its first use finds it.
const SaveTypeEntry* SpriteEntry()
{
    static const SaveTypeEntry* s_Entry = nullptr;
    if (s_Entry == nullptr)
        s_Entry = SaveTypeRegistry::Get(SaveType::Native(TypeOf<Sprite>()));
    return s_Entry;
}

// A renderer's shared material: its first slot (an empty renderer gets one slot).
void SetSharedMaterial(Renderer& r, Material* m)
{
    if (r.GetMaterialCount() < 1)
        r.SetMaterialCount(1);
    r.SetMaterial(IdOf(m), 0);
}
} // namespace

// ---- any renderer -----------------------------------------------------------------------------------

void RendererSerializer::Write(Object* target, SerializationContext& context)
{
    Renderer& r = AnyRendererOf(target);
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteInt(1, static_cast<int32_t>(r.GetFlagBits(kRendererLightProbeShift, 7u)));
    w.WriteInt(2, static_cast<int32_t>(r.GetFlagBits(kRendererReflectionProbeShift, 3u)));
    context.WriteObjectReference(3, PPtrDereference(r.GetProbeAnchor()), nullptr);
    w.WriteInt(4, static_cast<int32_t>(r.GetFlagBits(kRendererShadowCastingShift, 3u)));
    w.WriteBool(5, r.GetReceiveShadows());
    w.WriteInt(6, static_cast<int32_t>(r.GetFlagBits(kRendererMotionVectorsShift, 3u)));
    WriteMaterials(context, 7, r);
    context.WriteObjectReference(8, PPtrDereference(r.GetLightProbeVolumeOverride()), nullptr);
    w.WriteBool(9, r.GetEnabled());
}

void RendererSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    Renderer& r = AnyRendererOf(target);
    TaggedBinaryReader& reader = context.GetReader();
    while (reader.HasMore(end))
    {
        switch (reader.ReadInt32())
        {
            case 1: r.SetFlagBits(kRendererLightProbeShift, 7u, static_cast<uint32_t>(reader.ReadIntField())); break;
            case 2: r.SetFlagBits(kRendererReflectionProbeShift, 3u, static_cast<uint32_t>(reader.ReadIntField())); break;
            case 3: r.SetProbeAnchor(IdOf(ReadObjectReference<Transform>(context))); break;
            case 4: r.SetShadowCastingMode(reader.ReadIntField()); break;
            case 5: r.SetReceiveShadows(reader.ReadBoolField()); break;
            case 6: r.SetFlagBits(kRendererMotionVectorsShift, 3u, static_cast<uint32_t>(reader.ReadIntField())); break;
            case 7: ReadMaterials(context, r); break;
            case 8: r.SetLightProbeVolumeOverride(IdOf(ReadObjectReference<GameObject>(context))); break;
            case 9: r.SetEnabled(reader.ReadBoolField()); break;
            default: reader.SkipField(); break;
        }
    }
}

// ---- sprite renderer --------------------------------------------------------------------------------

void SpriteRendererSerializer::Write(Object* target, SerializationContext& context)
{
    SpriteRenderer& s = ExactlyOf<SpriteRenderer>(target, "SpriteRendererSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteColor(1, ToSave(s.GetColor()));
    if (s.GetFlipX())
        w.WriteMarker(2);
    if (s.GetFlipY())
        w.WriteMarker(3);
    context.WriteObjectReference(4, s.GetMaterialCount() > 0 ? s.GetMaterial(0) : nullptr, nullptr);
    if (s.GetDrawMode() != 0)
        w.WriteInt(5, s.GetDrawMode());
    w.WriteInt(6, s.GetSortingLayerID());
    w.WriteInt(7, s.GetSortingOrder());
    w.WriteInt(8, s.GetMaskInteraction());
    if (!s.GetEnabled())
        w.WriteMarker(9);
    context.WriteObjectReference(10, s.GetSprite(), SpriteEntry());
    w.WriteVector2(11, s.GetSize());
}

void SpriteRendererSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    SpriteRenderer& s = ExactlyOf<SpriteRenderer>(target, "SpriteRendererSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: s.SetColor(FromSave(r.ReadColorField())); break;
            case 2: r.SkipField(); s.SetFlipX(true); break;
            case 3: r.SkipField(); s.SetFlipY(true); break;
            case 4: SetSharedMaterial(s, ReadObjectReference<Material>(context)); break;
            case 5: s.SetDrawMode(r.ReadIntField()); break;
            case 6: s.SetSortingLayerID(r.ReadIntField()); break;
            case 7: s.SetSortingOrder(static_cast<int16_t>(r.ReadIntField())); break;
            case 8: s.SetMaskInteraction(r.ReadIntField()); break;
            case 9: r.SkipField(); s.SetEnabled(false); break;
            case 10: s.SetSprite(IdOf(ReadObjectReference<Sprite>(context))); break;
            case 11: s.SetSize(r.ReadVector2Field()); break;
            default: r.SkipField(); break;
        }
    }
}

// ---- sprite mask --------------------------------------------------------------------------------------

void SpriteMaskSerializer::Write(Object* target, SerializationContext& context)
{
    SpriteMask& m = ExactlyOf<SpriteMask>(target, "SpriteMaskSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteFloat(1, m.GetAlphaCutoff());
    w.WriteBool(2, m.IsCustomRangeActive());
    w.WriteBool(3, m.GetEnabled());
    w.WriteInt(4, m.GetMaskSortingLayerID(1));
    w.WriteInt(5, m.GetMaskSortingOrder(1));
    w.WriteInt(6, m.GetMaskSortingLayerID(0));
    w.WriteInt(7, m.GetMaskSortingOrder(0));
    context.WriteObjectReference(8, m.GetSprite(), SpriteEntry());
}

void SpriteMaskSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    SpriteMask& m = ExactlyOf<SpriteMask>(target, "SpriteMaskSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: m.SetAlphaCutoff(r.ReadFloatField()); break;
            case 2: m.SetCustomRangeActive(r.ReadBoolField()); break;
            case 3: m.SetEnabled(r.ReadBoolField()); break;
            case 4: m.SetMaskSortingLayerID(1, r.ReadIntField()); break;
            case 5: m.SetMaskSortingOrder(1, static_cast<int16_t>(r.ReadIntField())); break;
            case 6: m.SetMaskSortingLayerID(0, r.ReadIntField()); break;
            case 7: m.SetMaskSortingOrder(0, static_cast<int16_t>(r.ReadIntField())); break;
            case 8: m.SetSprite(IdOf(ReadObjectReference<Sprite>(context))); break;
            default: r.SkipField(); break;
        }
    }
}

// ---- sorting group ------------------------------------------------------------------------------------

void SortingGroupSerializer::Write(Object* target, SerializationContext& context)
{
    SortingGroup& g = ExactlyOf<SortingGroup>(target, "SortingGroupSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteInt(1, g.GetSortingLayerID());
    w.WriteInt(3, g.GetSortingOrder());
    w.WriteBool(4, g.GetEnabled());
}

void SortingGroupSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    SortingGroup& g = ExactlyOf<SortingGroup>(target, "SortingGroupSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: g.SetSortingLayerID(r.ReadIntField()); break;
            case 3: g.SetSortingOrder(static_cast<int16_t>(r.ReadIntField())); break;
            case 4: g.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

namespace
{
const SaveTypeRegistration kRendererRows[] = {
    {"VivovEngine.CoreModule", "VivovEngine.MeshRenderer", &RendererSerializer::Write, &RendererSerializer::Read},
    {"VivovEngine.CoreModule", "VivovEngine.SpriteRenderer", &SpriteRendererSerializer::Write, &SpriteRendererSerializer::Read},
    {"VivovEngine.CoreModule", "VivovEngine.SortingGroup", &SortingGroupSerializer::Write, &SortingGroupSerializer::Read},
    {"VivovEngine.SpriteMaskModule", "VivovEngine.SpriteMask", &SpriteMaskSerializer::Write, &SpriteMaskSerializer::Read},
};
} // namespace

void RegisterRendererRecords() { SaveTypeRegistry::AddTable(kRendererRows, std::size(kRendererRows)); }
