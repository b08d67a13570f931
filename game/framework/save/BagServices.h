#pragma once
// What the save asks of the bag items (the item scripts' BagItem) and of the inventory bag. The
// item scripts fill these entries when they register their classes; an empty entry means this
// world carries no bag items: no object counts as one, so nothing is published to the series'
// shared folder and nothing arrives in the bag.

#include <cstdint>

#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
class GameObject;
class MonoBehaviour;
} // namespace VivovEngine

namespace GameFramework
{
struct BagItemServices
{
    // The bag item on a game object (its component), or null.
    VivovEngine::MonoBehaviour* (*itemOf)(VivovEngine::GameObject* gameObject) = nullptr;
    // BagItem.UpdateStorage (both flags set) for every live bag item, before a save.
    void (*updateAllStorage)() = nullptr;
    // The state value of every live bag item's container set to 0, after a load.
    void (*clearContainerStates)() = nullptr;
    // The exchange-exclusion flag KeepLocal and the in-bag flag.
    bool (*keepLocal)(VivovEngine::MonoBehaviour* item) = nullptr;
    bool (*inBag)(VivovEngine::MonoBehaviour* item) = nullptr;
    // The item's storage location key (BagItem.StorageKey of its two location values).
    Managed::String* (*storageKey)(VivovEngine::MonoBehaviour* item) = nullptr;
    // BagItem.StoreInBag and BagItem.Setup.
    void (*storeInBag)(VivovEngine::MonoBehaviour* item, bool flag1, bool flag2, bool flag3) = nullptr;
    void (*setup)(VivovEngine::MonoBehaviour* item) = nullptr;
    // InventoryBag.RemoveObject (location key, game object).
    void (*bagRemoveObject)(Managed::String* key, VivovEngine::GameObject* gameObject) = nullptr;
    // The item kinds the kept set asks about: one that keeps an object (or its descendants) a
    // candidate for the kept set, and the two that leave an object out of the kept set and out of
    // detaching. Empty: no object has them.
    bool (*hasKeepingKind)(VivovEngine::GameObject* gameObject) = nullptr;
    bool (*hasExcludedKind)(VivovEngine::GameObject* gameObject) = nullptr;
};

// The process-wide record; main thread only.
BagItemServices& BagItems();
} // namespace GameFramework
