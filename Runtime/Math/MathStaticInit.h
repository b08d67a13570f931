#pragma once
// Start-up registration of the math library: the global random state and the float-to-half
// table. The engine's start-up calls this before running the start-up callbacks.

void RegisterMathStaticInitializers();
