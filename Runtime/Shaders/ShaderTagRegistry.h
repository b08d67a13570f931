#pragma once
// Tag names and tag value texts of sub-shaders and passes, interned case-insensitively into small
// ids ("Vertex" and "VERTEX" are one id). The well-known names keep fixed ids in globals so shader
// code tests for them without comparing text. Ids are runtime-only; stored forms carry the text.

#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

enum { kLightModeCount = 15 };

namespace ShaderTagRegistry
{
// The id of the name, registering it when unknown; the empty name is 0. Any thread.
int32_t GetID(const char* name);
// The first registered spelling of the id; "" for 0; "<unknown tag>" for an unknown id.
core::string GetName(int32_t id);
void Initialize();
void Cleanup();
bool Exists();
} // namespace ShaderTagRegistry

// Adds the registry's start-up record; called from the player's start-up list.
void RegisterShaderTagRegistryStaticInit();

// Fixed ids, 0 until the registry is initialised.
extern int32_t kLightModeTagID;
extern int32_t kShadowCasterTagID;
extern int32_t kShadowCollectorTagID;
extern int32_t kVertexTagID;
extern int32_t kVertexLMTagID;
extern int32_t kVertexLMRGBMTagID;
extern int32_t kTrueTagID;
extern int32_t kQueueTagID;
extern int32_t kRequireOptionsTagID;
extern int32_t kForceNoShadowCastingTagID;
extern int32_t kIgnoreProjectorTagID;
extern int32_t kShadowSupportTagID;
extern int32_t kPassFlagsTagID;
extern int32_t kRenderTypeTagID;
extern int32_t kDisableBatchingTagID;
extern int32_t kLodFadingTagID;
extern int32_t kRenderPipelineTagID;
// Ids of the light-mode names in light-mode order (ALWAYS, VERTEX, ... SRPDEFAULTUNLIT).
extern int32_t LightModeTagIDs[kLightModeCount];

// Copy with 'a'-'z' turned to 'A'-'Z'; other bytes unchanged.
core::string ToUpper(const core::string& text);
