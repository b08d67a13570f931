// The text rendering module: class bindings of TextMesh and Font, the cache's per-frame eviction and
// the script calls of VivovEngine.TextMesh.

#include <cmath>

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/Public/TextMeshCache.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "serialization/TransferRegistries.h"
#include "serialization/ObjectTransferRegistration.h"

namespace TextRenderingPrivate
{
namespace
{
void RebuildAllTextMeshes()
{
    dynamic_array<TextMesh*> meshes(kMemTempAlloc);
    Object::FindObjectsOfType(meshes);
    for (TextMesh* t : meshes)
        t->RebuildMesh();
}

void CleanupCachedText(int, int)
{
    TextRendering::TextMeshCache::Cleanup();
}
} // namespace

void BindTextRenderingClasses()
{
    NativeClassBinding mesh;
    mesh.factory = &ProduceNativeObject<TextMesh>;
    mesh.size = sizeof(TextMesh);
    mesh.callbacks.staticInitialize = &TextMesh::InitializeClass;
    BindNativeClass(NativeType::TextMesh, mesh);
    RegisterObjectTransfer<TextMesh>();

    NativeClassBinding font;
    font.factory = &ProduceNativeObject<TextRendering::Font>;
    font.size = sizeof(TextRendering::Font);
    font.callbacks.staticInitialize = &TextRendering::Font::InitializeClass;
    font.callbacks.cleanup = &TextRendering::Font::CleanupClass;
    BindNativeClass(NativeType::Font, font);
    RegisterObjectTransfer<TextRendering::Font>();
    RegisterAllowedNameConversion("CharacterInfo", "width", "advance");

    TextRendering::TextMeshCache::SetRebuildAllHook(&RebuildAllTextMeshes);
}

void RegisterTextRenderingModule()
{
    AddPlayerModuleClassBinder(&BindTextRenderingClasses);
    GetPlayerFrameHooks().cleanupCachedDataHook = &CleanupCachedText;
}

// ---- script calls ----

namespace
{
using Scripting::ObjectPtr;
using Scripting::StringPtr;

TextMesh* Self(ObjectPtr self)
{
    return GetSelfOrRaise<TextMesh>(self);
}

StringPtr GetText(ObjectPtr s) { return ScriptingStringNew(Self(s)->GetText().c_str()); }
void SetText(ObjectPtr s, StringPtr text)
{
    TextMesh* t = Self(s);
    ScriptingStringArgument value(text);
    t->SetText(value.ToCoreString());
}
ObjectPtr GetFont(ObjectPtr s) { return Scripting::ScriptingWrapperFor(Self(s)->GetFont()); }
void SetFont(ObjectPtr s, ObjectPtr font)
{
    TextMesh* t = Self(s);
    Object* native = font != nullptr ? GetCachedPtrFromScriptingWrapper(font) : nullptr;
    t->SetFont(native != nullptr ? native->GetInstanceID() : 0);
}
int32_t GetFontSize(ObjectPtr s) { return Self(s)->GetFontSize(); }
void SetFontSize(ObjectPtr s, int32_t v) { Self(s)->SetFontSize(v); }
int32_t GetFontStyle(ObjectPtr s) { return Self(s)->GetFontStyle(); }
void SetFontStyle(ObjectPtr s, int32_t v) { Self(s)->SetFontStyle(v); }
float GetOffsetZ(ObjectPtr s) { return Self(s)->GetOffsetZ(); }
void SetOffsetZ(ObjectPtr s, float v) { Self(s)->SetOffsetZ(v); }
int32_t GetAlignment(ObjectPtr s) { return Self(s)->GetAlignment(); }
void SetAlignment(ObjectPtr s, int32_t v) { Self(s)->SetAlignment(v); }
int32_t GetAnchor(ObjectPtr s) { return Self(s)->GetAnchor(); }
void SetAnchor(ObjectPtr s, int32_t v) { Self(s)->SetAnchor(v); }
float GetCharacterSize(ObjectPtr s) { return Self(s)->GetCharacterSize(); }
void SetCharacterSize(ObjectPtr s, float v) { Self(s)->SetCharacterSize(v); }
float GetLineSpacing(ObjectPtr s) { return Self(s)->GetLineSpacing(); }
void SetLineSpacing(ObjectPtr s, float v) { Self(s)->SetLineSpacing(v); }
float GetTabSize(ObjectPtr s) { return Self(s)->GetTabSize(); }
void SetTabSize(ObjectPtr s, float v) { Self(s)->SetTabSize(v); }
bool GetRichText(ObjectPtr s) { return Self(s)->GetRichText(); }
void SetRichText(ObjectPtr s, bool v) { Self(s)->SetRichText(v); }
void GetColor(ObjectPtr s, ColorRGBAf* out)
{
    const ColorRGBA32 c = Self(s)->GetColor();
    *out = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}
void SetColor(ObjectPtr s, const ColorRGBAf* c)
{
    TextMesh* t = Self(s);
    t->SetColor(ToColorRGBA32(*c));
}
} // namespace

void RegisterTextRenderingInternalCalls()
{
#define TEXT_MESH_ICALL(name, function) AddInternalCall("VivovEngine.TextMesh::" name, reinterpret_cast<const void*>(&function))
    TEXT_MESH_ICALL("get_text", GetText);
    TEXT_MESH_ICALL("set_text", SetText);
    TEXT_MESH_ICALL("get_font", GetFont);
    TEXT_MESH_ICALL("set_font", SetFont);
    TEXT_MESH_ICALL("get_fontSize", GetFontSize);
    TEXT_MESH_ICALL("set_fontSize", SetFontSize);
    TEXT_MESH_ICALL("get_fontStyle", GetFontStyle);
    TEXT_MESH_ICALL("set_fontStyle", SetFontStyle);
    TEXT_MESH_ICALL("get_offsetZ", GetOffsetZ);
    TEXT_MESH_ICALL("set_offsetZ", SetOffsetZ);
    TEXT_MESH_ICALL("get_alignment", GetAlignment);
    TEXT_MESH_ICALL("set_alignment", SetAlignment);
    TEXT_MESH_ICALL("get_anchor", GetAnchor);
    TEXT_MESH_ICALL("set_anchor", SetAnchor);
    TEXT_MESH_ICALL("get_characterSize", GetCharacterSize);
    TEXT_MESH_ICALL("set_characterSize", SetCharacterSize);
    TEXT_MESH_ICALL("get_lineSpacing", GetLineSpacing);
    TEXT_MESH_ICALL("set_lineSpacing", SetLineSpacing);
    TEXT_MESH_ICALL("get_tabSize", GetTabSize);
    TEXT_MESH_ICALL("set_tabSize", SetTabSize);
    TEXT_MESH_ICALL("get_richText", GetRichText);
    TEXT_MESH_ICALL("set_richText", SetRichText);
    TEXT_MESH_ICALL("get_color_Injected", GetColor);
    TEXT_MESH_ICALL("set_color_Injected", SetColor);
#undef TEXT_MESH_ICALL
}
} // namespace TextRenderingPrivate
