#pragma once
// The "VivovEngine.Mesh" internal calls: creation, channel and index access with their checks,
// bounds, clearing, normals, the dynamic mark, readability and combining from scripts.

// Registers every "VivovEngine.Mesh::" call.
void RegisterMeshInternalCalls();
