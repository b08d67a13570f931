// Registration of the device and view classes, in base-before-derived order.

#include "scripting/engine/ViewClasses.h"
#include "scripting/engine/Animator.h"

#include "scripting/engine/Camera.h"
#include "scripting/engine/ContextMenu.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/PlayerPrefs.h"
#include "scripting/engine/RectTransform.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Shader.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/SendMouseEvents.h"
#include "scripting/engine/Mesh.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/Texture.h"
#include "scripting/engine/TouchScreenKeyboard.h"

namespace VivovEngine
{
void RegisterViewClasses(Managed::Image* image)
{
    RegisterInputClasses(image);
    RegisterTextureClasses(image);
    RegisterScreenClasses(image);
    RegisterKeyboardClasses(image);
    RegisterPlayerPrefsClasses(image);
    RegisterContextMenuClasses(image);
    RegisterCameraClasses(image);
    RegisterRendererClasses(image);
    RegisterAnimatorClasses(image);
    RegisterShaderClasses(image);
    RegisterSpriteClasses(image);
    RegisterMeshClasses(image);
    RegisterRectTransformClasses(image);
    RegisterLightAndGuiClasses(image);
    RegisterSendMouseEventsClasses(image);
}
} // namespace VivovEngine
