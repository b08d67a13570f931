// The stand-in's shader "compiler": it does not translate anything, it reads the declarations of
// the entry points (vertex, fragment and kernel functions), the attributes of the structure a
// vertex function takes as its stage input, and the patch declaration of post-tessellation vertex
// functions. That is all the device needs to reflect a program and validate pipelines.
#include "platform/metal/Metal.h"

#include <algorithm>
#include <map>
#include <regex>

namespace mtl
{
namespace
{
uint32_t DataTypeForName(std::string type)
{
    if (type.rfind("packed_", 0) == 0)
        type = type.substr(7);
    struct Base { const char* name; uint32_t first; };
    static const Base kBases[] = {{"float", 3}, {"half", 16}, {"int", 29}, {"uint", 33}, {"short", 37}, {"ushort", 41}, {"char", 45}, {"uchar", 49}, {"bool", 53}};
    for (const Base& b : kBases)
    {
        const std::string n = b.name;
        if (type == n)
            return b.first;
        if (type.size() == n.size() + 1 && type.compare(0, n.size(), n) == 0 && type.back() >= '2' && type.back() <= '4')
            return b.first + static_cast<uint32_t>(type.back() - '1');
    }
    if (type == "float4x4")
        return DataTypeFloat4x4;
    return DataTypeNone;
}

std::string StripComments(const std::string& source)
{
    std::string out;
    out.reserve(source.size());
    for (size_t i = 0; i < source.size(); ++i)
    {
        if (source.compare(i, 2, "//") == 0)
        {
            while (i < source.size() && source[i] != '\n')
                ++i;
            out += '\n';
        }
        else if (source.compare(i, 2, "/*") == 0)
        {
            size_t end = source.find("*/", i + 2);
            i = end == std::string::npos ? source.size() : end + 1;
            out += ' ';
        }
        else
            out += source[i];
    }
    return out;
}
// Keeps the lines that #ifdef/#ifndef/#else/#endif leave active, with the options' macros and the
// source's own #define lines defined; #if and #elif sections are kept as they are.
std::string Preprocess(const std::string& source, const std::vector<std::string>& macros)
{
    std::vector<std::string> defined;
    for (const std::string& m : macros)
        defined.push_back(m.substr(0, m.find('=')));
    auto isDefined = [&defined](const std::string& name) { return std::find(defined.begin(), defined.end(), name) != defined.end(); };
    std::vector<bool> active;
    std::string out;
    size_t at = 0;
    while (at <= source.size())
    {
        size_t end = source.find('\n', at);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(at, end - at);
        at = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        const std::string text = first == std::string::npos ? std::string() : line.substr(first);
        const bool on = std::find(active.begin(), active.end(), false) == active.end();
        auto word = [&text](size_t from) {
            const size_t b = text.find_first_not_of(" \t", from);
            if (b == std::string::npos)
                return std::string();
            const size_t e = text.find_first_of(" \t", b);
            return text.substr(b, e == std::string::npos ? std::string::npos : e - b);
        };
        if (text.rfind("#ifdef", 0) == 0)
            active.push_back(isDefined(word(6)));
        else if (text.rfind("#ifndef", 0) == 0)
            active.push_back(!isDefined(word(7)));
        else if (text.rfind("#else", 0) == 0 && !active.empty())
            active.back() = !active.back();
        else if (text.rfind("#endif", 0) == 0 && !active.empty())
            active.pop_back();
        else if (on)
        {
            if (text.rfind("#define", 0) == 0)
                defined.push_back(word(7));
            out += line;
            out += '\n';
        }
        if (end == source.size())
            break;
    }
    return out;
}
} // namespace

Ref<Library> Device::newLibraryWithSource(const std::string& rawSource, const CompileOptions& options, Ref<Error>& error)
{
    error = nullptr;
    const std::string source = Preprocess(StripComments(rawSource), options.preprocessorMacros);
    auto fail = [&](const std::string& reason) {
        error = Ref<Error>::Adopt(new Error("Compilation failed", reason));
        return Ref<Library>();
    };
    size_t at = source.find("#error");
    if (at != std::string::npos)
    {
        size_t end = source.find('\n', at);
        return fail("program_source: error: " + source.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7));
    }
    for (const std::string& mark : m_Config.failingSourceMarks)
        if (!mark.empty() && source.find(mark) != std::string::npos)
            return fail("program_source: error: " + mark);

    // Structures with attribute members.
    std::map<std::string, std::vector<VertexAttribute>> structs;
    static const std::regex kStruct(R"(struct\s+(\w+)\s*\{([^}]*)\})");
    static const std::regex kAttribute(R"(([\w]+)\s+(\w+)\s*\[\[\s*attribute\s*\(\s*(\d+)\s*\)\s*\]\])");
    for (std::sregex_iterator it(source.begin(), source.end(), kStruct), end; it != end; ++it)
    {
        std::vector<VertexAttribute>& attributes = structs[(*it)[1].str()];
        const std::string body = (*it)[2].str();
        for (std::sregex_iterator a(body.begin(), body.end(), kAttribute); a != end; ++a)
            attributes.push_back(VertexAttribute{(*a)[2].str(), static_cast<uint32_t>(std::stoul((*a)[3].str())), DataTypeForName((*a)[1].str()), true});
    }

    Ref<Library> library = Ref<Library>::Adopt(new Library());
    static const std::regex kFunction(
        R"((\[\[\s*patch\s*\(\s*(triangle|quad)\s*,\s*(\d+)\s*\)\s*\]\]\s*)?\b(vertex|fragment|kernel)\s+([\w:<>]+)\s+(\w+)\s*\(([^{;]*)\)\s*\{)");
    static const std::regex kStageIn(R"((\w+)\s*&?\s*(\w+)\s*\[\[\s*stage_in\s*\]\])");
    for (std::sregex_iterator it(source.begin(), source.end(), kFunction), end; it != end; ++it)
    {
        Ref<Function> f = Ref<Function>::Adopt(new Function());
        const std::string kind = (*it)[4].str();
        f->functionType = kind == "vertex" ? FunctionTypeVertex : kind == "fragment" ? FunctionTypeFragment : FunctionTypeKernel;
        f->name = (*it)[6].str();
        f->fastMath = options.fastMathEnabled;
        f->preprocessorMacros = options.preprocessorMacros;
        if ((*it)[1].matched)
        {
            f->patchType = (*it)[2].str() == "quad" ? PatchTypeQuad : PatchTypeTriangle;
            f->patchControlPointCount = std::stoi((*it)[3].str());
        }
        const std::string params = (*it)[7].str();
        std::smatch stageIn;
        if (f->functionType == FunctionTypeVertex && std::regex_search(params, stageIn, kStageIn))
        {
            auto s = structs.find(stageIn[1].str());
            if (s == structs.end())
                return fail("program_source: error: unknown type name '" + stageIn[1].str() + "'");
            f->vertexAttributes = s->second;
        }
        for (const Ref<Function>& other : library->functions)
            if (other->name == f->name)
                return fail("program_source: error: redefinition of '" + f->name + "'");
        library->functions.push_back(f);
    }
    return library;
}
} // namespace mtl
