#pragma once
// Mouse-event dispatch to scene objects: once per frame the engine asks which object the pointer
// is over, in three slots (0 legacy GUI element through the camera's GUI layer, 1 3D ray cast,
// 2 2D ray cast), and the objects the pointer enters, stays over, leaves, presses, drags and
// releases get the matching script messages through SendMessage (no receiver required).

#include <cstdint>

#include "platform/managed/Metadata.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/Metadata.h"

namespace Managed
{
class Image;
}

namespace Managed
{
class Image;
}

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Camera;
class GameObject;
struct Vector3;

class SendMouseEvents
{
public:
    struct HitInfo
    {
        GameObject* target = nullptr;
        Camera* camera = nullptr;

        // Both target and camera alive.
        bool IsValid() const;
        bool SameAs(const HitInfo& other) const;
        void SendMessage(const char* name) const;
    };

    static constexpr int32_t kSlotCount = 3;

    // The engine's per-frame entry ("PreUpdate/SendMouseEvents" with 1: render-texture cameras
    // are skipped).
    static void DoSendMouseEvents(int32_t skipRenderTextureCameras);
    // The immediate-mode GUI used the mouse: no scene hits this frame.
    static void SetMouseMoved();
    static void SendEvents(int32_t slot, HitInfo hit);
    static void HitTestGUILayer(Camera* camera, const Vector3& position, HitInfo& hit);
    // Forgets every hit (a new world, tests).
    static void Reset();

    static bool mouseUsed;
    static HitInfo lastHit[kSlotCount];
    static HitInfo mouseDownHit[kSlotCount];
    static HitInfo currentHit[kSlotCount];
    static Managed::ArrayOf<Camera*> cameras;
};

void RegisterSendMouseEventsClasses(Managed::Image* image);
} // namespace VivovEngine
