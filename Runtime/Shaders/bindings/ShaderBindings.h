#pragma once
// The script calls of the shader system: Shader.Find, isSupported and PropertyToID, and the graphics queries of
// SystemInfo. Registered by the player after the bridge's table.

void RegisterShaderInternalCalls();
