#include "Modules/TextRendering/Public/TextMesh.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/TextRendering/Public/TextMeshCache.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/Word.h"

namespace TextRenderingPrivate
{
namespace
{
// Position, colour and first texture coordinate.
constexpr uint32_t kTextChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
constexpr uint32_t kMaxTextMeshVertices = 65536;
constexpr int32_t kFramesToKeep = 5;

void TextMeshOnDidAddComponent(Object* receiver, int, MessageArgument&)
{
    static_cast<TextMesh*>(receiver)->RefreshRenderer();
}

MeshRenderer* RendererOf(const TextMesh& t)
{
    GameObject* go = t.GetGameObject();
    return go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
}
} // namespace

TextMesh::TextMesh(MemLabelId label) : Vivov::Component(label), m_Text(kMemString)
{
}

TextMesh::~TextMesh() = default;

void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_Anchor = 0;
    m_Alignment = 0;
}

void TextMesh::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    if (m_Mesh != nullptr)
    {
        Mesh* mesh = m_Mesh;
        m_Mesh = nullptr;
        DestroyWithoutChecks(mesh);
    }
}

void TextMesh::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* go = GetGameObject();
    if (go != nullptr && go->IsActive())
    {
        RefreshRenderer();
        RebuildMesh();
    }
}

// ---- setters ----

void TextMesh::SetText(const core::string& text)
{
    if (m_Text == text)
        return;
    m_Text = text;
    RebuildMesh();
}

void TextMesh::SetFont(int32_t fontID)
{
    if (m_Font.GetInstanceID() == fontID)
        return;
    m_Font = PPtr<TextRendering::Font>(fontID);
    RebuildMesh();
}

#define TEXT_MESH_SETTER(Name, Type, field, Stored) \
    void TextMesh::Set##Name(Type value)            \
    {                                               \
        if (field == static_cast<Stored>(value))    \
            return;                                 \
        field = static_cast<Stored>(value);         \
        RebuildMesh();                              \
    }
TEXT_MESH_SETTER(FontSize, int32_t, m_FontSize, int32_t)
TEXT_MESH_SETTER(FontStyle, int32_t, m_FontStyle, int32_t)
TEXT_MESH_SETTER(Alignment, int32_t, m_Alignment, int16_t)
TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ, float)
TEXT_MESH_SETTER(Anchor, int32_t, m_Anchor, int16_t)
TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize, float)
TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing, float)
TEXT_MESH_SETTER(TabSize, float, m_TabSize, float)
TEXT_MESH_SETTER(RichText, bool, m_RichText, bool)
#undef TEXT_MESH_SETTER

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (std::memcmp(&m_Color, &color, sizeof color) == 0)
        return;
    m_Color = color;
    RebuildMesh();
}

// ---- mesh ----

TextRendering::Font* TextMesh::GetFont() const
{
    if (TextRendering::Font* f = m_Font)
        return f;
    return TextRendering::GetDefaultFont();
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Mesh->Reset();
        m_Mesh->AwakeAfterLoad(4);
        m_Mesh->SetHideFlags(61);
    }
    return m_Mesh;
}

void TextMesh::RebuildMesh()
{
    ++m_RebuildCount;
    Mesh* mesh = GetMesh();
    TextRendering::Font* font = GetFont();
    size_t bytes = m_Text.size();
    if (bytes > kMaxTextMeshBytes)
    {
        ErrorString(FormatString("String too long for TextMesh (length %zu). Cutting off characters.", bytes).c_str());
        bytes = kMaxTextMeshBytes;
    }
    TextRendering::TextMeshKey key;
    key.text = TextRendering::Utf8ToUtf16(m_Text.c_str(), bytes);
    key.anchor = m_Anchor;
    key.alignment = m_Alignment;
    key.richText = m_RichText;
    key.pixelCorrect = false;
    key.color = m_Color;
    key.fontSize = m_FontSize;
    key.wrapWidth = 0.0f;
    key.tabSize = m_TabSize;
    key.lineSpacing = m_LineSpacing;
    key.pixelScale = 1.0f;
    key.fontStyle = m_FontStyle;
    const TextRendering::CachedTextMesh* entry = TextRendering::TextMeshCache::Find(key, font, kFramesToKeep);

    mesh->Clear(false);
    if (entry != nullptr)
    {
        const Rectf& b = entry->bounds;
        Vector2f offset = entry->GetAnchorOffset(Rectf(0.0f, 0.0f, -b.width, 2.0f * b.height));
        if (m_Alignment == 1)
            offset.x += b.width * 0.5f;
        else if (m_Alignment == 2)
            offset.x += b.width;
        const float s = m_CharacterSize * font->GetPixelScale();
        const float oz = m_OffsetZ;
        auto place = [&](const Vector3f& p) { return Vector3f(s * (p.x + offset.x), -s * (p.y - offset.y), s * p.z + oz); };

        const uint32_t characters = static_cast<uint32_t>(entry->GetDrawnCharacterCount());
        if (4u * characters > kMaxTextMeshVertices)
            ErrorString("Text mesh generation is limited to 64K vertices!");
        else
        {
            const uint32_t count = 4u * characters;
            std::vector<Vector3f> positions(count);
            std::vector<ColorRGBA32> colors(count);
            std::vector<float> uvs(2u * count);
            for (uint32_t v = 0; v < count; ++v)
            {
                const TextRendering::LayoutVertex& lv = entry->vertices[v];
                positions[v] = place(lv.position);
                colors[v] = lv.color;
                uvs[2 * v] = lv.uv.x;
                uvs[2 * v + 1] = lv.uv.y;
            }
            mesh->ResizeVertices(count, kTextChannels);
            if (count != 0)
            {
                mesh->SetVertices(positions.data(), count);
                mesh->SetColors32(colors.data(), count);
                mesh->SetUV(0, uvs.data(), 2, count);
            }
            // One sub-mesh per material; each quad is the triangles (1, 2, 0) and (2, 3, 0).
            const std::vector<int32_t>& perMaterial = entry->materialCharacterCounts;
            mesh->SetSubMeshCount(static_cast<uint32_t>(perMaterial.size()), false);
            uint32_t first = 0;
            for (size_t m = 0; m < perMaterial.size(); ++m)
            {
                std::vector<uint32_t> indices;
                indices.reserve(6u * static_cast<uint32_t>(perMaterial[m]));
                for (int32_t q = 0; q < perMaterial[m]; ++q)
                {
                    const uint32_t c = 4u * (first + static_cast<uint32_t>(q));
                    for (uint32_t k : {c + 1, c + 2, c, c + 2, c + 3, c})
                        indices.push_back(k);
                }
                mesh->SetIndices(static_cast<uint32_t>(m), indices.data(), static_cast<uint32_t>(indices.size()), kPrimitiveTriangles);
                first += static_cast<uint32_t>(perMaterial[m]);
            }
            mesh->MarkModified(kTextChannels, true);
        }
        const Vector3f lo = place(Vector3f(b.x, b.y, 0.0f));
        const Vector3f hi = place(Vector3f(b.x + b.width, b.y + b.height, 0.0f));
        mesh->SetBounds(AABB((lo + hi) * 0.5f, Vector3f(std::fabs(hi.x - lo.x) * 0.5f, std::fabs(hi.y - lo.y) * 0.5f, 0.0f)));
    }
    if (MeshRenderer* r = RendererOf(*this))
        r->SetSharedMesh(mesh->GetInstanceID());
}

void TextMesh::RefreshRenderer()
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive())
        return;
    MeshRenderer* r = go->QueryComponent<MeshRenderer>();
    if (r == nullptr)
        return;
    r->SetSharedMesh(GetMesh()->GetInstanceID());
    if (r->GetMaterialCount() >= 1 && r->GetMaterial(0) == nullptr)
    {
        TextRendering::Font* font = GetFont();
        if (font != nullptr)
            r->SetMaterial(font->GetMaterialID(), 0);
    }
}

void TextMesh::InitializeClass()
{
    GetMessageHandler().SetMessageHandler(TypeOf<TextMesh>(), kOnDidAddComponent, &TextMeshOnDidAddComponent, &NativeType::Component);
}
} // namespace TextRenderingPrivate
