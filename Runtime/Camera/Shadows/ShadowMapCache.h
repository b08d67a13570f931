#pragma once
// Within one camera's rendering a light's shadow map is rendered once and then reused by every pass
// that needs it (forward base and add passes, deferred lighting). The camera owns one cache keyed
// by the light's instance ID; the render loops look a light up before preparing its shadow job and
// insert the result after rendering it; the camera empties the cache when its rendering ends.

#include <cstdint>
#include <map>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

// What shadow receivers read of a rendered shadow map.
struct ShadowMapResult
{
    // The shadow-map render texture (instance ID, 0 none), or the screen-space mask that replaced
    // it for a directional light.
    int32_t shadowMap = 0;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {0, 0, 0, 0, 0};
    Vector4f splitSpheres[4];
    int32_t cascadeCount = 0;
};

class ShadowMapCache
{
public:
    static ShadowMapCache* Create();
    // Frees every entry without releasing textures (the camera's destructor).
    static void Destroy(ShadowMapCache* cache);

    // The cached result of the light, or null.
    const ShadowMapResult* Find(int32_t lightInstanceID) const;
    // Copies the result in; when the light already has an entry that one stays and the copy is
    // dropped. Answers whether the result was stored (callers insert only after a missed Find, so
    // a refusal means a caller still owns the texture).
    bool Insert(const ShadowMapResult& result, int32_t lightInstanceID);
    // Gives every cached texture back to the temporary pool once and empties the cache.
    void Clear();
    size_t GetSize() const { return m_Entries.size(); }

private:
    std::map<int32_t, ShadowMapResult> m_Entries;
};
