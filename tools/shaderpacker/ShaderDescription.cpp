#include "tools/shaderpacker/ShaderDescription.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"
#include "Runtime/Shaders/SubProgramBlob.h"

namespace shaderpacker
{
namespace
{
using rapidjson::Value;

struct DescriptionError
{
    std::string text;
};

[[noreturn]] void Fail(const std::string& text)
{
    throw DescriptionError{text};
}

bool ReadTextFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

const struct
{
    const char* name;
    float value;
} kStateConstants[] = {
    // Blend factors.
    {"Zero", 0}, {"One", 1}, {"DstColor", 2}, {"SrcColor", 3}, {"OneMinusDstColor", 4}, {"SrcAlpha", 5}, {"OneMinusSrcColor", 6},
    {"DstAlpha", 7}, {"OneMinusDstAlpha", 8}, {"SrcAlphaSaturate", 9}, {"OneMinusSrcAlpha", 10},
    // Compare functions.
    {"Disabled", 0}, {"Never", 1}, {"Less", 2}, {"Equal", 3}, {"LEqual", 4}, {"Greater", 5}, {"NotEqual", 6}, {"GEqual", 7}, {"Always", 8},
    // Cull modes.
    {"Off", 0}, {"Front", 1}, {"Back", 2},
};

SerializedShaderFloatValue StateValue(const Value& v, const char* what)
{
    SerializedShaderFloatValue out;
    if (v.IsNumber())
    {
        out.val = v.GetFloat();
        return out;
    }
    if (!v.IsString())
        Fail(std::string(what) + " must be a number or a name");
    const char* text = v.GetString();
    if (text[0] == '_')
    {
        out.name = FastPropertyName(text);
        return out;
    }
    for (const auto& c : kStateConstants)
        if (std::strcmp(c.name, text) == 0)
        {
            out.val = c.value;
            return out;
        }
    Fail(std::string(what) + ": unknown value '" + text + "'");
}

SerializedShaderFloatValue StencilOpValue(const Value& v)
{
    static const char* const kOps[] = {"Keep", "Zero", "Replace", "IncrSat", "DecrSat", "Invert", "IncrWrap", "DecrWrap"};
    if (v.IsString())
        for (int i = 0; i < 8; ++i)
            if (std::strcmp(kOps[i], v.GetString()) == 0)
                return SerializedShaderFloatValue(static_cast<float>(i));
    return StateValue(v, "stencil operation");
}

void ReadStencil(const Value& stencil, SerializedShaderState& state)
{
    if (!stencil.IsObject())
        Fail("\"stencil\" must be an object");
    if (stencil.HasMember("ref"))
        state.stencilRef = StateValue(stencil["ref"], "stencil ref");
    if (stencil.HasMember("readMask"))
        state.stencilReadMask = StateValue(stencil["readMask"], "stencil readMask");
    if (stencil.HasMember("writeMask"))
        state.stencilWriteMask = StateValue(stencil["writeMask"], "stencil writeMask");
    if (stencil.HasMember("comp"))
        state.stencilOp.comp = StateValue(stencil["comp"], "stencil comp");
    if (stencil.HasMember("pass"))
        state.stencilOp.pass = StencilOpValue(stencil["pass"]);
    if (stencil.HasMember("fail"))
        state.stencilOp.fail = StencilOpValue(stencil["fail"]);
    if (stencil.HasMember("zFail"))
        state.stencilOp.zFail = StencilOpValue(stencil["zFail"]);
}

void ReadTags(const Value& parent, SerializedTagMap& tags)
{
    auto t = parent.FindMember("tags");
    if (t == parent.MemberEnd())
        return;
    if (!t->value.IsObject())
        Fail("\"tags\" must be an object of texts");
    for (auto& m : t->value.GetObject())
    {
        if (!m.value.IsString())
            Fail(std::string("tag ") + m.name.GetString() + " must be a text");
        tags.tags[ShaderTagRegistry::GetID(m.name.GetString())] = ShaderTagRegistry::GetID(m.value.GetString());
    }
}

struct Uniform
{
    std::string type;
    std::string name;
    uint32_t arraySize = 0;
};

// "uniform [precision] type name[N];" declarations outside blocks, in order of appearance.
std::vector<Uniform> FindUniforms(const std::string& glsl)
{
    std::vector<Uniform> out;
    std::istringstream lines(glsl);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word != "uniform")
            continue;
        std::string type;
        words >> type;
        if (type == "highp" || type == "mediump" || type == "lowp")
            words >> type;
        std::string name;
        words >> name;
        if (name.empty() || type.empty() || type.find('{') != std::string::npos)
            continue;
        const size_t end = name.find_first_of(";");
        name = name.substr(0, end);
        Uniform u;
        u.type = type;
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos)
        {
            u.arraySize = static_cast<uint32_t>(std::strtoul(name.c_str() + bracket + 1, nullptr, 10));
            name = name.substr(0, bracket);
        }
        u.name = name;
        bool seen = false;
        for (const Uniform& o : out)
            seen |= o.name == u.name;
        if (!seen)
            out.push_back(u);
    }
    return out;
}
} // namespace

std::vector<uint8_t> MakeGLSLEntry(const std::string& glsl, const std::vector<std::string>& keywords, int programType)
{
    // Keywords become defines right after the "#version" line, which must stay first.
    std::string code = glsl;
    std::string defines;
    for (const std::string& k : keywords)
        defines += "#define " + k + " 1\n";
    const size_t firstLineEnd = code.find('\n');
    code.insert(firstLineEnd == std::string::npos ? code.size() : firstLineEnd + 1, defines);

    SubProgramBlobWriter w;
    w.gpuProgramType = programType;
    for (const std::string& k : keywords)
        w.keywords.push_back(k.c_str());
    w.code.assign(code.begin(), code.end());
    SubProgramBlobWriter::Block loose{"", 0, {}, {}};
    std::vector<Uniform> uniforms = FindUniforms(glsl);
    uint32_t textureUnit = 0;
    uint32_t index = 0;
    for (const Uniform& u : uniforms)
    {
        if (u.type == "sampler2D" || u.type == "samplerCube" || u.type == "sampler3D" || u.type == "sampler2DArray")
        {
            const uint32_t dimension = u.type == "sampler2D" ? 2 : u.type == "sampler3D" ? 3 : u.type == "samplerCube" ? 4 : 5;
            w.resources.push_back(SubProgramBlobWriter::Resource{u.name.c_str(), kBlobResourceTexture, textureUnit, textureUnit, dimension << 1});
            ++textureUnit;
            continue;
        }
        uint32_t columns = 0, rows = 1, isMatrix = 0;
        if (u.type == "float")
            columns = 1;
        else if (u.type == "vec2")
            columns = 2;
        else if (u.type == "vec3")
            columns = 3;
        else if (u.type == "vec4")
            columns = 4;
        else if (u.type == "mat4")
        {
            columns = 4;
            rows = 4;
            isMatrix = 1;
        }
        else
            continue;
        loose.parameters.push_back(SubProgramBlobWriter::Parameter{u.name.c_str(), 0, rows, columns, isMatrix, u.arraySize, index++});
    }
    w.blocks.push_back(loose);
    // The names live in uniforms until Write copies them.
    return w.Write();
}

namespace
{
struct MetalMember
{
    std::string type, name;
};

// Size and alignment of a Metal shading-language type in a constant buffer (0 for unknown types).
void MetalTypeLayout(const std::string& type, uint32_t& size, uint32_t& align, uint32_t& columns, uint32_t& dataType, bool& matrix)
{
    matrix = false;
    dataType = 0;
    std::string base = type;
    columns = 1;
    if (!base.empty() && base.back() >= '2' && base.back() <= '4')
    {
        columns = static_cast<uint32_t>(base.back() - '0');
        base.pop_back();
    }
    uint32_t component = 4;
    if (type == "float4x4")
    {
        size = 64;
        align = 16;
        columns = 4;
        matrix = true;
        return;
    }
    if (base == "half")
    {
        component = 2;
        dataType = 3;
    }
    else if (base == "int" || base == "uint")
        dataType = 1;
    else if (base == "bool")
    {
        component = 1;
        dataType = 2;
    }
    else if (base != "float")
    {
        size = align = 0;
        return;
    }
    const uint32_t slots = columns == 3 ? 4 : columns;
    size = align = component * slots;
}
} // namespace

std::vector<uint8_t> MakeMetalEntry(const std::string& msl, const std::vector<std::string>& keywords, bool vertexStage)
{
    std::string source;
    for (const std::string& k : keywords)
        source += "#define " + k + " 1\n";
    source += msl;

    SubProgramBlobWriter w;
    w.gpuProgramType = vertexStage ? 23 : 24;
    for (const std::string& k : keywords)
        w.keywords.push_back(k.c_str());
    // Structures with their members, in declaration order.
    std::map<std::string, std::vector<MetalMember> > structs;
    static const std::regex kStruct(R"(struct\s+(\w+)\s*\{([^}]*)\})");
    static const std::regex kMember(R"((\w+)\s+(\w+)\s*(\[\[[^\]]*\]\])?\s*;)");
    for (std::sregex_iterator it(msl.begin(), msl.end(), kStruct), end; it != end; ++it)
    {
        const std::string body = (*it)[2].str();
        std::vector<MetalMember>& members = structs[(*it)[1].str()];
        for (std::sregex_iterator m(body.begin(), body.end(), kMember); m != end; ++m)
            members.push_back(MetalMember{(*m)[1].str(), (*m)[2].str()});
    }
    static const std::regex kFunction(R"(\b(vertex|fragment)\s+\w+\s+(\w+)\s*\(([^{;]*)\)\s*\{)");
    std::smatch function;
    std::string entry, params;
    for (std::sregex_iterator it(msl.begin(), msl.end(), kFunction), end; it != end; ++it)
        if (((*it)[1].str() == "vertex") == vertexStage)
        {
            entry = (*it)[2].str();
            params = (*it)[3].str();
            break;
        }
    if (entry.empty())
        Fail(std::string("the Metal program has no ") + (vertexStage ? "vertex" : "fragment") + " function");

    // The code bytes: the header (entry-name offset, version 2, source offset, no tessellation), the
    // entry name, then the source.
    const uint32_t headerSize = 36;
    const uint32_t sourceOffset = headerSize + static_cast<uint32_t>(entry.size()) + 1;
    const uint32_t header[9] = {0xF00DCAFEu, headerSize, 2, sourceOffset, 0, 0, 0, 0, 0};
    w.code.resize(headerSize);
    std::memcpy(w.code.data(), header, headerSize);
    w.code.insert(w.code.end(), entry.begin(), entry.end());
    w.code.push_back(0);
    w.code.insert(w.code.end(), source.begin(), source.end());

    // Stage-input attributes of the vertex function: the engine channel from the member's name.
    static const std::regex kStageIn(R"((\w+)\s*&?\s*\w+\s*\[\[\s*stage_in\s*\]\])");
    static const std::regex kAttribute(R"((\w+)\s+(\w+)\s*\[\[\s*attribute\s*\(\s*(\d+)\s*\)\s*\]\])");
    std::smatch stageIn;
    if (vertexStage && std::regex_search(params, stageIn, kStageIn))
    {
        static const std::regex kStructText(R"(struct\s+(\w+)\s*\{([^}]*)\})");
        for (std::sregex_iterator it(msl.begin(), msl.end(), kStructText), end; it != end; ++it)
        {
            if ((*it)[1].str() != stageIn[1].str())
                continue;
            const std::string text = (*it)[2].str();
            for (std::sregex_iterator a(text.begin(), text.end(), kAttribute); a != end; ++a)
            {
                const std::string name = (*a)[2].str();
                int channel = -1;
                if (name.find("POSITION") != std::string::npos)
                    channel = 0;
                else if (name.find("NORMAL") != std::string::npos)
                    channel = 1;
                else if (name.find("TANGENT") != std::string::npos)
                    channel = 2;
                else if (name.find("COLOR") != std::string::npos)
                    channel = 3;
                else if (size_t t = name.find("TEXCOORD"); t != std::string::npos)
                    channel = 4 + (t + 8 < name.size() ? name[t + 8] - '0' : 0);
                if (channel < 0)
                    Fail("the Metal attribute " + name + " names no vertex channel");
                w.bindings.emplace_back(static_cast<uint32_t>(channel), 13u + static_cast<uint32_t>(std::stoul((*a)[3].str())));
                w.sourceMap |= 1u << channel;
            }
        }
    }
    w.blocks.push_back(SubProgramBlobWriter::Block{"", 0, {}, {}});
    // Constant buffers, textures and samplers from the function's parameters.
    static const std::regex kBuffer(R"(constant\s+(\w+)\s*&\s*\w+\s*\[\[\s*buffer\s*\(\s*(\d+)\s*\)\s*\]\])");
    static const std::regex kTexture(R"(texture(2d|3d|cube|2d_array)\s*<\s*\w+\s*>\s+(\w+)\s*\[\[\s*texture\s*\(\s*(\d+)\s*\)\s*\]\])");
    static const std::regex kSampler(R"(sampler\s+(\w+)\s*\[\[\s*sampler\s*\(\s*(\d+)\s*\)\s*\]\])");
    // The writer keeps pointers to the names until Write copies them: they live in this list.
    std::vector<std::unique_ptr<std::string> > names;
    auto keep = [&names](const std::string& text) {
        names.push_back(std::make_unique<std::string>(text));
        return names.back()->c_str();
    };
    for (std::sregex_iterator it(params.begin(), params.end(), kBuffer), end; it != end; ++it)
    {
        const std::string type = (*it)[1].str();
        auto found = structs.find(type);
        if (found == structs.end())
            Fail("the Metal constant buffer type " + type + " is not declared");
        SubProgramBlobWriter::Block block{keep(type), 0, {}, {}};
        uint32_t offset = 0, largest = 4;
        for (const MetalMember& m : found->second)
        {
            uint32_t size = 0, align = 0, columns = 0, dataType = 0;
            bool matrix = false;
            MetalTypeLayout(m.type, size, align, columns, dataType, matrix);
            if (size == 0)
                Fail("the Metal constant buffer member type " + m.type + " is not supported");
            offset = (offset + align - 1) / align * align;
            block.parameters.push_back(SubProgramBlobWriter::Parameter{keep(m.name), dataType, matrix ? 4u : 1u, columns, matrix ? 1u : 0u, 0, offset});
            offset += size;
            largest = std::max(largest, align);
        }
        block.size = (offset + largest - 1) / largest * largest;
        w.blocks.push_back(block);
        w.resources.push_back(SubProgramBlobWriter::Resource{block.name, kBlobResourceConstantBufferBinding,
                                                             static_cast<uint32_t>(std::stoul((*it)[2].str())), 0, 0});
    }
    for (std::sregex_iterator it(params.begin(), params.end(), kTexture), end; it != end; ++it)
    {
        const std::string kind = (*it)[1].str();
        const uint32_t dimension = kind == "2d" ? 2 : kind == "3d" ? 3 : kind == "cube" ? 4 : 5;
        const uint32_t unit = static_cast<uint32_t>(std::stoul((*it)[3].str()));
        w.resources.push_back(SubProgramBlobWriter::Resource{keep((*it)[2].str()), kBlobResourceTexture, unit, unit, dimension << 1});
    }
    for (std::sregex_iterator it(params.begin(), params.end(), kSampler), end; it != end; ++it)
        w.resources.push_back(SubProgramBlobWriter::Resource{keep((*it)[1].str()), kBlobResourceSampler, static_cast<uint32_t>(std::stoul((*it)[2].str())), 0, 0});
    return w.Write();
}

bool ReadShaderDescription(const std::string& jsonText, const std::string& baseFolder, PackedShader& out, std::string& error)
{
    rapidjson::Document doc;
    doc.Parse(jsonText.c_str(), jsonText.size());
    if (doc.HasParseError())
    {
        error = std::string("not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    try
    {
        if (!doc.IsObject() || !doc.HasMember("name") || !doc["name"].IsString())
            Fail("a shader description needs a \"name\"");
        SerializedShader& form = out.form;
        form = SerializedShader();
        // OpenGL ES 3 first, then OpenGL ES 2; room for the Metal platform, so the entry lists
        // below stay where they are.
        out.platforms.reserve(3);
        out.platforms.assign(1, PlatformPrograms{9, {}});
        out.platforms.push_back(PlatformPrograms{5, {}});
        std::vector<std::vector<uint8_t> >& entries = out.platforms[0].entries;
        std::vector<std::vector<uint8_t> >& gles2Entries = out.platforms[1].entries;
        form.m_Name = core::string(doc["name"].GetString());
        if (doc.HasMember("fallback") && doc["fallback"].IsString())
            form.m_FallbackName = core::string(doc["fallback"].GetString());
        if (doc.HasMember("disableNoSubShadersMessage") && doc["disableNoSubShadersMessage"].IsBool())
            form.m_DisableNoSubshadersMessage = doc["disableNoSubShadersMessage"].GetBool();
        if (doc.HasMember("properties"))
        {
            if (!doc["properties"].IsArray())
                Fail("\"properties\" must be a list");
            for (auto& p : doc["properties"].GetArray())
            {
                if (!p.IsObject() || !p.HasMember("name") || !p["name"].IsString() || !p.HasMember("type") || !p["type"].IsString())
                    Fail("a property needs a \"name\" and a \"type\"");
                SerializedProperty prop;
                prop.m_Name = core::string(p["name"].GetString());
                prop.m_Description = prop.m_Name;
                const std::string type = p["type"].GetString();
                if (type == "color" || type == "vector")
                {
                    prop.m_Type = type == "color" ? SerializedProperty::kColor : SerializedProperty::kVector;
                    if (p.HasMember("value") && p["value"].IsArray() && p["value"].Size() == 4)
                        for (unsigned i = 0; i < 4; ++i)
                            prop.m_DefValue[i] = p["value"][i].GetFloat();
                }
                else if (type == "float" || type == "range")
                {
                    prop.m_Type = type == "float" ? SerializedProperty::kFloat : SerializedProperty::kRange;
                    if (p.HasMember("value") && p["value"].IsNumber())
                        prop.m_DefValue[0] = p["value"].GetFloat();
                }
                else if (type == "texture")
                {
                    prop.m_Type = SerializedProperty::kTexture;
                    prop.m_DefTexture.m_DefaultName = core::string(p.HasMember("default") && p["default"].IsString() ? p["default"].GetString() : "white");
                    prop.m_DefTexture.m_TexDim = p.HasMember("dimension") && p["dimension"].IsInt() ? p["dimension"].GetInt() : 2;
                }
                else
                    Fail("property " + std::string(p["name"].GetString()) + ": unknown type '" + type + "'");
                form.m_PropInfo.m_Props.push_back(std::move(prop));
            }
        }
        if (!doc.HasMember("subShaders") || !doc["subShaders"].IsArray())
            Fail("a shader description needs a list of \"subShaders\"");
        for (auto& s : doc["subShaders"].GetArray())
        {
            if (!s.IsObject())
                Fail("a sub-shader must be an object");
            SerializedSubShader sub;
            ReadTags(s, sub.m_Tags);
            if (s.HasMember("lod") && s["lod"].IsInt())
                sub.m_LOD = s["lod"].GetInt();
            if (!s.HasMember("passes") || !s["passes"].IsArray())
                Fail("a sub-shader needs a list of \"passes\"");
            for (auto& p : s["passes"].GetArray())
            {
                if (!p.IsObject())
                    Fail("a pass must be an object");
                SerializedPass pass;
                if (p.HasMember("usePass"))
                {
                    pass.m_Type = SerializedPass::kUsePass;
                    pass.m_UseName = core::string(p["usePass"].GetString());
                    sub.m_Passes.push_back(std::move(pass));
                    continue;
                }
                if (p.HasMember("grabPass"))
                {
                    pass.m_Type = SerializedPass::kGrabPass;
                    pass.m_TextureName = core::string(p["grabPass"].GetString());
                    sub.m_Passes.push_back(std::move(pass));
                    continue;
                }
                SerializedShaderState& state = pass.m_State;
                if (p.HasMember("name") && p["name"].IsString())
                {
                    state.m_Name = core::string(p["name"].GetString());
                    pass.m_Name = state.m_Name;
                }
                ReadTags(p, state.m_Tags);
                state.zWrite.val = 1;
                state.zTest.val = 4;
                state.culling.val = 2;
                state.zClip.val = 1;
                state.stencilReadMask.val = 255;
                state.stencilWriteMask.val = 255;
                state.stencilOp.comp.val = 8;
                state.stencilOpFront.comp.val = 8;
                state.stencilOpBack.comp.val = 8;
                if (p.HasMember("blend"))
                {
                    const Value& b = p["blend"];
                    if (!b.IsArray() || (b.Size() != 2 && b.Size() != 4))
                        Fail("\"blend\" must list 2 or 4 factors");
                    state.rtBlend[0].srcBlend = StateValue(b[0], "blend");
                    state.rtBlend[0].destBlend = StateValue(b[1], "blend");
                    state.rtBlend[0].srcBlendAlpha = StateValue(b[b.Size() == 4 ? 2 : 0], "blend");
                    state.rtBlend[0].destBlendAlpha = StateValue(b[b.Size() == 4 ? 3 : 1], "blend");
                }
                if (p.HasMember("colorMask"))
                    state.rtBlend[0].colMask = StateValue(p["colorMask"], "colorMask");
                if (p.HasMember("zWrite"))
                    state.zWrite = StateValue(p["zWrite"], "zWrite");
                if (p.HasMember("zTest"))
                    state.zTest = StateValue(p["zTest"], "zTest");
                if (p.HasMember("cull"))
                    state.culling = StateValue(p["cull"], "cull");
                if (p.HasMember("stencil"))
                    ReadStencil(p["stencil"], state);
                if (!p.HasMember("program") || !p["program"].IsString())
                    Fail("a pass needs a \"program\"");
                std::string glsl;
                const std::string programPath = baseFolder + "/" + p["program"].GetString();
                if (!ReadTextFile(programPath, glsl))
                    Fail("cannot read " + programPath);
                std::vector<std::vector<std::string> > variants;
                if (p.HasMember("variants") && p["variants"].IsArray())
                {
                    for (auto& v : p["variants"].GetArray())
                    {
                        std::vector<std::string> keywords;
                        if (!v.IsArray())
                            Fail("a variant must be a list of keywords");
                        for (auto& k : v.GetArray())
                            keywords.push_back(k.GetString());
                        variants.push_back(keywords);
                    }
                }
                else
                    variants.emplace_back();
                pass.m_ProgramMask = (1u << 1) | (1u << 2);
                // A pass whose variants include "INSTANCING_ON" programs says so.
                if (p.HasMember("instancing") && p["instancing"].IsBool())
                    pass.m_HasInstancingVariant = p["instancing"].GetBool();
                // An optional Metal shading-language program: its variants go to the Metal platform's
                // entries as a vertex (23) and a fragment (24) program each.
                if (p.HasMember("metalProgram"))
                {
                    if (!p["metalProgram"].IsString())
                        Fail("\"metalProgram\" must name a file");
                    std::string msl;
                    const std::string metalPath = baseFolder + "/" + p["metalProgram"].GetString();
                    if (!ReadTextFile(metalPath, msl))
                        Fail("cannot read " + metalPath);
                    if (out.platforms.size() < 3)
                        out.platforms.push_back(PlatformPrograms{14, {}});
                    std::vector<std::vector<uint8_t> >& metal = out.platforms[2].entries;
                    for (const std::vector<std::string>& keywords : variants)
                        for (int stage = 0; stage < 2; ++stage)
                        {
                            SerializedSubProgram record;
                            record.m_BlobIndex = static_cast<uint32_t>(metal.size());
                            record.m_GpuProgramType = stage == 0 ? 23 : 24;
                            for (const std::string& k : keywords)
                                record.m_KeywordSet.Enable(ShaderKeywordMap::FindOrCreateUserKeyword(k.c_str()));
                            metal.push_back(MakeMetalEntry(msl, keywords, stage == 0));
                            (stage == 0 ? pass.progVertex : pass.progFragment).m_SubPrograms.push_back(record);
                        }
                }
                for (const std::vector<std::string>& keywords : variants)
                {
                    SerializedSubProgram record;
                    record.m_BlobIndex = static_cast<uint32_t>(entries.size());
                    record.m_GpuProgramType = 4;
                    for (const std::string& k : keywords)
                        record.m_KeywordSet.Enable(ShaderKeywordMap::FindOrCreateUserKeyword(k.c_str()));
                    entries.push_back(MakeGLSLEntry(glsl, keywords));
                    pass.progVertex.m_SubPrograms.push_back(record);
                    pass.progFragment.m_SubPrograms.push_back(record);
                }
                // The OpenGL ES 2 program: given, or converted from the pass's program.
                std::string gles2;
                if (p.HasMember("gles2Program"))
                {
                    if (!p["gles2Program"].IsString())
                        Fail("\"gles2Program\" must name a file");
                    const std::string gles2Path = baseFolder + "/" + p["gles2Program"].GetString();
                    if (!ReadTextFile(gles2Path, gles2))
                        Fail("cannot read " + gles2Path);
                }
                else
                    gles2 = ConvertToGLSLES100(glsl);
                if (!gles2.empty())
                    for (const std::vector<std::string>& keywords : variants)
                    {
                        SerializedSubProgram record;
                        record.m_BlobIndex = static_cast<uint32_t>(gles2Entries.size());
                        record.m_GpuProgramType = 5;
                        for (const std::string& k : keywords)
                            record.m_KeywordSet.Enable(ShaderKeywordMap::FindOrCreateUserKeyword(k.c_str()));
                        gles2Entries.push_back(MakeGLSLEntry(gles2, keywords, 5));
                        pass.progVertex.m_SubPrograms.push_back(record);
                        pass.progFragment.m_SubPrograms.push_back(record);
                    }
                sub.m_Passes.push_back(std::move(pass));
            }
            form.m_SubShaders.push_back(std::move(sub));
        }
    }
    catch (const DescriptionError& e)
    {
        error = e.text;
        return false;
    }
    return true;
}

namespace
{
bool StartsWithWord(const std::string& text, size_t at, const char* word)
{
    const size_t n = std::strlen(word);
    return text.compare(at, n, word) == 0 && (at + n >= text.size() || text[at + n] == ' ' || text[at + n] == '\t');
}

bool IsIdentifierChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Replaces every whole-word occurrence of `from` by `to`.
void ReplaceWord(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos)
    {
        const bool before = at > 0 && IsIdentifierChar(text[at - 1]);
        const bool after = at + from.size() < text.size() && IsIdentifierChar(text[at + from.size()]);
        if (before || after)
        {
            at += from.size();
            continue;
        }
        text.replace(at, from.size(), to);
        at += to.size();
    }
}
} // namespace

std::string ConvertToGLSLES100(const std::string& glsl)
{
    static const char* const kUnsupported[] = {"layout", "texelFetch", "textureLod", "textureSize", "textureGrad", "textureOffset", "textureProj",
                                               "flat", "uint", "uvec2", "uvec3", "uvec4", "gl_VertexID", "gl_InstanceID", "sampler3D",
                                               "sampler2DArray", "sampler2DShadow", "samplerCubeShadow", "isampler2D", "usampler2D"};
    for (const char* word : kUnsupported)
    {
        std::string probe = glsl;
        ReplaceWord(probe, word, "\x01");
        if (probe != glsl)
            return std::string();
    }
    static const std::regex kBlock("uniform\\s+\\w+\\s*\\{");
    if (std::regex_search(glsl, kBlock))
        return std::string();

    std::istringstream lines(glsl);
    std::string line, out, fragColor;
    enum Section { kNone, kVertex, kFragment } section = kNone;
    int depth = 0;
    bool first = true;
    std::vector<std::string> cubeSamplers;
    while (std::getline(lines, line))
    {
        size_t at = line.find_first_not_of(" \t");
        if (first)
        {
            first = false;
            if (at == std::string::npos || line.compare(at, 15, "#version 300 es") != 0)
                return std::string();
            out += "#version 100\n";
            continue;
        }
        if (at != std::string::npos && line[at] == '#')
        {
            const std::string directive = line.substr(at);
            if (directive.rfind("#if", 0) == 0)
            {
                const bool fragmentStart = depth == 0 && directive.rfind("#ifdef FRAGMENT", 0) == 0;
                if (depth == 0 && directive.rfind("#ifdef VERTEX", 0) == 0)
                    section = kVertex;
                else if (fragmentStart)
                    section = kFragment;
                if (section != kNone)
                    ++depth;
                if (fragmentStart)
                {
                    // GLSL ES 1.00 fragment code needs a default float precision.
                    out += line;
                    out += "\nprecision mediump float;\n";
                    continue;
                }
            }
            else if (directive.rfind("#endif", 0) == 0 && depth > 0 && --depth == 0)
                section = kNone;
        }
        else if (at != std::string::npos && section != kNone)
        {
            if (StartsWithWord(line, at, "in"))
                line.replace(at, 2, section == kVertex ? "attribute" : "varying");
            else if (StartsWithWord(line, at, "out"))
            {
                if (section == kVertex)
                    line.replace(at, 3, "varying");
                else
                {
                    // The one colour output becomes gl_FragColor: its declaration goes.
                    static const std::regex kOutput("^\\s*out\\s+(?:(?:lowp|mediump|highp)\\s+)?vec4\\s+(\\w+)\\s*;\\s*$");
                    std::smatch m;
                    if (!fragColor.empty() || !std::regex_match(line, m, kOutput))
                        return std::string();
                    fragColor = m[1];
                    continue;
                }
            }
            static const std::regex kCube("uniform\\s+(?:(?:lowp|mediump|highp)\\s+)?samplerCube\\s+(\\w+)");
            std::smatch m;
            if (std::regex_search(line, m, kCube))
                cubeSamplers.push_back(m[1]);
        }
        out += line;
        out += '\n';
    }
    if (!fragColor.empty())
        ReplaceWord(out, fragColor, "gl_FragColor");
    // texture(cube, ...) reads a cube map; every other texture() a 2D texture.
    std::string converted;
    size_t from = 0, at = 0;
    while ((at = out.find("texture", at)) != std::string::npos)
    {
        const bool before = at > 0 && IsIdentifierChar(out[at - 1]);
        size_t next = at + 7;
        while (next < out.size() && (out[next] == ' ' || out[next] == '\t'))
            ++next;
        if (before || next >= out.size() || out[next] != '(')
        {
            at += 7;
            continue;
        }
        size_t argument = out.find_first_not_of(" \t", next + 1);
        size_t argumentEnd = argument;
        while (argumentEnd < out.size() && IsIdentifierChar(out[argumentEnd]))
            ++argumentEnd;
        const std::string sampler = argument == std::string::npos ? std::string() : out.substr(argument, argumentEnd - argument);
        const bool cube = std::find(cubeSamplers.begin(), cubeSamplers.end(), sampler) != cubeSamplers.end();
        converted.append(out, from, at - from);
        converted += cube ? "textureCube" : "texture2D";
        from = at = at + 7;
    }
    converted.append(out, from, std::string::npos);
    return converted;
}

bool PackShaderFile(const std::string& path, dynamic_array<uint8_t>& image, std::string& shaderName, std::string& error)
{
    // The packer may run before the engine's registries are up (data writer start-up).
    if (!PropertyNameRegistryExists())
        InitializePropertyNameRegistry();
    if (!ShaderTagRegistry::Exists())
        ShaderTagRegistry::Initialize();
    if (!ShaderKeywordMap::IsInitialized())
        ShaderKeywordMap::Initialize();
    std::string text;
    if (!ReadTextFile(path, text))
    {
        error = "cannot read " + path;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    PackedShader packed;
    if (!ReadShaderDescription(text, folder, packed, error))
    {
        error = path + ": " + error;
        return false;
    }
    shaderName = packed.form.m_Name.c_str();
    return WriteShaderObject(packed.form.m_Name.c_str(), packed.form, packed.platforms, image, error);
}
} // namespace shaderpacker
