#pragma once
// Sprite references of the save and the runtime sprite atlas a load packs small sprites into: the
// sprite object serializer, the atlas pool with its pages, and the guillotine rectangle packer the
// pages use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "game/serializer/objects/SaveTypeRegistry.h"

class Sprite;
class Texture2D;

struct PackRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PackRect&) const = default;
};

// Free rectangles of a page, split around every place taken (no rotation).
class RectPacker
{
public:
    RectPacker(int32_t width, int32_t height);
    // A place of w x h by the choice heuristic (0 best area, 1 best short side, 2 best long side,
    // 3 worst area, 4 worst short side, 5 worst long side) and split method (0 shorter leftover
    // axis, 1 longer leftover axis, 2 minimize area, 3 maximize area, 4 shorter axis, 5 longer
    // axis); height 0 when there is none.
    PackRect Insert(int32_t w, int32_t h, int32_t choice, int32_t split);
    const std::vector<PackRect>& FreeRects() const { return m_Free; }
    static int32_t Score(int32_t w, int32_t h, const PackRect& free, int32_t choice);

private:
    PackRect FindPosition(int32_t w, int32_t h, int32_t choice, size_t& from) const;
    void SplitByHeuristic(const PackRect& free, const PackRect& placed, int32_t method);
    void SplitFreeRect(const PackRect& free, const PackRect& placed, bool horizontal);

    std::vector<PackRect> m_Free;
};

// One page: a 32-bit texture the page's sprites live on, filled in memory while a load adds
// sprites and uploaded once at Commit.
class RuntimeAtlasPage
{
public:
    RuntimeAtlasPage(int32_t width, int32_t height);
    // A sprite on the page for the source texture, or null when it does not fit.
    Sprite* TryAdd(Texture2D* source, const std::string& name, const Vector2f& pivot, float pixelsPerUnit, const Vector4f& border);
    void Commit();
    Texture2D* GetTexture() const { return m_Texture; }
    const RectPacker& GetPacker() const { return m_Packer; }
    // Where the last source was drawn (page pixels, y up from the bottom).
    const PackRect& LastDraw() const { return m_LastDraw; }

private:
    void Draw(Texture2D* source, const PackRect& at);

    Texture2D* m_Texture = nullptr;
    RectPacker m_Packer;
    int32_t m_Width;
    int32_t m_Height;
    PackRect m_LastDraw;
};

class RuntimeAtlasPool
{
public:
    RuntimeAtlasPool(int32_t width, int32_t height) : m_Width(width), m_Height(height) {}
    Sprite* AddSprite(Texture2D* texture, const std::string& name, const Vector2f& pivot, float pixelsPerUnit, const Vector4f& border);
    // Commits every page and forgets them.
    void Finish();
    const std::vector<std::unique_ptr<RuntimeAtlasPage>>& Pages() const { return m_Pages; }

private:
    int32_t m_Width;
    int32_t m_Height;
    std::vector<std::unique_ptr<RuntimeAtlasPage>> m_Pages;
};

class SpriteSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override;
    int32_t Order() const override { return 10; }
    Object* Create(DeserializationContext& context, const SaveType& type, int32_t flags, bool& bodyFollows) override;
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool full) override;

    // The atlas pool of the load under way (the load driver sets it before and clears it after).
    static void SetAtlasPool(RuntimeAtlasPool* pool);
    static void ClearAtlasInfo();
};

// The sprite serializer and the Sprite type (called by RegisterEngineRecordSerializers).
void RegisterSpriteRecords();
