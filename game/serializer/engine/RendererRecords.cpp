// vivov: own unit
// The renderers' records: any renderer without a record of its own (probe and shadow settings, the
// shared materials, enabled), the line renderer (its points, width curve as a nested curve value
// and one colour: the start colour at 8 bits a channel comes back at both ends), the sprite renderer (sparse: flips, a draw mode other than simple
// and the disabled state are written only when they differ from the usual), the sprite mask and
// the sorting group; and the text mesh (its text and settings, font by reference, colour alpha first).

#include "game/serializer/engine/EngineRecords.h"

#include <stdexcept>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/ManagedObject.h"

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

// ---- animation curve value ----------------------------------------------------------------------

namespace
{
constexpr int32_t kCurveKeySize = 25;
}

void AnimationCurveSerializer::Write(const AnimationCurve& curve, SerializationContext& context)
{
    TaggedBinaryWriter& w = context.GetWriter();
    const int32_t start = w.BeginField();
    w.WriteInt32(curve.GetKeyCount());
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        w.Advance(4);
        const int32_t keyStart = w.GetPosition();
        const AnimationCurve::Keyframe& k = curve.GetKey(i);
        w.WriteFloat32(k.time);
        w.WriteFloat32(k.value);
        w.WriteFloat32(k.inSlope);
        w.WriteFloat32(k.outSlope);
        w.WriteFloat32(k.inWeight);
        w.WriteFloat32(k.outWeight);
        w.WriteByte(static_cast<uint8_t>(k.weightedMode));
        w.PatchInt32(keyStart - 4, w.GetPosition() - keyStart);
    }
    w.EndField(1, start);
    w.WriteInt(2, curve.GetPreInfinity());
    w.WriteInt(3, curve.GetPostInfinity());
}

void AnimationCurveSerializer::Read(AnimationCurve& curve, DeserializationContext& context, int32_t end)
{
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1:
            {
                const int32_t length = r.ReadInt32();
                if (length == -1)
                    break;
                const int32_t fieldEnd = r.PayloadEnd(length);
                const int32_t count = r.ReadInt32();
                // Every key needs its size word and its 25 bytes inside the field.
                if (count < 0 || static_cast<int64_t>(count) * (4 + kCurveKeySize) > fieldEnd - r.GetPosition())
                    r.Fail("animation curve key count does not fit its field");
                for (int32_t i = 0; i < count; ++i)
                {
                    r.ReadInt32();
                    AnimationCurve::Keyframe k;
                    k.time = r.ReadFloat32();
                    k.value = r.ReadFloat32();
                    k.inSlope = r.ReadFloat32();
                    k.outSlope = r.ReadFloat32();
                    k.inWeight = r.ReadFloat32();
                    k.outWeight = r.ReadFloat32();
                    k.weightedMode = 3;
                    k.weightedMode = r.ReadByte();
                    curve.AddKey(k);
                }
                r.FinishPayload(fieldEnd);
                break;
            }
            case 2: curve.SetPreInfinity(r.ReadIntField()); break;
            case 3: curve.SetPostInfinity(r.ReadIntField()); break;
            default: r.SkipField(); break;
        }
    }
}

// ---- line renderer ----------------------------------------------------------------------------------

void LineRendererSerializer::Write(Object* target, SerializationContext& context)
{
    LineRenderer& l = ExactlyOf<LineRenderer>(target, "LineRendererSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    const LineParameters& p = l.GetParameters();
    w.WriteInt(1, static_cast<int32_t>(l.GetFlagBits(kRendererShadowCastingShift, 3u)));
    w.WriteBool(2, l.GetReceiveShadows());
    w.WriteBool(3, l.GetDynamicOccludee());
    w.WriteInt(4, static_cast<int32_t>(l.GetFlagBits(kRendererMotionVectorsShift, 3u)));
    WriteMaterials(context, 5, l);
    std::vector<Vector3f> points;
    for (int32_t i = 0; i < l.GetPositionCount(); ++i)
        points.push_back(l.GetPosition(i));
    w.WriteBlittable(6, points.data(), static_cast<int32_t>(points.size()));
    w.WriteBool(7, l.GetUseWorldSpace());
    w.WriteBool(8, l.GetLoop());
    w.WriteFloat(9, p.widthMultiplier);
    const ColorRGBA32 start = ToColorRGBA32(p.GetStartColor());
    w.WriteColor32(10, SaveColor32{start.r, start.g, start.b, start.a});
    w.WriteInt(11, p.numCornerVertices);
    w.WriteInt(12, p.numCapVertices);
    w.WriteInt(13, p.alignment);
    w.WriteInt(14, p.textureMode);
    w.WriteBool(15, p.generateLightingData);
    const std::u16string layer = Managed::UTF8ToUTF16(l.GetSortingLayerName().c_str());
    w.WriteString(16, std::u16string_view(layer));
    w.WriteInt(17, l.GetSortingOrder());
    w.WriteInt(18, static_cast<int32_t>(l.GetFlagBits(kRendererLightProbeShift, 7u)));
    w.WriteInt(19, static_cast<int32_t>(l.GetFlagBits(kRendererReflectionProbeShift, 3u)));
    w.WriteBool(20, l.GetEnabled());
    const int32_t start21 = w.BeginField();
    AnimationCurveSerializer::Write(p.widthCurve, context);
    w.EndField(21, start21);
}

void LineRendererSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    LineRenderer& l = ExactlyOf<LineRenderer>(target, "LineRendererSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: l.SetShadowCastingMode(r.ReadIntField()); break;
            case 2: l.SetReceiveShadows(r.ReadBoolField()); break;
            case 3: l.SetDynamicOccludee(r.ReadBoolField()); break;
            case 4: l.SetFlagBits(kRendererMotionVectorsShift, 3u, static_cast<uint32_t>(r.ReadIntField())); break;
            case 5: ReadMaterials(context, l); break;
            case 6:
            {
                const TaggedBinaryReader::Block block = r.ReadBlock(sizeof(Vector3f));
                std::vector<Vector3f> points(static_cast<size_t>(block.count));
                if (block.count > 0)
                    TaggedBinaryReader::CopyBlock(block, points.data());
                // The count follows the saved points: copying into the live count alone would drop
                // the points past it.
                l.SetPositionsCount(block.count);
                l.SetPositions(points.data(), points.size());
                break;
            }
            case 7: l.SetUseWorldSpace(r.ReadBoolField()); break;
            case 8: l.SetLoop(r.ReadBoolField()); break;
            case 9: l.UnsharedParameters().widthMultiplier = r.ReadFloatField(); break;
            case 10:
            {
                // One colour for both ends: the end colour is set first, then the start colour.
                const SaveColor32 c = r.ReadColor32Field();
                const ColorRGBAf color = ToColorRGBAf(ColorRGBA32(c.r, c.g, c.b, c.a));
                l.UnsharedParameters().SetEndColor(color);
                l.UnsharedParameters().SetStartColor(color);
                break;
            }
            case 11: l.UnsharedParameters().numCornerVertices = r.ReadIntField(); break;
            case 12: l.UnsharedParameters().numCapVertices = r.ReadIntField(); break;
            case 13: l.UnsharedParameters().alignment = r.ReadIntField(); break;
            case 14: l.UnsharedParameters().textureMode = r.ReadIntField(); break;
            case 15: l.UnsharedParameters().generateLightingData = r.ReadBoolField(); break;
            case 16:
            {
                const std::optional<std::u16string> name = r.ReadStringField();
                l.SetSortingLayerName(core::string(name ? Managed::UTF16ToUTF8(*name).c_str() : ""));
                break;
            }
            case 17: l.SetSortingOrder(static_cast<int16_t>(r.ReadIntField())); break;
            case 18: l.SetFlagBits(kRendererLightProbeShift, 7u, static_cast<uint32_t>(r.ReadIntField())); break;
            case 19: l.SetFlagBits(kRendererReflectionProbeShift, 3u, static_cast<uint32_t>(r.ReadIntField())); break;
            case 20: l.SetEnabled(r.ReadBoolField()); break;
            case 21:
            {
                const int32_t length = r.ReadInt32();
                if (length == -1)
                    break;
                const int32_t curveEnd = r.PayloadEnd(length);
                TaggedBinaryReader::NestingScope nesting(r);
                AnimationCurve curve;
                AnimationCurveSerializer::Read(curve, context, curveEnd);
                r.FinishPayload(curveEnd);
                l.UnsharedParameters().widthCurve = curve;
                break;
            }
            default: r.SkipField(); break;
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

// ---- text mesh ------------------------------------------------------------------------------------------

void TextMeshSerializer::Write(Object* target, SerializationContext& context)
{
    using TextRenderingPrivate::TextMesh;
    TextMesh& t = ExactlyOf<TextMesh>(target, "TextMeshSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    const std::u16string text = Managed::UTF8ToUTF16(t.GetText().c_str());
    w.WriteString(1, std::u16string_view(text));
    w.WriteFloat(2, t.GetOffsetZ());
    w.WriteFloat(3, t.GetCharacterSize());
    w.WriteFloat(4, t.GetLineSpacing());
    w.WriteInt(5, t.GetAnchor());
    w.WriteInt(6, t.GetAlignment());
    w.WriteFloat(7, t.GetTabSize());
    w.WriteInt(8, t.GetFontSize());
    w.WriteInt(9, t.GetFontStyle());
    w.WriteBool(10, t.GetRichText());
    context.WriteObjectReference(11, t.GetFont(), nullptr);
    w.WriteColor(12, ToSave(ToColorRGBAf(t.GetColor())));
}

void TextMeshSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    using TextRenderingPrivate::TextMesh;
    TextMesh& t = ExactlyOf<TextMesh>(target, "TextMeshSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1:
            {
                // A null text has no engine form: it comes back empty.
                const std::optional<std::u16string> text = r.ReadStringField();
                t.SetText(core::string(text ? Managed::UTF16ToUTF8(*text).c_str() : ""));
                break;
            }
            case 2: t.SetOffsetZ(r.ReadFloatField()); break;
            case 3: t.SetCharacterSize(r.ReadFloatField()); break;
            case 4: t.SetLineSpacing(r.ReadFloatField()); break;
            case 5: t.SetAnchor(r.ReadIntField()); break;
            case 6: t.SetAlignment(r.ReadIntField()); break;
            case 7: t.SetTabSize(r.ReadFloatField()); break;
            case 8: t.SetFontSize(r.ReadIntField()); break;
            case 9: t.SetFontStyle(r.ReadIntField()); break;
            case 10: t.SetRichText(r.ReadBoolField()); break;
            case 11: t.SetFont(IdOf(ReadObjectReference<TextRendering::Font>(context))); break;
            case 12: t.SetColor(ToColorRGBA32(FromSave(r.ReadColorField()))); break;
            default: r.SkipField(); break;
        }
    }
}

namespace
{
const SaveTypeRegistration kRendererRows[] = {
    {"VivovEngine.CoreModule", "VivovEngine.MeshRenderer", &RendererSerializer::Write, &RendererSerializer::Read},
    {"VivovEngine.CoreModule", "VivovEngine.LineRenderer", &LineRendererSerializer::Write, &LineRendererSerializer::Read},
    {"VivovEngine.CoreModule", "VivovEngine.SpriteRenderer", &SpriteRendererSerializer::Write, &SpriteRendererSerializer::Read},
    {"VivovEngine.CoreModule", "VivovEngine.SortingGroup", &SortingGroupSerializer::Write, &SortingGroupSerializer::Read},
    {"VivovEngine.SpriteMaskModule", "VivovEngine.SpriteMask", &SpriteMaskSerializer::Write, &SpriteMaskSerializer::Read},
    {"VivovEngine.TextRenderingModule", "VivovEngine.TextMesh", &TextMeshSerializer::Write, &TextMeshSerializer::Read},
};
} // namespace

void RegisterRendererRecords() { SaveTypeRegistry::AddTable(kRendererRows, std::size(kRendererRows)); }
