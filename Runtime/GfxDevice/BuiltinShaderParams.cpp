#include "Runtime/GfxDevice/BuiltinShaderParams.h"

BuiltinShaderParamValues::BuiltinShaderParamValues() : changed(0)
{
    for (BuiltinVectorValue& v : vectors)
        v = BuiltinVectorValue{0, 0, 0, 0};
    for (int i = 0; i < 8; ++i)
        vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    for (BuiltinTextureValue& t : textures)
        t = BuiltinTextureValue{{0, 0, 1, 0, 0, -1}};
}
