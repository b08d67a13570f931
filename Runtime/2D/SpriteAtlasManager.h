#pragma once
// SpriteAtlasManager: the atlases scripts registered, by tag; the sprites still waiting for an
// atlas of one of their tags; and the tags to ask the scripts for at the next frame
// ("EarlyUpdate/SpriteAtlasManagerUpdate"). Registering an atlas binds the sprites waiting for its
// tag (late binding). Atlases and sprites are held by instance ID only: a missing object counts as
// destroyed.

#include <cstdint>
#include <vector>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/OpenHashMap.h"

class Sprite;
class SpriteAtlas;

// xxHash32 (seed 0x8F37154B) over the tag's bytes.
struct SpriteAtlasTagHash
{
    uint32_t operator()(const core::string& tag) const;
};

class SpriteAtlasManager
{
public:
    typedef OpenHashMap<core::string, std::vector<int32_t>, SpriteAtlasTagHash> TagMap;

    SpriteAtlasManager();
    virtual ~SpriteAtlasManager() = default;

    // Script registration of an atlas (ignored when it no longer exists).
    void Register(int32_t atlasInstanceID);
    // The atlas for a sprite waking up with atlas tags; none queues the sprite for its tags.
    SpriteAtlas* FindAtlasForSprite(Sprite& sprite);
    void AddPendingSprite(Sprite& sprite);
    // Once per frame.
    void Update();
    void DispatchAtlasRequests();
    void PurgeDeadAtlases();

    const TagMap& GetAtlasesByTag() const { return m_AtlasesByTag; }
    const TagMap& GetPendingSpritesByTag() const { return m_PendingSpritesByTag; }
    const std::vector<core::string>& GetRequestedTags() const { return m_RequestedTags; }
    bool IsRequestPending() const { return m_RequestPending; }
    bool IsPurgeNeeded() const { return m_PurgeNeeded; }
    // Forgets everything (tests).
    void Clear();

private:
    TagMap m_AtlasesByTag;
    TagMap m_PendingSpritesByTag;
    std::vector<core::string> m_RequestedTags;
    bool m_RequestPending = false;
    bool m_PurgeNeeded = false;
};

SpriteAtlasManager& GetSpriteAtlasManager();

// The atlas calls of scripts ("VivovEngine.U2D.SpriteAtlasManager::Register",
// "VivovEngine.U2D.SpriteAtlas::CanBindTo") and the manager's player-loop entry.
void RegisterSpriteAtlasInternalCalls();
void InstallSpriteAtlasManagerUpdate();
