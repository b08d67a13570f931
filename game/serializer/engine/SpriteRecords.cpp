// vivov: own unit
// Sprite references and the runtime sprite atlas. A saved sprite is its store index, its texture's
// store index and its description (name, large flag, pixels per unit, border, rectangle, pivot over
// the texture size, physics shapes), from which a load builds it again. While a save is loaded,
// sprites of textures up to 512 x 512 are made on shared 1024 x 1024 atlas pages instead of on
// their own textures: each source keeps a margin of 2 pixels inside its place on the page.

#include "game/serializer/engine/SpriteRecords.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/2D/Sprite.h"
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/ManagedObject.h"

// ---- packer --------------------------------------------------------------------------------------

RectPacker::RectPacker(int32_t width, int32_t height)
{
    m_Free.reserve(64);
    m_Free.push_back(PackRect{0, 0, width, height});
}

int32_t RectPacker::Score(int32_t w, int32_t h, const PackRect& free, int32_t choice)
{
    const int32_t dw = std::abs(free.width - w), dh = std::abs(free.height - h);
    switch (choice)
    {
        case 0: return free.width * free.height - w * h;
        case 1: return std::min(dw, dh);
        case 2: return std::max(dw, dh);
        case 3: return w * h - free.width * free.height;
        case 4: return -std::min(dw, dh);
        case 5: return -std::max(dw, dh);
        default: return INT32_MAX;
    }
}

PackRect RectPacker::FindPosition(int32_t w, int32_t h, int32_t choice, size_t& from) const
{
    PackRect best{};
    int32_t bestScore = INT32_MAX;
    for (size_t i = 0; i < m_Free.size(); ++i)
    {
        const PackRect& f = m_Free[i];
        if (f.width == w && f.height == h)
        {
            from = i;
            return PackRect{f.x, f.y, w, h};
        }
        if (f.width >= w && f.height >= h)
        {
            const int32_t score = Score(w, h, f, choice);
            if (score < bestScore)
            {
                bestScore = score;
                best = PackRect{f.x, f.y, w, h};
                from = i;
            }
        }
    }
    return best;
}

void RectPacker::SplitFreeRect(const PackRect& free, const PackRect& placed, bool horizontal)
{
    const int32_t width = horizontal ? free.width : placed.width;
    const int32_t height = horizontal ? placed.height : free.height;
    const PackRect bottom{free.x, free.y + placed.height, width, free.height - placed.height};
    const PackRect right{free.x + placed.width, free.y, free.width - placed.width, height};
    if (bottom.width > 0 && bottom.height > 0)
        m_Free.push_back(bottom);
    if (right.width > 0 && right.height > 0)
        m_Free.push_back(right);
}

void RectPacker::SplitByHeuristic(const PackRect& free, const PackRect& placed, int32_t method)
{
    const int32_t dw = free.width - placed.width, dh = free.height - placed.height;
    bool horizontal = true;
    switch (method)
    {
        case 0: horizontal = dw <= dh; break;
        case 1: horizontal = dw > dh; break;
        case 2: horizontal = static_cast<int64_t>(dw) * placed.height < static_cast<int64_t>(dh) * placed.width; break;
        case 3: horizontal = static_cast<int64_t>(dw) * placed.height >= static_cast<int64_t>(dh) * placed.width; break;
        case 4: horizontal = free.height >= free.width; break;
        case 5: horizontal = free.height < free.width; break;
        default: horizontal = true; break;
    }
    SplitFreeRect(free, placed, horizontal);
}

PackRect RectPacker::Insert(int32_t w, int32_t h, int32_t choice, int32_t split)
{
    size_t from = 0;
    const PackRect place = FindPosition(w, h, choice, from);
    if (place.height == 0)
        return place;
    const PackRect free = m_Free[from];
    SplitByHeuristic(free, place, split);
    m_Free.erase(m_Free.begin() + static_cast<std::ptrdiff_t>(from));
    return place;
}

// ---- atlas pages -----------------------------------------------------------------------------------

namespace
{
constexpr const char* kPageTextureName = "SavedSpriteAtlasPage";

Sprite* MakeSprite(Texture2D* texture, const SpriteRect& rect, const Vector2f& pivot, float pixelsPerUnit, const Vector4f& border, const std::string& name)
{
    auto* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (sprite == nullptr)
        return nullptr;
    sprite->Reset();
    sprite->Initialize(texture, rect, pivot, 0, 0, border, false, pixelsPerUnit, -1.0f, nullptr, false);
    sprite->AwakeAfterLoad(0);
    sprite->SetName(name.c_str());
    return sprite;
}
} // namespace

RuntimeAtlasPage::RuntimeAtlasPage(int32_t width, int32_t height) : m_Packer(width, height), m_Width(width), m_Height(height)
{
    m_Texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    m_Texture->Reset();
    m_Texture->InitTexture(width, height, kTexFormatRGBA32, 0);
    m_Texture->SetName(kPageTextureName);
    GLTextureSettings& s = m_Texture->GetSettingsForWriting();
    s.m_Aniso = 0;
    s.m_WrapU = s.m_WrapV = s.m_WrapW = 1;
    m_Texture->ApplySettings();
    m_Texture->UnshareTextureData();
    if (TextureImageData* data = m_Texture->GetImageData(); data != nullptr && data->GetData() != nullptr)
        std::memset(data->GetData(), 0, data->GetByteCount());
}

Sprite* RuntimeAtlasPage::TryAdd(Texture2D* source, const std::string& name, const Vector2f& pivot, float pixelsPerUnit, const Vector4f& border)
{
    const int32_t w = source->GetDataWidth(), h = source->GetDataHeight();
    const PackRect place = m_Packer.Insert(w + 4, h + 4, 0, 2);
    if (place.height == 0)
        return nullptr;
    m_LastDraw = PackRect{place.x + 2, m_Height - place.y - h - 2, w, h};
    Draw(source, m_LastDraw);
    return MakeSprite(m_Texture, SpriteRect{static_cast<float>(place.x + 2), static_cast<float>(place.y + 2), static_cast<float>(w), static_cast<float>(h)},
                      pivot, pixelsPerUnit, border, name);
}

// The source's pixels copied into the page at the draw rectangle (the page is kept in memory and
// uploaded once at commit).
void RuntimeAtlasPage::Draw(Texture2D* source, const PackRect& at)
{
    const TextureImageData* from = source->GetImageData();
    TextureImageData* to = m_Texture->GetImageData();
    if (from == nullptr || to == nullptr || from->GetData() == nullptr || to->GetData() == nullptr)
        return;
    if (source->GetTextureFormat() != kTexFormatRGBA32)
    {
        WarningString(("Sprite atlas: the texture " + std::string(source->GetName()) + " is not 32-bit RGBA; its place stays empty").c_str());
        return;
    }
    for (int32_t row = 0; row < at.height; ++row)
    {
        const int32_t y = at.y + row;
        if (y < 0 || y >= m_Height)
            continue;
        std::memcpy(to->GetData() + (static_cast<size_t>(y) * m_Width + at.x) * 4, from->GetData() + static_cast<size_t>(row) * at.width * 4,
                    static_cast<size_t>(at.width) * 4);
    }
}

void RuntimeAtlasPage::Commit()
{
    m_Texture->UpdateImageDataDontTouchMipmap();
    m_Texture->SetIsReadable(false);
}

Sprite* RuntimeAtlasPool::AddSprite(Texture2D* texture, const std::string& name, const Vector2f& pivot, float pixelsPerUnit, const Vector4f& border)
{
    for (const auto& page : m_Pages)
        if (Sprite* s = page->TryAdd(texture, name, pivot, pixelsPerUnit, border))
            return s;
    m_Pages.push_back(std::make_unique<RuntimeAtlasPage>(m_Width, m_Height));
    return m_Pages.back()->TryAdd(texture, name, pivot, pixelsPerUnit, border);
}

void RuntimeAtlasPool::Finish()
{
    for (const auto& page : m_Pages)
        page->Commit();
    m_Pages.clear();
}

// ---- sprite references -------------------------------------------------------------------------------

namespace
{
struct SpriteAtlasInfo
{
    int32_t textureIndex = 0;
    uint8_t large = 0;
    float rect[4] = {};
    float border[4] = {};
    float pivot[2] = {};
};

std::unordered_map<int32_t, SpriteAtlasInfo>& AtlasInfo()
{
    static std::unordered_map<int32_t, SpriteAtlasInfo> s_Info(64);
    return s_Info;
}

RuntimeAtlasPool*& CurrentPool()
{
    static RuntimeAtlasPool* s_Pool = nullptr;
    return s_Pool;
}

void WriteName(TaggedBinaryWriter& w, const char* name)
{
    const std::u16string units = Managed::UTF8ToUTF16(name != nullptr ? name : "");
    w.WriteRawString(std::u16string_view(units));
}

std::string ReadName(TaggedBinaryReader& r)
{
    int32_t count = 0;
    const uint8_t* bytes = r.ReadStringBytes(count);
    std::u16string units;
    for (int32_t i = 0; bytes != nullptr && i < count; ++i)
        units.push_back(static_cast<char16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8));
    return Managed::UTF16ToUTF8(units);
}

void WriteFloats(TaggedBinaryWriter& w, const float* values, int n)
{
    for (int i = 0; i < n; ++i)
        w.WriteFloat32(values[i]);
}

void ReadFloats(TaggedBinaryReader& r, float* values, int n)
{
    for (int i = 0; i < n; ++i)
        values[i] = r.ReadFloat32();
}

void WritePhysicsShapes(Sprite& sprite, TaggedBinaryWriter& w)
{
    const auto& shapes = sprite.GetPhysicsShapes();
    w.WriteInt32(static_cast<int32_t>(shapes.size()));
    for (const auto& shape : shapes)
    {
        w.WriteInt32(static_cast<int32_t>(shape.size() * 8));
        for (const Vector2f& p : shape)
            w.WriteRawVector2(p);
    }
}

void ReadPhysicsShapes(Sprite& sprite, TaggedBinaryReader& r)
{
    const int32_t count = r.ReadInt32();
    if (count < 0 || count > r.GetBytesLeft() / 4)
        throw SaveDataError("sprite shape count " + std::to_string(count) + " is not possible");
    const float ppu = sprite.GetPixelsToUnits();
    const Vector2f pivot(sprite.GetPivot().x * sprite.GetRect().width, sprite.GetPivot().y * sprite.GetRect().height);
    sprite.OverridePhysicsShapeCount(count);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t bytes = r.ReadInt32();
        if (bytes == -1)
            continue;
        if (bytes < 0 || bytes % 8 != 0 || bytes > r.GetBytesLeft())
            throw SaveDataError("sprite shape of " + std::to_string(bytes) + " bytes is not possible");
        std::vector<Vector2f> points(static_cast<size_t>(bytes / 8));
        for (Vector2f& p : points)
        {
            const Vector2f q = r.ReadRawVector2();
            p = Vector2f(q.x * ppu + pivot.x, q.y * ppu + pivot.y);
        }
        sprite.OverridePhysicsShape(points, i);
        if (i >= static_cast<int32_t>(sprite.GetPhysicsShapes().size()))
            WarningString(("Sprite " + std::string(sprite.GetName()) + ": a physics shape was refused").c_str());
    }
}
} // namespace

void SpriteSerializer::SetAtlasPool(RuntimeAtlasPool* pool) { CurrentPool() = pool; }
void SpriteSerializer::ClearAtlasInfo() { AtlasInfo().clear(); }

bool SpriteSerializer::CanSerialize(const SaveType& type) const { return type.GetScript() == nullptr && type.GetNative() == TypeOf<Sprite>(); }

bool SpriteSerializer::WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool)
{
    auto& sprite = *static_cast<Sprite*>(object);
    TaggedBinaryWriter& w = context.GetWriter();
    const int32_t index = context.GetStore().TryGetIndex(instanceId);
    if (index == 0)
    {
        WarningString(("Sprite " + std::string(sprite.GetName()) + " is not in the asset store; it is saved as none").c_str());
        w.WriteInt32(0);
        return false;
    }
    w.WriteInt32(index);
    if (auto it = AtlasInfo().find(index); it != AtlasInfo().end())
    {
        const SpriteAtlasInfo& info = it->second;
        w.WriteInt32(info.textureIndex);
        WriteName(w, sprite.GetName());
        w.WriteByte(info.large);
        w.WriteFloat32(sprite.GetPixelsToUnits());
        WriteFloats(w, info.border, 4);
        WriteFloats(w, info.rect, 4);
        WriteFloats(w, info.pivot, 2);
    }
    else
    {
        Texture2D* texture = sprite.GetRenderData().texture;
        const int32_t textureIndex = texture != nullptr ? context.GetStore().TryGetIndex(texture->GetInstanceID()) : 0;
        w.WriteInt32(textureIndex);
        if (textureIndex == 0)
            return false;
        WriteName(w, sprite.GetName());
        const int32_t tw = texture->GetDataWidth(), th = texture->GetDataHeight();
        const uint8_t large = tw > 512 || th > 512 ? 1 : 0;
        w.WriteByte(large);
        w.WriteFloat32(sprite.GetPixelsToUnits());
        w.WriteRawVector4(sprite.GetBorder());
        const SpriteRect& r = sprite.GetRect();
        const float rect[4] = {r.x, r.y, r.width, r.height};
        WriteFloats(w, rect, 4);
        const float pivot[2] = {sprite.GetPivot().x * r.width / static_cast<float>(tw), sprite.GetPivot().y * r.height / static_cast<float>(th)};
        WriteFloats(w, pivot, 2);
    }
    WritePhysicsShapes(sprite, w);
    return false;
}

Object* SpriteSerializer::Create(DeserializationContext& context, const SaveType&, int32_t, bool& bodyFollows)
{
    bodyFollows = false;
    TaggedBinaryReader& r = context.GetReader();
    AssetBlobStore* store = context.GetStore();
    const int32_t index = r.ReadInt32();
    if (index == 0)
        return nullptr;
    Object* live = nullptr;
    if (store != nullptr && store->TryGetLive(index, live))
        return live;
    const int32_t textureIndex = r.ReadInt32();
    if (textureIndex == 0 || store == nullptr)
        return store != nullptr ? dynamic_cast<Sprite*>(store->GetObject(index)) : nullptr;
    SpriteAtlasInfo info;
    info.textureIndex = textureIndex;
    const std::string name = ReadName(r);
    info.large = r.ReadByte();
    const float ppu = r.ReadFloat32();
    ReadFloats(r, info.border, 4);
    ReadFloats(r, info.rect, 4);
    ReadFloats(r, info.pivot, 2);
    const Vector2f pivot(info.pivot[0], info.pivot[1]);
    const Vector4f border(info.border[0], info.border[1], info.border[2], info.border[3]);
    Sprite* sprite = nullptr;
    if (info.large == 1 || CurrentPool() == nullptr)
    {
        if (auto* existing = dynamic_cast<Sprite*>(store->GetObject(index)))
            return existing;
        auto* texture = dynamic_cast<Texture2D*>(store->LoadObject(textureIndex));
        if (texture == nullptr)
            return nullptr;
        sprite = MakeSprite(texture, SpriteRect{info.rect[0], info.rect[1], info.rect[2], info.rect[3]}, pivot, ppu, border, name);
        if (sprite == nullptr)
            return nullptr;
        ReadPhysicsShapes(*sprite, r);
        store->SetInstance(index, sprite->GetInstanceID());
        return sprite;
    }
    auto* decoded = dynamic_cast<Texture2D*>(store->LoadEntryObject(textureIndex));
    if (decoded == nullptr)
        return dynamic_cast<Sprite*>(store->GetObject(index));
    sprite = CurrentPool()->AddSprite(decoded, name, pivot, ppu, border);
    DestroyWithoutChecks(decoded);
    if (sprite == nullptr)
        return nullptr;
    ReadPhysicsShapes(*sprite, r);
    AtlasInfo()[index] = info;
    store->SetInstance(index, sprite->GetInstanceID());
    return sprite;
}

void RegisterSpriteRecords()
{
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<SpriteSerializer>());
    SaveTypeRegistry::AddRoutines([] { SaveTypeRegistry::Register(SaveType::Native(TypeOf<Sprite>())); }, nullptr);
}
