#include "tools/shaderpacker/ComputeShaderDescription.h"

#include <fstream>
#include <sstream>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "serialization/CachedWriter.h"
#include "serialization/StreamedBinaryWrite.h"

namespace shaderpacker
{
namespace
{
using rapidjson::Value;

bool ReadComputeText(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

int IntMember(const Value& v, const char* name, int fallback)
{
    return v.HasMember(name) && v[name].IsInt() ? v[name].GetInt() : fallback;
}

bool ReadResources(const Value& kernel, const char* field, std::vector<ComputeShaderResource>& out, std::string& error)
{
    if (!kernel.HasMember(field))
        return true;
    if (!kernel[field].IsArray())
    {
        error = std::string("\"") + field + "\" must be a list";
        return false;
    }
    for (const Value& r : kernel[field].GetArray())
    {
        if (!r.IsObject() || !r.HasMember("name") || !r["name"].IsString())
        {
            error = std::string("an entry of \"") + field + "\" needs a \"name\"";
            return false;
        }
        ComputeShaderResource resource;
        resource.name.Init(r["name"].GetString());
        resource.generatedName = resource.name;
        resource.bindPoint = IntMember(r, "bindPoint", 0);
        resource.samplerBindPoint = IntMember(r, "samplerBindPoint", 0);
        resource.texDimension = IntMember(r, "dimension", -1);
        out.push_back(resource);
    }
    return true;
}
} // namespace

bool PackComputeShaderDescription(const std::string& jsonText, const std::string& baseFolder, dynamic_array<uint8_t>& image, std::string& shaderName,
                                  std::string& error)
{
    if (!PropertyNameRegistryExists())
        InitializePropertyNameRegistry();
    rapidjson::Document doc;
    doc.Parse(jsonText.c_str());
    if (doc.HasParseError())
    {
        error = std::string("JSON: ") + rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    if (!doc.IsObject() || !doc.HasMember("name") || !doc["name"].IsString() || !doc.HasMember("kernels") || !doc["kernels"].IsArray())
    {
        error = "a compute shader needs a \"name\" and \"kernels\"";
        return false;
    }
    shaderName = doc["name"].GetString();
    std::vector<std::pair<int, int> > targets;
    if (doc.HasMember("targets") && doc["targets"].IsArray())
    {
        for (const Value& t : doc["targets"].GetArray())
            if (t.IsArray() && t.Size() == 2 && t[0].IsInt() && t[1].IsInt())
                targets.emplace_back(t[0].GetInt(), t[1].GetInt());
    }
    else
        targets = {{17, 12}, {11, 3}};
    std::vector<ComputeShaderVariant> variants;
    for (const std::pair<int, int>& target : targets)
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = target.first;
        variant.targetLevel = target.second;
        variant.resourcesResolved = true;
        const bool es = target.second >= 1 && target.second <= 4;
        for (const Value& k : doc["kernels"].GetArray())
        {
            if (!k.IsObject() || !k.HasMember("name") || !k["name"].IsString() || !k.HasMember("program") || !k["program"].IsString())
            {
                error = "a kernel needs a \"name\" and a \"program\"";
                return false;
            }
            ComputeShaderKernel kernel;
            kernel.name.Init(k["name"].GetString());
            std::string program;
            const std::string programPath = baseFolder + "/" + k["program"].GetString();
            if (!ReadComputeText(programPath, program))
            {
                error = "cannot read " + programPath;
                return false;
            }
            std::string code = es ? "#version 310 es\n" : "#version 430\n";
            if (k.HasMember("defines") && k["defines"].IsArray())
                for (const Value& d : k["defines"].GetArray())
                    if (d.IsString())
                        code += std::string("#define ") + d.GetString() + "\n";
            code += program;
            kernel.code.assign(code.begin(), code.end());
            if (k.HasMember("threadGroupSize") && k["threadGroupSize"].IsArray() && k["threadGroupSize"].Size() == 3)
                for (unsigned i = 0; i < 3; ++i)
                    kernel.threadGroupSize[i] = k["threadGroupSize"][i].IsUint() ? k["threadGroupSize"][i].GetUint() : 1u;
            if (!ReadResources(k, "inBuffers", kernel.inBuffers, error) || !ReadResources(k, "outBuffers", kernel.outBuffers, error) ||
                !ReadResources(k, "textures", kernel.textures, error))
                return false;
            variant.kernels.push_back(std::move(kernel));
        }
        variants.push_back(std::move(variant));
    }
    image.clear_dealloc();
    MemoryCacheWriter writer(image);
    BinaryWriteTransfer transfer(0);
    transfer.BeginWriting(&writer);
    core::string objectName(shaderName.c_str());
    transfer.Transfer(objectName, "m_Name", NamedObject::kNameMetaFlags);
    transfer.Transfer(variants, "variants");
    transfer.Align();
    if (!transfer.FinishWriting())
    {
        error = "the compute shader could not be written";
        return false;
    }
    return true;
}

bool PackComputeShaderFile(const std::string& path, dynamic_array<uint8_t>& image, std::string& shaderName, std::string& error)
{
    std::string text;
    if (!ReadComputeText(path, text))
    {
        error = "cannot read " + path;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (!PackComputeShaderDescription(text, folder, image, shaderName, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}
} // namespace shaderpacker
