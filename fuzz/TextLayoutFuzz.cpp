// fuzz-deps: vivov_text_rendering vivov_test_support
// Fuzz target for text layout: the text of a text mesh comes from a level or a script and its markup
// tags carry numbers, colours and quad sizes; a font asset comes from a file, with its glyph table,
// kerning pairs and, for a dynamic font, the font file handed to FreeType. Any of it must lay out or
// be refused without reading outside the text, the glyph table or the vertex list.

#include "fuzz/TextLayoutFuzz.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/RichTextMarkup.h"
#include "Modules/TextRendering/Public/TextGenerator.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/ObjectTransfer.h"
#include "tests/support/TestStartup.h"

using TextRendering::CharacterInfo;
using TextRendering::Font;

namespace
{
Font* NewFuzzFont()
{
    auto* f = static_cast<Font*>(Object::Produce(TypeOf<Font>(), TypeOf<Font>(), 0, kMemBaseObject, kCreateObjectDefault));
    f->Reset();
    return f;
}

CharacterInfo FuzzGlyph(uint32_t code, Rectf vert, float advance)
{
    CharacterInfo c;
    c.index = code;
    c.vert = vert;
    c.advance = advance;
    c.uv = Rectf(0.0f, 0.0f, 0.25f, 0.25f);
    return c;
}

// Size 10 with 'A', 'B', space and a kerning pair.
Font* FixedFuzzFont()
{
    Font* f = NewFuzzFont();
    f->SetFontSize(10);
    f->SetAscent(8.0f);
    f->SetDescent(-2.0f);
    f->SetLineSpacing(12.0f);
    f->SetPixelScale(1.0f);
    f->GetCharacterRects().push_back(FuzzGlyph('A', Rectf(0, 8, 6, -8), 7.0f));
    f->GetCharacterRects().push_back(FuzzGlyph('B', Rectf(1, 6, 4, -6), 5.0f));
    f->GetCharacterRects().push_back(FuzzGlyph(' ', Rectf(), 3.0f));
    f->GetKerningValues()[TextRendering::KerningPair('A', 'B')] = -1.5f;
    return f;
}

bool LayOut(const std::u16string& text, Font& font, const TextRendering::TextLayoutSettings& settings)
{
    std::vector<TextRendering::LayoutVertex> vertices;
    TextRendering::TextLayout layout(text, font, settings, vertices);
    layout.Prepare();
    const bool fits = layout.Run();
    // Every listed quad must be one of the laid-out ones before they are grouped.
    for (const std::vector<int32_t>& list : layout.GetMaterialLists())
        for (int32_t index : list)
            if (index < 0 || static_cast<size_t>(index) * 4 + 3 >= vertices.size())
                std::abort();
    layout.GroupByMaterial();
    layout.GetBounds();
    return fits;
}

bool TextFuzzQuiet(int32_t, const char*, va_list)
{
    return false;
}
} // namespace

void StartTextLayoutFuzz()
{
    TestStartup startup;
    startup.setMainThread = true;
    startup.captureLog = false;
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
    SetConsoleHook(&TextFuzzQuiet);
}

bool TextLayoutFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    const uint8_t mode = data[0] % 2;
    ++data;
    --size;
    TextRendering::TextLayoutSettings settings;
    bool ok = false;
    if (mode == 0)
    {
        if (size < 4)
            return false;
        settings.fontSize = data[0] % 4 == 0 ? 0 : data[0];
        settings.fontStyle = data[1] & 3;
        settings.alignment = data[1] >> 2 & 3;
        settings.richText = (data[1] & 0x10) == 0;
        settings.roundToPixels = (data[1] & 0x20) != 0;
        settings.generateOutOfBounds = (data[1] & 0x40) != 0;
        settings.alignByGeometry = (data[1] & 0x80) != 0;
        settings.wrapWidth = static_cast<float>(data[2]) - 8.0f;
        settings.tabSize = data[3] % 9;
        data += 4;
        size -= 4;
        std::u16string text(size / 2, u'\0');
        std::memcpy(text.data(), data, text.size() * 2);
        std::vector<TextRendering::FormatChange> changes;
        TextRendering::ParseFormatChanges(text, changes);
        for (const TextRendering::FormatChange& c : changes)
            if (c.start < 0 || c.length < 0 || static_cast<size_t>(c.start) + c.length > text.size())
                std::abort();
        Font* font = FixedFuzzFont();
        font->AwakeAfterLoad(1);
        ok = LayOut(text, *font, settings);
        DestroyWithoutChecks(font);
    }
    else
    {
        Font* font = NewFuzzFont();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        ok = ReadObjectFromMemory(*font, bytes, 0);
        font->AwakeAfterLoad(1);
        LayOut(u"AB <b>A</b>\t<size=14>B <color=#ff0000>x</color></size>\nA<quad size=12 width=2>", *font, settings);
        settings.fontSize = 24;
        settings.fontStyle = 1;
        LayOut(u"BA AB", *font, settings);
        DestroyWithoutChecks(font);
    }
    return ok;
}

std::vector<std::string> BuildTextLayoutFuzzSamples()
{
    std::vector<std::string> samples;
    const std::u16string texts[] = {
        u"AB A\tB\nBA",
        u"<b>A</b> <i>B</i> <color=#00ff00>AB</color> <color=red>A</color> <size=20>B</size> <material=1>A</material>",
        u"A<quad material=1 size=12 x=0.5 y=0 width=1 height=2>B <b><i>AB</b></i>"};
    const uint8_t settings[][4] = {{0, 0, 0, 4}, {10, 0x05, 40, 4}, {20, 0x2A, 0, 2}};
    for (size_t i = 0; i < 3; ++i)
    {
        std::string s(1, '\0');
        s.append(reinterpret_cast<const char*>(settings[i]), 4);
        s.append(reinterpret_cast<const char*>(texts[i].data()), texts[i].size() * 2);
        samples.push_back(s);
    }
    Font* font = FixedFuzzFont();
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*font, image, 0);
    DestroyWithoutChecks(font);
    std::string s(1, '\1');
    s.append(reinterpret_cast<const char*>(image.data()), image.size());
    samples.push_back(s);
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartTextLayoutFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TextLayoutFuzzOneInput(data, size);
    return 0;
}
#endif
