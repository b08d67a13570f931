#include "tools/shaderpacker/ShaderPacker.h"

#include <cstring>

#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/Shaders/Shader.h"
#include "serialization/CachedWriter.h"
#include "serialization/StreamedBinaryWrite.h"

namespace shaderpacker
{
namespace
{
void PutWordAt(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    std::memcpy(out.data() + at, &v, 4);
}
} // namespace

std::vector<uint8_t> BuildUnpackedBlob(const std::vector<std::vector<uint8_t> >& entries)
{
    std::vector<uint8_t> blob(4 + 8 * entries.size(), 0);
    PutWordAt(blob, 0, static_cast<uint32_t>(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
    {
        while (blob.size() % 4 != 0)
            blob.push_back(0);
        PutWordAt(blob, 4 + 8 * i, static_cast<uint32_t>(blob.size()));
        PutWordAt(blob, 8 + 8 * i, static_cast<uint32_t>(entries[i].size()));
        blob.insert(blob.end(), entries[i].begin(), entries[i].end());
    }
    return blob;
}

bool WriteShaderObject(const char* name, SerializedShader& form, const std::vector<PlatformPrograms>& platforms, dynamic_array<uint8_t>& out,
                       std::string& error)
{
    std::vector<uint32_t> platformList, offsets, compressedLengths, decompressedLengths;
    std::vector<uint8_t> compressed;
    ICompressor* compressor = CreateCompressor(2, kMemShader);
    if (compressor == nullptr)
    {
        error = "no LZ4 compressor";
        return false;
    }
    for (const PlatformPrograms& p : platforms)
    {
        const std::vector<uint8_t> blob = BuildUnpackedBlob(p.entries);
        std::vector<uint8_t> packed(static_cast<size_t>(compressor->GetMaxCompressedSize(blob.size())));
        uint64_t packedSize = packed.size();
        if (!compressor->Compress(blob.data(), blob.size(), packed.data(), &packedSize, 9))
        {
            DestroyCompressor(compressor, kMemShader);
            error = "LZ4 compression failed";
            return false;
        }
        platformList.push_back(p.platform);
        offsets.push_back(static_cast<uint32_t>(compressed.size()));
        compressedLengths.push_back(static_cast<uint32_t>(packedSize));
        decompressedLengths.push_back(static_cast<uint32_t>(blob.size()));
        compressed.insert(compressed.end(), packed.begin(), packed.begin() + static_cast<long>(packedSize));
    }
    DestroyCompressor(compressor, kMemShader);

    // The Shader's own field order, with the platform section filled.
    out.clear_dealloc();
    MemoryCacheWriter writer(out);
    BinaryWriteTransfer transfer(0);
    transfer.BeginWriting(&writer);
    core::string objectName(name);
    transfer.Transfer(objectName, "m_Name", NamedObject::kNameMetaFlags);
    transfer.Transfer(form, "m_ParsedForm");
    transfer.Transfer(platformList, "platforms");
    transfer.Transfer(offsets, "offsets");
    transfer.Transfer(compressedLengths, "compressedLengths");
    transfer.Transfer(decompressedLengths, "decompressedLengths");
    transfer.Transfer(compressed, "compressedBlob");
    std::vector<PPtr<Shader> > dependencies;
    transfer.Transfer(dependencies, "m_Dependencies");
    std::map<core::string, TexturePPtr> textures;
    transfer.Transfer(textures, "m_NonModifiableTextures");
    bool baked = true;
    transfer.Transfer(baked, "m_ShaderIsBaked");
    transfer.Align();
    if (!transfer.FinishWriting())
    {
        error = "the shader could not be written";
        return false;
    }
    return true;
}
} // namespace shaderpacker
