#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/GfxDevice/metal/MetalCaps.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"
#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::mutex g_VertexProgramsMutex;
std::set<GpuProgramMetal*>& VertexPrograms()
{
    static std::set<GpuProgramMetal*> programs;
    return programs;
}

uint16_t FloatToHalf(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((x >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = x & 0x7FFFFFu;
    if (((x >> 23) & 0xFF) == 0xFF)
        return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    if (exponent <= 0)
    {
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        const uint32_t m = mantissa | 0x800000u;
        return static_cast<uint16_t>(sign | (m >> (14 - exponent)));
    }
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}
} // namespace

GpuProgramMetal::GpuProgramMetal() = default;

GpuProgramMetal::~GpuProgramMetal()
{
    {
        std::lock_guard<std::mutex> guard(g_VertexProgramsMutex);
        VertexPrograms().erase(this);
        // Vertex programs keep pipelines keyed by this program: a later program at the same address
        // must not find them.
        for (GpuProgramMetal* v : VertexPrograms())
            v->PurgeFragmentProgram(this);
    }
    std::lock_guard<std::recursive_mutex> guard(m_PipelineMutex);
    m_Pipelines.clear();
}

mtl::Ref<mtl::Library> CompileMetalLibrary(const char* source, size_t length, uint64_t key)
{
    mtl::Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    std::string text(source, length);
    mtl::CompileOptions options;
    options.fastMathEnabled = text.find("VIVOV_DISABLE_FASTMATH") == std::string::npos;
    if (key != GpuProgramMetal::kNoRemap)
    {
        const uint32_t in = static_cast<uint32_t>(key), out = static_cast<uint32_t>(key >> 32);
        char defines[160];
        std::snprintf(defines, sizeof defines, "#define XLT_REMAP_I {%d,%d,%d,%d,%d,%d,%d,%d}\n#define XLT_REMAP_O {%d,%d,%d,%d,%d,%d,%d,%d}", in & 15,
                      (in >> 4) & 15, (in >> 8) & 15, (in >> 12) & 15, (in >> 16) & 15, (in >> 20) & 15, (in >> 24) & 15, (in >> 28) & 15, out & 15,
                      (out >> 4) & 15, (out >> 8) & 15, (out >> 12) & 15, (out >> 16) & 15, (out >> 20) & 15, (out >> 24) & 15, (out >> 28) & 15);
        text = std::string(defines) + "\n" + text;
    }
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::Library> library = device->newLibraryWithSource(text, options, error);
    if (!library)
    {
        const std::string description = error && !error->localizedDescription.empty() ? error->localizedDescription : "<unknown>";
        const std::string reason = error ? error->localizedFailureReason : "";
        PrintConsole("%s\n%s\n\n", description.c_str(), reason.c_str());
        PrintConsoleLongText(text.c_str());
    }
    return library;
}

mtl::Ref<mtl::Function> GetMetalEntryPoint(mtl::Library* library, const std::string& name)
{
    mtl::Ref<mtl::Function> f = library != nullptr ? library->newFunctionWithName(name) : mtl::Ref<mtl::Function>();
    if (!f)
        PrintConsole("Metal: Failed to get shader entry point '%s'\n", name.c_str());
    return f;
}

mtl::Function* GpuProgramMetal::GetFunction(uint64_t key)
{
    auto it = m_Functions.find(key);
    if (it != m_Functions.end())
        return it->second.Get();
    if (source.empty())
        return nullptr;
    mtl::Ref<mtl::Library> library = CompileMetalLibrary(source.data(), source.size(), key);
    if (!library)
        return nullptr;
    mtl::Ref<mtl::Function> f = GetMetalEntryPoint(library.Get(), entryName);
    if (!f)
        return nullptr;
    m_Functions[key] = f;
    if (stageKind == 1 && GetGraphicsCapsMetal().tessellation && f->patchType != mtl::PatchTypeNone)
    {
        patchType = f->patchType;
        controlPoints = f->patchControlPointCount;
        if (patchesPerThreadgroup == 0)
            patchesPerThreadgroup = controlPoints > 0 ? 32 / static_cast<uint32_t>(controlPoints) : 0;
        if (maxTessellationFactor == 0)
            maxTessellationFactor = 64;
        else if ((maxTessellationFactor & 1) != 0)
            ++maxTessellationFactor;
        if (mtl::Ref<mtl::Function> kernel = library->newFunctionWithName("patchKernel"))
        {
            m_PatchKernel = kernel;
            factorStepFunction = 1;
        }
    }
    return f.Get();
}

bool GpuProgramMetal::CreateFromSource(int kind, const char* text, size_t length, const std::string& entry)
{
    stageKind = kind == 1 ? 1 : 2;
    m_Kind = stageKind == 1 ? kShaderVertex : kShaderFragment;
    source.assign(text, length);
    entryName = entry;
    if (stageKind == 1)
    {
        std::lock_guard<std::mutex> guard(g_VertexProgramsMutex);
        VertexPrograms().insert(this);
    }
    return GetFunction(kNoRemap) != nullptr;
}

bool GpuProgramMetal::CreateFromShaderKitSource(int32_t programType, const std::string& entry, const char* text, size_t length)
{
    programKind = programType == 23 ? 1 : 2;
    if (!CreateFromSource(programType == 23 ? 1 : 2, text, length, entry))
        failed = true;
    m_Kind = programType == 23 ? kShaderVertex : kShaderFragment;
    return !failed;
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const std::string& code)
{
    GpuProgramMetal* p = new GpuProgramMetal();
    const size_t length = code.size();
    if (length < 4)
        return p;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(code.data());
    auto word = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= length)
            std::memcpy(&v, bytes + at, 4);
        return v;
    };
    uint32_t entryOffset = 4;
    uint32_t sourceOffset = word(0);
    if (word(0) == 0xF00DCAFE)
    {
        if (length < 32)
            return p;
        entryOffset = word(4);
        p->version = word(8);
        sourceOffset = word(12);
        p->partitionMode = word(16);
        p->windingOrder = word(20);
        p->maxTessellationFactor = word(24);
        p->patchesPerThreadgroup = word(28);
        p->tessellationBufferIndex = p->version >= 2 ? word(32) : 0;
        p->entryNameOffset = entryOffset;
    }
    p->sourceOffset = sourceOffset;
    if (sourceOffset >= length || entryOffset >= length)
        return p;
    // The entry name must end inside the code bytes.
    const void* end = std::memchr(bytes + entryOffset, 0, length - entryOffset);
    if (end == nullptr)
    {
        ErrorString("Metal: shader entry name is not terminated");
        p->failed = true;
        return p;
    }
    const std::string entry(reinterpret_cast<const char*>(bytes + entryOffset));
    p->CreateFromShaderKitSource(programType, entry, reinterpret_cast<const char*>(bytes + sourceOffset), length - sourceOffset);
    return p;
}

void GpuProgramMetal::PurgeFragmentProgram(const GpuProgramMetal* fragment)
{
    std::lock_guard<std::recursive_mutex> guard(m_PipelineMutex);
    for (auto it = m_Pipelines.begin(); it != m_Pipelines.end();)
    {
        metal::PipeKey key;
        std::memcpy(&key, it->first.data(), sizeof key);
        if (key.fragmentProgram == fragment)
            it = m_Pipelines.erase(it);
        else
            ++it;
    }
}

size_t GpuProgramMetal::PipelineCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_PipelineMutex);
    return m_Pipelines.size();
}

mtl::RenderPipelineState* GpuProgramMetal::GetRenderPipelineState(GfxDeviceMetalBase& device, const metal::PipeKey& key)
{
    std::vector<uint8_t> bytes(sizeof key);
    std::memcpy(bytes.data(), &key, sizeof key);
    std::lock_guard<std::recursive_mutex> guard(m_PipelineMutex);
    auto it = m_Pipelines.find(bytes);
    if (it != m_Pipelines.end())
        return it->second.Get();
    mtl::Ref<mtl::RenderPipelineState> state = CreateRenderPipelineState(device, key);
    mtl::RenderPipelineState* raw = state.Get();
    m_Pipelines.emplace(std::move(bytes), std::move(state));
    return raw;
}

namespace
{
uint32_t BlendOp(uint8_t op) { return op <= 4 ? op : 0; }
uint32_t BlendFactor(uint8_t f)
{
    // Engine factors to Metal's: zero, one, dst colour, src colour, 1-dst colour, src alpha,
    // 1-src colour, dst alpha, 1-dst alpha, src alpha saturated, 1-src alpha.
    static const uint32_t kTable[11] = {0, 1, 6, 2, 7, 4, 3, 8, 9, 10, 5};
    return f <= 10 ? kTable[f] : 1;
}
} // namespace

mtl::Ref<mtl::RenderPipelineState> GpuProgramMetal::CreateRenderPipelineState(GfxDeviceMetalBase& device, const metal::PipeKey& key)
{
    if (key.vertexProgram == nullptr || key.fragmentProgram == nullptr)
        return nullptr;
    const MetalRenderPassFormatKey* format = device.GetRenderPassFormatKey(key.renderPassFormat);
    if (format == nullptr)
        return nullptr;
    auto* vertex = const_cast<GpuProgramMetal*>(key.vertexProgram);
    auto* fragment = const_cast<GpuProgramMetal*>(key.fragmentProgram);
    mtl::RenderPipelineDescriptor d;
    d.depthAttachmentPixelFormat = format->depthFormat;
    d.stencilAttachmentPixelFormat = format->stencilFormat;
    d.sampleCount = format->sampleCount;
    for (uint32_t i = 0; i < format->colorCount && i < 8; ++i)
    {
        mtl::RenderPipelineColorAttachmentDescriptor& a = d.colorAttachments[i];
        a.pixelFormat = format->colorFormats[i];
        if (a.pixelFormat == 0 || key.blendState == nullptr)
            continue;
        const GfxBlendState& blend = key.blendState->sourceState;
        const GfxRenderTargetBlend& e = blend.renderTarget[blend.separateMRTBlend ? i : 0];
        const bool isDefault = e.srcBlend == 1 && e.srcBlendAlpha == 1 && e.destBlend == 0 && e.destBlendAlpha == 0 && e.blendOp == 0 &&
                               e.blendOpAlpha == 0 && e.writeMask == 15;
        if (isDefault)
            continue;
        if (!IsMetalBlendableFormat(a.pixelFormat))
        {
            PrintConsole("Metal: Blending not supported for format %d\n", static_cast<int>(a.pixelFormat));
            continue;
        }
        a.blendingEnabled = true;
        a.rgbBlendOperation = BlendOp(e.blendOp);
        a.alphaBlendOperation = BlendOp(e.blendOpAlpha);
        a.sourceRGBBlendFactor = BlendFactor(e.srcBlend);
        a.destinationRGBBlendFactor = BlendFactor(e.destBlend);
        a.sourceAlphaBlendFactor = BlendFactor(e.srcBlendAlpha);
        a.destinationAlphaBlendFactor = BlendFactor(e.destBlendAlpha);
        a.writeMask = e.writeMask;
    }
    d.vertexFunction = mtl::Share(vertex->GetFunction(kNoRemap));
    d.fragmentFunction = mtl::Share(fragment->GetFunction(key.fragmentRemap));
    d.label = fragment->label;
    if (!d.vertexFunction)
        return nullptr;
    const uint32_t base = key.vertexBufferBase;
    if (key.vertexDeclaration == nullptr && !key.tessellated)
    {
        for (const mtl::VertexAttribute& a : d.vertexFunction->vertexAttributes)
            if (a.attributeIndex < 31)
                d.vertexDescriptor.attributes[a.attributeIndex] = {MetalVertexFormatForDataType(a.attributeType), 0, 0};
        if (!d.vertexFunction->vertexAttributes.empty())
            d.vertexDescriptor.layouts[0] = {16, 0, 0};
        d.hasVertexDescriptor = true;
    }
    else if (key.tessellated)
    {
        uint32_t offset = 0, largest = 1;
        for (const mtl::VertexAttribute& a : d.vertexFunction->vertexAttributes)
        {
            uint32_t vf = 0;
            const uint32_t size = std::max(1u, MetalDataTypeVertexLayout(a.attributeType, &vf));
            offset = (offset + size - 1) / size * size;
            if (a.attributeIndex < 31 && base < 31)
                d.vertexDescriptor.attributes[a.attributeIndex] = {vf, offset, base};
            offset += size;
            largest = std::max(largest, size);
        }
        const uint32_t stride = (offset + largest - 1) / largest * largest;
        if (stride != 0 && base < 31)
            d.vertexDescriptor.layouts[base] = {stride, 4, 1};
        vertex->controlPointStride = stride;
        d.hasVertexDescriptor = true;
        d.tessellationPartitionMode = vertex->partitionMode;
        d.maxTessellationFactor = std::min(vertex->maxTessellationFactor, 16u);
        d.tessellationFactorStepFunction = vertex->factorStepFunction;
        d.tessellationOutputWindingOrder = vertex->windingOrder;
    }
    else
    {
        const auto* declaration = static_cast<const VertexDeclarationMetal*>(key.vertexDeclaration);
        bool used[4] = {};
        const uint32_t mask = static_cast<uint32_t>(vertex->m_VertexChannelMask);
        for (int c = 0; c < kShaderChannelCount && (mask >> c) != 0; ++c)
        {
            if (((mask >> c) & 1) == 0)
                continue;
            const VertexChannelsInfo::Channel& ch = declaration->channels.channels[c];
            const int attribute = vertex->m_VertexInputMap[c];
            if (attribute < 0 || attribute >= 31 || ch.stream >= 4 || base + ch.stream >= 31)
                continue;
            d.vertexDescriptor.attributes[attribute] = {MetalVertexFormatForChannel(ch.format, ch.dimension), ch.offset, base + ch.stream};
            used[ch.stream] = true;
        }
        for (uint32_t s = 0; s < 4; ++s)
            if (used[s] && key.strides[s] != 255 && base + s < 31)
                d.vertexDescriptor.layouts[base + s] =
                    key.strides[s] != 0 ? mtl::VertexDescriptor::Layout{key.strides[s], 1, 1} : mtl::VertexDescriptor::Layout{16, 0, 0};
        d.hasVertexDescriptor = true;
    }
    mtl::Ref<mtl::Error> error;
    mtl::Ref<mtl::RenderPipelineState> state = device.MTLDevice().newRenderPipelineState(d, error);
    if (!state)
    {
        char message[1024];
        std::snprintf(message, sizeof message, "Metal: Error creating pipeline state (%s): %s\n%s", vertex->label.c_str(),
                      error ? error->localizedDescription.c_str() : "", error ? error->localizedFailureReason.c_str() : "");
        PrintConsole("%s", message);
    }
    return state;
}

void WriteConstantValues(MetalConstantBufferManager& constants, int binding, int type, uint32_t offset, const float* values, uint32_t count)
{
    if (binding < 0 || count == 0)
        return;
    std::vector<uint8_t> bytes;
    switch (type)
    {
        case 0:
            bytes.resize(count * 4);
            std::memcpy(bytes.data(), values, count * 4);
            break;
        case 2:
            for (uint32_t i = 0; i < count; ++i)
                bytes.push_back(values[i] != 0.0f ? 1 : 0);
            break;
        case 3:
            bytes.resize(count * 2);
            for (uint32_t i = 0; i < count; ++i)
            {
                const uint16_t h = FloatToHalf(values[i]);
                std::memcpy(&bytes[i * 2], &h, 2);
            }
            break;
        case 4:
            bytes.resize(count * 2);
            for (uint32_t i = 0; i < count; ++i)
            {
                const int16_t s = static_cast<int16_t>(values[i]);
                std::memcpy(&bytes[i * 2], &s, 2);
            }
            break;
        default:
            bytes.resize(count * 4);
            for (uint32_t i = 0; i < count; ++i)
            {
                const int32_t v = static_cast<int32_t>(values[i]);
                std::memcpy(&bytes[i * 4], &v, 4);
            }
            break;
    }
    constants.SetData(binding, offset, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void ApplyMetalParameters(GfxDeviceMetalBase& device, int stage, const GpuProgramParameters& p, const uint8_t* buffer, size_t size)
{
    size_t pos = 0;
    auto word = [&](uint32_t& out) {
        if (pos + 4 > size)
            return false;
        std::memcpy(&out, buffer + pos, 4);
        pos += 4;
        return true;
    };
    auto group = [&](const std::vector<GpuProgramParameters::ValueParameter>* members, int binding) {
        for (;;)
        {
            uint32_t header = 0;
            if (!word(header))
                return false;
            if ((header & 0xFFFF) == 0xFFFF)
                return true;
            const uint32_t index = header & 0xFFFF, n = header >> 16;
            if (members == nullptr || index >= members->size())
            {
                // Globals (no buffer here) still carry their data: skip it by the table's sizes.
                if (members != nullptr || index >= p.values.size())
                    return false;
                const GpuProgramParameters::ValueParameter& g = p.values[index];
                const size_t bytes = static_cast<size_t>(n) * ((g.flags & 1) != 0 ? 64u : (g.columns == 1 ? 4u : 16u));
                if (pos + bytes > size)
                    return false;
                pos += bytes;
                continue;
            }
            const GpuProgramParameters::ValueParameter& v = (*members)[index];
            const bool matrix = (v.flags & 1) != 0;
            const size_t element = matrix ? 64u : (v.columns == 1 ? 4u : 16u);
            const size_t bytes = static_cast<size_t>(n) * element;
            if (pos + bytes > size)
                return false;
            std::vector<float> values(bytes / 4);
            std::memcpy(values.data(), buffer + pos, bytes);
            pos += bytes;
            if (binding < 0)
                continue;
            uint32_t count = static_cast<uint32_t>(values.size());
            if (!matrix && v.columns != 1)
            {
                const uint32_t per = v.columns == 2 ? 2 : 4;
                std::vector<float> packed;
                for (uint32_t e = 0; e < n; ++e)
                    packed.insert(packed.end(), values.begin() + e * 4, values.begin() + e * 4 + per);
                values.swap(packed);
                count = static_cast<uint32_t>(values.size());
            }
            WriteConstantValues(device.Constants(), binding, v.type, static_cast<uint32_t>(v.index), values.data(), count);
        }
    };
    if (!group(nullptr, -1))
        return;
    for (const GpuProgramParameters::ConstantBufferParameter& cb : p.constantBuffers)
    {
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(cb.size)) << 32) | static_cast<uint32_t>(cb.nameID);
        if (!group(&cb.members, device.Constants().FindBinding(key)))
            return;
    }
    // The texture bindings: a count, then 16-byte records {unit, sampler, multisampled, id}.
    uint32_t textures = 0;
    if (!word(textures) || pos + static_cast<size_t>(textures) * 16 > size)
        return;
    for (uint32_t i = 0; i < textures; ++i)
    {
        int32_t record[4];
        std::memcpy(record, buffer + pos, 16);
        pos += 16;
        if (record[3] != 0)
            device.BindTexture(stage, record[0], record[1], -1, static_cast<TextureID>(record[3]));
    }
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    auto* p = dynamic_cast<GpuProgramMetal*>(program);
    if (p == nullptr || name == nullptr || p->m_Kind == -1)
        return;
    p->label = name;
    if (GetGraphicsCapsMetal().functionLabels)
        if (mtl::Function* f = p->GetFunction(GpuProgramMetal::kNoRemap))
            f->label = name;
}
