#pragma once
// Asset classes that settings refer to before their own module exists in this build: references to
// them are stored with their class's type record. The module that defines such a class includes
// this header in its own header, so that every unit names the same record.

#include "Runtime/BaseClasses/NativeTypes.h"

class Texture2D;
class Sprite;
class RenderTexture;
class Shader;
class Material;
class Texture;
class Cubemap;
class Flare;
class Light;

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

template<>
inline const TypeRecord* TypeOf<RenderTexture>()
{
    return &NativeType::RenderTexture;
}

template<>
inline const TypeRecord* TypeOf<Shader>()
{
    return &NativeType::Shader;
}

template<>
inline const TypeRecord* TypeOf<Material>()
{
    return &NativeType::Material;
}

template<>
inline const TypeRecord* TypeOf<Texture>()
{
    return &NativeType::Texture;
}

template<>
inline const TypeRecord* TypeOf<Cubemap>()
{
    return &NativeType::Cubemap;
}

template<>
inline const TypeRecord* TypeOf<Flare>()
{
    return &NativeType::Flare;
}

template<>
inline const TypeRecord* TypeOf<Light>()
{
    return &NativeType::Light;
}
