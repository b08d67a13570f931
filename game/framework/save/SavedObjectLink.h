#pragma once
// SavedObjectLink: a reference to a saved object that survives a save and a load. It remembers the
// key of the object's identity (its unique number, or its id when that is 0); after a load,
// ResolveAll binds every live link again to the saved object that now has that key. Links are
// listed class-wide from construction until disposed of or collected. Main thread only.

#include <cstdint>

#include "game/framework/core/LiveRecordList.h"
#include "platform/managed/ManagedObject.h"

namespace GameFramework
{
class SavedObject;

class SavedObjectLink : public Managed::ManagedObject
{
public:
    SavedObject* target = nullptr;
    int32_t key = 0;

    SavedObjectLink();
    void Dispose();

    bool HasTarget() const;
    SavedObject* get_Target() const { return target; }
    // Stores the object; a live identity gives the key (null leaves the key as it was).
    void set_Target(SavedObject* object);

    // Keys the registered, not destroyed saved objects that carry a RegisteredObject; the first
    // object with a key keeps it (a repeated key is logged, not fatal). Links whose key is found
    // get that object; the others keep theirs.
    static void ResolveAll();
    static LiveRecordList<SavedObjectLink>& All();
};
} // namespace GameFramework
