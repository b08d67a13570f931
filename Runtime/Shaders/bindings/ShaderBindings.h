#pragma once
// The script calls of the shader system: Shader.Find, isSupported and PropertyToID, and the graphics queries of
// SystemInfo; with them the material and material-property-block calls. Registered by the player
// after the bridge's table.

void RegisterShaderInternalCalls();
void RegisterMaterialInternalCalls();
