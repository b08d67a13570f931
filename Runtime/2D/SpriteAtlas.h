#pragma once
// SpriteAtlas: the asset recording, for every sprite packed into it, where the sprite's pixels lie
// in the atlas texture and how its texture coordinates are formed. A bound sprite copies its record
// into its own render data. Atlases are made known at run time by scripts through the
// SpriteAtlasManager (SpriteAtlasManager.h).

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "serialization/TransferBase.h"

class Sprite;

// The key by which an atlas finds a sprite: a GUID (four words) and a 64-bit number.
struct SpriteRenderDataKey
{
    struct Guid
    {
        uint32_t data[4] = {0, 0, 0, 0};
        static const char* GetTypeString() { return CommonName(kCommonString_GUID); }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(data[0], "data[0]");
            transfer.Transfer(data[1], "data[1]");
            transfer.Transfer(data[2], "data[2]");
            transfer.Transfer(data[3], "data[3]");
        }
    };
    Guid first;
    int64_t second = 0;

    bool operator==(const SpriteRenderDataKey& o) const
    {
        return first.data[0] == o.first.data[0] && first.data[1] == o.first.data[1] && first.data[2] == o.first.data[2] &&
               first.data[3] == o.first.data[3] && second == o.second;
    }

    static const char* GetTypeString() { return CommonName(kCommonString_pair); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// SpookyHash V2 (128 bits, seeds 0) over the four GUID words and the number, folded to 32 bits.
struct SpriteRenderDataKeyHash
{
    uint32_t operator()(const SpriteRenderDataKey& key) const;
};

// One packed sprite's placement: the fields a bound sprite copies into its render data.
struct SpriteAtlasData
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    SpriteRect textureRect;
    Vector2f textureRectOffset{0.0f, 0.0f};
    Vector2f atlasRectOffset{0.0f, 0.0f};
    Vector4f uvTransform{0.0f, 0.0f, 0.0f, 0.0f};
    float downscaleMultiplier = 0.0f;
    uint32_t settingsRaw = 0;

    static const char* GetTypeString() { return "SpriteAtlasData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(atlasRectOffset, "atlasRectOffset");
        transfer.Transfer(uvTransform, "uvTransform");
        transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
        transfer.Transfer(settingsRaw, "settingsRaw");
    }
};

// The stored form of the map: its entries in bucket order.
struct SpriteAtlasMapEntries : std::vector<std::pair<SpriteRenderDataKey, SpriteAtlasData> >
{
};
namespace TransferDetail
{
template<>
struct ContainerTraits<SpriteAtlasMapEntries>
{
    static constexpr bool kIsContainer = true;
    static constexpr bool kIsAssociative = false;
    static constexpr bool kAlignsAfter = false;
    typedef std::pair<SpriteRenderDataKey, SpriteAtlasData> value_type;
    typedef value_type element_type;
    static const char* TypeName() { return CommonName(kCommonString_map); }
    static void Resize(SpriteAtlasMapEntries& c, size_t n) { c.resize(n); }
};
} // namespace TransferDetail

class SpriteAtlas : public NamedObject
{
    DECLARE_NATIVE_CLASS(SpriteAtlas, NamedObject, SpriteAtlas)
public:
    typedef OpenHashMap<SpriteRenderDataKey, SpriteAtlasData, SpriteRenderDataKeyHash> RenderDataMap;

    explicit SpriteAtlas(MemLabelId label);
    ~SpriteAtlas() override = default;

    // The record stored under the sprite's key, or null.
    const SpriteAtlasData* FindSpriteAtlasData(const Sprite& sprite) const;
    // Whether the atlas holds the sprite's key (false for no sprite).
    bool CanBindTo(const Sprite* sprite) const;

    const core::string& GetTag() const { return m_Tag; }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    bool IsVariant() const { return m_IsVariant; }
    RenderDataMap& GetRenderDataMap() { return m_RenderDataMap; }
    std::vector<PPtr<Sprite> >& GetPackedSprites() { return m_PackedSprites; }
    std::vector<core::string>& GetPackedSpriteNames() { return m_PackedSpriteNamesToIndex; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    RenderDataMap m_RenderDataMap;
    std::vector<PPtr<Sprite> > m_PackedSprites;
    std::vector<core::string> m_PackedSpriteNamesToIndex;
    core::string m_Tag;
    bool m_IsVariant = false;
};

template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PackedSprites, "m_PackedSprites");
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
    transfer.Align();
    SpriteAtlasMapEntries entries;
    if constexpr (!TransferFunction::kIsReading)
        for (const auto& e : m_RenderDataMap)
            entries.push_back(std::make_pair(e.first, e.second));
    transfer.Transfer(entries, "m_RenderDataMap");
    if constexpr (TransferFunction::kIsReading || TransferFunction::kIsRemap)
    {
        // The first record read under a key wins.
        m_RenderDataMap.clear();
        for (const auto& e : entries)
            m_RenderDataMap.insert_probe_first(e.first, e.second);
    }
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    transfer.Align();
}

// Binds the atlas class (factory and transfers); call before RegisterAllClasses.
void BindSpriteAtlasClass();
