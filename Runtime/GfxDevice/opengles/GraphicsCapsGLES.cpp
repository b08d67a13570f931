// Capability set-up of the OpenGL ES device: settles the level the context gives, reads the
// driver strings, recognises the GPU family, probes limits and turns extensions into the flags
// the rest of the back end reads instead of testing extensions itself.

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// GL_STEREO: desktop only, not in the OpenGL ES headers.
const GLenum GL_STEREO_VIVOV = 0x0C33;
const GLLevelVersion kLevelVersions[12] = {
    {2, 0, 0xE3},      {3, 0, 0xFEB},     {3, 1, 0x10CFEB},  {3, 1, 0x10CFEB}, {3, 2, 0x1FFF},    {3, 3, 0x1FFF},
    {4, 0, 0x1FFF},    {4, 1, 0x133FFF},  {4, 2, 0x133FFF},  {4, 3, 0x13FFFF}, {4, 4, 0x13FFFF},  {4, 5, 0x13FFFF},
};

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

GLint GetInt(GLWrapperGLES& w, GLenum name)
{
    GLint value = 0;
    w.gl.glGetIntegerv(name, &value);
    return value;
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

bool Ext(GLExtension e) { return HasExtension(e); }
} // namespace

GLLevelVersion GetGLVersionForLevel(int level)
{
    if (level < 1 || level > 12)
        return {0, 0, 0};
    return kLevelVersions[level - 1];
}

void InitCapsGLES(GLWrapperGLES& w, GraphicsCaps& caps, int& level, const GLExtensionNameList& extensions)
{
    GraphicsCapsGLES& g = caps.gles;
    g = GraphicsCapsGLES();

    // 1. Version and the level the context can give.
    int major = 2, minor = 0;
    if (level != kGLESLevelES20)
    {
        major = GetInt(w, GL_MAJOR_VERSION);
        minor = GetInt(w, GL_MINOR_VERSION);
    }
    g.glMajorVersion = major;
    g.glMinorVersion = minor;
    int limit = 12;
    if (IsGLESLevelES(level))
    {
        if (major == 2)
            limit = kGLESLevelES20;
        else if (major == 3 && minor == 0)
            limit = kGLESLevelES30;
    }
    else
    {
        if (major == 4)
            limit = 7 + minor;
        else if (major == 3 && minor > 2)
            limit = kGLESLevelGL33;
        else if (major == 3)
            limit = kGLESLevelGL32;
    }
    if (limit < level)
        level = limit;
    g.level = level;
    const bool es = IsGLESLevelES(level);
    const bool es3 = IsGLESLevelES3(level);
    const bool es2 = level == kGLESLevelES20;
    const bool desktop = IsGLESLevelDesktop(level);
    const bool es31 = level == kGLESLevelES31 || level == kGLESLevelES31AEP;
    const bool aep = level == kGLESLevelES31AEP;
    auto glAtLeast = [&](int minLevel) { return desktop && level >= minLevel; };

    // 2. Shader feature bits of the level.
    caps.shaderCaps = GetGLVersionForLevel(level).shaderCaps;

    // 3. Strings.
    caps.vendorString = GetGLString(w, 0);
    caps.rendererString = GetGLString(w, 1);
    caps.apiVersionString = GetGLString(w, 2);
    g.forceClamped = HasCommandLineSwitch("force-clamped");
    const bool clamped = g.forceClamped;
    const bool unclamped = !clamped;
    caps.driverVersionString = "n/a";
    g.driverESMajorVersion = 0;
    {
        const std::string version = caps.apiVersionString.c_str();
        std::string pieces[4];
        int count = 0;
        size_t p = 0;
        while (count < 4 && p < version.size())
        {
            while (p < version.size() && version[p] == ' ')
                ++p;
            if (p >= version.size())
                break;
            if (count == 3)
            {
                pieces[count++] = version.substr(p);
                break;
            }
            const size_t end = version.find(' ', p);
            pieces[count++] = version.substr(p, end == std::string::npos ? std::string::npos : end - p);
            p = end == std::string::npos ? version.size() : end;
        }
        if (count >= 3 && pieces[0] == "OpenGL" && pieces[1] == "ES")
        {
            g.driverESMajorVersion = std::atoi(pieces[2].c_str());
            if (count == 4)
                caps.driverVersionString = pieces[3].c_str();
        }
        caps.versionString = (count == 0 || pieces[0] != "OpenGL") ? ("OpenGL " + version).c_str() : version.c_str();
    }
    caps.usesOpenGLDepthRange = 1;
    caps.hasGraphicsDevice = 1;

    // 4. GPU family.
    const std::string renderer = caps.rendererString.c_str();
    std::string lowered = renderer;
    for (char& c : lowered)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    g.isVideoCoreGpu = Contains(renderer, "VideoCore");
    g.isPvrGpu = Contains(renderer, "PowerVR");
    g.isMaliGpu = Contains(renderer, "Mali");
    g.isAdrenoGpu = Contains(renderer, "Adreno");
    g.isTegraGpu = Contains(renderer, "Tegra");
    g.isIntelGpu = Contains(renderer, "Intel");
    g.isNvidiaGpu = Contains(renderer, "NVIDIA");
    g.isAMDGpu = Contains(renderer, "AMD") || Contains(renderer, "ATI");
    g.isAMDVegaGpu = Contains(lowered, "vega");
    g.isVivanteGpu = Contains(caps.vendorString.c_str(), "Vivante");
    if (es2)
    {
        static const char* const kES2Only[] = {"Mali-200", "Mali-300", "Mali-400", "Mali-450", "Mali-470", "PowerVR SGX", "Adreno (TM) 2",
                                               "Tegra 3", "Tegra 4", "Vivante GC1000", "GC1000 core", "VideoCore IV", "Bluestacks"};
        for (const char* name : kES2Only)
            if (Contains(renderer, name))
            {
                g.isES2OnlyGpu = true;
                break;
            }
    }

    // 5-6. Tiled GPUs. The phone's GPU is always a tile-based one, so attachments whose contents
    // are not needed are cleared rather than invalidated, whatever the driver strings say.
    g.hasDynamicIndexingES2 = !(es2 && (g.isVivanteGpu || g.isTegraGpu));
    g.isPvrGpu = true;
    g.isTiledGpu = true;
    g.isTiledGpuAdrenoPvr = true;
    g.useClearForDontCare = true;
    g.useDiscardForDontCare = false;

    // 7. Features.
    g.hasTextureSRGBDecode = aep || (unclamped && Ext(kGL_EXT_texture_sRGB_decode));
    g.hasTextureView = glAtLeast(kGLESLevelGL43) || (unclamped && (Ext(kGL_ARB_texture_view) || Ext(kGL_OES_texture_view) || Ext(kGL_EXT_texture_view)));
    g.hasUniformBuffer = desktop || es3 || (unclamped && es2 && Ext(kGL_ARB_uniform_buffer_object));
    g.hasDebugLabel = Ext(kGL_EXT_debug_label);
    if (desktop || es3)
        g.hasBlitFramebuffer = g.hasSeparateReadDrawFramebuffers = true;
    else if (clamped)
    {
        g.hasBlitFramebuffer = false;
        g.hasSeparateReadDrawFramebuffers = Ext(kGL_APPLE_framebuffer_multisample);
    }
    else if (Ext(kGL_NV_framebuffer_blit) && Ext(kGL_NV_read_buffer))
        g.hasBlitFramebuffer = g.hasSeparateReadDrawFramebuffers = true;
    else
    {
        g.hasBlitFramebuffer = Ext(kGL_ARB_framebuffer_blit);
        g.hasSeparateReadDrawFramebuffers = g.hasBlitFramebuffer || Ext(kGL_APPLE_framebuffer_multisample);
    }
    g.framebufferTarget = g.hasSeparateReadDrawFramebuffers && g.isVivanteGpu ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    g.hasFramebufferBlitScaled = unclamped && Ext(kGL_EXT_framebuffer_multisample_blit_scaled);
    g.hasInvalidateFramebuffer = es2 ? (unclamped && (Ext(kGL_ARB_invalidate_subdata) || Ext(kGL_EXT_discard_framebuffer))) : es3;
    g.hasDepth24 = es2 ? Ext(kGL_OES_depth24) : true;
    if (Contains(renderer, "Radeon HD 2") || Contains(renderer, "Radeon HD 3") || Contains(renderer, "Radeon HD 4"))
        g.hasTextureSwizzle = false;
    else if (glAtLeast(kGLESLevelGL33) || es3)
        g.hasTextureSwizzle = true;
    else
        g.hasTextureSwizzle = unclamped && (es2 || level == kGLESLevelGL32) && (Ext(kGL_ARB_texture_swizzle) || Ext(kGL_EXT_texture_swizzle));
    if (glAtLeast(kGLESLevelGL42) || es3)
        g.hasTextureStorage = true;
    else if (clamped)
        g.hasTextureStorage = false;
    else if (Ext(kGL_ARB_texture_storage))
        g.hasTextureStorage = true;
    else if (Ext(kGL_EXT_texture_storage))
        g.hasTextureStorage = !(es2 && !Ext(kGL_APPLE_texture_max_level)) || g.driverESMajorVersion > 2;
    g.hasTextureBuffer = glAtLeast(kGLESLevelGL43) || aep || (unclamped && level == kGLESLevelES31 && Ext(kGL_EXT_texture_buffer));
    g.hasTextureRG = desktop || es3 || (unclamped && es2 && Ext(kGL_EXT_texture_rg));
    g.hasTextureBaseLevel = g.hasFenceSync = !es2;
    g.hasDirectStateAccess = level == kGLESLevelGL45 || (unclamped && (Ext(kGL_EXT_direct_state_access) || Ext(kGL_ARB_direct_state_access)));
    g.hasSeamlessCubemapEnable = desktop || (es && HasCommandLineSwitch("force-desktop-glcontext"));
    g.hasSamplerObjects = glAtLeast(kGLESLevelGL33) || es3 || (unclamped && (es2 || level == kGLESLevelGL32) && Ext(kGL_ARB_sampler_objects));
    g.hasMapBufferRange = desktop || es3 || (unclamped && es2 && (Ext(kGL_EXT_map_buffer_range) || Ext(kGL_ARB_map_buffer_range)));
    g.hasCopyBuffer = desktop || es3 || (unclamped && es2 && Ext(kGL_ARB_copy_buffer));
    g.uploadBufferTarget = g.hasCopyBuffer ? 2 : 1;
    g.useVertexArrayObjects = level >= kGLESLevelES31;
    g.hasIndirectDraw = glAtLeast(kGLESLevelGL40) || es31 || (unclamped && Ext(kGL_ARB_draw_indirect));
    g.hasDrawBaseVertex = desktop || (unclamped && es &&
                                      (Ext(kGL_EXT_draw_elements_base_vertex) || Ext(kGL_OES_draw_elements_base_vertex) || Ext(kGL_ARB_draw_elements_base_vertex)));
    g.hasPackedDepthStencil = desktop || es3 || (es2 && (Ext(kGL_OES_packed_depth_stencil) || Ext(kGL_EXT_packed_depth_stencil)));
    g.hasProgramPointSizeEnable = g.hasPolygonMode = desktop;
    g.hasMultiview = unclamped && es3 && Ext(kGL_OVR_multiview);
    g.hasClipDistance = desktop || (unclamped && Ext(kGL_EXT_clip_cull_distance));
    g.hasDepthClamp = desktop || (unclamped && Ext(kGL_ARB_depth_clamp));
    g.hasMultisampleTextures = es31 || glAtLeast(kGLESLevelGL43);
    if (es2)
    {
        GLint range[2] = {0, 0};
        GLint precision = 0;
        w.gl.glGetShaderPrecisionFormat(GL_FRAGMENT_SHADER, GL_HIGH_FLOAT, range, &precision);
        g.hasFragmentHighPrecision = range[0] != 0 || range[1] != 0 || precision != 0;
    }
    else
        g.hasFragmentHighPrecision = true;
    g.hasShaderTextureLod = es2 ? Ext(kGL_EXT_shader_texture_lod) : true;
    g.vivanteFormatWorkaround = g.isVivanteGpu;
    g.hasTextureMaxLevel = !es2 || (unclamped && Ext(kGL_APPLE_texture_max_level));
    g.isOldAdrenoES2 = es2 && g.isAdrenoGpu && g.isES2OnlyGpu;
    g.bindBuffersToOwnTarget = g.isMaliGpu;
    g.hasES2Compatibility = glAtLeast(kGLESLevelGL41) || es || (unclamped && Ext(kGL_ARB_ES2_compatibility));
    g.hasNVDepthNonlinear = unclamped && Ext(kGL_NV_depth_nonlinear);
    g.hasNVCoverageSample = unclamped && Ext(kGL_NV_coverage_sample);
    g.hasFboRenderMipmap = es2 ? Ext(kGL_OES_fbo_render_mipmap) : true;

    // Main-record flags.
    caps.hasMultisampleRenderToTexture = unclamped && (Ext(kGL_EXT_multisampled_render_to_texture) || Ext(kGL_IMG_multisampled_render_to_texture));
    if (es3 || desktop)
        caps.hasMultiSample = 1;
    else if (clamped)
        caps.hasMultiSample = 0;
    else if (caps.hasMultisampleRenderToTexture)
        caps.hasMultiSample = 1;
    else if (Ext(kGL_ARB_framebuffer_object) || Ext(kGL_APPLE_framebuffer_multisample))
        caps.hasMultiSample = 1;
    else
        caps.hasMultiSample = Ext(kGL_NV_framebuffer_multisample) && Ext(kGL_NV_framebuffer_blit);
    caps.hasMipLevelBias = desktop;
    caps.hasUInt32IndexBuffer = desktop || es3 || (unclamped && es2 && Ext(kGL_OES_element_index_uint));
    caps.hasSRGBReadWrite = !es2 || (Ext(kGL_EXT_sRGB) && Ext(kGL_EXT_pvrtc_sRGB));
    caps.hasMirrorOnceWrap = level == kGLESLevelGL44 || level == kGLESLevelGL45 ||
                             (unclamped && (Ext(kGL_EXT_texture_mirror_clamp_to_edge) || Ext(kGL_ARB_texture_mirror_clamp_to_edge) ||
                                            Ext(kGL_EXT_texture_mirror_clamp) || Ext(kGL_ATI_texture_mirror_once)));
    caps.sparseTextureSupport = unclamped && (Ext(kGL_ARB_sparse_texture) || Ext(kGL_EXT_sparse_texture)) ? 1 : 0;
    caps.has3DTextures = es2 ? Ext(kGL_OES_texture_3D) : 1;
    if (es2)
        caps.npotSupport = unclamped && !g.isVideoCoreGpu && Ext(kGL_OES_texture_npot) ? 2 : 1;
    else
        caps.npotSupport = 2;
    caps.npotRenderTextureSupport = caps.npotSupport;
    const bool copyImage = glAtLeast(kGLESLevelGL43) || aep || (unclamped && (Ext(kGL_ARB_copy_image) || Ext(kGL_OES_copy_image) || Ext(kGL_EXT_copy_image)));
    caps.copyTextureSupport = copyImage ? 31 : 0;
    caps.hasNativeDepthTexture = !es2 || Ext(kGL_OES_depth_texture) || Ext(kGL_GOOGLE_depth_texture) || HasWebExtension(kWEBGL_depth_texture) ||
                                 Ext(kGL_WEBGL_depth_texture) || Ext(kGL_ARB_depth_texture);
    caps.hasNativeShadowMap = caps.hasNativeDepthTexture && g.hasPackedDepthStencil && !g.isOldAdrenoES2;
    caps.hasNativeCubeShadowMap = !es2;
    caps.encodeCubeShadowsInRGBA8 = es ? 1 : 0;
    caps.noShadowCascades = es2 ? 1 : 0;
    caps.hasSeparateBlendPerTarget = glAtLeast(kGLESLevelGL40) || (desktop && Ext(kGL_ARB_draw_buffers_blend));
    caps.hasMinMaxBlendOps = es2 ? Ext(kGL_EXT_blend_minmax) : 1;
    caps.hasAdvancedBlendOps = aep || (unclamped && (Ext(kGL_KHR_blend_equation_advanced) || Ext(kGL_NV_blend_equation_advanced)));
    caps.hasMultisampleArrayTextures = g.hasMultisampleTextures;

    // Limits.
    caps.maxTextureUnits = Clamp(GetInt(w, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS), 0, 32);
    caps.maxTextureSize = GetInt(w, GL_MAX_TEXTURE_SIZE);
    caps.maxCubeMapSize = GetInt(w, GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    caps.maxRenderTextureSize = GetInt(w, GL_MAX_RENDERBUFFER_SIZE);
    caps.maxTextureArraySlices = (caps.shaderCaps & kShaderCaps2DArray) != 0 ? GetInt(w, GL_MAX_ARRAY_TEXTURE_LAYERS) : 1;
    if (unclamped && (Ext(kGL_EXT_texture_filter_anisotropic) || HasWebExtension(kWEBKIT_EXT_texture_filter_anisotropic) ||
                      HasWebExtension(kEXT_texture_filter_anisotropic)))
        caps.maxAnisotropy = GetInt(w, GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT);
    else
        caps.maxAnisotropy = 1;
    caps.hasAnisoFilter = caps.maxAnisotropy > 1;
    const bool drawBuffers = es3 || desktop || HasWebExtension(kWEBGL_draw_buffers) || (Ext(kGL_NV_draw_buffers) && Ext(kGL_NV_fbo_color_attachments));
    caps.maxRenderTargets = drawBuffers ? Clamp(GetInt(w, GL_MAX_COLOR_ATTACHMENTS), 1, 8) : 1;
    if (caps.maxRenderTargets >= 4)
        caps.shaderCaps |= kShaderCapsMRT4;
    if (caps.maxRenderTargets >= 8)
        caps.shaderCaps |= kShaderCapsMRT8;

    // Compute and the other feature bits.
    if (glAtLeast(kGLESLevelGL43) || es31 ||
        (unclamped && Ext(kGL_ARB_compute_shader) && Ext(kGL_ARB_shader_image_load_store) && Ext(kGL_ARB_shader_storage_buffer_object)))
        caps.shaderCaps |= kShaderCapsCompute;
    if ((caps.shaderCaps & kShaderCapsCompute) != 0)
    {
        g.maxShaderStorageBufferBindings = Clamp(GetInt(w, GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), 0, 24);
        g.maxAtomicCounterBufferBindings = Clamp(GetInt(w, GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS), 0, 8);
        const int images = GetInt(w, GL_MAX_IMAGE_UNITS);
        caps.maxRandomWriteTargets = g.maxShaderStorageBufferBindings < images ? g.maxShaderStorageBufferBindings : images;
    }
    if (caps.maxRandomWriteTargets >= 1)
        caps.shaderCaps |= kShaderCapsRandomWrite;
    else
        caps.shaderCaps &= ~kShaderCapsRandomWrite;
    if (aep || glAtLeast(kGLESLevelGL40) ||
        (unclamped && !es2 && (Ext(kGL_ARB_texture_cube_map_array) || Ext(kGL_OES_texture_cube_map_array) || Ext(kGL_EXT_texture_cube_map_array))))
        caps.shaderCaps |= kShaderCapsCubeArray;
    if (level >= kGLESLevelES31AEP || ((es31 || unclamped) && (Ext(kGL_ARB_geometry_shader4) || Ext(kGL_OES_geometry_shader) || Ext(kGL_EXT_geometry_shader))))
        caps.shaderCaps |= 0x1000;
    if (aep || glAtLeast(kGLESLevelGL40) ||
        ((es31 || unclamped) && (Ext(kGL_ARB_tessellation_shader) || Ext(kGL_OES_tessellation_shader) || Ext(kGL_EXT_tessellation_shader))))
        caps.shaderCaps |= kShaderCapsTessellation | kShaderCapsTessHW;
    caps.shaderCaps &= ~kShaderCapsInstancing;
    if (g.hasUniformBuffer &&
        (desktop || es3 ||
         (unclamped && es2 && (Ext(kGL_NV_draw_instanced) || Ext(kGL_EXT_draw_instanced) || Ext(kGL_ARB_draw_instanced) || HasWebExtension(kANGLE_instanced_arrays)))))
        caps.shaderCaps |= kShaderCapsInstancing;
    if (level >= kGLESLevelES31)
        caps.shaderCaps |= 0x100000;

    g.maxVertexAttribs = Clamp(GetInt(w, GL_MAX_VERTEX_ATTRIBS), 0, 15);
    g.hasVertexTextures = GetInt(w, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS) > 0;
    if (caps.hasMultiSample || caps.hasMultisampleRenderToTexture)
    {
        g.maxSamples = GetInt(w, Ext(kGL_IMG_multisampled_render_to_texture) ? GL_MAX_SAMPLES_IMG : GL_MAX_SAMPLES);
        if (g.maxSamples == 0)
        {
            caps.hasMultiSample = caps.hasMultisampleRenderToTexture = 0;
            g.maxSamples = 1;
        }
    }
    else
        g.maxSamples = 1;
    if (es2)
        g.maxTransformFeedbackBufferBindings = 0;
    else if (glAtLeast(kGLESLevelGL40) || (unclamped && Ext(kGL_ARB_transform_feedback3)))
        g.maxTransformFeedbackBufferBindings = Clamp(GetInt(w, GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS), 0, 4);
    else
        g.maxTransformFeedbackBufferBindings = 1;
    g.maxVertexUniforms = es2 ? 4 * GetInt(w, GL_MAX_VERTEX_UNIFORM_VECTORS) : GetInt(w, GL_MAX_VERTEX_UNIFORM_COMPONENTS);
    if (g.hasUniformBuffer)
    {
        g.maxUniformBlockSize = GetInt(w, GL_MAX_UNIFORM_BLOCK_SIZE);
        g.maxUniformBufferBindings = Clamp(GetInt(w, GL_MAX_UNIFORM_BUFFER_BINDINGS), 0, 64);
    }
    caps.maxConstantBufferSize = g.maxUniformBlockSize;
    g.minBufferSize = 64;
    g.maxInstancesPerDraw = g.isAdrenoGpu ? 128 : -1;
    g.runtimeInstancingArraySize = g.isAdrenoGpu ? 128 : 2;

    // 8. The log.
    PrintConsole("Renderer: %s\n", caps.rendererString.c_str());
    PrintConsole("Vendor:   %s\n", caps.vendorString.c_str());
    PrintConsole("Version:  %s\n", caps.apiVersionString.c_str());
    PrintConsole("GLES:     %d\n", g.driverESMajorVersion);
    if (extensions.empty())
        PrintConsole("glGetString(GL_EXTENSIONS) - failure\n");
    else
        PrintConsoleLongText(JoinExtensionNames(extensions).c_str(), 1023);

    // 9. Program types, in order of preference.
    auto addType = [&](int type) { g.supportedProgramTypes[g.supportedProgramTypeCount++] = type; };
    if (desktop)
    {
        addType(6);
        if (level >= kGLESLevelGL41)
            addType(7);
        if (level >= kGLESLevelGL43)
            addType(8);
    }
    else if (es2)
        addType(5);
    else if (es3)
    {
        addType(4);
        if (es31)
            addType(3);
        if (aep)
            addType(2);
    }

    // Per-format usage bits.
    const uint32_t rw = (caps.shaderCaps & kShaderCapsCompute) != 0 && desktop ? 256 : 0;
    const uint32_t rwAny = (caps.shaderCaps & kShaderCapsCompute) != 0 ? 256 : 0;
    const bool rg = es3 || desktop || (unclamped && Ext(kGL_EXT_texture_rg));
    const bool renderSnorm = desktop || Ext(kGL_EXT_render_snorm);
    const bool norm16 = desktop || (es3 && Ext(kGL_EXT_texture_norm16));
    const bool halfTex = !es2 || (unclamped && Ext(kGL_OES_texture_half_float));
    const bool halfFilter = !es2 || Ext(kGL_OES_texture_half_float_linear);
    const bool halfRender = desktop || (unclamped && es && Ext(kGL_EXT_color_buffer_float)) ||
                            (unclamped && Ext(kGL_EXT_color_buffer_half_float) && (es3 || (es2 && Ext(kGL_EXT_texture_rg) && Ext(kGL_OES_texture_half_float))));
    const bool halfColor = desktop || (unclamped && (Ext(kGL_EXT_color_buffer_float) || Ext(kGL_EXT_color_buffer_half_float)));
    const bool floatRender = desktop || (unclamped && Ext(kGL_EXT_color_buffer_float));
    const bool floatTex = !es2 || Ext(kGL_OES_texture_float);
    const bool floatFilter = desktop || (es && Ext(kGL_OES_texture_float_linear));
    const bool floatBlend = desktop || Ext(kGL_EXT_float_blend);
    const bool swizzle = g.hasTextureSwizzle;
    const bool notES2 = !es2;
    uint32_t* f = caps.formatSupport;
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        f[i] = 2;
    f[1] = 2 + (Ext(kGL_EXT_texture_sRGB_R8) ? 1 : 0);
    f[2] = 2 + (Ext(kGL_EXT_texture_sRGB_RG8) ? 1 : 0);
    f[3] = f[4] = (es3 || desktop || Ext(kGL_EXT_sRGB)) ? 27 : 2;
    f[5] = rg ? 27 + rw : (es ? 3 : 2);
    f[6] = rg ? 27 + rw : 2;
    f[7] = 27;
    f[8] = 27 + rwAny;
    const uint32_t snormBase = (renderSnorm ? 26u : 2u) + (notES2 ? 1u : 0u);
    f[9] = f[10] = snormBase + rw;
    f[11] = 2 + (notES2 ? 1 : 0) + (desktop ? 24 : 0);
    f[12] = snormBase + rwAny;
    for (int i : {13, 14, 17, 18, 29, 30, 33, 34, 38, 42})
        f[i] = notES2 ? 27 + rw : 2;
    for (int i : {15, 19, 31, 35, 39, 43})
        f[i] = notES2 ? 27 : 2;
    for (int i : {16, 20, 32, 36, 37, 40, 41, 44})
        f[i] = (notES2 ? 27 : 2) + rwAny;
    for (int i : {21, 22, 24})
        f[i] = 2 + (norm16 ? 1 : 0) + ((desktop || Ext(kGL_EXT_texture_norm16)) ? 24 : 0) + rw;
    for (int i : {23, 27})
        f[i] = 2 + (norm16 ? 1 : 0) + (desktop ? 24 : 0);
    for (int i : {25, 26, 28})
        f[i] = 2 + (norm16 ? 1 : 0) + (renderSnorm ? 24 : 0) + rw;
    for (int i : {45, 46})
        f[i] = (rg && halfTex ? 1 : 0) + (halfRender ? 24 : 0) + rw + (halfFilter ? 2 : 0);
    f[47] = (desktop ? 24 : 0) + (halfTex ? 1 : 0) + (halfFilter ? 2 : 0);
    f[48] = (halfTex ? 1 : 0) + rwAny + (halfColor ? 24 : 0) + (halfFilter ? 2 : 0);
    for (int i : {49, 50})
        f[i] = (floatRender ? 8 : 0) + (rg && floatTex ? 1 : 0) + (floatRender && floatBlend ? 16 : 0) + (floatFilter ? 2 : 0) + (i == 49 ? rwAny : rw);
    f[51] = (desktop ? 24 : 0) + (floatTex ? 1 : 0) + (floatFilter ? 2 : 0);
    const bool floatColor = desktop || (unclamped && (HasWebExtension(kWEBGL_color_buffer_float) || Ext(kGL_EXT_color_buffer_float)));
    f[52] = (floatColor ? 8 : 0) + (floatColor && floatBlend ? 16 : 0) + (floatTex ? 1 : 0) + rwAny + (floatFilter ? 2 : 0);
    f[53] = es2 ? 3 : 2;
    f[54] = ((rg && swizzle) || es2) ? 3 : 2;
    f[55] = swizzle && norm16 ? 3 : 2;
    f[56] = f[58] = swizzle ? 3 : 2;
    const bool bgra = desktop || swizzle || Ext(kGL_APPLE_texture_format_BGRA8888) || Ext(kGL_EXT_texture_format_BGRA8888) ||
                      Ext(kGL_IMG_texture_format_BGRA8888);
    f[57] = f[59] = bgra ? 3 : 2;
    for (int i : {60, 61, 62, 63, 64, 65, 78, 79})
        f[i] = notES2 ? 3 : 2;
    f[66] = f[69] = f[71] = 11;
    f[67] = 10;
    f[68] = desktop ? 11 : 10;
    f[70] = es ? 11 : 10;
    f[72] = desktop ? 11 : 2;
    const bool packedTex = es2 ? (unclamped && (Ext(kGL_APPLE_texture_packed_float) || Ext(kGL_NV_packed_float))) : true;
    f[73] = (unclamped && Ext(kGL_APPLE_color_buffer_packed_float) && (es3 || Ext(kGL_APPLE_texture_packed_float)) ? 26 : 2) + (packedTex ? 1 : 0);
    const bool packedRender = desktop || aep ||
                              (es2 && unclamped && ((Ext(kGL_APPLE_texture_packed_float) && Ext(kGL_APPLE_color_buffer_packed_float)) || Ext(kGL_NV_packed_float))) ||
                              (es3 && unclamped && (Ext(kGL_EXT_color_buffer_float) || Ext(kGL_APPLE_color_buffer_packed_float)));
    f[74] = 2 + (packedTex ? 1 : 0) + (packedRender ? 24 : 0) + rw;
    f[75] = f[76] = (es2 && !Ext(kGL_EXT_texture_type_2_10_10_10_REV)) ? 2 + rw : 27 + rw;
    f[90] = desktop ? 27 : 25;
    f[91] = (es2 ? Ext(kGL_OES_depth24) : true) ? 25 + (desktop ? 2 : 0) : 0;
    f[92] = 8 + (g.hasPackedDepthStencil ? 17 : 0) + (desktop ? 2 : 0);
    f[93] = f[94] = (desktop ? 2 : 0) + (notES2 ? 25 : 0);
    f[95] = notES2 ? 27 : 2;
    const bool srgbDXT = desktop || (unclamped && (Ext(kGL_EXT_sRGB) || Ext(kGL_NV_sRGB_formats) || g.isIntelGpu ||
                                                   HasWebExtension(kWEBGL_compressed_texture_s3tc_srgb)));
    const bool dxt = desktop || (unclamped && (Ext(kGL_EXT_texture_compression_s3tc) || HasWebExtension(kWEBGL_compressed_texture_s3tc) ||
                                               HasWebExtension(kWEBKIT_WEBGL_compressed_texture_s3tc)));
    for (int i : {96, 98, 100})
        f[i] = srgbDXT ? 3 : 2;
    for (int i : {97, 99, 101})
        f[i] = dxt ? 3 : 2;
    const bool rgtc = desktop || (unclamped && (Ext(kGL_ARB_texture_compression_rgtc) || Ext(kGL_EXT_texture_compression_rgtc)));
    for (int i = 102; i <= 105; ++i)
        f[i] = rgtc ? 3 : 2;
    const bool bptc = glAtLeast(kGLESLevelGL42) || (unclamped && Ext(kGL_ARB_texture_compression_bptc));
    for (int i = 106; i <= 109; ++i)
        f[i] = bptc ? 3 : 2;
    const bool pvrSRGB = unclamped && Ext(kGL_EXT_pvrtc_sRGB);
    const bool pvr = unclamped && (Ext(kGL_IMG_texture_compression_pvrtc) || HasWebExtension(kWEBGL_compressed_texture_pvrtc));
    for (int i : {110, 112, 114, 116})
        f[i] = pvrSRGB ? 3 : 2;
    for (int i : {111, 113, 115, 117})
        f[i] = pvr ? 3 : 2;
    const bool etc2 = !g.isAMDGpu && (glAtLeast(kGLESLevelGL43) || es3 ||
                                      (unclamped && (Ext(kGL_ARB_ES3_compatibility) || HasWebExtension(kWEBGL_compressed_texture_es3))));
    f[118] = (unclamped && (Ext(kGL_OES_compressed_ETC1_RGB8_texture) || HasWebExtension(kWEBGL_compressed_texture_etc1))) || etc2 ? 3 : 2;
    for (int i = 119; i <= 128; ++i)
        f[i] = etc2 ? 3 : 2;
    const bool astc = aep || (unclamped && (Ext(kGL_KHR_texture_compression_astc_ldr) || HasWebExtension(kWEBGL_compressed_texture_astc_ldr)));
    for (int i = 129; i <= 140; ++i)
        f[i] = astc ? 3 : 2;
    f[142] = f[143] = 26;
    f[144] = (caps.hasNativeDepthTexture ? 8 : 0) + (desktop ? 2 : 0);
    // Depth-compare samplers are core in OpenGL ES 3.
    f[145] = es3 || Ext(kGL_EXT_shadow_samplers) ? 10 : 2;
    for (int i = 0; i < kGraphicsFormatCount; ++i)
    {
        if ((f[i] & 8) == 0)
            continue;
        f[i] |= 0x1E00;
        if ((GetGraphicsFormatDesc(i).flags & kFormatFlagUsage7WhenRenderable) != 0)
            f[i] |= 0x80;
    }

    // The remaining main-record facts.
    g.hasStereo = desktop && GetInt(w, GL_STEREO_VIVOV) == 1;
    g.hasTimerQuery = glAtLeast(kGLESLevelGL33) || (unclamped && (Ext(kGL_ARB_timer_query) || Ext(kGL_NV_timer_query))) ||
                      (!(g.isNvidiaGpu || g.isTegraGpu || g.isAdrenoGpu) && Ext(kGL_EXT_disjoint_timer_query));
    g.hasShadowSamplers = Ext(kGL_EXT_shadow_samplers);
    g.hasLayerFromVertexShader = Ext(kGL_NV_viewport_array2) || Ext(kGL_AMD_vertex_shader_layer) || Ext(kGL_ARB_shader_viewport_layer_array);
    g.hasMipMaxLevel = g.hasTextureMaxLevel;
    g.isESLevel = es;
    g.isAboveES2 = !es2;
    g.isES2Level = es2;
    g.isES31OrGL42 = es31 || (desktop && level >= kGLESLevelGL42);
    // The host reports a recent device generation (above 17).
    g.isRecentIOSDevice = true;
    if (desktop)
        g.singlePassStereoMode = 1;
    else if (g.hasMultiview)
        g.singlePassStereoMode = 3;
    else if (g.hasLayerFromVertexShader)
        g.singlePassStereoMode = 2;
    const bool halfVertices = desktop || es3 || (unclamped && es2 && Ext(kGL_OES_vertex_half_float));
    const uint32_t kVertexSupport[13] = {15, halfVertices ? 10u : 0u, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    for (int i = 0; i < 13; ++i)
        g.vertexFormatSupport[i] = kVertexSupport[i];

    // Default formats; a 5-6-5 back buffer on ES levels makes both colour formats 5-6-5.
    const bool linear = GetActiveColorSpace() == 1;
    const bool rgb565 = es && GetInt(w, GL_RED_BITS) == 5 && GetInt(w, GL_GREEN_BITS) == 6 && GetInt(w, GL_BLUE_BITS) == 5;
    g.defaultColorFormat = rgb565 ? kFormatBGR5A1_UNorm : (linear ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm);
    caps.defaultLDRFormatSRGB = kFormatR8G8B8A8_SRGB;
    caps.defaultLDRFormat = rgb565 ? kFormatBGR5A1_UNorm : kFormatR8G8B8A8_UNorm;
    caps.defaultHDRFormat = caps.IsFormatSupported(kFormatR16G16B16A16_SFloat, kUsageRender) ? kFormatR16G16B16A16_SFloat : g.defaultColorFormat;
    g.defaultR16TextureFormat = caps.IsFormatSupported(kFormatR16_UNorm, kUsageSample) ? 9 : (caps.IsFormatSupported(kFormatR16_SFloat, kUsageSample) ? 15 : 63);
}
