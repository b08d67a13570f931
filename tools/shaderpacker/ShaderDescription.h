#pragma once
// Readable shader sources for the packer: a JSON description (properties, sub-shaders with tags and
// passes, render state, fall-back) whose passes name a GLSL ES 3.0 file with "#ifdef VERTEX" and
// "#ifdef FRAGMENT" sections. Each variant of a pass is the program with its keywords defined.
//
//   { "name": "Sprites/Default", "fallback": "", "disableNoSubShadersMessage": false,
//     "properties": [ { "name": "_MainTex", "type": "texture", "default": "white", "dimension": 2 },
//                     { "name": "_Color", "type": "color", "value": [1, 1, 1, 1] },
//                     { "name": "_Cutoff", "type": "float", "value": 0.5 } ],
//     "subShaders": [ { "tags": { "Queue": "Transparent" }, "lod": 0,
//       "passes": [ { "name": "MAIN", "tags": { "LightMode": "Always" },
//                     "blend": ["SrcAlpha", "OneMinusSrcAlpha"], "zWrite": 0, "zTest": 4, "cull": 0,
//                     "colorMask": 15, "program": "sprite.glsl", "variants": [[], ["KEY_A"]] },
//                   { "usePass": "Other/Shader/MAIN" }, { "grabPass": "_GrabTexture" } ] } ] }
//
// Every pass also gets an OpenGL ES 2 program (GLSL ES 1.00, compiler platform 5) converted from
// its program, or read from the file a "gles2Program" names; a pass whose program cannot be
// converted has none there.
// A pass with "instancing": true has instanced variants (those listing "INSTANCING_ON"): materials
// that enable instancing draw with them.
// A state value is a number, a constant's name (blend factors "Zero" .. "OneMinusSrcAlpha", compare
// functions "Never" .. "Always", cull "Off", "Front", "Back") or a property name beginning with '_'
// (the value is then read from the material).

#include <string>
#include <vector>

#include "tools/shaderpacker/ShaderPacker.h"

namespace shaderpacker
{
struct PackedShader
{
    SerializedShader form;
    std::vector<PlatformPrograms> platforms;
};

// Reads the description; GLSL files are found relative to baseFolder. False with error on bad input.
bool ReadShaderDescription(const std::string& jsonText, const std::string& baseFolder, PackedShader& out, std::string& error);
// ReadShaderDescription of a file, then WriteShaderObject.
bool PackShaderFile(const std::string& path, dynamic_array<uint8_t>& image, std::string& shaderName, std::string& error);
// The blob entry of one variant: the code with its keywords defined, uniforms and samplers found in
// it, as a program of the given type (4 GLSL ES 3.0, 5 GLSL ES 1.00).
std::vector<uint8_t> MakeGLSLEntry(const std::string& glsl, const std::vector<std::string>& keywords, int programType = 4);
// The GLSL ES 1.00 form of a GLSL ES 3.0 program for OpenGL ES 2 devices: attributes and varyings
// for the stage inputs and outputs, gl_FragColor for the one colour output, texture2D and
// textureCube for texture. Empty when the program uses what GLSL ES 1.00 lacks (uniform blocks,
// layout qualifiers, several colour outputs, integer or level-explicit texture reads, other
// sampler kinds); such a pass has no OpenGL ES 2 program.
std::string ConvertToGLSLES100(const std::string& glsl);
// The blob entry of one stage of a Metal shading-language program (a pass's "metalProgram"): the
// code bytes with the entry-point header, stage-input channels from attribute names (in_POSITION0,
// in_COLOR0, in_TEXCOORD0, ...), constant buffers, textures and samplers from the parameters.
std::vector<uint8_t> MakeMetalEntry(const std::string& msl, const std::vector<std::string>& keywords, bool vertexStage);
} // namespace shaderpacker
