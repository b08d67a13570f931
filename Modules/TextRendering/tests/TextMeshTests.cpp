// Text meshes over a small fixed font made in code: the font's lookups and stored form, the layout
// (lines, alignment, bounds), the mesh placed by anchor and alignment, rebuilds only on change, the
// renderer hand-over and the long-text limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextGenerator.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/Public/TextMeshCache.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"

using TextRendering::CharacterInfo;
using TextRendering::Font;
using TextRenderingPrivate::TextMesh;

namespace
{
class TextRenderingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindMeshClasses();
            BindMeshComponentClasses();
            RegisterShaderClass();
            RegisterMaterialClass();
            BindTextureClasses();
            TextRenderingPrivate::BindTextRenderingClasses();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
    }
};
::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new TextRenderingEnvironment);

CharacterInfo Glyph(uint32_t code, Rectf vert, float advance)
{
    CharacterInfo c;
    c.index = code;
    c.vert = vert;
    c.advance = advance;
    c.uv = Rectf(0.0f, 0.0f, 0.25f, 0.25f);
    return c;
}

template <class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

class TextMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        TextRendering::TextMeshCache::Flush();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = Object::IDToPointerMaybeThreaded(*it, false))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        TextRendering::TextMeshCache::Flush();
        TestLog::Close();
    }

    // Size 10, ascent 8, descent -2, line spacing 12, pixel scale 1: 'A' 6 wide (advance 7), 'B'
    // 4 wide at x 1 (advance 5), space advance 3.
    Font* MakeFont()
    {
        Font* f = Produce<Font>();
        m_Objects.push_back(f->GetInstanceID());
        f->Reset();
        f->SetFontSize(10);
        f->SetAscent(8.0f);
        f->SetDescent(-2.0f);
        f->SetLineSpacing(12.0f);
        f->SetPixelScale(1.0f);
        f->GetCharacterRects().push_back(Glyph('A', Rectf(0, 8, 6, -8), 7.0f));
        f->GetCharacterRects().push_back(Glyph('B', Rectf(1, 6, 4, -6), 5.0f));
        f->GetCharacterRects().push_back(Glyph(' ', Rectf(), 3.0f));
        f->AwakeAfterLoad(1);
        return f;
    }

    GameObject* MakeObject(const char* name, bool withRenderer)
    {
        const char* plain[] = {"Transform", nullptr};
        const char* drawn[] = {"Transform", "MeshRenderer", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags(name, true, 0, withRenderer ? drawn : plain);
        m_Objects.push_back(go->GetInstanceID());
        return go;
    }

    TextMesh* MakeText(Font* font, bool withRenderer = true)
    {
        GameObject* go = MakeObject("Label", withRenderer);
        core::string error;
        auto* t = static_cast<TextMesh*>(AddComponent(*go, TypeOf<TextMesh>(), nullptr, &error));
        t->SetFont(font->GetInstanceID());
        return t;
    }

    static std::vector<Vector3f> Positions(Mesh* mesh)
    {
        dynamic_array<Vector3f> v(kMemTempAlloc);
        mesh->ExtractVertices(v);
        return std::vector<Vector3f>(v.begin(), v.end());
    }

    std::vector<int32_t> m_Objects;
};

TEST_F(TextMeshTest, FixedFontLookupsReportSizeAndStyleOverrides)
{
    Font* f = MakeFont();
    struct Case
    {
        int32_t size, style;
        float advance;
        uint32_t errors;
    } cases[] = {{0, 0, 7.0f, 0}, {10, 0, 7.0f, 0}, {20, 0, 0.0f, 1}, {0, 2, 7.0f, 2}, {20, 1, 0.0f, 3}};
    for (const Case& c : cases)
    {
        uint32_t errors = 0;
        EXPECT_EQ(f->GetCharacterAdvance('A', c.size, c.style, &errors, 1.0f), c.advance) << c.size << "/" << c.style;
        EXPECT_EQ(errors, c.errors) << c.size << "/" << c.style;
    }
    // Upper-case mapping goes through a signed byte.
    f->SetConvertCase(1);
    f->SetAsciiStartOffset(32);
    EXPECT_EQ(f->RemapCharacter('a'), 33);
    EXPECT_EQ(f->RemapCharacter(0x00E9), -55);
}

TEST_F(TextMeshTest, FontStoredFormRoundTripsAndDynamicFontsStoreNoTable)
{
    Font* f = MakeFont();
    f->GetKerningValues()[TextRendering::KerningPair('A', 'B')] = -1.5f;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*f, data, 0);
    Font* copy = Produce<Font>();
    m_Objects.push_back(copy->GetInstanceID());
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, 0));
    copy->AwakeAfterLoad(1);
    EXPECT_EQ(copy->GetFontSize(), 10);
    EXPECT_EQ(copy->GetDescent(), -2.0f);
    EXPECT_EQ(copy->GetCharacterAdvance('B', 0, 0, nullptr, 1.0f), 5.0f);
    ASSERT_NE(copy->FindKerningPair('A', 'B'), nullptr);
    EXPECT_EQ(*copy->FindKerningPair('A', 'B'), -1.5f);

    f->SetConvertCase(TextRendering::kDynamicFont);
    f->GetFontNames().push_back(core::string("Sample"));
    WriteObjectToMemory(*f, data, 0);
    ASSERT_TRUE(ReadObjectFromMemory(*copy, data, 0));
    EXPECT_TRUE(copy->IsDynamic());
    EXPECT_TRUE(copy->GetCharacterRects().empty());
}

TEST_F(TextMeshTest, LayoutFinishesLinesAtTheirBaselinesAndAlignsThem)
{
    Font* f = MakeFont();
    struct Case
    {
        const char16_t* text;
        int32_t alignment;
        Rectf bounds;
        float firstX, lastY; // left x of the first quad, bottom y of the last quad
    } cases[] = {
        {u"AB", 0, Rectf(0, 0, 12, 10), 0.0f, 8.0f},
        {u"AB", 1, Rectf(-6, 0, 12, 10), -6.0f, 8.0f},
        {u"AB", 2, Rectf(-12, 0, 12, 10), -12.0f, 8.0f},
        // The second line advances by the line spacing (leading 2 + ascent 8 + previous descent 2).
        {u"A\nB", 0, Rectf(0, 0, 7, 22), 0.0f, 20.0f},
        {u"", 0, Rectf(0, 0, 0, 10), 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        std::vector<TextRendering::LayoutVertex> vertices;
        TextRendering::TextLayoutSettings s;
        s.alignment = c.alignment;
        TextRendering::TextLayout layout(c.text, *f, s, vertices);
        layout.Prepare();
        EXPECT_TRUE(layout.Run());
        layout.GroupByMaterial();
        const Rectf b = layout.GetBounds();
        EXPECT_EQ(b, c.bounds) << c.alignment << " " << b.x << "," << b.y << "," << b.width << "," << b.height;
        EXPECT_EQ(layout.GetCursorPositions().size(), std::u16string(c.text).size() + 1);
        if (!vertices.empty())
        {
            EXPECT_EQ(vertices.front().position.x, c.firstX);
            EXPECT_EQ(vertices.back().position.y, c.lastY);
        }
    }
}

// A font file's numbers may be anything: a stored size or line spacing that is NaN or beyond the
// integer range gives a defined size and line height (NaN 0, others clamped) instead of an undefined
// conversion.
TEST_F(TextMeshTest, DamagedFontNumbersGiveDefinedSizesAndLineHeights)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        float value;
        int32_t expected;
    } cases[] = {{nan, 0}, {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {12.9f, 12}};
    for (const auto& c : cases)
    {
        Font* f = MakeFont();
        f->SetLineSpacing(c.value);
        std::vector<TextRendering::LayoutVertex> vertices;
        TextRendering::TextLayoutSettings s;
        TextRendering::TextLayout layout(u"AB", *f, s, vertices);
        layout.Prepare();
        layout.Run();
        ASSERT_FALSE(layout.GetLines().empty());
        EXPECT_EQ(layout.GetLines()[0].height, c.expected) << c.value;

        // The size is stored as a float; as read from a file with the number damaged.
        f->SetLineSpacing(12.0f);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        WriteObjectToMemory(*f, data, 0);
        const float stored = 10.0f;
        const auto at = std::search(data.begin(), data.end(), reinterpret_cast<const uint8_t*>(&stored),
                                    reinterpret_cast<const uint8_t*>(&stored) + 4);
        ASSERT_NE(at, data.end());
        std::memcpy(&*at, &c.value, 4);
        Font* copy = Produce<Font>();
        m_Objects.push_back(copy->GetInstanceID());
        ASSERT_TRUE(ReadObjectFromMemory(*copy, data, 0));
        EXPECT_EQ(copy->GetFontSize(), c.expected) << c.value;
    }
}

TEST_F(TextMeshTest, MeshIsPlacedByAnchorAndAlignmentYUp)
{
    Font* f = MakeFont();
    struct Case
    {
        int32_t anchor, alignment;
        float characterSize;
        Vector3f min, max;
    } cases[] = {
        {0, 0, 1.0f, Vector3f(0, -10, 0), Vector3f(12, 0, 0)},
        // Middle centre: the block is centred on the origin whatever the alignment.
        {4, 0, 1.0f, Vector3f(-6, -5, 0), Vector3f(6, 5, 0)},
        {4, 1, 1.0f, Vector3f(-6, -5, 0), Vector3f(6, 5, 0)},
        {8, 0, 0.5f, Vector3f(-6, 0, 0), Vector3f(0, 5, 0)},
    };
    for (const Case& c : cases)
    {
        TextMesh* t = MakeText(f);
        t->SetAnchor(c.anchor);
        t->SetAlignment(c.alignment);
        t->SetCharacterSize(c.characterSize);
        t->SetText("AB");
        Mesh* mesh = t->GetMesh();
        const AABB& b = mesh->GetBounds();
        EXPECT_EQ(b.GetMin(), c.min) << c.anchor << "/" << c.alignment;
        EXPECT_EQ(b.GetMax(), c.max) << c.anchor << "/" << c.alignment;
        ASSERT_EQ(mesh->GetVertexCount(), 8u);
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        mesh->GetIndices(0, false, indices);
        EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<uint32_t>{1, 2, 0, 2, 3, 0}));
    }
    // The first quad of the upper-left case: 'A' hangs below the origin.
    TextMesh* t = MakeText(f);
    t->SetText("A");
    const std::vector<Vector3f> p = Positions(t->GetMesh());
    EXPECT_EQ(p, (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(6, 0, 0), Vector3f(6, -8, 0), Vector3f(0, -8, 0)}));
}

TEST_F(TextMeshTest, EverySetterRebuildsOnlyWhenTheValueChanges)
{
    Font* f = MakeFont();
    TextMesh* t = MakeText(f);
    Font* other = MakeFont();
    const std::vector<std::pair<const char*, std::function<void()> > > setters = {
        {"text", [&] { t->SetText("AB"); }},
        {"font", [&] { t->SetFont(other->GetInstanceID()); }},
        {"fontSize", [&] { t->SetFontSize(12); }},
        {"fontStyle", [&] { t->SetFontStyle(1); }},
        {"alignment", [&] { t->SetAlignment(2); }},
        {"offsetZ", [&] { t->SetOffsetZ(0.5f); }},
        {"anchor", [&] { t->SetAnchor(4); }},
        {"characterSize", [&] { t->SetCharacterSize(2.0f); }},
        {"lineSpacing", [&] { t->SetLineSpacing(1.5f); }},
        {"tabSize", [&] { t->SetTabSize(2.0f); }},
        {"richText", [&] { t->SetRichText(false); }},
        {"color", [&] { t->SetColor(ColorRGBA32(255, 128, 0, 255)); }},
    };
    for (const auto& [name, set] : setters)
    {
        const int32_t before = t->GetRebuildCount();
        set();
        set();
        EXPECT_EQ(t->GetRebuildCount(), before + 1) << name;
    }
    // Size and style on a fixed font: one warning when the entry is made, laid out at its own size.
    TextRendering::TextMeshCache::Flush();
    TestLog::Clear();
    t->RebuildMesh();
    t->RebuildMesh();
    EXPECT_EQ(TestLog::Count("Font size and style overrides are only supported for dynamic fonts."), 1u);
    EXPECT_EQ(t->GetMesh()->GetVertexCount(), 8u);
}

TEST_F(TextMeshTest, RendererGetsTheMeshAndAnEmptyFirstSlotGetsTheFontMaterial)
{
    Font* f = MakeFont();
    Material* fontMaterial = Material::CreateEmpty(0, kMemBaseObject);
    m_Objects.push_back(fontMaterial->GetInstanceID());
    f->SetMaterial(fontMaterial->GetInstanceID());
    Material* own = Material::CreateEmpty(0, kMemBaseObject);
    m_Objects.push_back(own->GetInstanceID());

    for (bool keepsOwn : {false, true})
    {
        TextMesh* t = MakeText(f, false);
        t->SetText("A");
        GameObject* go = t->GetGameObject();
        core::string error;
        auto* r = go->QueryComponent<MeshRenderer>();
        if (r == nullptr)
            r = static_cast<MeshRenderer*>(AddComponent(*go, TypeOf<MeshRenderer>(), nullptr, &error));
        ASSERT_NE(r, nullptr) << error.c_str();
        r->SetMaterialCount(1);
        if (keepsOwn)
            r->SetMaterial(own->GetInstanceID(), 0);
        t->RefreshRenderer();
        EXPECT_EQ(r->GetSharedMeshID(), t->GetMesh()->GetInstanceID());
        EXPECT_EQ(r->GetMaterial(0), keepsOwn ? own : fontMaterial);
    }
}

TEST_F(TextMeshTest, TooLongTextIsCutAndInactiveObjectsBuildNothingAtLoad)
{
    Font* f = MakeFont();
    TextMesh* t = MakeText(f);
    t->SetText(core::string(std::string(16384 + 10, 'A').c_str()));
    EXPECT_EQ(TestLog::Count("String too long for TextMesh (length 16394). Cutting off characters."), 1u);
    EXPECT_EQ(t->GetMesh()->GetVertexCount(), 4u * 16383u);

    TextMesh* idle = MakeText(f);
    idle->GetGameObject()->SetActive(false);
    const int32_t before = idle->GetRebuildCount();
    idle->AwakeAfterLoad(0);
    EXPECT_EQ(idle->GetRebuildCount(), before);
}
} // namespace

namespace
{
// A dynamic font over the DejaVu Sans file that the build's dependencies install.
constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST_F(TextMeshTest, DynamicFontDrawsTheGlyphsTextNeedsIntoItsTexture)
{
    std::ifstream in(kFontFile, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << kFontFile;
    Font* f = Produce<Font>();
    m_Objects.push_back(f->GetInstanceID());
    f->Reset();
    f->SetFontSize(32);
    f->SetConvertCase(TextRendering::kDynamicFont);
    f->SetFontData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    f->GetFontNames().push_back(core::string("Sans"));
    f->AwakeAfterLoad(1);
    EXPECT_EQ(f->GetFontNames().front(), core::string("DejaVu Sans")) << "the face's family comes first";
    EXPECT_GT(f->GetAscent(), 20.0f);
    EXPECT_GT(f->GetLineSpacing(), f->GetAscent());

    TextMesh* t = MakeText(f);
    t->SetText("Hi");
    EXPECT_EQ(t->GetMesh()->GetVertexCount(), 8u);
    ASSERT_TRUE(f->HasCharacterInTexture('H', 32, 0, nullptr, 1.0f));
    EXPECT_FALSE(f->HasCharacterInTexture('x', 32, 0, nullptr, 1.0f)) << "only the characters asked for are drawn";
    // The glyph's texture rectangle holds coverage; the space's advance is known without a bitmap.
    Rectf uv, vert;
    bool flipped = false;
    f->GetCharacterRenderInfo('H', 32, 0, nullptr, 1.0f, uv, vert, flipped);
    auto* texture = dynamic_cast<Texture2D*>(f->GetTextureObject());
    ASSERT_NE(texture, nullptr);
    const int32_t size = f->GetDynamicTextureSize();
    const uint8_t* pixels = texture->GetImageData()->GetImageData(0);
    int covered = 0;
    for (int32_t y = static_cast<int32_t>(uv.y * size); y < static_cast<int32_t>((uv.y + uv.height) * size); ++y)
        for (int32_t x = static_cast<int32_t>(uv.x * size); x < static_cast<int32_t>((uv.x + uv.width) * size); ++x)
            covered += pixels[y * size + x] > 128 ? 1 : 0;
    EXPECT_GT(covered, 40);
    EXPECT_GT(vert.height, -40.0f);
    EXPECT_LT(vert.height, -20.0f) << "an H of size 32 is about 23 pixels tall, plus padding";
    EXPECT_GT(f->GetCharacterAdvance(' ', 32, 0, nullptr, 1.0f), 5.0f);

    // Many sizes fill the texture: it grows, and text laid out earlier is laid out again.
    for (int32_t s = 40; s <= 200; s += 20)
        t->SetFontSize(s), t->SetText("Hello World");
    EXPECT_GT(f->GetDynamicTextureSize(), 256);
    EXPECT_TRUE(f->HasCharacterInTexture('W', 200, 0, nullptr, 1.0f));
}

// A dynamic font's padding and spacing come from its file: negative ones moved the pen back before
// the texture's first pixel (glyphs were copied outside the texture) and huge ones overflowed. Every
// glyph placed lies inside the texture.
TEST_F(TextMeshTest, DynamicFontPaddingAndSpacingFromTheFileKeepGlyphsInTheTexture)
{
    std::ifstream in(kFontFile, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << kFontFile;
    const struct
    {
        int32_t padding, spacing;
    } cases[] = {{1, 0}, {-5, -100}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {2, INT32_MAX}};
    for (const auto& c : cases)
    {
        Font* f = Produce<Font>();
        m_Objects.push_back(f->GetInstanceID());
        f->Reset();
        f->SetFontSize(32);
        f->SetConvertCase(TextRendering::kDynamicFont);
        f->SetCharacterPadding(c.padding);
        f->SetCharacterSpacing(c.spacing);
        f->SetFontData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        f->AwakeAfterLoad(1);
        const std::u16string text = u"HWAB";
        f->PlaceCharactersInTexture(text.data(), static_cast<int32_t>(text.size()), 32, 0);
        int placed = 0;
        for (char16_t ch : text)
        {
            if (!f->HasCharacterInTexture(ch, 32, 0, nullptr, 1.0f))
                continue;
            ++placed;
            Rectf uv, vert;
            bool flipped = false;
            f->GetCharacterRenderInfo(ch, 32, 0, nullptr, 1.0f, uv, vert, flipped);
            EXPECT_GE(uv.x, 0.0f) << c.padding << "/" << c.spacing;
            EXPECT_GE(uv.y, 0.0f) << c.padding << "/" << c.spacing;
            EXPECT_LE(uv.x + uv.width, 1.0f) << c.padding << "/" << c.spacing;
            EXPECT_LE(uv.y + uv.height, 1.0f) << c.padding << "/" << c.spacing;
        }
        EXPECT_EQ(placed, c.spacing == INT32_MAX ? 0 : 4) << c.padding << "/" << c.spacing;
    }
}
} // namespace

namespace
{
using TextRendering::FormatChange;

TEST(RichTextMarkup, RecordsOnlyForMarkupThatNests)
{
    struct Case
    {
        const char16_t* text;
        std::vector<int32_t> flags; // of the records, in order
        std::vector<int32_t> lengths;
    } cases[] = {
        {u"<b>a</b>", {0x1, 0x8001}, {3, 4}},
        {u"<B>a</b>", {0x1, 0x8001}, {3, 4}},                 // names in any case
        {u"<b>a</i>", {}, {}},                                // closed by another tag
        {u"<b>a", {}, {}},                                    // never closed
        {u"a<x>b</x>", {}, {}},                               // an attribute name used as a tag
        {u"a<", {}, {}},                                      // a "<" at the end is text
        {u"<color>a</color>", {0x4, 0x8004}, {7, 8}},         // no value: white
        {u"<quad x=0.5 width=0.25>", {0x20, 0x8020}, {23, 0}}, // a quad balances itself
        {u"<size=20>a<i>b</i></size>", {0x8, 0x2, 0x8002, 0x8008}, {9, 3, 4, 7}},
        {u"<bold>", {}, {}},                                  // "b" must be followed by ">" or "="
    };
    for (const Case& c : cases)
    {
        std::vector<FormatChange> records;
        TextRendering::ParseFormatChanges(c.text, records);
        std::vector<int32_t> flags, lengths;
        for (const FormatChange& r : records)
        {
            flags.push_back(r.flags);
            lengths.push_back(r.length);
        }
        EXPECT_EQ(flags, c.flags) << std::string(c.text, c.text + std::u16string(c.text).size());
        EXPECT_EQ(lengths, c.lengths) << std::string(c.text, c.text + std::u16string(c.text).size());
    }
    // Values: a colour by name or hex, quotes around a longer value dropped, two quotes kept.
    struct Value
    {
        const char16_t* text;
        ColorRGBA32 color;
        int32_t size;
        float quadX, quadWidth;
    } values[] = {
        {u"<color=#ff0000ff>a</color>", ColorRGBA32(255, 0, 0, 255), 0, 0.0f, 1.0f},
        {u"<color='blue'>a</color>", ColorRGBA32(0, 0, 255, 255), 0, 0.0f, 1.0f},
        {u"<size=\"14\">a</size>", ColorRGBA32(255, 255, 255, 255), 14, 0.0f, 1.0f},
        {u"<size=\"\">a</size>", ColorRGBA32(255, 255, 255, 255), 0, 0.0f, 1.0f},
        {u"<quad x=0.5 width=0.25 size=12>", ColorRGBA32(255, 255, 255, 255), 12, 0.5f, 0.25f},
    };
    for (const Value& v : values)
    {
        std::vector<FormatChange> records;
        TextRendering::ParseFormatChanges(v.text, records);
        ASSERT_FALSE(records.empty());
        const FormatChange& r = records.front();
        EXPECT_EQ((std::vector<int>{r.color.r, r.color.g, r.color.b, r.color.a}),
                  (std::vector<int>{v.color.r, v.color.g, v.color.b, v.color.a}));
        EXPECT_EQ(r.size, v.size);
        EXPECT_EQ(r.quadX, v.quadX);
        EXPECT_EQ(r.quadWidth, v.quadWidth);
    }
}

TEST_F(TextMeshTest, MarkupColoursCharactersAndItsTagsDrawNothing)
{
    Font* f = MakeFont();
    std::vector<TextRendering::LayoutVertex> vertices;
    TextRendering::TextLayoutSettings s;
    TextRendering::TextLayout layout(u"A<color=#ff0000ff>B</color>", *f, s, vertices);
    layout.Prepare();
    EXPECT_TRUE(layout.Run());
    layout.GroupByMaterial();
    ASSERT_EQ(vertices.size(), 8u) << "two drawn characters";
    EXPECT_EQ(vertices[0].color.g, 255);
    EXPECT_EQ(vertices[4].color.g, 0);
    EXPECT_EQ(vertices[4].color.r, 255);
    // The tags take no room: B follows A at A's advance.
    EXPECT_EQ(vertices[4].position.x, 7.0f + 1.0f);
    EXPECT_EQ(layout.GetBounds().width, 12.0f);

    // An inline quad is a drawn square of the current size (the font's 10 here) with its texture
    // rectangle, and markup that does not nest is laid out as text.
    TextRendering::TextLayout quad(u"A<quad x=0.5 y=0 width=0.5 height=0.5>", *f, s, vertices);
    quad.Prepare();
    quad.Run();
    quad.GroupByMaterial();
    ASSERT_EQ(vertices.size(), 8u);
    EXPECT_EQ(vertices[5].position.x - vertices[4].position.x, 10.0f);
    EXPECT_EQ(vertices[5].uv.x, 1.0f);
    TextRendering::TextLayout broken(u"<b>A</i>", *f, s, vertices);
    broken.Prepare();
    broken.Run();
    EXPECT_TRUE(broken.GetFormatChanges().empty());
}
} // namespace
