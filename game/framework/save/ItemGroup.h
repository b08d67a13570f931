#pragma once
// ItemGroup: a fixed set of play-world objects, named by their registry ids, kept as a hidden stock
// under one container. An object of the group that leaves play through the object registry, or
// that another app sends here, goes back into the stock (hidden) instead of travelling on. The
// group tells when it fills, empties and stocks an object, and relays a free-form item signal. The
// base of the object spawners; they call StartListening and StopListening from their own start-up
// and shut-down. Main thread only.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Collections.h"

namespace GameFramework
{
class SavedObject;

class ItemGroup : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    ObjectEventHandler* ItemSignal = nullptr;
    ItemPlacedHandler* ItemPlaced = nullptr;
    InteractionHandler* Emptied = nullptr;
    InteractionHandler* Filled = nullptr;
    VivovEngine::Transform* container = nullptr;
    Managed::ArrayOf<int32_t> itemIds = nullptr;
    // -1: not counted yet.
    int32_t cachedCount = -1;

    void add_ItemSignal(ObjectEventHandler* h) { AddHandler(ItemSignal, h); }
    void remove_ItemSignal(ObjectEventHandler* h) { RemoveHandler(ItemSignal, h); }
    void add_ItemPlaced(ItemPlacedHandler* h) { AddHandler(ItemPlaced, h); }
    void remove_ItemPlaced(ItemPlacedHandler* h) { RemoveHandler(ItemPlaced, h); }
    void add_Emptied(InteractionHandler* h) { AddHandler(Emptied, h); }
    void remove_Emptied(InteractionHandler* h) { RemoveHandler(Emptied, h); }
    void add_Filled(InteractionHandler* h) { AddHandler(Filled, h); }
    void remove_Filled(InteractionHandler* h) { RemoveHandler(Filled, h); }

    // The cached count, else the available objects of the group, else (none available) the
    // container's children that carry one of the ids; the count is cached.
    int32_t get_ItemCount();
    // Raises Filled (0 to at least 1) or Emptied (anything else to 0) before it stores the count.
    void set_ItemCount(int32_t count);

    virtual void StartListening();
    virtual void StopListening();
    int32_t CountAvailable();
    void Refresh() { set_ItemCount(CountAvailable()); }
    void RaiseItemSignal(Managed::ManagedObject* item);
    void RaiseEmptied();
    void RaiseFilled();
    // An object another app sent here: stocked when its id is one of the group's.
    void OnObjectRestored(SavedObject* object);
    // The object registry's release filter: stocks the group's own objects and answers false for
    // them (they stay here); true for every other object.
    bool OnObjectRemoved(VivovEngine::Object* component);

private:
    int32_t IndexOfId(int32_t id) const;
    int32_t CountChildren();
    void Recount();
};
} // namespace GameFramework
