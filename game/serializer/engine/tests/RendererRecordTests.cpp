// vivov: own unit
// The renderers' records: the sprite renderer's sparse field set and its alpha-first colour, the
// record of any renderer with its material slots, the line renderer with its one colour and nested
// width curve, the sorting group, the sprite mask and the text mesh; each
// read back into a fresh component writes the same bytes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Runtime/2D/SortingGroup.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "tests/support/TestStartup.h"

namespace
{
GameObject* MakeObject(const char* name)
{
    const char* classes[] = {"Transform", nullptr};
    return CreateNamedGameObjectWithFlags(name, true, 0, classes);
}

template <class T>
T* Add(GameObject* go)
{
    core::string error;
    return static_cast<T*>(AddComponent(*go, TypeOf<T>(), nullptr, &error));
}

std::vector<uint8_t> Bytes(const TaggedBinaryWriter& w) { return std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetLength()); }

std::vector<int32_t> Tags(const std::vector<uint8_t>& body)
{
    TaggedBinaryReader r(body.data(), static_cast<int32_t>(body.size()));
    std::vector<int32_t> tags;
    while (r.GetBytesLeft() > 0)
    {
        tags.push_back(r.ReadInt32());
        r.SkipField();
    }
    return tags;
}

template <class Body>
std::vector<uint8_t> BodyOf(Object* target, Body write)
{
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    write(target, context);
    return Bytes(writer);
}

template <class Body>
void ReadInto(Object* target, const std::vector<uint8_t>& body, Body read)
{
    TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    read(target, context, reader.GetLength());
}

class RendererRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { TestLog::Open(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointerMaybeThreaded(*it, false))
                DestroyWithoutChecks(o);
        TestLog::Close();
    }
    GameObject* Keep(GameObject* go)
    {
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }
    std::vector<int32_t> m_Objects;
};

TEST_F(RendererRecordTest, TheRenderersRecordsAreRegisteredUnderTheirTypes)
{
    struct Row
    {
        const TypeRecord* type;
        RecordBodyWriter writer;
    } rows[] = {{&NativeType::SpriteRenderer, &SpriteRendererSerializer::Write},
                {&NativeType::SpriteMask, &SpriteMaskSerializer::Write},
                {&NativeType::SortingGroup, &SortingGroupSerializer::Write},
                {&NativeType::MeshRenderer, &RendererSerializer::Write},
                {&NativeType::LineRenderer, &LineRendererSerializer::Write},
                {&NativeType::TextMesh, &TextMeshSerializer::Write}};
    for (const Row& r : rows)
    {
        const SaveTypeEntry* entry = SaveTypeRegistry::Get(SaveType::Native(r.type));
        ASSERT_NE(entry, nullptr) << r.type->GetName();
        EXPECT_EQ(entry->writer, r.writer) << r.type->GetName();
    }
}

TEST_F(RendererRecordTest, RendererRecordGoldensAndRoundTrips)
{
    GameObject* go = Keep(MakeObject("Painted"));
    auto* sprite = Add<SpriteRenderer>(go);
    ASSERT_NE(sprite, nullptr);
    // Enabled, not flipped, simple draw mode: the always-written fields only.
    const std::vector<uint8_t> plain = BodyOf(sprite, &SpriteRendererSerializer::Write);
    EXPECT_EQ(Tags(plain), (std::vector<int32_t>{1, 4, 6, 7, 8, 10, 11}));

    // The colour stores alpha first.
    struct ColourCase
    {
        ColorRGBAf colour;
        float stored[4];
    } colours[] = {{ColorRGBAf(1, 1, 1, 1), {1, 1, 1, 1}}, {ColorRGBAf(1, 0, 0, 0.5f), {0.5f, 1, 0, 0}}};
    for (const ColourCase& c : colours)
    {
        sprite->SetColor(c.colour);
        const std::vector<uint8_t> body = BodyOf(sprite, &SpriteRendererSerializer::Write);
        float stored[4];
        std::memcpy(stored, body.data() + 8, sizeof stored);
        EXPECT_EQ(std::vector<float>(stored, stored + 4), std::vector<float>(c.stored, c.stored + 4));
    }

    sprite->SetFlipX(true);
    sprite->SetFlipY(true);
    sprite->SetDrawMode(1);
    sprite->SetSortingOrder(-12);
    sprite->SetMaskInteraction(2);
    sprite->SetEnabled(false);
    const std::vector<uint8_t> changed = BodyOf(sprite, &SpriteRendererSerializer::Write);
    EXPECT_EQ(Tags(changed), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));

    // Read into a plain renderer: every written field lands; the result writes the same bytes.
    GameObject* other = Keep(MakeObject("Copy"));
    auto* copy = Add<SpriteRenderer>(other);
    TaggedBinaryReader reader(changed.data(), static_cast<int32_t>(changed.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    SpriteRendererSerializer::Read(copy, context, reader.GetLength());
    EXPECT_TRUE(copy->GetFlipX());
    EXPECT_FALSE(copy->GetEnabled());
    EXPECT_EQ(copy->GetSortingOrder(), -12);
    EXPECT_EQ(BodyOf(copy, &SpriteRendererSerializer::Write), changed);

    // The record of any renderer: tags 1 to 9; a null material slot is id 0 and reads back empty,
    // and a field of a tag the table does not have is stepped over.
    Material* material = Material::CreateEmpty(0, kMemBaseObject);
    m_Objects.push_back(material->GetInstanceID());
    sprite->SetMaterialCount(2);
    sprite->SetMaterial(material->GetInstanceID(), 0);
    sprite->SetReceiveShadows(true);
    sprite->SetShadowCastingMode(2);
    const std::vector<uint8_t> generic = BodyOf(sprite, &RendererSerializer::Write);
    EXPECT_EQ(Tags(generic), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    TaggedBinaryWriter extra;
    extra.WriteInt(40, 7);
    std::vector<uint8_t> withUnknown = Bytes(extra);
    withUnknown.insert(withUnknown.end(), generic.begin(), generic.end());
    // The material resolves through the load's table only when it was recorded; here it was not,
    // so both slots come back empty and the slot count stays.
    TaggedBinaryReader again(withUnknown.data(), static_cast<int32_t>(withUnknown.size()));
    DeserializationContext context2(again, &store);
    RendererSerializer::Read(copy, context2, again.GetLength());
    EXPECT_EQ(copy->GetMaterialCount(), 2);
    EXPECT_EQ(copy->GetMaterial(1), nullptr);
    EXPECT_TRUE(copy->GetReceiveShadows());
    EXPECT_EQ(copy->GetFlagBits(kRendererShadowCastingShift, 3u), 2u);
    EXPECT_FALSE(copy->GetEnabled());
}

TEST_F(RendererRecordTest, SortingGroupAndSpriteMaskRecords)
{
    GameObject* go = Keep(MakeObject("Layered"));
    auto* group = Add<SortingGroup>(go);
    ASSERT_NE(group, nullptr);
    group->SetSortingOrder(31);
    const std::vector<uint8_t> body = BodyOf(group, &SortingGroupSerializer::Write);
    EXPECT_EQ(Tags(body), (std::vector<int32_t>{1, 3, 4})) << "tag 2 is never used";
    group->SetSortingOrder(0);
    group->SetEnabled(false);
    TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
    AssetBlobStore store;
    DeserializationContext context(reader, &store);
    SortingGroupSerializer::Read(group, context, reader.GetLength());
    EXPECT_EQ(group->GetSortingOrder(), 31);
    EXPECT_TRUE(group->GetEnabled());

    GameObject* maskObject = Keep(MakeObject("Mask"));
    auto* mask = Add<SpriteMask>(maskObject);
    ASSERT_NE(mask, nullptr);
    mask->SetAlphaCutoff(0.25f);
    mask->SetCustomRangeActive(true);
    mask->SetMaskSortingOrder(1, 9);
    mask->SetMaskSortingOrder(0, -4);
    const std::vector<uint8_t> maskBody = BodyOf(mask, &SpriteMaskSerializer::Write);
    EXPECT_EQ(Tags(maskBody), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    GameObject* copyObject = Keep(MakeObject("MaskCopy"));
    auto* copy = Add<SpriteMask>(copyObject);
    TaggedBinaryReader maskReader(maskBody.data(), static_cast<int32_t>(maskBody.size()));
    DeserializationContext maskContext(maskReader, &store);
    SpriteMaskSerializer::Read(copy, maskContext, maskReader.GetLength());
    EXPECT_FLOAT_EQ(copy->GetAlphaCutoff(), 0.25f);
    EXPECT_TRUE(copy->IsCustomRangeActive());
    EXPECT_EQ(copy->GetMaskSortingOrder(1), 9);
    EXPECT_EQ(copy->GetMaskSortingOrder(0), -4);
    EXPECT_EQ(BodyOf(copy, &SpriteMaskSerializer::Write), maskBody);
}
} // namespace

TEST_F(RendererRecordTest, LineRendererRecordKeepsOneColourAtColor32Precision)
{
    GameObject* go = Keep(MakeObject("Cable"));
    auto* line = Add<LineRenderer>(go);
    ASSERT_NE(line, nullptr);
    const Vector3f points[3] = {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}};
    line->SetPositionsCount(3);
    line->SetPositions(points, 3);
    line->SetLoop(true);
    LineParameters& p = line->UnsharedParameters();
    p.widthMultiplier = 0.25f;
    p.numCornerVertices = 3;
    p.SetStartColor(ColorRGBAf(0.1234f, 0.5f, 0.9f, 1.0f));
    p.SetEndColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 0.5f));
    p.SetEndWidth(2.0f);
    const std::vector<uint8_t> body = BodyOf(line, &LineRendererSerializer::Write);
    std::vector<int32_t> expected;
    for (int32_t t = 1; t <= 21; ++t)
        expected.push_back(t);
    EXPECT_EQ(Tags(body), expected);

    GameObject* other = Keep(MakeObject("Copy"));
    auto* copy = Add<LineRenderer>(other);
    ReadInto(copy, body, &LineRendererSerializer::Read);
    // The saved count comes back, not only as many points as the fresh line had.
    ASSERT_EQ(copy->GetPositionCount(), 3);
    EXPECT_EQ(copy->GetPosition(2).x, 3.0f);
    EXPECT_TRUE(copy->GetLoop());
    const LineParameters& q = copy->GetParameters();
    EXPECT_EQ(q.widthMultiplier, 0.25f);
    EXPECT_EQ(q.numCornerVertices, 3);
    // The end colour comes back equal to the start colour, both at 8 bits a channel.
    const ColorRGBAf start = q.GetStartColor();
    const int last = q.colorGradient.GetNumColorKeys() - 1;
    EXPECT_FLOAT_EQ(start.r, 31.0f / 255.0f);
    EXPECT_FLOAT_EQ(q.colorGradient.m_Keys[last].r, start.r);
    EXPECT_FLOAT_EQ(q.colorGradient.m_Keys[last].b, start.b);
    EXPECT_FLOAT_EQ(q.colorGradient.m_Keys[last].a, 1.0f);
    ASSERT_EQ(q.widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(q.widthCurve.GetKey(1).value, 8.0f);
}

TEST_F(RendererRecordTest, CurveValueLayoutAndCorruptKeyCount)
{
    AnimationCurve curve;
    for (float t : {0.0f, 0.5f, 1.0f})
        curve.AddKey(AnimationCurve::Keyframe(t, t * 2.0f));
    AssetBlobStore store;
    TaggedBinaryWriter writer;
    SerializationContext context(writer, &store);
    AnimationCurveSerializer::Write(curve, context);
    std::vector<uint8_t> body = Bytes(writer);
    int32_t length = 0;
    std::memcpy(&length, body.data() + 4, 4);
    EXPECT_EQ(length, 4 + 3 * (4 + 25));
    {
        TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
        DeserializationContext read(reader, &store);
        AnimationCurve back;
        AnimationCurveSerializer::Read(back, read, reader.GetLength());
        ASSERT_EQ(back.GetKeyCount(), 3);
        EXPECT_EQ(back.GetKey(2).value, 2.0f);
    }
    // A key count that does not fit the field is refused before any key is read.
    const int32_t huge = 1000000;
    std::memcpy(body.data() + 8, &huge, 4);
    TaggedBinaryReader reader(body.data(), static_cast<int32_t>(body.size()));
    DeserializationContext read(reader, &store);
    AnimationCurve back;
    EXPECT_ANY_THROW(AnimationCurveSerializer::Read(back, read, reader.GetLength()));
    EXPECT_EQ(back.GetKeyCount(), 0);
}

TEST_F(RendererRecordTest, TextMeshRecordRoundTripsItsTwelveFields)
{
    using TextRenderingPrivate::TextMesh;
    GameObject* go = Keep(MakeObject("Sign"));
    auto* text = Add<TextMesh>(go);
    ASSERT_NE(text, nullptr);
    text->SetText("Hallo \xC3\xA9");
    text->SetOffsetZ(-0.5f);
    text->SetCharacterSize(0.25f);
    text->SetLineSpacing(1.5f);
    text->SetAnchor(4);
    text->SetAlignment(1);
    text->SetTabSize(2.0f);
    text->SetFontSize(24);
    text->SetFontStyle(3);
    text->SetRichText(false);
    text->SetColor(ColorRGBA32(255, 128, 0, 64));
    const std::vector<uint8_t> body = BodyOf(text, &TextMeshSerializer::Write);
    std::vector<int32_t> expected;
    for (int32_t t = 1; t <= 12; ++t)
        expected.push_back(t);
    EXPECT_EQ(Tags(body), expected);

    GameObject* other = Keep(MakeObject("Copy"));
    auto* copy = Add<TextMesh>(other);
    ReadInto(copy, body, &TextMeshSerializer::Read);
    EXPECT_EQ(copy->GetText(), core::string("Hallo \xC3\xA9"));
    EXPECT_EQ(copy->GetOffsetZ(), -0.5f);
    EXPECT_EQ(copy->GetCharacterSize(), 0.25f);
    EXPECT_EQ(copy->GetLineSpacing(), 1.5f);
    EXPECT_EQ(copy->GetAnchor(), 4);
    EXPECT_EQ(copy->GetAlignment(), 1);
    EXPECT_EQ(copy->GetTabSize(), 2.0f);
    EXPECT_EQ(copy->GetFontSize(), 24);
    EXPECT_EQ(copy->GetFontStyle(), 3);
    EXPECT_FALSE(copy->GetRichText());
    const ColorRGBA32 c = copy->GetColor();
    EXPECT_EQ((std::vector<int>{c.r, c.g, c.b, c.a}), (std::vector<int>{255, 128, 0, 64}));
    EXPECT_EQ(BodyOf(copy, &TextMeshSerializer::Write), body);

    // A null text (length -1) reads back as an empty text; a tag past the table is stepped over.
    TaggedBinaryWriter w;
    w.WriteNull(1);
    w.WriteInt(13, 5);
    w.WriteFloat(3, 2.0f);
    const std::vector<uint8_t> sparse = Bytes(w);
    ReadInto(copy, sparse, &TextMeshSerializer::Read);
    EXPECT_EQ(copy->GetText(), core::string(""));
    EXPECT_EQ(copy->GetCharacterSize(), 2.0f);
}
