// vivov: own unit
// Texture references and texture blobs. A saved reference to a Texture2D is only the texture's
// index in the asset store; the pixels live once in the store file as a blob, written when a
// scene's asset list is registered:
//
//   int32 header length h, texture name (int32 byte length, -1 for none, then UTF-16 units),
//   uint16 width, uint16 height, byte aniso, byte wrap U, byte wrap V, byte wrap W,
//   byte mip chain (1 with two or more levels), byte graphics format (sRGB variant),
//   int32 raw data length n, then the n raw bytes at offset h.
//
// On loading, the index gives the live texture, else one rebuilt from its blob (not readable).

#include "game/serializer/engine/EngineRecords.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Graphics/GraphicsFormat.h"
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
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "platform/managed/ManagedObject.h"

namespace
{
constexpr int32_t kFixedHeaderBytes = 4 + 4 + 2 + 2 + 5 + 1 + 4;

void Put16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

void Put32(std::vector<uint8_t>& v, int32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<uint8_t>(static_cast<uint32_t>(x) >> (8 * i)));
}

int32_t Get32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}

// The raw data as the texture holds it: every image with its mip chain.
size_t RawByteCount(const TextureImageData& data)
{
    const uint64_t n = data.m_ImageSize * static_cast<uint64_t>(data.m_ImageCount);
    return static_cast<size_t>(std::min<uint64_t>(n, data.GetByteCount()));
}
} // namespace

namespace TextureBlob
{
bool CanStore(Object* asset)
{
    auto* texture = dynamic_cast<Texture2D*>(asset);
    return texture != nullptr && texture->GetType() == TypeOf<Texture2D>() && texture->IsReadable() && texture->GetImageData() != nullptr;
}

std::vector<uint8_t> Header(Texture2D& texture, int32_t rawBytes)
{
    std::vector<uint8_t> h;
    Put32(h, 0);
    const std::u16string name = Managed::UTF8ToUTF16(texture.GetName());
    Put32(h, static_cast<int32_t>(name.size() * 2));
    for (char16_t c : name)
        Put16(h, static_cast<uint16_t>(c));
    Put16(h, static_cast<uint16_t>(texture.GetDataWidth()));
    Put16(h, static_cast<uint16_t>(texture.GetDataHeight()));
    const GLTextureSettings& s = texture.GetSettings();
    h.push_back(static_cast<uint8_t>(s.m_Aniso));
    h.push_back(static_cast<uint8_t>(s.m_WrapU));
    h.push_back(static_cast<uint8_t>(s.m_WrapV));
    h.push_back(static_cast<uint8_t>(s.m_WrapW));
    h.push_back(texture.CountMipmaps() >= 2 ? 1 : 0);
    h.push_back(static_cast<uint8_t>(GetGraphicsFormat(texture.GetTextureFormat(), true)));
    Put32(h, rawBytes);
    const int32_t length = static_cast<int32_t>(h.size());
    std::memcpy(h.data(), &length, 4);
    return h;
}

void Write(Object* asset, AssetBlobSink& sink)
{
    auto& texture = *static_cast<Texture2D*>(asset);
    const TextureImageData& data = *texture.GetImageData();
    const size_t n = RawByteCount(data);
    const std::vector<uint8_t> header = Header(texture, static_cast<int32_t>(n));
    sink.Write(header.data(), header.size());
    // The pixels go to the file in fills of the transfer buffer.
    const uint8_t* p = data.GetData();
    for (size_t done = 0; done < n;)
    {
        const size_t chunk = std::min(sink.ChunkSize(), n - done);
        sink.Write(p + done, chunk);
        done += chunk;
    }
}

Object* Read(AssetBlobSource& source)
{
    uint8_t word[4];
    source.Read(word, 4);
    const int32_t h = Get32(word);
    if (h < kFixedHeaderBytes || static_cast<size_t>(h) > source.ChunkSize() || h - 4 > source.Remaining())
        throw SaveDataError("texture blob header of " + std::to_string(h) + " bytes is not possible");
    std::vector<uint8_t> header(static_cast<size_t>(h - 4));
    source.Read(header.data(), header.size());
    size_t at = 0;
    auto take = [&](size_t n) {
        if (at + n > header.size())
            throw SaveDataError("texture blob header ends early");
        const uint8_t* p = header.data() + at;
        at += n;
        return p;
    };
    const int32_t nameBytes = Get32(take(4));
    if (nameBytes < -1 || (nameBytes > 0 && (nameBytes % 2 != 0 || static_cast<size_t>(nameBytes) > header.size())))
        throw SaveDataError("texture blob name of " + std::to_string(nameBytes) + " bytes is not possible");
    std::u16string name;
    if (nameBytes > 0)
    {
        const uint8_t* p = take(static_cast<size_t>(nameBytes));
        for (int32_t i = 0; i < nameBytes; i += 2)
            name.push_back(static_cast<char16_t>(p[i] | p[i + 1] << 8));
    }
    const uint8_t* dims = take(4);
    const int32_t width = dims[0] | dims[1] << 8;
    const int32_t height = dims[2] | dims[3] << 8;
    const uint8_t* settings = take(6);
    const auto graphicsFormat = static_cast<GraphicsFormat>(settings[5]);
    const int32_t n = Get32(take(4));
    if (n < 0 || n != source.Remaining())
        throw SaveDataError("texture blob data of " + std::to_string(n) + " bytes does not match its blob");
    const TextureFormat format = GetTextureFormat(graphicsFormat);
    if (width <= 0 || height <= 0 || format <= 0)
        throw SaveDataError("texture blob of " + std::to_string(width) + "x" + std::to_string(height) + " in format " +
                            std::to_string(static_cast<int>(graphicsFormat)) + " cannot be made");

    auto* texture = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    if (!texture->InitTexture(width, height, format, settings[4] == 1 ? Texture2D::kMipmapsFlag : 0u) || texture->GetImageData() == nullptr ||
        RawByteCount(*texture->GetImageData()) != static_cast<size_t>(n))
    {
        DestroyWithoutChecks(texture);
        throw SaveDataError("texture blob data does not fit a " + std::to_string(width) + "x" + std::to_string(height) + " texture");
    }
    texture->UnshareTextureData();
    uint8_t* pixels = texture->GetImageData()->GetData();
    for (int32_t done = 0; done < n;)
    {
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(source.ChunkSize(), static_cast<size_t>(n - done)));
        source.Read(pixels + done, static_cast<size_t>(chunk));
        done += chunk;
    }
    texture->SetName(Managed::UTF16ToUTF8(name).c_str());
    GLTextureSettings& s = texture->GetSettingsForWriting();
    s.m_Aniso = settings[0];
    s.m_WrapU = settings[1];
    s.m_WrapV = settings[2];
    s.m_WrapW = settings[3];
    texture->ApplySettings();
    texture->UpdateImageDataDontTouchMipmap();
    texture->SetIsReadable(false);
    return texture;
}
} // namespace TextureBlob

// Texture references: the store index as the record header, no body.
class Texture2DSerializer : public ObjectSerializer
{
public:
    bool CanSerialize(const SaveType& type) const override { return type.GetScript() == nullptr && type.GetNative() == TypeOf<Texture2D>(); }
    int32_t Order() const override { return 10; }
    bool WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool) override
    {
        const int32_t index = context.GetStore().TryGetIndex(instanceId);
        if (index == 0)
            LogString(("Texture " + std::string(object != nullptr ? object->GetName() : "") + " is not in the asset store; it is saved as none").c_str());
        context.GetWriter().WriteInt32(index);
        return false;
    }
    Object* Create(DeserializationContext& context, const SaveType&, int32_t, bool& bodyFollows) override
    {
        bodyFollows = false;
        const int32_t index = context.GetReader().ReadInt32();
        AssetBlobStore* store = context.GetStore();
        if (index == 0 || store == nullptr)
            return nullptr;
        if (Object* live = store->GetObject(index))
            return live;
        return store->LoadObject(index);
    }
};

void RegisterTextureRecords()
{
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<Texture2DSerializer>());
    SaveTypeRegistry::AddRoutines([] { SaveTypeRegistry::Register(SaveType::Native(TypeOf<Texture2D>())); }, nullptr);
    AssetBlobStore::SetCodec(AssetBlobStore::kTextureBlob, AssetBlobCodec{&TextureBlob::CanStore, &TextureBlob::Write, &TextureBlob::Read});
}
