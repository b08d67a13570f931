#include "platform/metal/Metal.h"

#include <cmath>
#include <cstring>
#include <thread>

namespace mtl
{
namespace
{
std::atomic<uint64_t> g_NextObjectId{1};

uint16_t FloatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    uint32_t sign = (x >> 16) & 0x8000u;
    int32_t exponent = static_cast<int32_t>((x >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = x & 0x7FFFFFu;
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

uint8_t UnitToByte(double v)
{
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    return static_cast<uint8_t>(std::lround(v * 255.0));
}

// The bytes of one pixel of a clear colour in a pixel format; empty when the stand-in cannot
// express it (the attachment then clears to zero bytes).
std::vector<uint8_t> ClearPixel(uint32_t format, const double c[4])
{
    switch (format)
    {
        case PixelFormatA8Unorm: return {UnitToByte(c[3])};
        case PixelFormatR8Unorm:
        case 11: return {UnitToByte(c[0])};
        case 30:
        case 31: return {UnitToByte(c[0]), UnitToByte(c[1])};
        case PixelFormatRGBA8Unorm:
        case PixelFormatRGBA8Unorm_sRGB: return {UnitToByte(c[0]), UnitToByte(c[1]), UnitToByte(c[2]), UnitToByte(c[3])};
        case PixelFormatBGRA8Unorm:
        case PixelFormatBGRA8Unorm_sRGB: return {UnitToByte(c[2]), UnitToByte(c[1]), UnitToByte(c[0]), UnitToByte(c[3])};
        case PixelFormatRGBA16Float:
        {
            std::vector<uint8_t> out(8);
            for (int i = 0; i < 4; ++i)
            {
                uint16_t h = FloatToHalf(static_cast<float>(c[i]));
                std::memcpy(&out[i * 2], &h, 2);
            }
            return out;
        }
        case PixelFormatRGBA32Float:
        {
            std::vector<uint8_t> out(16);
            for (int i = 0; i < 4; ++i)
            {
                float f = static_cast<float>(c[i]);
                std::memcpy(&out[i * 4], &f, 4);
            }
            return out;
        }
        default: return {};
    }
}

constexpr uint8_t kPoison = 0xCD;

// Applies a load action to one attachment's image (or depth plane).
void ApplyLoad(Texture* texture, uint32_t level, uint32_t slice, uint32_t plane, uint32_t action, const std::vector<uint8_t>& pixel)
{
    if (texture == nullptr || action == LoadActionLoad || level >= texture->mipmapLevelCount())
        return;
    const size_t pixelBytes = GetPixelFormatLayout(texture->pixelFormat()).bytesPerBlock;
    if (pixelBytes == 0)
        return;
    std::vector<uint8_t> value(pixelBytes, action == LoadActionClear ? 0 : kPoison);
    if (action == LoadActionClear && pixel.size() == pixelBytes)
        value = pixel;
    texture->Fill(level, slice, plane, value.data(), value.size());
}

std::vector<double> Nums(std::initializer_list<double> values) { return std::vector<double>(values); }
} // namespace

// ---- pixel formats ----
PixelFormatLayout GetPixelFormatLayout(uint32_t f)
{
    switch (f)
    {
        case 1: case 10: case 11: case 12: case 13: case 14: case 253: return {1, 1, 1};
        case 20: case 22: case 23: case 24: case 25: case 30: case 31: case 32: case 33: case 34: case 40: case 41: case 42: case 43:
        case 240: case 241: return {2, 1, 1};
        case 53: case 54: case 55: case 60: case 62: case 63: case 64: case 65: case 70: case 71: case 72: case 73: case 74: case 80: case 81:
        case 90: case 91: case 92: case 93: case 94: case 252: case 554: case 555: return {4, 1, 1};
        case 103: case 104: case 105: case 110: case 112: case 113: case 114: case 115: case 260: case 552: case 553: return {8, 1, 1};
        case 123: case 124: case 125: return {16, 1, 1};
        case 160: case 161: case 164: case 165: return {8, 8, 4};
        case 162: case 163: case 166: case 167: return {8, 4, 4};
        case 170: case 172: case 180: case 181: case 182: case 183: return {8, 4, 4};
        case 174: case 176: case 178: case 179: return {16, 4, 4};
        default: break;
    }
    if (f >= 186 && f <= 218)
    {
        // ASTC: sRGB 186-200, linear 204-218, the same block sizes in the same order.
        static const uint8_t kBlocks[15][2] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {0, 0}, {8, 5}, {8, 6}, {8, 8}, {10, 5},
                                               {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
        uint32_t i = f >= 204 ? f - 204 : f - 186;
        if (i < 15 && kBlocks[i][0] != 0)
            return {16, kBlocks[i][0], kBlocks[i][1]};
    }
    return {0, 1, 1};
}

bool IsColorRenderablePixelFormat(uint32_t f)
{
    static const uint32_t kFormats[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 113, 115, 123, 125, 552, 553, 554, 555};
    for (uint32_t v : kFormats)
        if (v == f)
            return true;
    return false;
}

bool IsBlendablePixelFormat(uint32_t f)
{
    return IsColorRenderablePixelFormat(f) && f != 53 && f != 103 && f != 113 && f != 123;
}

// ---- objects ----
Object::Object() : m_Id(g_NextObjectId.fetch_add(1, std::memory_order_relaxed)) {}

void Object::Release()
{
    if (m_Refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

Buffer::Buffer(size_t length, uint32_t options, Heap* heap) : m_Bytes(length, 0), m_Options(options), m_Heap(heap)
{
    // Storage mode sits in bits 4-7 of the resource options.
    m_StorageMode = (options >> 4) & 0xF;
}

// ---- textures ----
Texture::Texture(const TextureDescriptor& desc) : m_Desc(desc), m_Storage(std::make_shared<TextureStorage>())
{
    m_StorageLevels = desc.mipmapLevelCount;
    m_Storage->images.resize(static_cast<size_t>(SliceCount()) * m_StorageLevels);
    for (uint32_t s = 0; s < SliceCount(); ++s)
        for (uint32_t m = 0; m < m_StorageLevels; ++m)
            Image(m, s).assign(ImageBytes(m) * LevelDepth(m), 0);
}

uint32_t Texture::SliceCount() const
{
    uint32_t n = m_Desc.arrayLength == 0 ? 1 : m_Desc.arrayLength;
    if (m_Desc.textureType == TextureTypeCube || m_Desc.textureType == TextureTypeCubeArray)
        n *= 6;
    if (m_Desc.textureType != TextureType1DArray && m_Desc.textureType != TextureType2DArray && m_Desc.textureType != TextureTypeCube &&
        m_Desc.textureType != TextureTypeCubeArray)
        n = 1;
    return n == 0 ? 1 : n;
}

std::vector<uint8_t>& Texture::Image(uint32_t level, uint32_t slice)
{
    return m_Storage->images[static_cast<size_t>(m_FirstSlice + slice) * m_StorageLevels + m_FirstLevel + level];
}

const std::vector<uint8_t>& Texture::Image(uint32_t level, uint32_t slice) const
{
    return m_Storage->images[static_cast<size_t>(m_FirstSlice + slice) * m_StorageLevels + m_FirstLevel + level];
}

size_t Texture::RowBytes(uint32_t level) const
{
    PixelFormatLayout l = GetPixelFormatLayout(m_Desc.pixelFormat);
    return static_cast<size_t>((LevelWidth(level) + l.blockWidth - 1) / l.blockWidth) * l.bytesPerBlock;
}

size_t Texture::ImageBytes(uint32_t level) const
{
    PixelFormatLayout l = GetPixelFormatLayout(m_Desc.pixelFormat);
    return RowBytes(level) * ((LevelHeight(level) + l.blockHeight - 1) / l.blockHeight);
}

void Texture::replaceRegion(const Region& r, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage)
{
    if (level >= mipmapLevelCount() || slice >= SliceCount() || bytes == nullptr)
        return;
    PixelFormatLayout l = GetPixelFormatLayout(m_Desc.pixelFormat);
    if (l.bytesPerBlock == 0)
        return;
    const uint32_t w = LevelWidth(level), h = LevelHeight(level), d = LevelDepth(level);
    if (r.origin.x + r.size.width > w || r.origin.y + r.size.height > h || r.origin.z + r.size.depth > d)
        return;
    const size_t blocksWide = (r.size.width + l.blockWidth - 1) / l.blockWidth;
    const size_t blocksHigh = (r.size.height + l.blockHeight - 1) / l.blockHeight;
    const size_t rowCopy = blocksWide * l.bytesPerBlock;
    if (bytesPerRow == 0)
        bytesPerRow = rowCopy;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * blocksHigh;
    std::vector<uint8_t>& image = Image(level, slice);
    const size_t row = RowBytes(level), plane = ImageBytes(level);
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    for (uint32_t z = 0; z < r.size.depth; ++z)
        for (size_t y = 0; y < blocksHigh; ++y)
            std::memcpy(&image[(r.origin.z + z) * plane + (r.origin.y / l.blockHeight + y) * row + (r.origin.x / l.blockWidth) * l.bytesPerBlock],
                        src + z * bytesPerImage + y * bytesPerRow, rowCopy);
}

void Texture::getBytes(void* out, size_t bytesPerRow, size_t bytesPerImage, const Region& r, uint32_t level, uint32_t slice) const
{
    if (level >= mipmapLevelCount() || slice >= SliceCount() || out == nullptr)
        return;
    PixelFormatLayout l = GetPixelFormatLayout(m_Desc.pixelFormat);
    if (l.bytesPerBlock == 0)
        return;
    if (r.origin.x + r.size.width > LevelWidth(level) || r.origin.y + r.size.height > LevelHeight(level) || r.origin.z + r.size.depth > LevelDepth(level))
        return;
    const size_t blocksWide = (r.size.width + l.blockWidth - 1) / l.blockWidth;
    const size_t blocksHigh = (r.size.height + l.blockHeight - 1) / l.blockHeight;
    const size_t rowCopy = blocksWide * l.bytesPerBlock;
    if (bytesPerRow == 0)
        bytesPerRow = rowCopy;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * blocksHigh;
    const std::vector<uint8_t>& image = Image(level, slice);
    const size_t row = RowBytes(level), plane = ImageBytes(level);
    uint8_t* dst = static_cast<uint8_t*>(out);
    for (uint32_t z = 0; z < r.size.depth; ++z)
        for (size_t y = 0; y < blocksHigh; ++y)
            std::memcpy(dst + z * bytesPerImage + y * bytesPerRow,
                        &image[(r.origin.z + z) * plane + (r.origin.y / l.blockHeight + y) * row + (r.origin.x / l.blockWidth) * l.bytesPerBlock], rowCopy);
}

Ref<Texture> Texture::newTextureView(uint32_t format, uint32_t type, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice, uint32_t sliceCount)
{
    if (GetPixelFormatLayout(format).bytesPerBlock != GetPixelFormatLayout(pixelFormat()).bytesPerBlock || firstLevel + levelCount > mipmapLevelCount() ||
        firstSlice + sliceCount > SliceCount() || levelCount == 0 || sliceCount == 0)
        return nullptr;
    TextureDescriptor d = m_Desc;
    d.pixelFormat = format;
    d.textureType = type;
    d.width = LevelWidth(firstLevel);
    d.height = LevelHeight(firstLevel);
    d.depth = LevelDepth(firstLevel);
    d.mipmapLevelCount = levelCount;
    d.arrayLength = (type == TextureTypeCube || type == TextureTypeCubeArray) ? std::max(1u, sliceCount / 6) : sliceCount;
    // Built without storage of its own: share this texture's.
    Texture* view = new Texture(TextureDescriptor{TextureType2D, format, 1, 1, 1, 1, 1, 1, d.usage, d.storageMode, 0});
    view->m_Desc = d;
    view->m_Storage = m_Storage;
    view->m_StorageLevels = m_StorageLevels;
    view->m_FirstLevel = m_FirstLevel + firstLevel;
    view->m_FirstSlice = m_FirstSlice + firstSlice;
    view->m_Parent = Share(this);
    return Ref<Texture>::Adopt(view);
}

void Texture::Fill(uint32_t level, uint32_t slice, uint32_t plane, const uint8_t* pixel, size_t pixelBytes)
{
    if (level >= mipmapLevelCount() || slice >= SliceCount() || plane >= LevelDepth(level) || pixelBytes == 0)
        return;
    std::vector<uint8_t>& image = Image(level, slice);
    const size_t planeBytes = ImageBytes(level);
    for (size_t i = plane * planeBytes; i + pixelBytes <= (plane + 1) * planeBytes; i += pixelBytes)
        std::memcpy(&image[i], pixel, pixelBytes);
}

// ---- libraries ----
Ref<Function> Library::newFunctionWithName(const std::string& name) const
{
    for (const Ref<Function>& f : functions)
        if (f->name == name)
            return f;
    return nullptr;
}

std::vector<std::string> Library::functionNames() const
{
    std::vector<std::string> names;
    for (const Ref<Function>& f : functions)
        names.push_back(f->name);
    return names;
}

// ---- encoders ----
CommandEncoder::CommandEncoder(CommandBuffer* owner, const char* kind) : m_Owner(owner)
{
    m_Owner->m_EncoderOpen = true;
    m_Owner->commands.push_back(Command{std::string("begin:") + kind, {}, {}});
}

void CommandEncoder::Record(const char* op, std::vector<double> args, std::vector<Ref<Object>> objects)
{
    if (m_Ended)
        return;
    m_Owner->commands.push_back(Command{op, std::move(args), std::move(objects)});
}

void CommandEncoder::endEncoding()
{
    if (m_Ended)
        return;
    OnEnd();
    Record("endEncoding");
    m_Ended = true;
    m_Owner->m_EncoderOpen = false;
}

RenderCommandEncoder::RenderCommandEncoder(CommandBuffer* owner, const RenderPassDescriptor& pass) : CommandEncoder(owner, "render"), m_Pass(pass)
{
    // The load actions run as the pass begins.
    for (uint32_t i = 0; i < 8; ++i)
    {
        const RenderPassColorAttachmentDescriptor& a = m_Pass.colorAttachments[i];
        if (!a.texture)
            continue;
        ApplyLoad(a.texture.Get(), a.level, a.slice, a.depthPlane, a.loadAction, ClearPixel(a.texture->pixelFormat(), a.clearColor));
        Record("colorAttachment", Nums({double(i), double(a.loadAction), double(a.storeAction), a.clearColor[0], a.clearColor[1], a.clearColor[2],
                                        a.clearColor[3], double(a.level), double(a.slice), double(a.depthPlane)}),
               {a.texture, a.resolveTexture});
    }
    const RenderPassDepthAttachmentDescriptor& d = m_Pass.depthAttachment;
    if (d.texture)
    {
        float depth = static_cast<float>(d.clearDepth);
        std::vector<uint8_t> pixel(4);
        std::memcpy(pixel.data(), &depth, 4);
        ApplyLoad(d.texture.Get(), d.level, d.slice, d.depthPlane, d.loadAction, pixel);
        Record("depthAttachment", Nums({double(d.loadAction), double(d.storeAction), d.clearDepth}), {d.texture, d.resolveTexture});
    }
    const RenderPassStencilAttachmentDescriptor& s = m_Pass.stencilAttachment;
    if (s.texture)
    {
        ApplyLoad(s.texture.Get(), s.level, s.slice, s.depthPlane, s.loadAction, {static_cast<uint8_t>(s.clearStencil)});
        Record("stencilAttachment", Nums({double(s.loadAction), double(s.storeAction), double(s.clearStencil)}), {s.texture, s.resolveTexture});
    }
}

namespace
{
// Store actions at the end of a pass: a resolve copies the (single stored) sample into the resolve
// texture; don't-care leaves poison behind.
void ApplyStore(const RenderPassAttachmentDescriptor& a)
{
    if (!a.texture)
        return;
    if ((a.storeAction == StoreActionMultisampleResolve || a.storeAction == StoreActionStoreAndMultisampleResolve) && a.resolveTexture)
    {
        const std::vector<uint8_t>& from = a.texture->Image(a.level, a.slice);
        std::vector<uint8_t>& to = a.resolveTexture->Image(a.resolveLevel, a.resolveSlice);
        if (from.size() == to.size())
            to = from;
    }
    if (a.storeAction == StoreActionDontCare || a.storeAction == StoreActionMultisampleResolve)
    {
        const size_t bytes = GetPixelFormatLayout(a.texture->pixelFormat()).bytesPerBlock;
        std::vector<uint8_t> poison(bytes, kPoison);
        a.texture->Fill(a.level, a.slice, a.depthPlane, poison.data(), poison.size());
    }
}
} // namespace

void RenderCommandEncoder::OnEnd()
{
    for (const RenderPassColorAttachmentDescriptor& a : m_Pass.colorAttachments)
        ApplyStore(a);
    ApplyStore(m_Pass.depthAttachment);
    ApplyStore(m_Pass.stencilAttachment);
}

void RenderCommandEncoder::setRenderPipelineState(RenderPipelineState* s) { Record("setRenderPipelineState", {}, {Share<Object>(s)}); }
void RenderCommandEncoder::setDepthStencilState(DepthStencilState* s) { Record("setDepthStencilState", {}, {Share<Object>(s)}); }
void RenderCommandEncoder::setStencilReferenceValue(uint32_t v) { Record("setStencilReferenceValue", Nums({double(v)})); }
void RenderCommandEncoder::setViewport(double x, double y, double w, double h, double zn, double zf) { Record("setViewport", Nums({x, y, w, h, zn, zf})); }
void RenderCommandEncoder::setScissorRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h) { Record("setScissorRect", Nums({double(x), double(y), double(w), double(h)})); }
void RenderCommandEncoder::setCullMode(uint32_t m) { Record("setCullMode", Nums({double(m)})); }
void RenderCommandEncoder::setFrontFacingWinding(uint32_t w) { Record("setFrontFacingWinding", Nums({double(w)})); }
void RenderCommandEncoder::setDepthBias(float b, float s, float c) { Record("setDepthBias", Nums({b, s, c})); }
void RenderCommandEncoder::setDepthClipMode(uint32_t m) { Record("setDepthClipMode", Nums({double(m)})); }
void RenderCommandEncoder::setTriangleFillMode(uint32_t m) { Record("setTriangleFillMode", Nums({double(m)})); }

void RenderCommandEncoder::setBuffer(int stage, Buffer* b, size_t offset, uint32_t index)
{
    Record(stage == 1 ? "setVertexBuffer" : "setFragmentBuffer", Nums({double(offset), double(index)}), {Share<Object>(b)});
}

void RenderCommandEncoder::setBuffers(int stage, Buffer* const* buffers, const size_t* offsets, uint32_t first, uint32_t count)
{
    std::vector<double> args = {double(first), double(count)};
    std::vector<Ref<Object>> objects;
    for (uint32_t i = 0; i < count; ++i)
    {
        args.push_back(double(offsets[i]));
        objects.push_back(Share<Object>(buffers[i]));
    }
    Record(stage == 1 ? "setVertexBuffers" : "setFragmentBuffers", std::move(args), std::move(objects));
}

void RenderCommandEncoder::setBufferOffset(int stage, size_t offset, uint32_t index)
{
    Record(stage == 1 ? "setVertexBufferOffset" : "setFragmentBufferOffset", Nums({double(offset), double(index)}));
}

void RenderCommandEncoder::setTexture(int stage, Texture* t, uint32_t index)
{
    Record(stage == 1 ? "setVertexTexture" : "setFragmentTexture", Nums({double(index)}), {Share<Object>(t)});
}

void RenderCommandEncoder::setTextures(int stage, Texture* const* textures, uint32_t first, uint32_t count)
{
    std::vector<Ref<Object>> objects;
    for (uint32_t i = 0; i < count; ++i)
        objects.push_back(Share<Object>(textures[i]));
    Record(stage == 1 ? "setVertexTextures" : "setFragmentTextures", Nums({double(first), double(count)}), std::move(objects));
}

void RenderCommandEncoder::setSamplerState(int stage, SamplerState* s, uint32_t index)
{
    Record(stage == 1 ? "setVertexSamplerState" : "setFragmentSamplerState", Nums({double(index)}), {Share<Object>(s)});
}

void RenderCommandEncoder::setSamplerStates(int stage, SamplerState* const* samplers, uint32_t first, uint32_t count)
{
    std::vector<Ref<Object>> objects;
    for (uint32_t i = 0; i < count; ++i)
        objects.push_back(Share<Object>(samplers[i]));
    Record(stage == 1 ? "setVertexSamplerStates" : "setFragmentSamplerStates", Nums({double(first), double(count)}), std::move(objects));
}

void RenderCommandEncoder::drawPrimitives(uint32_t type, uint32_t start, uint32_t count, uint32_t instances)
{
    Record("drawPrimitives", Nums({double(type), double(start), double(count), double(instances)}));
}

void RenderCommandEncoder::drawIndexedPrimitives(uint32_t type, uint32_t count, uint32_t indexType, Buffer* ib, size_t offset, uint32_t instances)
{
    Record("drawIndexedPrimitives", Nums({double(type), double(count), double(indexType), double(offset), double(instances)}), {Share<Object>(ib)});
}

void RenderCommandEncoder::drawPrimitivesIndirect(uint32_t type, Buffer* args, size_t offset)
{
    Record("drawPrimitivesIndirect", Nums({double(type), double(offset)}), {Share<Object>(args)});
}

void RenderCommandEncoder::drawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, Buffer* ib, size_t indexOffset, Buffer* args, size_t offset)
{
    Record("drawIndexedPrimitivesIndirect", Nums({double(type), double(indexType), double(indexOffset), double(offset)}), {Share<Object>(ib), Share<Object>(args)});
}

void RenderCommandEncoder::drawPatches(uint32_t controlPoints, uint32_t start, uint32_t count, uint32_t instances, uint32_t baseInstance)
{
    Record("drawPatches", Nums({double(controlPoints), double(start), double(count), double(instances), double(baseInstance)}));
}

void RenderCommandEncoder::setTessellationFactorBuffer(Buffer* b, size_t offset, uint32_t stride)
{
    Record("setTessellationFactorBuffer", Nums({double(offset), double(stride)}), {Share<Object>(b)});
}

void RenderCommandEncoder::setTessellationFactorScale(float scale) { Record("setTessellationFactorScale", Nums({scale})); }

void RenderCommandEncoder::setColorStoreAction(uint32_t action, uint32_t index)
{
    if (index < 8)
        m_Pass.colorAttachments[index].storeAction = action;
    Record("setColorStoreAction", Nums({double(action), double(index)}));
}

void RenderCommandEncoder::setDepthStoreAction(uint32_t action)
{
    m_Pass.depthAttachment.storeAction = action;
    Record("setDepthStoreAction", Nums({double(action)}));
}

void RenderCommandEncoder::setStencilStoreAction(uint32_t action)
{
    m_Pass.stencilAttachment.storeAction = action;
    Record("setStencilStoreAction", Nums({double(action)}));
}

void ComputeCommandEncoder::setComputePipelineState(ComputePipelineState* s) { Record("setComputePipelineState", {}, {Share<Object>(s)}); }
void ComputeCommandEncoder::setBuffer(Buffer* b, size_t offset, uint32_t index) { Record("setBuffer", Nums({double(offset), double(index)}), {Share<Object>(b)}); }

void ComputeCommandEncoder::setBuffers(Buffer* const* buffers, const size_t* offsets, uint32_t first, uint32_t count)
{
    std::vector<double> args = {double(first), double(count)};
    std::vector<Ref<Object>> objects;
    for (uint32_t i = 0; i < count; ++i)
    {
        args.push_back(double(offsets[i]));
        objects.push_back(Share<Object>(buffers[i]));
    }
    Record("setBuffers", std::move(args), std::move(objects));
}

void ComputeCommandEncoder::setBufferOffset(size_t offset, uint32_t index) { Record("setBufferOffset", Nums({double(offset), double(index)})); }
void ComputeCommandEncoder::setTexture(Texture* t, uint32_t index) { Record("setTexture", Nums({double(index)}), {Share<Object>(t)}); }

void ComputeCommandEncoder::setTextures(Texture* const* textures, uint32_t first, uint32_t count)
{
    std::vector<Ref<Object>> objects;
    for (uint32_t i = 0; i < count; ++i)
        objects.push_back(Share<Object>(textures[i]));
    Record("setTextures", Nums({double(first), double(count)}), std::move(objects));
}

void ComputeCommandEncoder::setSamplerState(SamplerState* s, uint32_t index) { Record("setSamplerState", Nums({double(index)}), {Share<Object>(s)}); }

void ComputeCommandEncoder::setSamplerStates(SamplerState* const* samplers, uint32_t first, uint32_t count)
{
    std::vector<Ref<Object>> objects;
    for (uint32_t i = 0; i < count; ++i)
        objects.push_back(Share<Object>(samplers[i]));
    Record("setSamplerStates", Nums({double(first), double(count)}), std::move(objects));
}

void ComputeCommandEncoder::setStageInRegion(const Region& r)
{
    Record("setStageInRegion", Nums({double(r.origin.x), double(r.origin.y), double(r.origin.z), double(r.size.width), double(r.size.height), double(r.size.depth)}));
}

void ComputeCommandEncoder::dispatchThreadgroups(Size g, Size t)
{
    Record("dispatchThreadgroups", Nums({double(g.width), double(g.height), double(g.depth), double(t.width), double(t.height), double(t.depth)}));
}

void ComputeCommandEncoder::dispatchThreadgroupsIndirect(Buffer* args, size_t offset, Size t)
{
    Record("dispatchThreadgroupsIndirect", Nums({double(offset), double(t.width), double(t.height), double(t.depth)}), {Share<Object>(args)});
}

void BlitCommandEncoder::copyBuffer(Buffer* s, size_t so, Buffer* d, size_t dof, size_t size)
{
    Record("copyBuffer", Nums({double(so), double(dof), double(size)}), {Share<Object>(s), Share<Object>(d)});
    if (s == nullptr || d == nullptr || so + size > s->length() || dof + size > d->length())
        return;
    std::memmove(d->Bytes().data() + dof, s->Bytes().data() + so, size);
}

void BlitCommandEncoder::copyTexture(Texture* s, uint32_t ss, uint32_t sl, Origin so, Size size, Texture* d, uint32_t ds, uint32_t dl, Origin dorig)
{
    Record("copyTexture", Nums({double(ss), double(sl), double(so.x), double(so.y), double(so.z), double(size.width), double(size.height),
                                double(size.depth), double(ds), double(dl), double(dorig.x), double(dorig.y), double(dorig.z)}),
           {Share<Object>(s), Share<Object>(d)});
    if (s == nullptr || d == nullptr || GetPixelFormatLayout(s->pixelFormat()).bytesPerBlock != GetPixelFormatLayout(d->pixelFormat()).bytesPerBlock)
        return;
    PixelFormatLayout l = GetPixelFormatLayout(s->pixelFormat());
    const size_t rows = (size.height + l.blockHeight - 1) / l.blockHeight;
    const size_t rowBytes = (size.width + l.blockWidth - 1) / l.blockWidth * l.bytesPerBlock;
    std::vector<uint8_t> temp(rowBytes * rows * size.depth);
    if (temp.empty())
        return;
    s->getBytes(temp.data(), rowBytes, rowBytes * rows, Region{so, size}, sl, ss);
    d->replaceRegion(Region{dorig, size}, dl, ds, temp.data(), rowBytes, rowBytes * rows);
}

void BlitCommandEncoder::copyTextureToBuffer(Texture* s, uint32_t ss, uint32_t sl, Origin so, Size size, Buffer* d, size_t dof, size_t bpr, size_t bpi)
{
    Record("copyTextureToBuffer", Nums({double(ss), double(sl), double(so.x), double(so.y), double(so.z), double(size.width), double(size.height),
                                        double(size.depth), double(dof), double(bpr), double(bpi)}),
           {Share<Object>(s), Share<Object>(d)});
    if (s == nullptr || d == nullptr || bpi * size.depth + dof > d->length())
        return;
    s->getBytes(d->Bytes().data() + dof, bpr, bpi, Region{so, size}, sl, ss);
}

void BlitCommandEncoder::copyBufferToTexture(Buffer* s, size_t so, size_t bpr, size_t bpi, Size size, Texture* d, uint32_t ds, uint32_t dl, Origin dorig)
{
    Record("copyBufferToTexture", Nums({double(so), double(bpr), double(bpi), double(size.width), double(size.height), double(size.depth), double(ds),
                                        double(dl), double(dorig.x), double(dorig.y), double(dorig.z)}),
           {Share<Object>(s), Share<Object>(d)});
    if (s == nullptr || d == nullptr || so + bpi * size.depth > s->length())
        return;
    d->replaceRegion(Region{dorig, size}, dl, ds, s->Bytes().data() + so, bpr, bpi);
}

void BlitCommandEncoder::generateMipmaps(Texture* t)
{
    Record("generateMipmaps", {}, {Share<Object>(t)});
    if (t == nullptr)
        return;
    PixelFormatLayout l = GetPixelFormatLayout(t->pixelFormat());
    if (l.bytesPerBlock == 0 || l.blockWidth != 1)
        return;
    for (uint32_t s = 0; s < t->SliceCount(); ++s)
        for (uint32_t m = 1; m < t->mipmapLevelCount(); ++m)
        {
            const std::vector<uint8_t>& above = t->Image(m - 1, s);
            std::vector<uint8_t>& level = t->Image(m, s);
            const uint32_t w = t->LevelWidth(m), h = t->LevelHeight(m), aw = t->LevelWidth(m - 1), ah = t->LevelHeight(m - 1);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    std::memcpy(&level[(static_cast<size_t>(y) * w + x) * l.bytesPerBlock],
                                &above[(static_cast<size_t>(std::min(y * 2, ah - 1)) * aw + std::min(x * 2, aw - 1)) * l.bytesPerBlock], l.bytesPerBlock);
        }
}

void BlitCommandEncoder::fillBuffer(Buffer* b, size_t offset, size_t length, uint8_t value)
{
    Record("fillBuffer", Nums({double(offset), double(length), double(value)}), {Share<Object>(b)});
    if (b != nullptr && offset + length <= b->length())
        std::memset(b->Bytes().data() + offset, value, length);
}

// ---- command buffers and the timeline ----
CommandBuffer::CommandBuffer(Device* device, CommandQueue* queue) : m_Device(device), m_Queue(queue) {}

void CommandBuffer::enqueue()
{
    if (status() != CommandBufferStatusNotEnqueued)
        return;
    m_Status.store(CommandBufferStatusEnqueued, std::memory_order_release);
    m_Device->GetTimeline().Enqueue(this);
}

void CommandBuffer::commit()
{
    enqueue();
    if (status() != CommandBufferStatusEnqueued)
        return;
    m_Status.store(CommandBufferStatusCommitted, std::memory_order_release);
    m_Device->GetTimeline().Committed(this);
}

void CommandBuffer::waitUntilScheduled() { m_Device->GetTimeline().RunUntil(this, CommandBufferStatusScheduled); }
void CommandBuffer::waitUntilCompleted() { m_Device->GetTimeline().RunUntil(this, CommandBufferStatusCompleted); }
void CommandBuffer::addScheduledHandler(CommandBufferHandler h) { m_Scheduled.push_back(std::move(h)); }
void CommandBuffer::addCompletedHandler(CommandBufferHandler h) { m_Completed.push_back(std::move(h)); }

Ref<RenderCommandEncoder> CommandBuffer::renderCommandEncoder(const RenderPassDescriptor& pass)
{
    if (m_EncoderOpen || status() >= CommandBufferStatusCommitted)
        return nullptr;
    return Ref<RenderCommandEncoder>::Adopt(new RenderCommandEncoder(this, pass));
}

Ref<ComputeCommandEncoder> CommandBuffer::computeCommandEncoder()
{
    if (m_EncoderOpen || status() >= CommandBufferStatusCommitted)
        return nullptr;
    return Ref<ComputeCommandEncoder>::Adopt(new ComputeCommandEncoder(this));
}

Ref<BlitCommandEncoder> CommandBuffer::blitCommandEncoder()
{
    if (m_EncoderOpen || status() >= CommandBufferStatusCommitted)
        return nullptr;
    return Ref<BlitCommandEncoder>::Adopt(new BlitCommandEncoder(this));
}

Ref<CommandBuffer> CommandQueue::commandBuffer() { return Ref<CommandBuffer>::Adopt(new CommandBuffer(m_Device, this)); }

void Timeline::SetAutoComplete(bool on)
{
    m_Auto = on;
    if (on)
        CompleteAll();
}

void Timeline::Enqueue(CommandBuffer* buffer)
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    buffer->m_EnqueueSerial = ++m_Serial;
    m_Queue.push_back(Share(buffer));
}

void Timeline::Committed(CommandBuffer* buffer)
{
    if (m_KeepHistory)
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        m_History.push_back(Share(buffer));
    }
    if (m_Auto)
        CompleteAll();
}

bool Timeline::CompleteNext()
{
    // One buffer runs at a time; handlers run outside the queue lock, so they may enqueue work.
    std::lock_guard<std::mutex> run(m_RunMutex);
    Ref<CommandBuffer> buffer;
    {
        std::lock_guard<std::mutex> guard(m_Mutex);
        if (m_Queue.empty() || m_Queue.front()->status() != CommandBufferStatusCommitted)
            return false;
        buffer = m_Queue.front();
        m_Queue.pop_front();
        buffer->m_GPUStart = m_Clock;
        m_Clock += 0.001;
        buffer->m_GPUEnd = m_Clock;
    }
    buffer->m_Status.store(CommandBufferStatusScheduled, std::memory_order_release);
    for (CommandBufferHandler& h : buffer->m_Scheduled)
        h(buffer.Get());
    buffer->m_Status.store(CommandBufferStatusCompleted, std::memory_order_release);
    std::vector<CommandBufferHandler> handlers;
    handlers.swap(buffer->m_Completed);
    for (CommandBufferHandler& h : handlers)
        h(buffer.Get());
    return true;
}

int Timeline::CompleteAll()
{
    int n = 0;
    while (CompleteNext())
        ++n;
    return n;
}

int Timeline::PendingCount()
{
    std::lock_guard<std::mutex> guard(m_Mutex);
    return static_cast<int>(m_Queue.size());
}

void Timeline::RunUntil(CommandBuffer* buffer, uint32_t status)
{
    while (buffer->status() < status)
    {
        if (buffer->status() < CommandBufferStatusCommitted)
            return;
        if (!CompleteNext())
        {
            // Another thread is running the buffer or an earlier buffer is not committed yet.
            if (buffer->status() >= status)
                return;
            std::this_thread::yield();
        }
    }
}

// ---- heaps ----
Ref<Buffer> Heap::newBuffer(size_t length, uint32_t options)
{
    size_t aligned = (length + 255) & ~size_t(255);
    if (m_Used + aligned > m_Size)
        return nullptr;
    m_Used += aligned;
    ++m_Device->buffersCreated;
    return Ref<Buffer>::Adopt(new Buffer(length, options, this));
}

// ---- the device ----
Device::Device(DeviceConfiguration config) : m_Config(std::move(config)) {}

Device::~Device()
{
    m_Timeline.CompleteAll();
}

bool Device::supportsFeatureSet(uint32_t f) const
{
    for (uint32_t v : m_Config.featureSets)
        if (v == f)
            return true;
    return false;
}

bool Device::supportsTextureSampleCount(uint32_t n) const
{
    for (uint32_t v : m_Config.sampleCounts)
        if (v == n)
            return true;
    return false;
}

Ref<CommandQueue> Device::newCommandQueue() { return Ref<CommandQueue>::Adopt(new CommandQueue(this)); }

Ref<Buffer> Device::newBuffer(size_t length, uint32_t options)
{
    if (length == 0)
        return nullptr;
    ++buffersCreated;
    return Ref<Buffer>::Adopt(new Buffer(length, options, nullptr));
}

Ref<Buffer> Device::newBuffer(const void* bytes, size_t length, uint32_t options)
{
    Ref<Buffer> b = newBuffer(length, options);
    if (b && bytes != nullptr)
        std::memcpy(b->Bytes().data(), bytes, length);
    return b;
}

Ref<Texture> Device::newTexture(const TextureDescriptor& d)
{
    if (d.width == 0 || d.height == 0 || d.depth == 0 || d.mipmapLevelCount == 0 || GetPixelFormatLayout(d.pixelFormat).bytesPerBlock == 0)
        return nullptr;
    ++texturesCreated;
    return Ref<Texture>::Adopt(new Texture(d));
}

Ref<SamplerState> Device::newSamplerState(const SamplerDescriptor& d) { return Ref<SamplerState>::Adopt(new SamplerState(d)); }
Ref<DepthStencilState> Device::newDepthStencilState(const DepthStencilDescriptor& d) { return Ref<DepthStencilState>::Adopt(new DepthStencilState(d)); }

Ref<RenderPipelineState> Device::newRenderPipelineState(const RenderPipelineDescriptor& d, Ref<Error>& error)
{
    error = nullptr;
    auto fail = [&](const std::string& what, const std::string& why) {
        error = Ref<Error>::Adopt(new Error(what, why));
        return Ref<RenderPipelineState>();
    };
    if (!d.vertexFunction)
        return fail("Render pipeline descriptor validation failed", "vertexFunction must not be nil.");
    if (d.vertexFunction->functionType != FunctionTypeVertex)
        return fail("Render pipeline descriptor validation failed", "vertexFunction is not a vertex function.");
    if (d.fragmentFunction && d.fragmentFunction->functionType != FunctionTypeFragment)
        return fail("Render pipeline descriptor validation failed", "fragmentFunction is not a fragment function.");
    for (const std::string& name : m_Config.failingPipelines)
        if (name == d.label || name == d.vertexFunction->name)
            return fail("Compiler failed to build request", "The pipeline was configured to fail.");
    bool anyTarget = d.depthAttachmentPixelFormat != 0 || d.stencilAttachmentPixelFormat != 0;
    for (size_t i = 0; i < d.colorAttachments.size(); ++i)
    {
        const RenderPipelineColorAttachmentDescriptor& c = d.colorAttachments[i];
        if (c.pixelFormat == 0)
            continue;
        anyTarget = true;
        if (!IsColorRenderablePixelFormat(c.pixelFormat))
            return fail("Render pipeline descriptor validation failed", "Color attachment " + std::to_string(i) + " has a pixel format that is not renderable.");
        if (c.blendingEnabled && !IsBlendablePixelFormat(c.pixelFormat))
            return fail("Render pipeline descriptor validation failed", "Blending is enabled on a pixel format that is not blendable.");
    }
    if (d.depthAttachmentPixelFormat != 0 && d.depthAttachmentPixelFormat != PixelFormatDepth32Float)
        return fail("Render pipeline descriptor validation failed", "depthAttachmentPixelFormat is not a depth format.");
    if (d.stencilAttachmentPixelFormat != 0 && d.stencilAttachmentPixelFormat != PixelFormatStencil8)
        return fail("Render pipeline descriptor validation failed", "stencilAttachmentPixelFormat is not a stencil format.");
    if (!anyTarget && d.fragmentFunction)
        return fail("Render pipeline descriptor validation failed", "No render targets were set.");
    if (!d.vertexFunction->vertexAttributes.empty() && d.vertexFunction->patchType == PatchTypeNone)
    {
        if (!d.hasVertexDescriptor)
            return fail("Render pipeline descriptor validation failed", "Vertex function has input attributes but no vertex descriptor was set.");
        for (const VertexAttribute& a : d.vertexFunction->vertexAttributes)
            if (a.attributeIndex >= 31 || d.vertexDescriptor.attributes[a.attributeIndex].format == 0)
                return fail("Render pipeline descriptor validation failed",
                            "Vertex attribute " + a.name + "(" + std::to_string(a.attributeIndex) + ") is missing from the vertex descriptor.");
    }
    ++pipelinesCreated;
    return Ref<RenderPipelineState>::Adopt(new RenderPipelineState(d));
}

Ref<ComputePipelineState> Device::newComputePipelineState(const ComputePipelineDescriptor& d, Ref<Error>& error)
{
    Ref<ComputePipelineState> state = newComputePipelineState(d.computeFunction.Get(), error);
    if (state)
    {
        state->stageInput = d.stageInputDescriptor;
        state->label = d.label;
    }
    return state;
}

Ref<ComputePipelineState> Device::newComputePipelineState(Function* f, Ref<Error>& error)
{
    error = nullptr;
    if (f == nullptr || f->functionType != FunctionTypeKernel)
    {
        error = Ref<Error>::Adopt(new Error("Compute pipeline validation failed", "computeFunction must be a kernel function."));
        return nullptr;
    }
    for (const std::string& name : m_Config.failingPipelines)
        if (name == f->name)
        {
            error = Ref<Error>::Adopt(new Error("Compiler failed to build request", "The pipeline was configured to fail."));
            return nullptr;
        }
    Ref<ComputePipelineState> s = Ref<ComputePipelineState>::Adopt(new ComputePipelineState());
    s->function = Share(f);
    s->maxTotalThreadsPerThreadgroup = m_Config.maxTotalThreadsPerThreadgroup;
    ++pipelinesCreated;
    return s;
}

Ref<Heap> Device::newHeap(const HeapDescriptor& d)
{
    if (!m_Config.heaps || d.size == 0)
        return nullptr;
    return Ref<Heap>::Adopt(new Heap(this, d.size));
}

Ref<Fence> Device::newFence() { return Ref<Fence>::Adopt(new Fence()); }

// ---- the display ----
DisplaySurface::DisplaySurface(Device* device, uint32_t width, uint32_t height, uint32_t format)
    : m_Device(device), m_Width(width), m_Height(height), m_Format(format)
{
    m_Queue = device->newCommandQueue();
    m_SecondQueue = device->newCommandQueue();
}

Ref<Drawable> DisplaySurface::nextDrawable()
{
    if (!drawablesAvailable)
        return nullptr;
    // Three drawables in turn, as a layer keeps them.
    if (m_Textures.empty())
    {
        TextureDescriptor d;
        d.pixelFormat = m_Format;
        d.width = m_Width;
        d.height = m_Height;
        d.usage = TextureUsageRenderTarget;
        for (int i = 0; i < 3; ++i)
            m_Textures.push_back(m_Device->newTexture(d));
    }
    Ref<Drawable> drawable = Ref<Drawable>::Adopt(new Drawable());
    drawable->texture = m_Textures[m_Next];
    drawable->layer = this;
    m_Next = (m_Next + 1) % m_Textures.size();
    ++drawablesHandedOut;
    return drawable;
}

void DisplaySurface::present(Drawable* drawable)
{
    if (drawable == nullptr)
        return;
    m_Presented = drawable->texture;
    ++presentCount;
}

void DisplaySurface::setPixelFormat(uint32_t format)
{
    if (format == m_Format)
        return;
    m_Format = format;
    m_Textures.clear();
    m_Next = 0;
}

void DisplaySurface::setDrawableSize(uint32_t width, uint32_t height)
{
    if (width == m_Width && height == m_Height)
        return;
    m_Width = width;
    m_Height = height;
    m_Textures.clear();
    m_Next = 0;
}

void CommandBuffer::presentDrawable(Drawable* drawable)
{
    if (drawable == nullptr)
        return;
    Command c;
    c.op = "presentDrawable";
    c.objects.push_back(Share<Object>(drawable));
    commands.push_back(std::move(c));
    Ref<Drawable> held = Share(drawable);
    addCompletedHandler([held](CommandBuffer*) {
        if (held->layer != nullptr)
            held->layer->present(held.Get());
    });
}

void RunInAutoreleasePool(const std::function<void()>& f)
{
    f();
}
} // namespace mtl
