// Vertex layouts, records, channel conversion, device format choice and the compressed forms.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Mesh/VertexDataTransfer.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "serialization/CachedReader.h"
#include "serialization/CachedWriter.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/StreamedBinaryWrite.h"
#include "tests/support/TestStartup.h"

namespace
{
ChannelFormats FormatsWith(int channel, int format, int dimension)
{
    ChannelFormats f = GetDefaultChannelFormats();
    f.channels[channel] = {static_cast<uint8_t>(format), static_cast<uint8_t>(dimension)};
    return f;
}

// Converts one vertex of one channel from (format, dimension) to (format, dimension).
std::vector<uint8_t> ConvertOne(int channel, int srcFormat, int srcDim, const void* src, int dstFormat, int dstDim)
{
    VertexLayout s, d;
    s.InitSingleChannel(1, channel, {static_cast<uint8_t>(srcFormat), static_cast<uint8_t>(srcDim)});
    d.InitSingleChannel(1, channel, {static_cast<uint8_t>(dstFormat), static_cast<uint8_t>(dstDim)});
    std::vector<uint8_t> srcBytes(64, 0), dst(64, 0xCD);
    std::memcpy(srcBytes.data(), src, GetVertexFormatSize(srcFormat) * srcDim);
    CopyVertexChannels(1, 1u << channel, s, srcBytes.data(), d, dst.data());
    dst.resize(GetVertexFormatSize(dstFormat) * dstDim);
    return dst;
}
} // namespace

TEST(VertexLayout, StreamsStridesAndOffsets)
{
    VertexData v;
    EXPECT_TRUE(v.batchable);
    EXPECT_EQ(0u, v.GetDataSize());
    v.Resize(10, 1, 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    EXPECT_EQ(12u, v.GetStream(0).stride);
    EXPECT_EQ(120u, v.GetDataSize());
    v.Resize(10, (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0), 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    EXPECT_EQ(0, v.GetChannel(0).offset);
    EXPECT_EQ(12, v.GetChannel(1).offset);
    EXPECT_EQ(24, v.GetChannel(4).offset);
    EXPECT_EQ(32u, v.GetStream(0).stride);

    // Two streams: the second starts at the first's size rounded up to 16.
    VertexData two;
    MeshStreamLayout order = GetDefaultStreamLayout();
    order.order[kShaderChannelTexCoord0] = (1 << 4) | kShaderChannelTexCoord0;
    two.Resize(3, 1u | (1u << kShaderChannelTexCoord0), 0, order, GetDefaultChannelFormats());
    EXPECT_EQ(48u, two.GetStream(1).offset);
    EXPECT_EQ(48u + 24u, two.GetDataSize());
    v.Resize(0, 0, 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    EXPECT_EQ(nullptr, v.GetDataPtr());
}

TEST(VertexLayout, ResizeKeepsAndConvertsVertices)
{
    VertexData v;
    v.Resize(10, 1, 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    for (int i = 0; i < 10; ++i)
    {
        const float p[3] = {float(i), 1, 2};
        std::memcpy(v.GetDataPtr() + 12 * i, p, 12);
    }
    v.Resize(20, 0, 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    float x;
    std::memcpy(&x, v.GetDataPtr() + 12 * 9, 4);
    EXPECT_EQ(9.0f, x);
    std::memcpy(&x, v.GetDataPtr() + 12 * 15, 4);
    EXPECT_EQ(0.0f, x);
    v.Resize(20, 1u << kShaderChannelColor, 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    std::memcpy(&x, v.GetChannelDataPtr(0) + 16 * 9, 4);
    EXPECT_EQ(9.0f, x);
    EXPECT_EQ(0, v.GetChannelDataPtr(kShaderChannelColor)[0]);
    v.SetChannelsToDefault(0, 20, 1u << kShaderChannelColor);
    EXPECT_EQ(0xFF, v.GetChannelDataPtr(kShaderChannelColor)[16 * 5 + 2]);
}

TEST(VertexLayout, StreamLayoutOfOutOfOrderChannels)
{
    VertexLayout l;
    l.vertexCount = 1;
    l.channels.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    l.channels.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    l.channels.channels[kShaderChannelTangent] = {0, 16, kVertexFormatFloat, 4};
    l.UpdateStreams();
    EXPECT_FALSE(l.HasChannelOrder());
    const MeshStreamLayout s = l.GetStreamLayout();
    EXPECT_EQ(0, s.order[0]);
    EXPECT_EQ(3, s.order[1]);
    EXPECT_EQ(2, s.order[2]);
    EXPECT_EQ(1, s.order[3]);
    EXPECT_EQ(4, s.order[4]);
}

TEST(VertexLayout, InterleavedAliases)
{
    ChannelInfo channels[kVertexChannelCount] = {};
    const uint32_t stride = MakeInterleavedChannels(channels, 1u | (1u << kShaderChannelTexCoord0), 1u << kShaderChannelTexCoord1);
    EXPECT_EQ(20u, stride);
    EXPECT_EQ(12, channels[kShaderChannelTexCoord1].offset);
    EXPECT_EQ(channels[kShaderChannelTexCoord0].format, channels[kShaderChannelTexCoord1].format);
}

TEST(VertexFormatConversion, ConversionCases)
{
    const float p3[3] = {1, 2, 3};
    std::vector<uint8_t> half = ConvertOne(0, kVertexFormatFloat, 3, p3, kVertexFormatFloat16, 4);
    EXPECT_EQ(0x3C, half[7]);
    EXPECT_EQ(0x00, half[6]);
    std::vector<uint8_t> wide = ConvertOne(0, kVertexFormatFloat, 3, p3, kVertexFormatFloat, 4);
    float w;
    std::memcpy(&w, &wide[12], 4);
    EXPECT_EQ(0.0f, w);

    const float color[3] = {1.0f, 0.5f, 0.0f};
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 0}), ConvertOne(kShaderChannelColor, kVertexFormatFloat, 3, color, kVertexFormatColor, 4));

    struct SNormCase
    {
        float in;
        int8_t out;
    } snorm[] = {{-1.0f, -127}, {1.0f, 127}, {0.0f, 0}, {2.0f, 127}};
    for (const SNormCase& c : snorm)
        EXPECT_EQ(static_cast<uint8_t>(c.out), ConvertOne(1, kVertexFormatFloat, 1, &c.in, kVertexFormatSNorm8, 1)[0]) << c.in;

    const uint8_t minus = 0x80;
    float f;
    std::memcpy(&f, ConvertOne(1, kVertexFormatSNorm8, 1, &minus, kVertexFormatFloat, 1).data(), 4);
    EXPECT_FLOAT_EQ(-1.007874f, f);

    const float big = 65520.0f, max = 65504.0f;
    uint16_t h;
    std::memcpy(&h, ConvertOne(1, kVertexFormatFloat, 1, &big, kVertexFormatFloat16, 1).data(), 2);
    EXPECT_EQ(0x7C00u, h);
    std::memcpy(&h, ConvertOne(1, kVertexFormatFloat, 1, &max, kVertexFormatFloat16, 1).data(), 2);
    EXPECT_EQ(0x7BFFu, h);

    const int8_t minusOne = -1;
    EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF}), ConvertOne(kShaderChannelBlendIndices, kVertexFormatSInt8, 1, &minusOne, kVertexFormatUInt16, 1));
}

TEST(VertexFormatConversion, RefusedPairsLogAndLeaveTheDestination)
{
    struct Refused
    {
        int from, to;
    } refused[] = {{kVertexFormatUNorm16, kVertexFormatFloat}, {kVertexFormatColor, kVertexFormatUNorm8}, {kVertexFormatFloat, kVertexFormatUInt8}};
    const uint32_t zero[4] = {0, 0, 0, 0};
    TestLog::Open();
    for (const Refused& r : refused)
    {
        EXPECT_FALSE(IsVertexFormatConversionSupported(r.from, r.to));
        EXPECT_EQ(0xCD, ConvertOne(1, r.from, 1, zero, r.to, 1)[0]);
    }
    EXPECT_EQ(1u, TestLog::Count("Unsupported conversion of vertex data (format 5 to 0, dimensions 1 to 1)"));
    TestLog::Close();
}

TEST(VertexFormatConversion, BlendWeightSums)
{
    struct Case
    {
        uint8_t in[4], out[4];
    } cases[] = {{{100, 100, 53, 0}, {101, 101, 53, 0}}, {{100, 100, 58, 0}, {99, 99, 57, 0}}, {{128, 128, 0, 0}, {128, 127, 0, 0}},
                 {{255, 0, 0, 0}, {255, 0, 0, 0}}, {{10, 10, 0, 0}, {10, 10, 0, 0}}};
    for (Case& c : cases)
    {
        CorrectBlendWeightSums(c.in, 4, 1, 4);
        EXPECT_EQ(0, std::memcmp(c.in, c.out, 4)) << int(c.out[0]) << "," << int(c.out[1]) << "," << int(c.out[2]);
    }
}

TEST(VertexFormatConversion, DeviceChannelFormats)
{
    VertexFormatCaps caps;
    caps.dimensionMask[kVertexFormatUNorm8] = 8; // four components only
    caps.dimensionMask[kVertexFormatFloat16] = 8 | 2;
    VertexLayout l;
    l.vertexCount = 1;
    l.channels.channels[kShaderChannelColor] = {0, 0, kVertexFormatUNorm8, 3};
    l.UpdateStreams();
    ChannelFormats out;
    uint32_t changed = 0;
    GetDeviceChannelFormats(caps, l, out, changed);
    EXPECT_EQ(1u << kShaderChannelColor, changed);
    EXPECT_EQ(kVertexFormatUNorm8, out.channels[kShaderChannelColor].format);
    EXPECT_EQ(4, out.channels[kShaderChannelColor].dimension);

    caps.dimensionMask[kVertexFormatUNorm8] = 0;
    GetDeviceChannelFormats(caps, l, out, changed);
    EXPECT_EQ(kVertexFormatFloat16, out.channels[kShaderChannelColor].format);
    EXPECT_EQ(4, out.channels[kShaderChannelColor].dimension);

    // A high nibble above 4 from a file ends at Float with four components.
    l.channels.channels[kShaderChannelColor] = {0, 0, kVertexFormatUNorm16, 0x93};
    l.UpdateStreams();
    GetDeviceChannelFormats(caps, l, out, changed);
    EXPECT_EQ(kVertexFormatFloat, out.channels[kShaderChannelColor].format);
    EXPECT_EQ(4, out.channels[kShaderChannelColor].dimension);

    // Skinned meshes keep float positions unless the device allows otherwise.
    VertexLayout skinned;
    skinned.vertexCount = 1;
    skinned.channels.channels[0] = {0, 0, kVertexFormatFloat16, 4};
    skinned.channels.channels[kShaderChannelBlendIndices] = {1, 0, kVertexFormatUInt32, 4};
    skinned.UpdateStreams();
    GetDeviceChannelFormats(caps, skinned, out, changed);
    EXPECT_EQ(kVertexFormatFloat, out.channels[0].format);
    EXPECT_EQ(3, out.channels[0].dimension);
}

TEST(VertexDataTransfer, RoundTripAndCorruptLayouts)
{
    VertexData v;
    v.Resize(3, 1u | (1u << kShaderChannelColor), 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
    v.SetChannelsToDefault(0, 3, 1u << kShaderChannelColor);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    {
        MemoryCacheWriter writer(data);
        BinaryWriteTransfer write;
        write.BeginWriting(&writer);
        write.Transfer(v, "v");
        write.FinishWriting();
    }
    EXPECT_EQ(4u + 4u + 56u + 4u + 48u, data.size());
    {
        VertexData r;
        MemoryCacheReader reader(data.data(), data.size());
        BinaryReadTransfer read;
        read.BeginReading(&reader, 0, data.size());
        read.Transfer(r, "v");
        EXPECT_TRUE(r.SameLayout(v));
        EXPECT_EQ(0, std::memcmp(r.GetDataPtr(), v.GetDataPtr(), v.GetDataSize()));
    }
    // A channel reaching past its stream, or a block of the wrong size, drops the vertices.
    data[8 + 3 * 4 + 1] = 200;
    VertexData r;
    MemoryCacheReader reader(data.data(), data.size());
    BinaryReadTransfer read;
    read.BeginReading(&reader, 0, data.size());
    TestLog::Open();
    read.Transfer(r, "v");
    EXPECT_EQ(1u, TestLog::Entries().size());
    TestLog::Close();
    EXPECT_EQ(0u, r.GetVertexCount());
    EXPECT_EQ(nullptr, r.GetDataPtr());
}

// Vertex data whose vertices lie in a resource file is stored as a layout without bytes. Copies of
// it stay without a block (a damaged count must not turn into a huge zeroed allocation), and a
// layout beyond what a resource file's 32-bit size can hold is refused as damaged.
TEST(VertexDataTransfer, LayoutWithoutStoredBytes)
{
    const struct
    {
        uint32_t vertexCount;
        bool kept;
    } cases[] = {{1000, true}, {0x10000000, false}};
    for (const auto& c : cases)
    {
        VertexData stored;
        stored.Resize(1, 1u | (1u << kShaderChannelColor), 0, GetDefaultStreamLayout(), GetDefaultChannelFormats());
        stored.FreeData();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        {
            MemoryCacheWriter writer(bytes);
            BinaryWriteTransfer write;
            write.BeginWriting(&writer);
            write.Transfer(stored, "v");
            write.FinishWriting();
        }
        std::memcpy(bytes.data(), &c.vertexCount, 4);
        VertexData r;
        MemoryCacheReader reader(bytes.data(), bytes.size());
        BinaryReadTransfer read;
        read.BeginReading(&reader, 0, bytes.size());
        TestLog::Open();
        read.Transfer(r, "v");
        EXPECT_EQ(c.kept ? 0u : 1u, TestLog::Entries().size()) << c.vertexCount;
        TestLog::Close();
        EXPECT_EQ(nullptr, r.GetDataPtr());
        EXPECT_EQ(c.kept ? c.vertexCount : 0u, r.GetVertexCount());
        EXPECT_EQ(c.kept ? uint64_t(c.vertexCount) * 16 : 0u, r.GetDataSize());

        VertexData converted(kMemVertexData, r, r.GetChannelMask(), GetDefaultStreamLayout(), GetDefaultChannelFormats());
        VertexData same(kMemVertexData, r, r.GetChannelMask());
        VertexData copied;
        copied.CopyFrom(r);
        for (const VertexData* copy : {&converted, &same, &copied})
        {
            EXPECT_EQ(nullptr, copy->GetDataPtr()) << c.vertexCount;
            EXPECT_EQ(r.GetVertexCount(), copy->GetVertexCount());
            EXPECT_TRUE(copy->SameLayout(r));
        }
    }
}

TEST(CompressedMesh, PackedVectors)
{
    const uint32_t ints[3] = {0, 5, 3};
    PackedIntVector v;
    v.PackInts(ints, 3);
    EXPECT_EQ(3, v.m_BitSize);
    ASSERT_EQ(2u, v.m_Data.size());
    EXPECT_EQ(0xE8, v.m_Data[0]);
    EXPECT_EQ(0x00, v.m_Data[1]);

    const float same[4] = {2.5f, 2.5f, 2.5f, 2.5f};
    PackedFloatVector f;
    f.PackFloats(same, 1, 4, 4, 16, false);
    EXPECT_EQ(0, f.m_BitSize);
    EXPECT_TRUE(f.m_Data.empty());
    float back[4] = {};
    f.UnpackFloats(back, 1, 4);
    EXPECT_EQ(2.5f, back[3]);

    PackedFloatVector empty;
    empty.PackFloats(same, 1, 4, 0, 30, false);
    EXPECT_EQ(24, empty.m_BitSize);
    EXPECT_EQ(INFINITY, empty.m_Start);

    const float wide[2] = {0.0f, 5.0f};
    PackedFloatVector uv;
    uv.PackFloats(wide, 2, 8, 1, 10, true);
    EXPECT_EQ(13, uv.m_BitSize);
    const float narrow[2] = {0.0f, 0.5f};
    uv.PackFloats(narrow, 2, 8, 1, 10, true);
    EXPECT_EQ(10, uv.m_BitSize);

    // A mesh of an unknown compression level (a damaged file) asks for a negative width, and an
    // infinite range for an endless one: both pack into a bounded size.
    PackedFloatVector unknown;
    unknown.PackFloats(wide, 2, 8, 1, GetMeshCompressionSettings(200).positionBits, false);
    EXPECT_EQ(0, unknown.m_BitSize);
    EXPECT_TRUE(unknown.m_Data.empty());
    const float endless[2] = {-3e38f, 3e38f};
    PackedFloatVector huge;
    huge.PackFloats(endless, 2, 8, 1, 10, true);
    EXPECT_EQ(10, huge.m_BitSize);
    EXPECT_EQ(3u, huge.m_Data.size());

    // Stored counts larger than the data never read past it.
    PackedIntVector lying;
    lying.m_NumItems = 1000;
    lying.m_BitSize = 8;
    lying.m_Data.push_back(7);
    uint32_t out[2] = {0, 0};
    EXPECT_EQ(1u, lying.UnpackInts(out));
}

TEST(CompressedMesh, QuaternionPacking)
{
    const Quaternionf q(0, 0, 0, -1);
    PackedUnitQuaternionArray a;
    a.Pack(&q, 1);
    ASSERT_EQ(4u, a.m_Data.size());
    EXPECT_EQ(7u, a.m_Data[0] & 7u);
    uint32_t bits;
    std::memcpy(&bits, a.m_Data.data(), 4);
    EXPECT_EQ(255u, (bits >> 3) & 511u);
    EXPECT_EQ(511u, (bits >> 12) & 1023u);
    Quaternionf back;
    a.Unpack(&back);
    EXPECT_NEAR(-0.002f, back.x, 0.0005f);
    EXPECT_NEAR(-1.0f, back.w, 1e-5f);
}
