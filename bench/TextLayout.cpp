// bench-deps: vivov_text_rendering vivov_baseclasses vivov_core
// Text layout over a fixed font of the 95 printable ASCII glyphs: laying out a 20-line paragraph
// (every character placed, lines finished and aligned, quads grouped), and the text mesh cache
// answering a lookup of a text it already holds (the cost a text mesh pays for a repeated text).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextGenerator.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/Public/TextMeshCache.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
using TextRendering::Font;

Font* MakeBenchFont()
{
    static Font* s_Font = nullptr;
    if (s_Font != nullptr)
        return s_Font;
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    BindBaseClasses();
    TextRenderingPrivate::BindTextRenderingClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    s_Font = static_cast<Font*>(Object::Produce(TypeOf<Font>(), TypeOf<Font>(), 0, kMemBaseObject, kCreateObjectDefault));
    s_Font->Reset();
    s_Font->SetFontSize(16);
    s_Font->SetAscent(13.0f);
    s_Font->SetDescent(-3.0f);
    s_Font->SetLineSpacing(19.0f);
    s_Font->SetPixelScale(1.0f);
    for (uint32_t c = 32; c < 127; ++c)
    {
        TextRendering::CharacterInfo info;
        info.index = c;
        info.vert = Rectf(1.0f, 12.0f, 7.0f, -12.0f);
        info.uv = Rectf(static_cast<float>(c % 16) / 16.0f, static_cast<float>(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        info.advance = 8.0f + static_cast<float>(c % 3);
        s_Font->GetCharacterRects().push_back(info);
    }
    s_Font->AwakeAfterLoad(1);
    return s_Font;
}

std::u16string Paragraph()
{
    std::u16string text;
    const std::u16string line = u"The quick brown fox jumps over the lazy dog, 0123456789 times.";
    for (int i = 0; i < 20; ++i)
        text += line + u"\n";
    return text;
}

void BM_LayoutParagraph(benchmark::State& state)
{
    Font* font = MakeBenchFont();
    const std::u16string text = Paragraph();
    TextRendering::TextLayoutSettings settings;
    settings.alignment = 1;
    std::vector<TextRendering::LayoutVertex> vertices;
    for (auto _ : state)
    {
        TextRendering::TextLayout layout(text, *font, settings, vertices);
        layout.Prepare();
        layout.Run();
        layout.GroupByMaterial();
        benchmark::DoNotOptimize(layout.GetBounds());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_LayoutParagraph);

void BM_CacheLookupOfAHeldText(benchmark::State& state)
{
    Font* font = MakeBenchFont();
    TextRendering::TextMeshCache::Flush();
    // Fifty other texts are held before the one looked up.
    for (int i = 0; i < 50; ++i)
    {
        TextRendering::TextMeshKey other;
        other.text = u"Label " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + std::u16string(1, static_cast<char16_t>(u'a' + i / 26));
        TextRendering::TextMeshCache::Find(other, font, 1 << 30);
    }
    TextRendering::TextMeshKey key;
    key.text = u"Score: 12345";
    TextRendering::TextMeshCache::Find(key, font, 1 << 30);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRendering::TextMeshCache::Find(key, font, 1 << 30));
    TextRendering::TextMeshCache::Flush();
}
BENCHMARK(BM_CacheLookupOfAHeldText);
} // namespace
