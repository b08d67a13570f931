#pragma once
// Skinning with transform feedback on the OpenGL ES device: a generated vertex shader reads the
// source vertices and the bone matrices, writes skinned positions (and normals and tangents) into
// the destination buffer and draws nothing. Bone matrices live in a pose buffer through one of three
// methods chosen by the bone count and the limits: a uniform array, a uniform buffer or a float
// texture. Requests are queued and executed together, grouped by program.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSkinning.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

class Matrix4x4f;

enum TFSkinMethodKind
{
    kTFMethodUniform = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2,
};

class TFSkinMethod
{
public:
    explicit TFSkinMethod(int kind) : m_Kind(kind) {}
    virtual ~TFSkinMethod() {}
    virtual float* Resize(size_t floatCount) = 0;
    virtual void Upload() = 0;
    virtual void Bind(GLint location) = 0;
    virtual void AfterDraw() {}
    virtual bool SupportsBoneCount(uint32_t count) const = 0;
    int GetKind() const { return m_Kind; }

private:
    int m_Kind;
};

struct TransformFeedbackSkinPoseBuffer
{
    uint32_t capacity = 0;
    std::unique_ptr<TFSkinMethod> method;

    // Stores the first three rows of each matrix (12 floats per bone) through the method, which
    // is replaced when a new capacity does not fit it.
    void Update(GLWrapperGLES& wrapper, const Matrix4x4f* bones, uint32_t count);
};

// Which method a capacity gets with the current capabilities.
int ChooseTFSkinMethod(uint32_t capacity);
// The generated vertex shader of a key.
std::string MakeTFSkinVertexShader(bool es, uint32_t capacity, uint32_t bonesPerVertex, int methodKind, uint32_t flags);
std::string MakeTFSkinFragmentShader(bool es);

class GLStateGLES;

class TransformFeedbackSkinningGLES
{
public:
    TransformFeedbackSkinningGLES(GLWrapperGLES& wrapper, GLStateGLES& state) : m_Wrapper(wrapper), m_State(state) {}
    ~TransformFeedbackSkinningGLES() { ReleasePrograms(); }

    void SkinOnGPU(const SkinMeshInfo& job, bool flush);
    void Flush();
    void ReleasePrograms();
    size_t GetProgramCount() const { return m_Programs.size(); }

private:
    struct ProgramEntry
    {
        GLuint program = 0;
        GLuint vertexShader = 0;
        GLint location = -1;
    };
    struct Job
    {
        SkinMeshInfo info;
        const ProgramEntry* program = nullptr;
    };
    const ProgramEntry* FindOrBuild(uint64_t key, uint32_t capacity, uint32_t bonesPerVertex, int kind, uint32_t flags);

    GLWrapperGLES& m_Wrapper;
    GLStateGLES& m_State;
    GLuint m_FragmentShader = 0;
    std::map<uint64_t, ProgramEntry> m_Programs;
    std::multimap<GLuint, Job> m_Queue;
};
