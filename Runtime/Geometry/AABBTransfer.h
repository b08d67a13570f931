#pragma once
// The stored form of a bounding box ("AABB": centre, then extent), shared by meshes and clips.

#include "Runtime/Geometry/AABB.h"
#include "serialization/SerializationTypes.h"

template<>
struct SerializeTraits<AABB>
{
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(AABB& box, TransferFunction& transfer)
    {
        transfer.Transfer(box.m_Center, "m_Center");
        transfer.Transfer(box.m_Extent, "m_Extent");
    }
};
