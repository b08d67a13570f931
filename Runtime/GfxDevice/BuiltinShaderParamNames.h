#pragma once
// Names of the built-in shader parameters: four tables (per-draw matrices, vectors, matrices,
// textures), each a sorted list of main, legacy and array names resolving to a built-in index.
// Built once at start-up by the property-name registry before any name is interned; read-only
// afterwards, so lookups take no lock.

#include <cstdint>

void InitializeBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();
bool BuiltinShaderParamNamesExist();

enum { kBuiltinInstanceMatrixParamCount = 6 };

bool FindBuiltinInstanceMatrixParam(const char* name, int* outIndex = nullptr);
bool FindBuiltinVectorParam(const char* name, int* outIndex = nullptr);
bool FindBuiltinMatrixParam(const char* name, int* outIndex = nullptr);
bool FindBuiltinTextureParam(const char* name, int* outIndex = nullptr);

// Main name of an index; "<noninit>" outside the category.
const char* GetBuiltinInstanceMatrixParamName(int index);
const char* GetBuiltinVectorParamName(int index);
const char* GetBuiltinMatrixParamName(int index);
const char* GetBuiltinTextureParamName(int index);

// Number of consecutive entries an array name covers from this index (1 for most).
uint16_t GetBuiltinVectorParamArraySize(int index);
uint16_t GetBuiltinMatrixParamArraySize(int index);
