#pragma once
// TextMesh: text shown in the world. Its text and settings become a mesh through the text mesh
// cache; the mesh and the font's material go to the MeshRenderer on the same game object, which
// draws it like any mesh. Every setter that changes a value rebuilds the mesh at once; nothing is
// rebuilt per frame.

#include <cstdint>

#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferFlags.h"

class Mesh;

namespace TextRenderingPrivate
{
// Longest text converted; longer texts are cut with an error.
inline constexpr size_t kMaxTextMeshBytes = 16383;

class TextMesh : public Vivov::Component
{
    DECLARE_NATIVE_CLASS(TextMesh, Vivov::Component, TextMesh)
public:
    explicit TextMesh(MemLabelId label);
    ~TextMesh() override;

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t mode) override;
    void Reset() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- settings: each stores and rebuilds only when the value differs ----
    const core::string& GetText() const { return m_Text; }
    void SetText(const core::string& text);
    int32_t GetFontID() const { return m_Font.GetInstanceID(); }
    void SetFont(int32_t fontID);
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size);
    int32_t GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int32_t style);
    int32_t GetAlignment() const { return m_Alignment; }
    void SetAlignment(int32_t alignment);
    float GetOffsetZ() const { return m_OffsetZ; }
    void SetOffsetZ(float z);
    int32_t GetAnchor() const { return m_Anchor; }
    void SetAnchor(int32_t anchor);
    float GetCharacterSize() const { return m_CharacterSize; }
    void SetCharacterSize(float size);
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing);
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size);
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool on);
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color);

    // The set font, or the engine's default font.
    TextRendering::Font* GetFont() const;
    // The generated mesh, made on first need.
    Mesh* GetMesh();
    void RebuildMesh();
    void RefreshRenderer();
    // How many times the mesh was rebuilt (one per changed setting).
    int32_t GetRebuildCount() const { return m_RebuildCount; }

    static void InitializeClass();

private:
    core::string m_Text;
    PPtr<TextRendering::Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color{255, 255, 255, 255};
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
    int32_t m_RebuildCount = 0;
};

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Align();
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle", kNotAnimatableFlag);
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

// Binds the TextMesh and Font classes (factories, transfers, the component's add handler).
void BindTextRenderingClasses();
// The player's start-up list entry: the classes above and the cache's per-frame eviction.
void RegisterTextRenderingModule();
// "VivovEngine.TextMesh" internal calls.
void RegisterTextRenderingInternalCalls();
} // namespace TextRenderingPrivate
