// Start-up registration of the math library's process-wide tables and state.

#include "Runtime/Math/MathStaticInit.h"

#include "Runtime/Math/Noise.h"
#include "Runtime/Math/Random.h"

void RegisterMathStaticInitializers()
{
    RegisterNoiseStaticInitializers();
    RegisterRandomStaticInitializers();
}
