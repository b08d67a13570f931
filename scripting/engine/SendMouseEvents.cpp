// Mouse-event dispatch: per camera hit tests into three slots, then the message state machine of
// each slot.

#include "scripting/engine/SendMouseEvents.h"

#include <cmath>
#include <limits>

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Screen.h"
#include "scripting/engine/Texture.h"

namespace VivovEngine
{
bool SendMouseEvents::mouseUsed = false;
SendMouseEvents::HitInfo SendMouseEvents::lastHit[kSlotCount];
SendMouseEvents::HitInfo SendMouseEvents::mouseDownHit[kSlotCount];
SendMouseEvents::HitInfo SendMouseEvents::currentHit[kSlotCount];
Managed::ArrayOf<Camera*> SendMouseEvents::cameras = nullptr;

bool SendMouseEvents::HitInfo::IsValid() const
{
    return Object::op_Implicit(target) && Object::op_Implicit(camera);
}

bool SendMouseEvents::HitInfo::SameAs(const HitInfo& other) const
{
    return Object::op_Equality(target, other.target) && Object::op_Equality(camera, other.camera);
}

void SendMouseEvents::HitInfo::SendMessage(const char* name) const
{
    target->SendMessage(Managed::String::New(name), nullptr, SendMessageOptions::DontRequireReceiver);
}

void SendMouseEvents::SetMouseMoved()
{
    mouseUsed = true;
}

void SendMouseEvents::Reset()
{
    mouseUsed = false;
    for (int32_t i = 0; i < kSlotCount; ++i)
        lastHit[i] = mouseDownHit[i] = currentHit[i] = HitInfo();
    cameras = nullptr;
}

void SendMouseEvents::HitTestGUILayer(Camera* camera, const Vector3& position, HitInfo& hit)
{
    GUILayer* layer = camera->GetComponent<GUILayer>();
    if (!Object::op_Implicit(layer))
        return;
    GUIElement* element = layer->HitTest(position);
    if (Object::op_Implicit(element))
        hit = HitInfo{element->gameObject(), camera};
    else
        hit = HitInfo();
}

void SendMouseEvents::DoSendMouseEvents(int32_t skipRenderTextureCameras)
{
    const Vector3 mousePosition = Input::mousePosition();
    const int32_t count = Camera::allCamerasCount();
    if (cameras == nullptr || cameras->GetLength() != count)
        cameras = Managed::ArrayOf<Camera*>::New(count);
    Camera::GetAllCameras(cameras);
    for (int32_t i = 0; i < kSlotCount; ++i)
        currentHit[i] = HitInfo();

    if (!mouseUsed)
    {
        for (int32_t c = 0; c < cameras->GetLength(); ++c)
        {
            Camera* camera = cameras->GetUnchecked(c);
            if (Object::op_Equality(camera, nullptr))
                continue;
            if (skipRenderTextureCameras != 0 && camera->targetTexture() != nullptr)
                continue;

            const int32_t display = camera->targetDisplay();
            const Vector3 relative = Display::RelativeMouseAt(mousePosition);
            Vector3 position;
            if (relative != Vector3::zero())
            {
                if (static_cast<int32_t>(relative.z) != display)
                    continue;
                float w = static_cast<float>(Screen::width());
                float h = static_cast<float>(Screen::height());
                Managed::ArrayOf<Display*> displays = Display::displays;
                if (display > 0 && displays != nullptr && display < displays->GetLength())
                {
                    w = static_cast<float>(displays->GetUnchecked(display)->systemWidth());
                    h = static_cast<float>(displays->GetUnchecked(display)->systemHeight());
                }
                const float u = relative.x / w, v = relative.y / h;
                if (u < 0.0f || u > 1.0f || v < 0.0f || v > 1.0f)
                    continue;
                position = relative;
            }
            else
                position = mousePosition;

            const Rect r = camera->pixelRect();
            if (!(position.x >= r.x() && position.x < r.x() + r.width() && position.y >= r.y() && position.y < r.y() + r.height()))
                continue;

            HitTestGUILayer(camera, position, currentHit[0]);
            if (camera->eventMask() == 0)
                continue;

            const Ray ray = camera->ScreenPointToRay(position);
            const float z = ray.direction().z;
            const float distance = Mathf::Approximately(0.0f, z)
                                       ? std::numeric_limits<float>::infinity()
                                       : std::fabs((camera->farClipPlane() - camera->nearClipPlane()) / z);
            const int32_t mask = camera->cullingMask() & camera->eventMask();
            const int32_t clearFlags = camera->clearFlags();

            GameObject* hit3D = camera->RaycastTry(ray, distance, mask);
            if (Object::op_Inequality(hit3D, nullptr))
                currentHit[1] = HitInfo{hit3D, camera};
            else if (clearFlags == 1 || clearFlags == 2)
                currentHit[1] = HitInfo();

            GameObject* hit2D = camera->RaycastTry2D(ray, distance, mask);
            if (Object::op_Inequality(hit2D, nullptr))
                currentHit[2] = HitInfo{hit2D, camera};
            else if (clearFlags == 1 || clearFlags == 2)
                currentHit[2] = HitInfo();
        }
    }

    for (int32_t i = 0; i < kSlotCount; ++i)
        SendEvents(i, currentHit[i]);
    mouseUsed = false;
}

void SendMouseEvents::SendEvents(int32_t slot, HitInfo hit)
{
    const bool down = Input::GetMouseButtonDown(0);
    const bool held = Input::GetMouseButton(0);
    HitInfo& pressed = mouseDownHit[slot];
    if (down)
    {
        if (hit.IsValid())
        {
            pressed = hit;
            pressed.SendMessage("OnMousePressed");
        }
    }
    else if (!held)
    {
        if (pressed.IsValid())
        {
            if (hit.SameAs(pressed))
                pressed.SendMessage("OnMouseReleasedAsClick");
            pressed.SendMessage("OnMouseReleased");
            pressed = HitInfo();
        }
    }
    else if (pressed.IsValid())
        pressed.SendMessage("OnMouseDragged");

    HitInfo& last = lastHit[slot];
    if (hit.SameAs(last))
    {
        if (hit.IsValid())
            hit.SendMessage("OnMouseHovered");
    }
    else
    {
        if (last.IsValid())
            last.SendMessage("OnMouseExited");
        if (hit.IsValid())
        {
            hit.SendMessage("OnMouseEntered");
            hit.SendMessage("OnMouseHovered");
        }
    }
    last = hit;
}

void RegisterSendMouseEventsClasses(Managed::Image* image)
{
    using namespace Managed;
    Class* dispatch = DefineStubClass(image, "VivovEngine", "SendMouseEvents", GetCorlibClasses().object);
    Detail::AddCallable(dispatch, "DoSendMouseEvents", &SendMouseEvents::DoSendMouseEvents, kMethodPrivate | kMethodStatic);
    Detail::AddCallable(dispatch, "SetMouseMoved", &SendMouseEvents::SetMouseMoved, kMethodPrivate | kMethodStatic);
}
} // namespace VivovEngine
