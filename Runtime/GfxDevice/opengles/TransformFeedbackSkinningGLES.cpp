#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/ShaderGLES.h"
#include "Runtime/GfxDevice/opengles/StateGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
uint32_t UniformBoneLimit()
{
    return static_cast<uint32_t>(std::max(0, (GetGraphicsCaps().gles.maxVertexUniforms / 4 - 10) / 3));
}

class UniformTFMethod final : public TFSkinMethod
{
public:
    explicit UniformTFMethod(GLWrapperGLES& w) : TFSkinMethod(kTFMethodUniform), m_Wrapper(w) {}
    float* Resize(size_t floatCount) override
    {
        m_Data.assign(floatCount, 0.0f);
        return m_Data.data();
    }
    void Upload() override {}
    void Bind(GLint location) override
    {
        if (location >= 0 && !m_Data.empty())
            m_Wrapper.gl.glUniform4fv(location, static_cast<GLsizei>(m_Data.size() / 4), m_Data.data());
    }
    bool SupportsBoneCount(uint32_t count) const override { return count < UniformBoneLimit(); }

private:
    GLWrapperGLES& m_Wrapper;
    std::vector<float> m_Data;
};

class UniformBufferTFMethod final : public TFSkinMethod
{
public:
    explicit UniformBufferTFMethod(GLWrapperGLES& w) : TFSkinMethod(kTFMethodUniformBuffer), m_Wrapper(w) {}
    ~UniformBufferTFMethod() override
    {
        if (m_Buffer != 0)
            m_Wrapper.DeleteBuffer(m_Buffer);
    }
    float* Resize(size_t floatCount) override
    {
        m_Data.assign(floatCount, 0.0f);
        return m_Data.data();
    }
    void Upload() override
    {
        if (m_Buffer == 0)
            m_Wrapper.gl.glGenBuffers(1, &m_Buffer);
        m_Wrapper.BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
        // A new store each upload: a buffer the GPU may still read is not overwritten.
        m_Wrapper.gl.glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(m_Data.size() * 4), m_Data.data(), GL_STREAM_DRAW);
    }
    void Bind(GLint) override
    {
        m_Wrapper.BindBuffer(GL_UNIFORM_BUFFER, m_Buffer);
        m_Wrapper.gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, m_Buffer);
    }
    bool SupportsBoneCount(uint32_t count) const override
    {
        const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
        return g.hasUniformBuffer && static_cast<uint32_t>(g.maxUniformBlockSize / 48) >= count;
    }

private:
    GLWrapperGLES& m_Wrapper;
    std::vector<float> m_Data;
    GLuint m_Buffer = 0;
};

class TextureTFMethod final : public TFSkinMethod
{
public:
    explicit TextureTFMethod(GLWrapperGLES& w) : TFSkinMethod(kTFMethodTexture), m_Wrapper(w) { w.gl.glGenTextures(3, m_Textures); }
    ~TextureTFMethod() override { m_Wrapper.gl.glDeleteTextures(3, m_Textures); }
    float* Resize(size_t floatCount) override
    {
        m_BoneCount = static_cast<uint32_t>(floatCount / 12);
        if (m_Data.size() < floatCount)
            m_Data.resize(floatCount, 0.0f);
        return m_Data.data();
    }
    void Upload() override
    {
        GLFunctions& gl = m_Wrapper.gl;
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
        if (m_Heights[m_Current] < m_BoneCount)
        {
            gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 3, static_cast<GLsizei>(m_BoneCount), 0, GL_RGBA, GL_FLOAT, m_Data.data());
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            m_Heights[m_Current] = m_BoneCount;
        }
        else
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, static_cast<GLsizei>(m_BoneCount), GL_RGBA, GL_FLOAT, m_Data.data());
    }
    void Bind(GLint) override
    {
        m_Wrapper.gl.glActiveTexture(GL_TEXTURE0);
        m_Wrapper.gl.glBindTexture(GL_TEXTURE_2D, m_Textures[m_Current]);
    }
    void AfterDraw() override
    {
        m_Wrapper.gl.glBindTexture(GL_TEXTURE_2D, 0);
        m_Current = (m_Current + 1) % 3;
    }
    bool SupportsBoneCount(uint32_t count) const override { return static_cast<uint32_t>(GetGraphicsCaps().maxTextureSize) >= count; }

private:
    GLWrapperGLES& m_Wrapper;
    GLuint m_Textures[3] = {0, 0, 0};
    uint32_t m_Heights[3] = {0, 0, 0};
    int m_Current = 0;
    uint32_t m_BoneCount = 0;
    std::vector<float> m_Data;
};

std::unique_ptr<TFSkinMethod> MakeMethod(GLWrapperGLES& wrapper, int kind)
{
    switch (kind)
    {
    case kTFMethodUniform: return std::make_unique<UniformTFMethod>(wrapper);
    case kTFMethodUniformBuffer: return std::make_unique<UniformBufferTFMethod>(wrapper);
    default: return std::make_unique<TextureTFMethod>(wrapper);
    }
}

void BindSkinAttribute(GLWrapperGLES& w, GLuint location, const SkinAttributeSource& a, uint32_t baseVertex)
{
    const BufferGLES* buffer = static_cast<const BufferGLES*>(a.buffer);
    w.BindBuffer(GL_ARRAY_BUFFER, buffer->name);
    w.gl.glEnableVertexAttribArray(location);
    w.gl.glVertexAttribPointer(location, static_cast<GLint>(a.components), a.type == 1 ? GL_UNSIGNED_INT : GL_FLOAT, GL_FALSE,
                               static_cast<GLsizei>(a.stride), reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset + baseVertex * a.stride)));
}
} // namespace

int ChooseTFSkinMethod(uint32_t capacity)
{
    const GraphicsCapsGLES& g = GetGraphicsCaps().gles;
    if (capacity < UniformBoneLimit())
        return kTFMethodUniform;
    if (g.hasUniformBuffer && static_cast<uint32_t>(g.maxUniformBlockSize / 48) >= capacity)
        return kTFMethodUniformBuffer;
    return kTFMethodTexture;
}

void TransformFeedbackSkinPoseBuffer::Update(GLWrapperGLES& wrapper, const Matrix4x4f* bones, uint32_t count)
{
    const uint32_t newCapacity = (count + 7) / 8 * 8;
    if (newCapacity != capacity && method && !method->SupportsBoneCount(newCapacity))
        method.reset();
    capacity = newCapacity;
    if (!method)
        method = MakeMethod(wrapper, ChooseTFSkinMethod(capacity));
    float* out = method->Resize(static_cast<size_t>(capacity) * 12);
    for (uint32_t b = 0; b < std::min(capacity, count); ++b)
    {
        const float* m = bones[b].m_Data;
        const int order[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
        for (int k = 0; k < 12; ++k)
            out[b * 12 + static_cast<uint32_t>(k)] = m[order[k]];
    }
    method->Upload();
}

std::string MakeTFSkinFragmentShader(bool es)
{
    std::string s = std::string("#version ") + (es ? "300 es" : "150") + "\n" + "\n";
    if (es)
        s += "precision lowp float;\n";
    s += "out vec4 outcol;\n";
    s += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return s;
}

std::string MakeTFSkinVertexShader(bool es, uint32_t capacity, uint32_t bonesPerVertex, int kind, uint32_t flags)
{
    const bool normals = (flags & kSkinNormal) != 0, tangents = (flags & kSkinTangent) != 0;
    const int h = normals ? 2 : 1;
    std::string s = "#version ";
    s += es ? "300 es\n" : "150\n";
    s += "\n";
    if (!es)
        s += "#extension GL_ARB_explicit_attrib_location : enable\n";
    s += "const int max_bone_count = " + std::to_string(capacity) + ";\nconst";
    s += es ? " highp " : " ";
    s += "float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst";
    s += es ? " highp " : " ";
    s += "float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=" + std::to_string(0) + ") in vec3 in_vertex;\n";
    if (normals)
        s += "layout(location=" + std::to_string(1) + ") in vec3 in_normal;\n";
    int next;
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        const char* vec = bonesPerVertex == 2 ? "vec2" : "vec4";
        s += "layout(location=" + std::to_string(h) + ") in " + vec + " in_boneIndices;\n";
        s += "layout(location=" + std::to_string(h + 1) + ") in " + vec + " in_boneWeights;\n";
        next = h + 2;
    }
    else
    {
        s += "layout(location=" + std::to_string(h) + ") in " + (es ? "highp float" : "float") + " in_boneIndices;\n";
        next = h + 1;
    }
    if (tangents)
        s += "layout(location=" + std::to_string(next) + ") in vec4 in_tangent;\n";
    s += "out vec3 out_pos;\n";
    if (normals)
        s += "out vec3 out_normal;\n";
    if (tangents)
        s += "out vec4 out_tangent;\n";
    s += "\n";
    if (kind == kTFMethodUniformBuffer)
        s += "uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n";
    else if (kind == kTFMethodTexture)
        s += "uniform sampler2D bones;\n";
    else
        s += "uniform vec4 bones[max_bone_count*3];\n";
    s += "#define GET_MATRIX(idx) ";
    if (kind == kTFMethodUniformBuffer)
        s += "mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], Matrices.bones[int(idx)*3 + 2]";
    else if (kind == kTFMethodTexture)
        s += std::string("mat4(") + "textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
             "textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), " +
             "textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ";
    else
        s += "mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]";
    s += ", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n";
    if (bonesPerVertex == 2)
    {
        s += " vec2 normWeights = in_boneWeights / (in_boneWeights.x + in_boneWeights.y);\n";
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * normWeights.x;\n";
        s += "\tif(normWeights.y > 0.0)\n";
        s += "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * normWeights.y;\n";
    }
    else if (bonesPerVertex == 4)
    {
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights.x;\n";
        for (const char* c : {"y", "z", "w"})
        {
            s += std::string("\tif(in_boneWeights.") + c + " > 0.0)\n";
            s += std::string("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.") + c + ") * in_boneWeights." + c + ";\n";
        }
    }
    else
        s += " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n";
    s += "\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n";
    if (normals)
        s += "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n";
    if (tangents)
        s += "\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n";
    s += "}\n";
    return s;
}

const TransformFeedbackSkinningGLES::ProgramEntry* TransformFeedbackSkinningGLES::FindOrBuild(uint64_t key, uint32_t capacity, uint32_t bonesPerVertex,
                                                                                             int kind, uint32_t flags)
{
    auto found = m_Programs.find(key);
    if (found != m_Programs.end())
        return &found->second;
    const bool es = IsGLESLevelES(GetGraphicsCaps().gles.level);
    if (m_FragmentShader == 0)
    {
        const std::string fs = MakeTFSkinFragmentShader(es);
        GLuint shader = CompileShaderGLES(m_Wrapper, kGLShaderFragment, fs.c_str());
        if (!CheckShaderGLES(m_Wrapper, shader, 0))
        {
            PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
            return nullptr;
        }
        m_FragmentShader = shader;
    }
    const std::string vs = MakeTFSkinVertexShader(es, capacity, bonesPerVertex, kind, flags);
    GLuint vertex = CompileShaderGLES(m_Wrapper, kGLShaderVertex, vs.c_str());
    if (!CheckShaderGLES(m_Wrapper, vertex, 0))
    {
        PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
        return nullptr;
    }
    GLuint program = CreateGraphicsProgramGLES(m_Wrapper, vertex, 0, 0, 0, m_FragmentShader);
    const char* varyings[3];
    GLsizei varyingCount = 0;
    if ((flags & kSkinPosition) != 0)
        varyings[varyingCount++] = "out_pos";
    if ((flags & kSkinNormal) != 0)
        varyings[varyingCount++] = "out_normal";
    if ((flags & kSkinTangent) != 0)
        varyings[varyingCount++] = "out_tangent";
    m_Wrapper.gl.glTransformFeedbackVaryings(program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
    m_Wrapper.gl.glLinkProgram(program);
    if (!CheckProgramGLES(m_Wrapper, program))
    {
        PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
        DeleteShaderGLES(m_Wrapper, vertex);
        return nullptr;
    }
    ProgramEntry entry;
    entry.program = program;
    entry.vertexShader = vertex;
    if (kind == kTFMethodUniformBuffer)
    {
        entry.location = static_cast<GLint>(m_Wrapper.gl.glGetUniformBlockIndex(program, "MtxBlock"));
        m_Wrapper.gl.glUniformBlockBinding(program, static_cast<GLuint>(entry.location), 0);
    }
    else
    {
        entry.location = m_Wrapper.gl.glGetUniformLocation(program, "bones");
        if (kind == kTFMethodTexture)
        {
            m_State.UseProgram(program, false);
            m_Wrapper.gl.glUniform1i(entry.location, 0);
        }
    }
    return &m_Programs.emplace(key, entry).first->second;
}

void TransformFeedbackSkinningGLES::SkinOnGPU(const SkinMeshInfo& job, bool flush)
{
    const TransformFeedbackSkinPoseBuffer* pose = reinterpret_cast<const TransformFeedbackSkinPoseBuffer*>(job.pose);
    if (pose != nullptr && pose->method && job.destination != nullptr && job.position.buffer != nullptr)
    {
        const int kind = pose->method->GetKind();
        const uint64_t key = uint64_t(job.flags) + uint64_t(job.bonesPerVertex) * 0x10000ull + uint64_t(kind) * 0x80000ull +
                             uint64_t(pose->capacity) * 0x2000000ull;
        if (const ProgramEntry* program = FindOrBuild(key, pose->capacity, job.bonesPerVertex, kind, job.flags))
            m_Queue.emplace(program->program, Job{job, program});
    }
    if (flush)
        Flush();
}

void TransformFeedbackSkinningGLES::Flush()
{
    if (m_Queue.empty())
        return;
    GLFunctions& gl = m_Wrapper.gl;
    gl.glEnable(GL_RASTERIZER_DISCARD);
    for (auto& entry : m_Queue)
    {
        const Job& job = entry.second;
        const SkinMeshInfo& info = job.info;
        TransformFeedbackSkinPoseBuffer* pose = reinterpret_cast<TransformFeedbackSkinPoseBuffer*>(info.pose);
        const BufferGLES* destination = static_cast<const BufferGLES*>(info.destination);
        gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, destination->name);
        m_State.UseProgram(job.program->program, false);
        pose->method->Bind(job.program->location);
        // Locations as the generated shader declares them.
        const bool normals = (info.flags & kSkinNormal) != 0, tangents = (info.flags & kSkinTangent) != 0;
        const GLuint h = normals ? 2 : 1;
        uint32_t used = 1;
        BindSkinAttribute(m_Wrapper, 0, info.position, 0);
        if (normals && info.normal.buffer != nullptr)
        {
            BindSkinAttribute(m_Wrapper, 1, info.normal, 0);
            used |= 2;
        }
        GLuint next = h;
        if (info.boneIndices.buffer != nullptr)
        {
            BindSkinAttribute(m_Wrapper, h, info.boneIndices, 0);
            used |= 1u << h;
        }
        ++next;
        if (info.bonesPerVertex == 2 || info.bonesPerVertex == 4)
        {
            if (info.boneWeights.buffer != nullptr)
            {
                BindSkinAttribute(m_Wrapper, h + 1, info.boneWeights, 0);
                used |= 1u << (h + 1);
            }
            ++next;
        }
        if (tangents && info.tangent.buffer != nullptr)
        {
            BindSkinAttribute(m_Wrapper, next, info.tangent, 0);
            used |= 1u << next;
        }
        const GLint maxAttributes = std::min(GetGraphicsCaps().gles.maxVertexAttribs, 32);
        for (GLint location = 0; location < maxAttributes; ++location)
            if ((used & (1u << location)) == 0)
                gl.glDisableVertexAttribArray(static_cast<GLuint>(location));
        gl.glBeginTransformFeedback(GL_POINTS);
        gl.glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(info.vertexCount));
        gl.glEndTransformFeedback();
        pose->method->AfterDraw();
    }
    m_Queue.clear();
    gl.glDisable(GL_RASTERIZER_DISCARD);
    if (GetGraphicsCaps().gles.maxUniformBufferBindings > 0)
    {
        m_Wrapper.BindBuffer(GL_UNIFORM_BUFFER, 0);
        gl.glBindBufferBase(GL_UNIFORM_BUFFER, 0, 0);
    }
    gl.glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0);
}

void TransformFeedbackSkinningGLES::ReleasePrograms()
{
    if (m_FragmentShader != 0)
        DeleteShaderGLES(m_Wrapper, m_FragmentShader);
    m_FragmentShader = 0;
    for (auto& p : m_Programs)
    {
        DeleteProgramGLES(m_Wrapper, p.second.program);
        DeleteShaderGLES(m_Wrapper, p.second.vertexShader);
    }
    m_Programs.clear();
    m_Queue.clear();
}
