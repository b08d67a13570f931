#include "Runtime/2D/SpriteAtlas.h"

#include "Runtime/2D/Sprite.h"
#include "Runtime/Utilities/Hash.h"
#include "serialization/ObjectTransferRegistration.h"

uint32_t SpriteRenderDataKeyHash::operator()(const SpriteRenderDataKey& key) const
{
    uint8_t bytes[24];
    std::memcpy(bytes, key.first.data, 16);
    std::memcpy(bytes + 16, &key.second, 8);
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(bytes, sizeof(bytes), &h1, &h2);
    return static_cast<uint32_t>(h1) ^ static_cast<uint32_t>(h1 >> 32) ^ static_cast<uint32_t>(h2) ^ static_cast<uint32_t>(h2 >> 32);
}

SpriteAtlas::SpriteAtlas(MemLabelId label)
    : NamedObject(label)
    , m_RenderDataMap(label)
{
}

const SpriteAtlasData* SpriteAtlas::FindSpriteAtlasData(const Sprite& sprite) const
{
    auto it = m_RenderDataMap.find(sprite.GetRenderDataKey());
    return it == m_RenderDataMap.end() ? nullptr : &it->second;
}

bool SpriteAtlas::CanBindTo(const Sprite* sprite) const
{
    return sprite != nullptr && FindSpriteAtlasData(*sprite) != nullptr;
}

void BindSpriteAtlasClass()
{
    NativeClassBinding atlas;
    atlas.factory = &ProduceNativeObject<SpriteAtlas>;
    atlas.size = sizeof(SpriteAtlas);
    BindNativeClass(NativeType::SpriteAtlas, atlas);
    RegisterObjectTransfer<SpriteAtlas>();
}
