#pragma once
// The scene-wide collection of the showcase panels: the items a scene search found, minus those the
// panel's fixed filter drops, minus those that belong to the panel's own copy on show (their
// nearest owner component - a character or a holder, by the panel's mode - sits on the copy).

#include "platform/managed/Collections.h"
#include "scripting/engine/GameObject.h"

namespace GamePeriphery
{
// found: the search's list, changed in place and answered. Dropped: every element for which
// Filter::Drops answers true (the filter is one stateless object, made once), then, from the last
// element to the first, every element whose nearest ancestor OwnerWhenFlagged (flag set) or
// OwnerOtherwise (flag clear) is on ownerObject.
template<class T, class OwnerWhenFlagged, class OwnerOtherwise, class Filter>
Managed::List<T*>* CollectExcludingOwner(Managed::List<T*>* found, bool ownerFlag, VivovEngine::GameObject* ownerObject)
{
    static const Filter s_Filter{};
    for (int32_t i = found->GetCount() - 1; i >= 0; --i)
        if (s_Filter.Drops(found->Get(i)))
            found->RemoveAt(i);
    for (int32_t i = found->GetCount() - 1; i >= 0; --i)
    {
        VivovEngine::Component* owner = nullptr;
        if (ownerFlag)
            owner = found->Get(i)->template GetComponentInParent<OwnerWhenFlagged>();
        else
            owner = found->Get(i)->template GetComponentInParent<OwnerOtherwise>();
        if (VivovEngine::Object::op_Implicit(owner) && owner->gameObject() == ownerObject)
            found->RemoveAt(i);
    }
    return found;
}
} // namespace GamePeriphery
