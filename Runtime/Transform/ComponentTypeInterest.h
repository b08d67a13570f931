#pragma once
// Shared by the two transform dispatchers: the systems a transform's own class and the other
// components of its game object ask for through their type registrations.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TypeIndexRange.h"
#include "Runtime/Utilities/OpenHashMap.h"

template<class Mask>
Mask CollectComponentTypeInterest(const OpenHashMap<uint32_t, Mask>& typeMap, const TypeIndexRange& range, Transform* t)
{
    Mask m = 0;
    if (t == nullptr || typeMap.empty())
        return m;
    if (range.Covers(t->GetTypeIndex()))
    {
        auto own = typeMap.find(t->GetTypeIndex());
        if (own != typeMap.end())
            m |= own->second;
    }
    if (GameObject* go = t->GetGameObject())
    {
        const TypeRecord* transformType = TypeOf<Transform>();
        for (const ComponentPair& p : go->GetComponentContainer())
        {
            if (!range.Covers(p.typeIndex) || IsDerivedFrom(p.typeIndex, transformType))
                continue;
            auto it = typeMap.find(p.typeIndex);
            if (it != typeMap.end())
                m |= it->second;
        }
    }
    return m;
}
