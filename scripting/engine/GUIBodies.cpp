// vivov: own unit
// Engine-side bodies of the legacy GUI elements' internal calls: an element's screen rectangle and
// hit test against a camera rectangle, the layer's hit test, and the GUI texture's colour, inset
// and texture. Every body raises the null-reference error when the wrapper has no component.

#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUITextureDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/DeviceBodies.h"

namespace VivovEngine
{
namespace
{
using Scripting::ObjectPtr;

static_assert(sizeof(Rectf) == 16 && sizeof(Vector2f) == 8 && sizeof(ColorRGBAf) == 16, "script value types are read by layout");

bool ElementHitTest(ObjectPtr self, const Vector2f* point, const Rectf* cameraRect)
{
    return GetSelfOrRaise<::GUIElement>(self)->HitTest(*point, *cameraRect);
}

void ElementScreenRect(ObjectPtr self, const Rectf* cameraRect, Rectf* out)
{
    *out = GetSelfOrRaise<::GUIElement>(self)->GetScreenRect(*cameraRect);
}

ObjectPtr LayerHitTest(ObjectPtr self, const Vector2f* point)
{
    return Scripting::ScriptingWrapperFor(GetSelfOrRaise<::GUILayer>(self)->HitTest(*point));
}

void TextureGetColor(ObjectPtr self, ColorRGBAf* out)
{
    *out = GetSelfOrRaise<::GUITexture>(self)->GetColor();
}

void TextureSetColor(ObjectPtr self, const ColorRGBAf* color)
{
    GetSelfOrRaise<::GUITexture>(self)->SetColor(*color);
}

void TextureGetPixelInset(ObjectPtr self, Rectf* out)
{
    *out = GetSelfOrRaise<::GUITexture>(self)->GetPixelInset();
}

void TextureSetTexture(ObjectPtr self, ObjectPtr texture)
{
    ::GUITexture* element = GetSelfOrRaise<::GUITexture>(self);
    Object* native = texture != nullptr ? GetCachedPtrFromScriptingWrapper(texture) : nullptr;
    element->SetTexture(native != nullptr && native->Is<Texture>() ? static_cast<Texture*>(native) : nullptr);
}

// The script's argument record of Graphics.DrawTexture, by layout.
struct Internal_DrawTextureArguments
{
    Rectf screenRect;
    Rectf sourceRect;
    int32_t leftBorder, rightBorder, topBorder, bottomBorder;
    ColorRGBAf color;
    float borderWidths[4];
    float cornerRadii[4];
    int32_t pass;
    ObjectPtr texture;
    ObjectPtr material;
};

template<class T>
T* NativeOf(ObjectPtr wrapper)
{
    Object* native = wrapper != nullptr ? GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
    return native != nullptr && native->Is<T>() ? static_cast<T*>(native) : nullptr;
}

void DrawTexture(const Internal_DrawTextureArguments* a)
{
    DrawGUITexture(a->screenRect, NativeOf<Texture>(a->texture), a->sourceRect, a->leftBorder, a->rightBorder, a->topBorder, a->bottomBorder,
                   PackGUIColor(a->color), a->borderWidths, a->cornerRadii, NativeOf<Material>(a->material), a->pass);
}

template<class F>
void AddCall(const char* name, F function)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterGUIElementInternalCalls()
{
    AddCall("VivovEngine.GUIElement::HitTest_Injected", &ElementHitTest);
    AddCall("VivovEngine.GUIElement::GetScreenRect_Injected", &ElementScreenRect);
    AddCall("VivovEngine.GUILayer::HitTest_Injected", &LayerHitTest);
    AddCall("VivovEngine.GUITexture::get_color_Injected", &TextureGetColor);
    AddCall("VivovEngine.GUITexture::set_color_Injected", &TextureSetColor);
    AddCall("VivovEngine.GUITexture::get_pixelInset_Injected", &TextureGetPixelInset);
    AddCall("VivovEngine.GUITexture::set_texture", &TextureSetTexture);
    AddCall("VivovEngine.Graphics::Internal_DrawTexture", &DrawTexture);
}
} // namespace VivovEngine
