#pragma once
// ObjectHolder: a surface that dropped objects rest on and are parented to (a table top, a shelf,
// a tray, a room's floor). The support query of a draggable's physics companion finds the holder
// under an object and records the query on it; the holder re-sorts the drawing order of what it
// carries, can feed objects that fall onto it into a socket, and can let everything it carries
// fall. Every enabled holder is listed class-wide. Main thread only.

#include "game/framework/core/InteractiveBehaviour.h"
#include "game/framework/interaction/NamedEntry.h"
#include "platform/managed/Collections.h"

namespace VivovEngine
{
class Collider2D;
class Collision2D;
namespace Rendering
{
class SortingGroup;
}
} // namespace VivovEngine

namespace GameFramework
{
class Socket;

class ObjectHolder : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    // Callback fields without accessors: subscribers combine into them directly.
    CollisionEventHandler* Collided = nullptr;
    ObjectEventHandler* ItemReceived = nullptr;
    PlainCallback* Sorted = nullptr;
    Socket* TargetSocket = nullptr;
    VivovEngine::Collider2D* collider = nullptr;
    VivovEngine::Rendering::SortingGroup* sortingGroup = nullptr;
    bool CreateMissingSlot = false;
    bool SortByHeight = false;
    // The last support query that found this holder (written by that query).
    Vector2 QueryOrigin{0.0f, 0.0f};
    Vector2 QueryHit{0.0f, 0.0f};
    VivovEngine::Collider2D* QueryCollider = nullptr;

    VivovEngine::Collider2D* Collider();
    VivovEngine::Rendering::SortingGroup* SortingGroup();
    void SetSortingGroup(VivovEngine::Rendering::SortingGroup* group) { sortingGroup = group; }
    // 0 for a trigger holder or one sorting by height; otherwise its group's order.
    int32_t SortingOrder();
    void SetSortingOrder(int32_t order);
    // Whether the support ray started inside the holder's collider.
    bool ContainsQueryOrigin();
    void SortChildren();
    void DropChildren();
    void EnableCollider();

    void OnEnable();
    void OnDisable();
    void OnCollisionEnter2D(VivovEngine::Collision2D* collision);

    // Every enabled holder, in the order enabled.
    static Managed::List<ObjectHolder*>* Holders();

private:
    bool IsTriggerHolder();
};
} // namespace GameFramework
