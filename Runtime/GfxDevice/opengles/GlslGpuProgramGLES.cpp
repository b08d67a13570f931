#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramSourceUtility.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const char kInstancingWord[] = "VIVOV_RUNTIME_INSTANCING_ARRAY_SIZE";
constexpr size_t kInstancingWordLength = sizeof(kInstancingWord) - 1;
static_assert(kInstancingWordLength == 35, "the instancing size word");

struct AttributeRow
{
    const char* name;
    int channel;
};
const AttributeRow kAttributes[] = {
    {"_glesVertex", 0}, {"in_POSITION0", 0}, {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0}, {"_glesNormal", 1}, {"in_NORMAL0", 1},
    {"_glesTANGENT", 2}, {"in_TANGENT0", 2}, {"_glesColor", 3}, {"in_COLOR0", 3},
    {"_glesMultiTexCoord0", 4}, {"in_TEXCOORD0", 4}, {"_glesMultiTexCoord1", 5}, {"in_TEXCOORD1", 5},
    {"_glesMultiTexCoord2", 6}, {"in_TEXCOORD2", 6}, {"_glesMultiTexCoord3", 7}, {"in_TEXCOORD3", 7},
    {"_glesMultiTexCoord4", 8}, {"in_TEXCOORD4", 8}, {"_glesMultiTexCoord5", 9}, {"in_TEXCOORD5", 9},
    {"_glesMultiTexCoord6", 10}, {"in_TEXCOORD6", 10}, {"_glesMultiTexCoord7", 11}, {"in_TEXCOORD7", 11},
    {"_glesBLENDWEIGHT", 12}, {"in_BLENDWEIGHT0", 12}, {"_glesBLENDINDICES", 13}, {"in_BLENDINDICES0", 13},
};
static_assert(sizeof(kAttributes) / sizeof(kAttributes[0]) == 30, "attribute name table");

std::string Trim(const std::string& text)
{
    const char* blanks = " \n\t";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

void WriteInstancingSize(std::string& text, const std::vector<size_t>& positions, int32_t size)
{
    char number[48];
    snprintf(number, sizeof(number), "%-35d", size);
    for (size_t p : positions)
        if (p + kInstancingWordLength <= text.size())
            std::memcpy(&text[p], number, kInstancingWordLength);
}

bool BindAttributeLocations(GLWrapperGLES& w, const std::string& vertexText, GLuint program, int32_t& channelMask)
{
    const int maxAttributes = GetGraphicsCaps().gles.maxVertexAttribs;
    int bound = 0;
    channelMask = 0;
    for (const AttributeRow& row : kAttributes)
    {
        if (vertexText.find(row.name) == std::string::npos)
            continue;
        if (bound >= maxAttributes)
        {
            char message[128];
            snprintf(message, sizeof(message), "Shader uses too many vertex attributes for this platform (max is %i)", maxAttributes);
            ErrorString(message);
            return false;
        }
        w.gl.glBindAttribLocation(program, static_cast<GLuint>(bound++), row.name);
        channelMask |= 1 << row.channel;
    }
    return true;
}

bool StartsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Adds a plain uniform (or struct member) of a GL type to the table.
void AddUniform(GpuProgramParameters& p, const char* name, GLenum type, GLint index, GLint arraySize, int32_t cb, int32_t structIndex, uint8_t matrixFlags,
                PropertyNameSet* names, int& nextUnit, GLWrapperGLES& w, GLint location, UniformIndexMap* map, GLuint uniformIndex)
{
    auto vec = [&](int32_t t, int dim) { p.AddVectorParam(name, index, arraySize, t, dim, cb, structIndex, names); };
    auto mat = [&](int rows, int cols) { p.AddMatrixParam(name, index, arraySize, kShaderParamFloat, rows, cols, cb, structIndex, matrixFlags, names); };
    switch (type)
    {
        case GL_FLOAT: vec(kShaderParamFloat, 1); return;
        case GL_FLOAT_VEC2: vec(kShaderParamFloat, 2); return;
        case GL_FLOAT_VEC3: vec(kShaderParamFloat, 3); return;
        case GL_FLOAT_VEC4: vec(kShaderParamFloat, 4); return;
        case GL_INT: vec(kShaderParamInt, 1); return;
        case GL_INT_VEC2: vec(kShaderParamInt, 2); return;
        case GL_INT_VEC3: vec(kShaderParamInt, 3); return;
        case GL_INT_VEC4: vec(kShaderParamInt, 4); return;
        case GL_UNSIGNED_INT: vec(kShaderParamUInt, 1); return;
        case GL_UNSIGNED_INT_VEC2: vec(kShaderParamUInt, 2); return;
        case GL_UNSIGNED_INT_VEC3: vec(kShaderParamUInt, 3); return;
        case GL_UNSIGNED_INT_VEC4: vec(kShaderParamUInt, 4); return;
        case GL_BOOL: vec(kShaderParamBool, 1); return;
        case GL_BOOL_VEC2: vec(kShaderParamBool, 2); return;
        case GL_BOOL_VEC3: vec(kShaderParamBool, 3); return;
        case GL_BOOL_VEC4: vec(kShaderParamBool, 4); return;
        case GL_FLOAT_MAT2: mat(2, 2); return;
        case GL_FLOAT_MAT3: mat(3, 3); return;
        case GL_FLOAT_MAT4: mat(4, 4); return;
        case GL_FLOAT_MAT2x3: mat(3, 2); return;
        case GL_FLOAT_MAT2x4: mat(4, 2); return;
        case GL_FLOAT_MAT3x2: mat(2, 3); return;
        case GL_FLOAT_MAT3x4: mat(4, 3); return;
        case GL_FLOAT_MAT4x2: mat(2, 4); return;
        case GL_FLOAT_MAT4x3: mat(3, 4); return;
        default: break;
    }
    const int32_t dimension = GetDimensionOfSamplerType(type);
    if (dimension <= 0)
        return;
    w.gl.glUniform1i(location, nextUnit);
    if (dimension == 7)
        p.AddBufferParam(name, static_cast<int32_t>(0x80000000u | static_cast<uint32_t>(nextUnit)), names, -1, 0);
    else
        p.AddTextureParam(name, nextUnit, -1, IsMultisampleSamplerType(type), dimension, names);
    ++nextUnit;
    if (map != nullptr)
        map->samplerIndices.push_back(uniformIndex);
}

GLenum MatrixTypeFor(int rows, int columns)
{
    // c rows and r columns of the xlslcc shape.
    static const GLenum kTypes[3][3] = {{GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
                                        {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
                                        {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4}};
    return kTypes[columns - 2][rows - 2];
}

// The image types a program can write through: 0 when the type is none, 2 for a buffer image (its
// unit is marked as such), else 1.
int ImageTypeKind(GLenum type)
{
    switch (type)
    {
        case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY: case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D:
        case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY: case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D:
        case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
            return 1;
        case GL_IMAGE_BUFFER: case GL_INT_IMAGE_BUFFER: case GL_UNSIGNED_INT_IMAGE_BUFFER:
            return 2;
        default:
            return 0;
    }
}

// An atomic counter seen among the uniforms, waiting for the storage block of the same name.
struct CounterRecord
{
    int32_t nameID;
    std::string name;
    GLint binding;
    GLint offset;
};

bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

struct StructSlot
{
    int32_t nameID;
    int32_t cb;
    int32_t index;
};
} // namespace

// ---- source patching ----

void UpgradeVersionDirective(std::string& text)
{
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    const int level = g.level;
    const bool isES31OrGL42 = level == kGLESLevelES31 || level == kGLESLevelES31AEP || (level >= kGLESLevelGL42 && level <= kGLESLevelGL45);
    if (!isES31OrGL42)
        return;
    for (size_t p = text.find('#'); p != std::string::npos; p = text.find('#', p + 1))
    {
        if (text.compare(p, 9, "#version ") != 0)
            continue;
        if (text.compare(p + 9, 3, "100") == 0 || p + 11 > text.size())
            return;
        text[p + 9] = static_cast<char>('0' + g.glMajorVersion % 10);
        text[p + 10] = static_cast<char>('0' + g.glMinorVersion % 10);
        return;
    }
}

void PatchVertexStage(std::string& text)
{
    UpgradeVersionDirective(text);
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    if (!g.isNvidiaGpu || g.hasVertexTextures)
        return;
    const size_t external = text.find("GL_OES_EGL_image_external");
    if (external == std::string::npos)
        return;
    const size_t directive = text.rfind("#extension", external);
    if (directive == std::string::npos)
        return;
    const size_t lineEnd = text.find('\n', directive);
    text.erase(directive, lineEnd == std::string::npos ? std::string::npos : lineEnd - directive);
}

void PatchFragmentStage(std::string& text, bool highPrecisionRetry)
{
    UpgradeVersionDirective(text);
    if (highPrecisionRetry)
    {
        static const char kHigh[] = "#ifdef GL_FRAGMENT_PRECISION_HIGH";
        const size_t p = text.find(kHigh);
        if (p != std::string::npos)
            text.replace(p, sizeof(kHigh) - 1, "#if 1" + std::string(28, ' '));
    }
    if (GetGraphicsCaps().gles.hasDynamicIndexingES2)
    {
        static const char kDefine[] = "#define VIVOV_DYNAMIC_INDEX_ES2 0";
        const size_t p = text.find(kDefine);
        if (p != std::string::npos)
            text[p + sizeof(kDefine) - 2] = '1';
    }
}

// ---- reflection ----

void ReflectGLSLUniforms(GLWrapperGLES& w, GLuint program, GpuProgramParameters& p, PropertyNameSet* names, UniformIndexMap* map, int32_t logContext)
{
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    char name[1025];
    if (g.hasUniformBuffer)
    {
        GLint blocks = 0;
        w.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        p.constantBuffers.clear();
        p.constantBuffers.reserve(static_cast<size_t>(blocks > 0 ? blocks : 0));
        for (GLint i = 0; i < blocks; ++i)
        {
            w.gl.glUniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
            GLsizei length = 0;
            w.gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(i), 1024, &length, name);
            GLint size = 0;
            w.gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            GpuProgramParameters::ConstantBufferParameter cb;
            cb.nameID = GpuProgramPropertyID(name);
            cb.size = size;
            cb.bindIndex = i;
            cb.kind = StartsWith(name, "VivovInstancing") ? 1 : 0;
            p.constantBuffers.push_back(cb);
        }
    }
    // Compute programs: the bindings of their atomic-counter buffers, in resource order.
    const bool compute = (GetGraphicsCaps().shaderCaps & kShaderCapsCompute) != 0;
    std::vector<GLint> counterBufferBindings;
    std::vector<CounterRecord> counters;
    if (compute)
    {
        GLint count = 0;
        w.gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        const GLenum property = GL_BUFFER_BINDING;
        for (GLint i = 0; i < count; ++i)
        {
            GLint binding = 0;
            w.gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &property, 1, nullptr, &binding);
            counterBufferBindings.push_back(binding);
        }
    }
    GLint uniforms = 0;
    w.gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    int nextUnit = 0;
    std::vector<StructSlot> structs;
    for (GLint l = 0; l < uniforms; ++l)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        w.gl.glGetActiveUniform(program, static_cast<GLuint>(l), 1024, &length, &arraySize, &type, name);
        name[length < 1024 ? length : 1024] = 0;
        if (StartsWith(name, "gl_"))
            continue;
        GLint index = w.gl.glGetUniformLocation(program, name);
        const GLint location = index;
        int32_t block = -1;
        const GLuint uniformIndex = static_cast<GLuint>(l);
        if (index == -1 && g.hasUniformBuffer)
        {
            GLint offset = 0, blockIndex = -1;
            w.gl.glGetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_OFFSET, &offset);
            w.gl.glGetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
            index = offset;
            block = blockIndex;
        }
        bool valueOutsideBlocks = location != -1 && block == -1;

        std::string plainName = name;
        int32_t structIndex = -1;
        std::string structName, memberName, error;
        int32_t element = 0;
        if (ParseStructParameterName(name, structName, memberName, element, error))
        {
            if (!error.empty())
            {
                ErrorStringObject(("GLSL: " + error + ". Ignoring.").c_str(), logContext);
                continue;
            }
            if (block < 0 || static_cast<size_t>(block) >= p.constantBuffers.size())
            {
                ErrorStringObject(("GLSL: struct parameter '" + std::string(name) + "' resides outside of a uniform block.").c_str(), logContext);
                continue;
            }
            const int32_t structID = GpuProgramPropertyID(structName.c_str());
            std::vector<GpuProgramParameters::StructParameter>& list = p.constantBuffers[block].structs;
            size_t s = 0;
            while (s < list.size() && list[s].nameID != structID)
                ++s;
            if (s == list.size())
            {
                GpuProgramParameters::StructParameter created;
                created.nameID = structID;
                created.index = -1;
                created.arraySize = 0;
                list.push_back(created);
            }
            GpuProgramParameters::StructParameter& sp = list[s];
            if (element > 0)
            {
                if (sp.arraySize < element + 1)
                    sp.arraySize = element + 1;
                continue;
            }
            if (sp.arraySize < 1)
                sp.arraySize = 1;
            if (sp.structSize == 0)
            {
                const std::string second = structName + "[1]." + memberName;
                const char* secondName = second.c_str();
                GLuint secondIndex = GL_INVALID_INDEX;
                w.gl.glGetUniformIndices(program, 1, &secondName, &secondIndex);
                if (secondIndex == GL_INVALID_INDEX)
                {
                    // A struct array of one element has no second element to measure: one element's
                    // worth is all the program reads.
                    if (sp.arraySize > 1)
                    {
                        ErrorStringObject(("GLSL: Cannot determine the struct size for '" + std::string(name) + "'.").c_str(), logContext);
                        continue;
                    }
                }
                else
                {
                    GLint secondOffset = 0;
                    w.gl.glGetActiveUniformsiv(program, 1, &secondIndex, GL_UNIFORM_OFFSET, &secondOffset);
                    sp.structSize = secondOffset - index;
                }
            }
            if (sp.index == -1 || index < sp.index)
            {
                const int32_t raise = sp.index == -1 ? 0 : sp.index - index;
                sp.index = index;
                for (GpuProgramParameters::StructMember& m : sp.members)
                    m.index += raise;
            }
            structIndex = static_cast<int32_t>(s);
            plainName = memberName;
            index -= sp.index;
            valueOutsideBlocks = false;
        }

        uint8_t matrixFlags = 1;
        if (StartsWith(plainName.c_str(), "xlslcc_mtx"))
        {
            if (type != GL_FLOAT_VEC4)
            {
                ErrorStringObject("GLSL: Invalid type in xlslcc vectorized matrix", logContext);
                continue;
            }
            const int c = plainName.size() > 12 ? plainName[10] - '0' : 0;
            const int r = plainName.size() > 12 ? plainName[12] - '0' : 0;
            if (c < 2 || c > 4 || r < 2 || r > 4)
            {
                ErrorStringObject("GLSL: Invalid matrix dimensions in shader!", logContext);
                continue;
            }
            type = MatrixTypeFor(c, r);
            arraySize = arraySize / r;
            plainName = plainName.substr(13);
            matrixFlags = 3;
        }
        bool endsWithZero = false;
        if (IsArrayParameterName(plainName.c_str(), static_cast<int32_t>(plainName.size()), arraySize, &endsWithZero))
        {
            if (endsWithZero)
                plainName.resize(plainName.size() - 3);
            else
            {
                ErrorStringObject(("GLSL: unsupported array parameter '" + plainName + "'").c_str(), logContext);
                continue;
            }
            if (matrixFlags == 3 && arraySize == 1)
                arraySize = 0;
        }
        else
        {
            arraySize = 0;
            if (StartsWith(plainName.c_str(), "xlslcc_zcmp"))
                plainName = plainName.substr(11);
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            // A counter of a structured buffer: held for the storage block of the same name.
            if (compute && plainName.size() > 8 && EndsWith(plainName, "_counter"))
            {
                plainName.resize(plainName.size() - 8);
                // The counter's buffer is asked of GL directly (the uniform's own atomic-counter
                // buffer index), not guessed from a buffer variable of the same number.
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                GLint bufferIndex = -1;
                w.gl.glGetProgramResourceiv(program, GL_UNIFORM, uniformIndex, 1, &property, 1, nullptr, &bufferIndex);
                const GLint binding = bufferIndex >= 0 && static_cast<size_t>(bufferIndex) < counterBufferBindings.size()
                                          ? counterBufferBindings[static_cast<size_t>(bufferIndex)]
                                          : -1;
                counters.push_back({GpuProgramPropertyID(plainName.c_str()), plainName, binding, index});
            }
            continue;
        }
        if (const int imageKind = ImageTypeKind(type))
        {
            GLint unit = 0;
            if (location >= 0)
                w.gl.glGetUniformiv(program, location, &unit);
            GpuProgramParameters::ImageBinding image;
            image.nameID = GpuProgramPropertyID(plainName.c_str());
            image.unit = imageKind == 2 ? static_cast<int32_t>(0x40000000u | static_cast<uint32_t>(unit)) : unit;
            p.images.push_back(image);
            continue;
        }
        if (map != nullptr && valueOutsideBlocks && GetDimensionOfSamplerType(type) <= 0)
            map->valueIndices.push_back(uniformIndex);
        AddUniform(p, plainName.c_str(), type, index, arraySize, block, structIndex, matrixFlags, names, nextUnit, w, location, map, uniformIndex);
    }
    if (compute)
    {
        // Storage blocks, each with the counter of the same name when it has one; counters left over
        // are buffers of their own.
        GLint count = 0;
        w.gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        const GLenum property = GL_BUFFER_BINDING;
        for (GLint i = 0; i < count; ++i)
        {
            GLsizei length = 0;
            w.gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1024, &length, name);
            name[std::clamp<GLsizei>(length, 0, 1023)] = 0;
            GLint binding = 0;
            w.gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1, nullptr, &binding);
            const int32_t nameID = GpuProgramPropertyID(name);
            GLint counterBinding = -1, counterOffset = 0;
            for (auto it = counters.begin(); it != counters.end(); ++it)
                if (it->nameID == nameID)
                {
                    counterBinding = it->binding;
                    counterOffset = it->offset;
                    counters.erase(it);
                    break;
                }
            p.AddBufferParam(name, binding, names, counterBinding, counterOffset);
        }
        for (const CounterRecord& c : counters)
            p.AddBufferParam(c.name.c_str(), -1, names, c.binding, c.offset);
    }
    p.MakeReady();
}

// ---- the program ----

GlslGpuProgramGLES::GlslGpuProgramGLES(GLWrapperGLES& w, const std::string& source, GpuProgramCreateInfo& info, UniformBufferSetGLES* uniformBuffers)
    : m_Wrapper(w), m_UniformBuffers(uniformBuffers)
{
    m_Kind = 6;
    m_NotSupported = 1;
    static const char* const kKeywords[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"};
    std::string remainder[2];
    const std::string* input = &source;
    std::string sections[6];
    for (int k = 0; k < 5; ++k)
    {
        std::string& out = remainder[k % 2];
        sections[k + 1] = ExtractIfdefBlocks(kKeywords[k], *input, &out);
        input = &out;
    }
    const std::string shared = *input;
    for (int s = 1; s < 6; ++s)
    {
        if (sections[s].size() > 2)
            sections[s] = shared + sections[s];
        sections[s] = Trim(sections[s]);
    }

    // Runtime instancing array size: the first two occurrences per stage are the guard's.
    bool anyInstancing = false;
    for (int s = 1; s < 6; ++s)
    {
        int seen = 0;
        for (size_t p = sections[s].find(kInstancingWord); p != std::string::npos; p = sections[s].find(kInstancingWord, p + 1))
        {
            anyInstancing = true;
            if (++seen > 2)
                m_InstancingPositions[s].push_back(p);
        }
    }
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    if (anyInstancing)
    {
        for (int s = 1; s < 6; ++s)
            m_Stages[s] = sections[s];
        m_StoredStages = true;
        for (int s = 1; s < 6; ++s)
            WriteInstancingSize(sections[s], m_InstancingPositions[s], g.runtimeInstancingArraySize);
    }
    else
    {
        for (int s = 1; s < 6; ++s)
            m_Stages[s] = sections[s];
    }
    if (g.hasClipDistance)
    {
        static const char kClip[] = "XLSLcc_ClipDistances_";
        for (size_t p = sections[1].find(kClip); p != std::string::npos; p = sections[1].find(kClip, p + 1))
            m_ClipDistanceMask |= std::atoi(sections[1].c_str() + p + sizeof(kClip) - 1);
    }

    LinkedProgram first;
    int32_t channelMask = 0;
    if (!CompileAndLinkWithRetry(first.program, sections, channelMask))
    {
        const char* shaderName = info.shaderName != nullptr ? info.shaderName->c_str() : "<unknown>";
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }
    for (int s = 1; s < 6; ++s)
        m_HasStage[s] = !sections[s].empty();
    m_Programs.push_back(first);
    m_Current = 0;
    m_VertexChannelMask = channelMask;
    info.vertexChannelMask = channelMask;
    SetCurrentProgram();

    if (info.reflectedParameters == nullptr)
        info.reflectedParameters = new GpuProgramParameters();
    const bool wantMap = (info.requirements[0] & (1ull << 25)) != 0;
    ReflectGLSLUniforms(w, first.program, *info.reflectedParameters, info.names, &m_IndexMap, 0);
    if (!wantMap)
        m_IndexMap.samplerIndices.clear();
    m_Parameters = *info.reflectedParameters;

    // Global uniforms: their cache offsets and locations.
    uint32_t offset = 0;
    LinkedProgram& record = m_Programs[0];
    for (const GpuProgramParameters::ValueParameter& v : m_Parameters.values)
    {
        m_GlobalLayout.push_back({v.nameID, offset, 0});
        record.locations.push_back(v.index);
        offset += static_cast<uint32_t>(v.columns) * v.rows * static_cast<uint32_t>(v.arraySize > 1 ? v.arraySize : 1);
    }
    m_ValueCache.assign(offset, std::nanf(""));
    for (int k = 0; k < GpuProgramParameters::kBuiltinMatrixSlotCount; ++k)
        record.builtinMatrixLocations[k] = m_Parameters.builtinMatrices[k].constantBufferKey == 0 ? m_Parameters.builtinMatrices[k].index : -1;
    for (const GpuProgramParameters::ConstantBufferParameter& cb : m_Parameters.constantBuffers)
    {
        const uint64_t key = (static_cast<uint64_t>(static_cast<uint32_t>(cb.size)) << 32) | static_cast<uint32_t>(cb.nameID);
        if (IsGfxDevice())
            GetGfxDevice().UpdateConstantBuffer(key, nullptr, 0);
        if (m_UniformBuffers != nullptr)
            m_UniformBuffers->FindOrCreate(key, nullptr);
    }
    const int maxUnits = GetGraphicsCaps().maxTextureUnits;
    if (static_cast<int>(m_Parameters.textures.size()) > maxUnits)
    {
        const char* shaderName = info.shaderName != nullptr ? info.shaderName->c_str() : "<unknown>";
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n", shaderName);
        return;
    }
    m_NotSupported = 0;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    DeletePrograms();
}

void GlslGpuProgramGLES::DeletePrograms()
{
    for (LinkedProgram& p : m_Programs)
        DeleteProgramGLES(m_Wrapper, p.program);
    m_Programs.clear();
}

int GlslGpuProgramGLES::CompileAndLinkGLSL(GLuint& program, const std::string stages[6], int32_t& channelMask, bool highPrecisionRetry)
{
    GLWrapperGLES& w = m_Wrapper;
    const uint32_t features = GetGraphicsCaps().shaderCaps;
    if ((!stages[3].empty() && (features & 0x1000) == 0) || ((!stages[4].empty() || !stages[5].empty()) && (features & kShaderCapsTessHW) == 0))
        return 3;
    GLuint shaders[6] = {0, 0, 0, 0, 0, 0};
    std::string vertex = stages[1];
    if (!vertex.empty())
    {
        if (GetGraphicsCaps().gles.hasVertexTextures || (vertex.find("texture2D") == std::string::npos && vertex.find("tex2D") == std::string::npos))
        {
            PatchVertexStage(vertex);
            shaders[1] = CompileShaderGLES(w, kGLShaderVertex, vertex.c_str());
        }
        else
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
    }
    if (!stages[2].empty())
    {
        std::string fragment = stages[2];
        PatchFragmentStage(fragment, highPrecisionRetry);
        shaders[2] = CompileShaderGLES(w, kGLShaderFragment, fragment.c_str());
    }
    if (!stages[3].empty())
        shaders[3] = CompileShaderGLES(w, kGLShaderGeometry, stages[3].c_str());
    if (!stages[4].empty())
        shaders[4] = CompileShaderGLES(w, kGLShaderTessControl, stages[4].c_str());
    if (!stages[5].empty())
        shaders[5] = CompileShaderGLES(w, kGLShaderTessEvaluation, stages[5].c_str());
    auto deleteAll = [&] {
        for (GLuint& s : shaders)
            if (s != 0)
                DeleteShaderGLES(w, s);
    };
    for (GLuint& s : shaders)
        if (s != 0 && s != ~0u && !CheckShaderGLES(w, s, 0))
        {
            deleteAll();
            return 1;
        }
    program = CreateGraphicsProgramGLES(w, shaders[1], shaders[4], shaders[5], shaders[3], shaders[2]);
    BindAttributeLocations(w, vertex, program, channelMask);
    w.gl.glLinkProgram(program);
    for (GLuint s : shaders)
        if (s != 0 && s != ~0u)
            w.gl.glDetachShader(program, s);
    deleteAll();
    return CheckProgramGLES(w, program) ? 0 : 2;
}

bool GlslGpuProgramGLES::CompileAndLinkWithRetry(GLuint& program, const std::string stages[6], int32_t& channelMask)
{
    int result = CompileAndLinkGLSL(program, stages, channelMask, false);
    if (result == 2 && !GetGraphicsCaps().gles.hasFragmentHighPrecision)
        result = CompileAndLinkGLSL(program, stages, channelMask, true);
    return result == 0;
}

void GlslGpuProgramGLES::SetCurrentProgram()
{
    m_Wrapper.UseProgram(m_Programs[m_Current].program);
    m_Rebind = false;
}

void GlslGpuProgramGLES::CopyLocations(LinkedProgram& target)
{
    GLWrapperGLES& w = m_Wrapper;
    const GLuint firstProgram = m_Programs[0].program;
    if (GetGraphicsCaps().gles.hasUniformBuffer)
    {
        GLint blocks = 0;
        w.gl.glGetProgramiv(target.program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
            w.gl.glUniformBlockBinding(target.program, static_cast<GLuint>(i), static_cast<GLuint>(i));
    }
    char name[1025];
    auto locationOf = [&](GLuint index) {
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        w.gl.glGetActiveUniform(firstProgram, index, 1024, &length, &size, &type, name);
        return w.gl.glGetUniformLocation(target.program, name);
    };
    // Locations belong to one program: each one of the first program is found again by its
    // uniform's name.
    GLint activeCount = 0;
    w.gl.glGetProgramiv(firstProgram, GL_ACTIVE_UNIFORMS, &activeCount);
    auto sameUniform = [&](GLint first) {
        for (GLint index = 0; first >= 0 && index < activeCount; ++index)
        {
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            w.gl.glGetActiveUniform(firstProgram, static_cast<GLuint>(index), 1024, &length, &size, &type, name);
            if (w.gl.glGetUniformLocation(firstProgram, name) == first)
                return w.gl.glGetUniformLocation(target.program, name);
        }
        return -1;
    };
    target.locations.clear();
    for (GLint first : m_Programs[0].locations)
        target.locations.push_back(sameUniform(first));
    for (int k = 0; k < GpuProgramParameters::kBuiltinMatrixSlotCount; ++k)
        target.builtinMatrixLocations[k] = sameUniform(m_Programs[0].builtinMatrixLocations[k]);
    w.UseProgram(target.program);
    for (size_t k = 0; k < m_IndexMap.samplerIndices.size(); ++k)
        w.gl.glUniform1i(locationOf(m_IndexMap.samplerIndices[k]), static_cast<GLint>(k));
}

bool GlslGpuProgramGLES::SelectInstancingVariant(int32_t size)
{
    if (m_Programs.empty() || m_Programs[m_Current].instancingSize == size)
        return false;
    auto it = std::lower_bound(m_Programs.begin(), m_Programs.end(), size,
                               [](const LinkedProgram& p, int32_t s) { return p.instancingSize < s; });
    if (it != m_Programs.end() && it->instancingSize == size)
    {
        m_Current = static_cast<size_t>(it - m_Programs.begin());
        return true;
    }
    if (!m_StoredStages)
        return false;
    std::string stages[6];
    for (int s = 1; s < 6; ++s)
    {
        stages[s] = m_Stages[s];
        WriteInstancingSize(stages[s], m_InstancingPositions[s], size);
    }
    LinkedProgram variant;
    variant.instancingSize = size;
    int32_t mask = 0;
    if (!CompileAndLinkWithRetry(variant.program, stages, mask))
        return false;
    CopyLocations(variant);
    // The index map was taken from the first program: sampler units repeat in the variant.
    const size_t position = static_cast<size_t>(it - m_Programs.begin());
    m_Programs.insert(m_Programs.begin() + static_cast<std::ptrdiff_t>(position), variant);
    m_Current = position;
    SetCurrentProgram();
    if (!m_Name.empty())
        SetObjectLabel(m_Wrapper, kLabelProgram, variant.program, m_Name.c_str());
    return true;
}

void GlslGpuProgramGLES::SetName(const char* name)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel || name == nullptr)
        return;
    m_Name = name;
    for (LinkedProgram& p : m_Programs)
        SetObjectLabel(m_Wrapper, kLabelProgram, p.program, name);
}

void GlslGpuProgramGLES::ApplyParameters(int32_t stamp, const GpuProgramParameters& parameters, const uint8_t* buffer, size_t size, bool setBindings)
{
    if (m_Programs.empty() || buffer == nullptr)
        return;
    size_t pos = 0;
    auto readWord = [&](uint32_t& out) {
        if (pos + 4 > size)
            return false;
        std::memcpy(&out, buffer + pos, 4);
        pos += 4;
        return true;
    };
    auto elementFloats = [](const GpuProgramParameters::ValueParameter& v) { return (v.flags & 1) != 0 ? 16u : (v.columns == 1 ? 1u : 4u); };

    // 1. Global values.
    for (;;)
    {
        uint32_t header = 0;
        if (!readWord(header))
            return;
        if ((header & 0xFFFF) == 0xFFFF)
            break;
        const uint32_t position = header & 0xFFFF;
        const uint32_t count = header >> 16;
        if (position >= parameters.values.size() || position >= m_GlobalLayout.size())
            return;
        const GpuProgramParameters::ValueParameter& v = parameters.values[position];
        const uint32_t per = elementFloats(v);
        const size_t bytes = static_cast<size_t>(per) * count * 4;
        if (pos + bytes > size)
            return;
        const float* data = reinterpret_cast<const float*>(buffer + pos);
        pos += bytes;
        std::vector<float> packed;
        if ((v.flags & 1) != 0)
        {
            if (v.rows == 4 && v.columns == 4)
                packed.assign(data, data + 16 * count);
            else if (v.rows == 3 && v.columns == 3)
                for (uint32_t e = 0; e < count; ++e)
                    for (int c = 0; c < 3; ++c)
                        for (int r = 0; r < 3; ++r)
                            packed.push_back(data[e * 16 + c * 4 + r]);
            else
                continue;
        }
        else
        {
            for (uint32_t e = 0; e < count; ++e)
                for (uint32_t c = 0; c < v.columns && c < per; ++c)
                    packed.push_back(data[e * per + c]);
        }
        if (v.type == kShaderParamInt || v.type == kShaderParamUInt || v.type == kShaderParamBool)
            for (float& f : packed)
            {
                const int32_t i = static_cast<int32_t>(f);
                std::memcpy(&f, &i, 4);
            }
        GlobalUniform& layout = m_GlobalLayout[position];
        const size_t room = m_ValueCache.size() - layout.offset;
        const size_t n = packed.size() < room ? packed.size() : room;
        float* cached = m_ValueCache.data() + layout.offset;
        if (n <= 16 && std::memcmp(cached, packed.data(), n * 4) == 0)
            continue;
        std::memcpy(cached, packed.data(), n * 4);
        layout.stamp = stamp;
    }
    // 2. Constant buffers.
    for (size_t b = 0; b < parameters.constantBuffers.size(); ++b)
    {
        const GpuProgramParameters::ConstantBufferParameter& cb = parameters.constantBuffers[b];
        int entry = -1;
        if (m_UniformBuffers != nullptr)
        {
            entry = m_UniformBuffers->FindOrCreate(UniformBufferSetGLES::MakeKey(static_cast<uint32_t>(cb.size), static_cast<uint32_t>(cb.nameID)), nullptr);
            if (setBindings)
                m_UniformBuffers->SetBinding(entry, cb.bindIndex);
        }
        for (;;)
        {
            uint32_t header = 0;
            if (!readWord(header))
                return;
            if ((header & 0xFFFF) == 0xFFFF)
                break;
            const uint32_t position = header & 0xFFFF;
            const uint32_t count = header >> 16;
            if (position >= cb.members.size())
                return;
            const GpuProgramParameters::ValueParameter& v = cb.members[position];
            const uint32_t per = elementFloats(v);
            const size_t bytes = static_cast<size_t>(per) * count * 4;
            if (pos + bytes > size)
                return;
            const uint8_t* data = buffer + pos;
            pos += bytes;
            if (entry < 0)
                continue;
            std::vector<uint8_t> packed;
            if ((v.flags & 1) != 0)
            {
                if (v.rows == 3 && v.columns == 3)
                {
                    for (uint32_t e = 0; e < count; ++e)
                        for (int c = 0; c < 3; ++c)
                            packed.insert(packed.end(), data + e * 64 + c * 16, data + e * 64 + c * 16 + 12);
                }
                else
                    packed.assign(data, data + bytes);
            }
            else if (v.arraySize == 0)
                packed.assign(data, data + 4 * v.columns);
            else
            {
                packed.assign(static_cast<size_t>(count) * 16, 0);
                for (uint32_t e = 0; e < count; ++e)
                    std::memcpy(&packed[e * 16], data + e * per * 4, 4 * (v.columns < per ? v.columns : per));
            }
            if (v.type == kShaderParamInt || v.type == kShaderParamUInt || v.type == kShaderParamBool)
                for (size_t k = 0; k + 4 <= packed.size(); k += 4)
                {
                    float f;
                    std::memcpy(&f, &packed[k], 4);
                    const int32_t i = static_cast<int32_t>(f);
                    std::memcpy(&packed[k], &i, 4);
                }
            if (v.index >= 0)
                m_UniformBuffers->Update(entry, static_cast<uint32_t>(v.index), packed.data(), static_cast<uint32_t>(packed.size()));
        }
    }
    // 3. Texture bindings: count, then 16-byte records (unit, sampler, multisampled, texture id).
    uint32_t textureCount = 0;
    if (!readWord(textureCount))
        return;
    if (pos + static_cast<size_t>(textureCount) * 16 > size)
        return;
    for (uint32_t t = 0; t < textureCount; ++t)
    {
        int32_t record[4];
        std::memcpy(record, buffer + pos, 16);
        pos += 16;
        if (record[0] >= 0 && record[0] < kGLMaxTextureUnits)
            BindUnitTexture(m_Wrapper, record[0], static_cast<TextureID>(record[3]));
    }
    // 4. Buffers (position, value) until -1; 5. samplers: nothing to do on this device.
    for (;;)
    {
        uint32_t word = 0;
        if (!readWord(word) || word == 0xFFFFFFFFu)
            break;
        uint32_t value = 0;
        if (!readWord(value))
            return;
    }
}

void GlslGpuProgramGLES::BindForDraw(int32_t stamp, const GpuProgramParameters& parameters, int32_t instancingSize)
{
    if (m_Programs.empty())
        return;
    if (SelectInstancingVariant(instancingSize) || m_Rebind || m_Wrapper.GetBoundProgram() != m_Programs[m_Current].program)
        SetCurrentProgram();
    LinkedProgram& record = m_Programs[m_Current];
    GLWrapperGLES& w = m_Wrapper;
    for (size_t i = 0; i < m_GlobalLayout.size() && i < parameters.values.size() && i < record.locations.size(); ++i)
    {
        const GlobalUniform& layout = m_GlobalLayout[i];
        if (layout.stamp < record.uploadStamp || record.locations[i] < 0)
            continue;
        const GpuProgramParameters::ValueParameter& v = parameters.values[i];
        const float* data = m_ValueCache.data() + layout.offset;
        if (std::isnan(data[0]) && layout.stamp == 0)
            continue; // never set
        const GLint location = record.locations[i];
        const GLsizei count = v.arraySize > 1 ? v.arraySize : 1;
        if ((v.flags & 1) != 0 && v.rows == 4 && v.columns == 4)
        {
            if ((v.flags & 2) != 0)
                w.gl.glUniform4fv(location, 4 * count, data);
            else
                w.gl.glUniformMatrix4fv(location, count, GL_FALSE, data);
        }
        else if (v.rows == 1 && v.columns >= 1 && v.columns <= 4)
        {
            const GLint* ints = reinterpret_cast<const GLint*>(data);
            const GLuint* uints = reinterpret_cast<const GLuint*>(data);
            switch (v.type == kShaderParamFloat ? 0 : (v.type == kShaderParamUInt ? 1 : 2))
            {
                case 0:
                    if (v.columns == 1) w.gl.glUniform1fv(location, count, data);
                    else if (v.columns == 2) w.gl.glUniform2fv(location, count, data);
                    else if (v.columns == 3) w.gl.glUniform3fv(location, count, data);
                    else w.gl.glUniform4fv(location, count, data);
                    break;
                case 1:
                    if (v.columns == 1) w.gl.glUniform1uiv(location, count, uints);
                    else if (v.columns == 2) w.gl.glUniform2uiv(location, count, uints);
                    else if (v.columns == 3) w.gl.glUniform3uiv(location, count, uints);
                    else w.gl.glUniform4uiv(location, count, uints);
                    break;
                default:
                    if (v.columns == 1) w.gl.glUniform1iv(location, count, ints);
                    else if (v.columns == 2) w.gl.glUniform2iv(location, count, ints);
                    else if (v.columns == 3) w.gl.glUniform3iv(location, count, ints);
                    else w.gl.glUniform4iv(location, count, ints);
                    break;
            }
        }
    }
    record.uploadStamp = stamp;
}

namespace
{
GLWrapperGLES* s_CreatorWrapper = nullptr;
UniformBufferSetGLES* s_CreatorUniformBuffers = nullptr;

GpuProgram* CreateGLSLProgram(const std::string& source, GpuProgramCreateInfo& info)
{
    return s_CreatorWrapper != nullptr ? new GlslGpuProgramGLES(*s_CreatorWrapper, source, info, s_CreatorUniformBuffers) : nullptr;
}
} // namespace

void InstallGLSLGpuProgramCreator(GLWrapperGLES* wrapper, UniformBufferSetGLES* uniformBuffers)
{
    s_CreatorWrapper = wrapper;
    s_CreatorUniformBuffers = uniformBuffers;
    SetGLSLGpuProgramCreator(wrapper != nullptr ? &CreateGLSLProgram : nullptr);
}
