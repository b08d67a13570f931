#pragma once
// Asset classes that settings refer to before their own module exists in this build: references to
// them are stored with their class's type record. The module that defines such a class includes
// this header in its own header, so that every unit names the same record.

#include "Runtime/BaseClasses/NativeTypes.h"

class Texture2D;
class Sprite;

template<>
inline const TypeRecord* TypeOf<Texture2D>()
{
    return &NativeType::Texture2D;
}

template<>
inline const TypeRecord* TypeOf<Sprite>()
{
    return &NativeType::Sprite;
}
