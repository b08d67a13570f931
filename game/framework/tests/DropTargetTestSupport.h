#pragma once
// Doubles of the interaction layer's draggable, clickable and physics companion for the drop
// target tests: they expose the events and the operations the framework's bridge asks for and
// record what the framework did to them. The world objects carry real 2D colliders and bodies.

#include <string>
#include <vector>

#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "game/framework/interaction/DraggableBridge.h"
#include "game/framework/interaction/Interactable.h"
#include "game/framework/interaction/ItemVisual.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/tests/FrameworkTestSupport.h"

namespace DropTest
{
// Calls the framework made on the doubles, in order ("attach cup", "set cup fx", ...).
std::vector<std::string>& Log();

class TestPhysics : public GameFramework::InteractiveBehaviour
{
public:
    using Super = GameFramework::InteractiveBehaviour;
    VivovEngine::Collider2D* main = nullptr;
    VivovEngine::Collider2D* solid = nullptr;
    VivovEngine::Rigidbody2D* body = nullptr;
    uint8_t shape = 0;
    int32_t groundLayers = 0;
    VivovEngine::Vector2 boxSize{0, 0};
    VivovEngine::Vector2 boxOffset{0, 0};
};

class TestDraggable : public GameFramework::Interactable
{
public:
    using Super = GameFramework::Interactable;
    // The listener-visible events, indexed by DraggableEvent (made on first use).
    Managed::ArrayOf<Managed::MulticastDelegate*> events = nullptr;
    Managed::List<GameFramework::SocketSlot*>* slots = nullptr;
    Managed::List<Managed::String*>* zoneTags = nullptr;
    GameFramework::Socket* socket = nullptr;
    TestPhysics* physics = nullptr;
    GameFramework::ItemVisual* visual = nullptr;
    float restAngle = 0.0f;
    GameFramework::HandlerSet<GameFramework::Socket*>* socketFilters = nullptr;
    // What the timed routines read and write.
    bool isDragging = false;
    VivovEngine::Vector2 pickUpPosition{0, 0};
    VivovEngine::Vector2 releasePosition{0, 0};
    float pickUpScalePercent = 0.0f;
    float pickUpAngle = 0.0f;
    float normalAngle = 0.0f;
    bool keepDropSorting = false;
    float dropSortingLineY = -9999.0f;
    GameFramework::ObjectHolder* currentHolder = nullptr;
    Managed::ArrayOf<Managed::MulticastDelegate*> notices = nullptr;

    GameFramework::SocketSlot* SlotFor(GameFramework::NamedEntry* tag);
    Managed::MulticastDelegate*& Event(GameFramework::DraggableEvent e);
    std::string Name();
};
class DerivedDraggable : public TestDraggable
{
public:
    using Super = TestDraggable;
};

class TestClickable : public GameFramework::Interactable
{
public:
    using Super = GameFramework::Interactable;
    Managed::MulticastDelegate*& Event(GameFramework::ClickableEvent e);
    Managed::ArrayOf<Managed::MulticastDelegate*> events = nullptr;
};

class TestBridge : public GameFramework::DraggableBridge
{
public:
    bool IsDraggable(VivovEngine::Component* c) override;
    bool IsExactlyDraggable(VivovEngine::Component* c) override;
    bool IsClickable(VivovEngine::Component* c) override;
    GameFramework::Interactable* GetDraggable(VivovEngine::GameObject* g) override;
    GameFramework::Interactable* GetDraggableInChildren(VivovEngine::GameObject* g) override;
    GameFramework::Interactable* GetDraggableInParent(VivovEngine::GameObject* g) override;
    Managed::MulticastDelegate** DraggableEventField(GameFramework::Interactable* d, GameFramework::DraggableEvent e) override;
    Managed::MulticastDelegate** ClickableEventField(GameFramework::Interactable* c, GameFramework::ClickableEvent e) override;
    GameFramework::SocketSlot* GetSocketSlot(GameFramework::Interactable* d, GameFramework::NamedEntry* tag) override;
    bool HasDropZoneEntry(GameFramework::Interactable* d, GameFramework::NamedEntry* tag) override;
    bool SocketFiltersExclude(GameFramework::Interactable* d, GameFramework::Socket* s) override;
    void AttachToSocket(GameFramework::Interactable* d, GameFramework::Socket* s, GameFramework::SocketSlot* slot) override;
    void SetSocket(GameFramework::Interactable* d, GameFramework::Socket* s, GameFramework::SocketSlot* slot, bool fx) override;
    GameFramework::Socket* GetSocket(GameFramework::Interactable* d) override;
    void StoreSocket(GameFramework::Interactable* d, GameFramework::Socket* s) override;
    void RaiseDetachedFromSocket(GameFramework::Interactable* d, GameFramework::Socket* s) override;
    GameFramework::ItemVisual* GetVisual(GameFramework::Interactable* d) override;
    void ResetScale(GameFramework::Interactable* d) override;
    void Drop(GameFramework::Interactable* d) override;
    float RestAngle(GameFramework::Interactable* d) override;
    VivovEngine::Component* GetPhysics(GameFramework::Interactable* d) override;
    VivovEngine::Collider2D* MainCollider(VivovEngine::Component* p) override;
    VivovEngine::Collider2D* SolidCollider(VivovEngine::Component* p) override;
    VivovEngine::Rigidbody2D* Body(VivovEngine::Component* p) override;
    void StopBody(VivovEngine::Component* p, int32_t bodyType) override;
    GameFramework::TargetShape GetTargetShape(VivovEngine::Component* p) override;
    GameFramework::Interactable* GetClickable(VivovEngine::GameObject* g) override;
    GameFramework::DragPose GetDragPose(GameFramework::Interactable* d) override;
    bool KeepDropSorting(GameFramework::Interactable* d) override;
    void ClearKeepDropSorting(GameFramework::Interactable* d) override;
    float DropSortingLineY(GameFramework::Interactable* d) override;
    GameFramework::ObjectHolder* CurrentHolder(GameFramework::Interactable* d) override;
    void SetCurrentHolder(GameFramework::Interactable* d, GameFramework::ObjectHolder* h) override;
    void ClearRoutine(GameFramework::Interactable* d, GameFramework::DraggableRoutine r) override;
    Managed::MulticastDelegate** NoticeField(GameFramework::Interactable* d, GameFramework::DraggableNotice n) override;
    int32_t GroundLayers(VivovEngine::Component* p) override;
    void CheckHolderFit(VivovEngine::Component* p, GameFramework::ObjectHolder* holder) override;
    int32_t TargetLayers() override { return targetLayers; }

    int32_t targetLayers = -5;
    // Called by CheckHolderFit when set.
    void (*onCheckHolderFit)(VivovEngine::Component*, GameFramework::ObjectHolder*) = nullptr;
};
TestBridge& Bridge();

// Registers the doubles' classes and installs the bridge (once per process).
void Install();

// A world object at (x, y) with the script T.
template<class T>
T* MakeScript(const char* name, float x, float y);
// An item visual on a child of the draggable.
GameFramework::ItemVisual* AddVisual(TestDraggable* d);
// A box collider of the given size on the component's object.
VivovEngine::BoxCollider2D* AddBox(VivovEngine::Component* on, float w, float h, bool trigger);
// A draggable w x h at (x, y): a trigger main box, a solid circle inside it, a body without
// gravity and a physics companion; no slots yet.
TestDraggable* MakeItem(const char* name, float x, float y, float w = 1.0f, float h = 1.0f);
GameFramework::SocketSlot* AddSlot(TestDraggable* d, const char* tag, VivovEngine::Vector2 position, float angle);
// A socket with the tag and a trigger marker w x h at (x, y).
GameFramework::Socket* MakeSocket(const char* name, const char* tag, float x, float y, float w, float h);
GameFramework::NamedEntry* Entry(const char* name);
void Destroy(VivovEngine::Component* c);
} // namespace DropTest
