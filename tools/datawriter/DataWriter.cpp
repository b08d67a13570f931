#include "tools/datawriter/DataWriter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/ReflectionProbe.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "platform/host/PropertyList.h"
#include "tools/datawriter/MachineWriter.h"
#include "tools/datawriter/MeshWriter.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include "Modules/Physics2D/Physics2DModule.h"
#include "Modules/Physics2D/scripting/Collision2DScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sys/stat.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/SpriteMask/SpriteMask.h"
#include "Modules/Video/VideoPlayer.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/2D/Sprite.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ObjectModelTransfers.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/VersionStrings.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Modules/TextRendering/Public/TextMesh.h"
#include "serialization/BaseClassTransfers.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/SerializedFile.h"
#include "serialization/SerializedFileWriter.h"
#include "serialization/TransferFlags.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"
#include "serialization/scripting/ManagedCommands.h"
#include "scripting/engine/EngineApi.h"
#include "tools/shaderpacker/ComputeShaderDescription.h"
#include "tools/shaderpacker/ShaderDescription.h"

namespace datawriter
{
namespace
{
using Value = rapidjson::Value;

float JsonFloat(const Value* object, const char* name, float fallback)
{
    if (object == nullptr || !object->IsObject())
        return fallback;
    auto m = object->FindMember(name);
    return m != object->MemberEnd() && m->value.IsNumber() ? m->value.GetFloat() : fallback;
}

const Value* JsonMember(const Value* object, const char* name)
{
    if (object == nullptr || !object->IsObject())
        return nullptr;
    auto m = object->FindMember(name);
    return m != object->MemberEnd() ? &m->value : nullptr;
}

// Sprites are written with the quad mesh of the rectangle, pivot, border and scale the source
// gives; the source's own "m_RD" fields are laid over it.
void PrepareSpriteQuad(Sprite& sprite, const Value* fields)
{
    const Value* rect = JsonMember(fields, "m_Rect");
    const Value* pivot = JsonMember(fields, "m_Pivot");
    const Value* border = JsonMember(fields, "m_Border");
    const SpriteRect r{JsonFloat(rect, "x", 0), JsonFloat(rect, "y", 0), JsonFloat(rect, "width", 0), JsonFloat(rect, "height", 0)};
    const Vector2f p(JsonFloat(pivot, "x", 0.5f), JsonFloat(pivot, "y", 0.5f));
    const Vector4f b(JsonFloat(border, "x", 0), JsonFloat(border, "y", 0), JsonFloat(border, "z", 0), JsonFloat(border, "w", 0));
    sprite.Initialize(nullptr, r, p, 0, 0, b, false, JsonFloat(fields, "m_PixelsToUnits", 100.0f), -1.0f, nullptr, false);
}

struct ObjectPlan
{
    std::string name;
    const TypeRecord* type = nullptr;
    int64_t pathID = 0;
    const Value* source = nullptr;
};

struct FilePlan
{
    std::string path;
    std::vector<ObjectPlan> objects;
};

struct Location
{
    size_t file;
    int64_t pathID;
};

// Raised as a failure text; the writer stops at the first one.
struct Failure
{
    std::string text;
};

[[noreturn]] void Fail(const std::string& text)
{
    throw Failure{text};
}

// A controller's readable description: layers of named states (the first state, or "default",
// starts the layer) and typed parameters with their defaults.
//   "controller": { "layers": [ { "name": "Base Layer", "default": "Idle",
//                                 "states": [ "Idle", { "name": "Run", "speed": 2 } ] } ],
//                   "parameters": [ { "name": "open", "type": "Bool", "default": true } ] }
void FillAnimatorController(AnimatorController& controller, const Value& description)
{
    if (!description.IsObject())
        Fail("\"controller\" is an object with \"layers\" and \"parameters\"");
    auto layers = description.FindMember("layers");
    if (layers != description.MemberEnd())
    {
        if (!layers->value.IsArray())
            Fail("\"layers\" is a list");
        for (const Value& l : layers->value.GetArray())
        {
            if (!l.IsObject() || !l.HasMember("name") || !l["name"].IsString())
                Fail("every layer has a \"name\"");
            const int32_t layer = controller.AddLayer(l["name"].GetString());
            auto states = l.FindMember("states");
            if (states == l.MemberEnd() || !states->value.IsArray())
                continue;
            for (const Value& st : states->value.GetArray())
            {
                if (st.IsString())
                    controller.AddState(layer, st.GetString());
                else if (st.IsObject() && st.HasMember("name") && st["name"].IsString())
                    controller.AddState(layer, st["name"].GetString(),
                                        st.HasMember("speed") && st["speed"].IsNumber() ? st["speed"].GetFloat() : 1.0f);
                else
                    Fail("a state is a name or an object with a \"name\"");
            }
            auto def = l.FindMember("default");
            if (def != l.MemberEnd())
            {
                if (!def->value.IsString())
                    Fail("a layer's \"default\" names one of its states");
                const uint32_t hash = AnimatorStringToHash(def->value.GetString());
                const ControllerLayerConstant& built = controller.GetControllerConstant()->m_LayerArray[layer];
                int32_t found = -1;
                for (size_t i = 0; i < built.m_StateConstantArray.size(); ++i)
                    if (built.m_StateConstantArray[i].m_NameID == hash)
                        found = static_cast<int32_t>(i);
                if (found < 0)
                    Fail(std::string("the default state '") + def->value.GetString() + "' is not a state of its layer");
                controller.SetDefaultState(layer, found);
            }
        }
    }
    auto parameters = description.FindMember("parameters");
    if (parameters != description.MemberEnd())
    {
        if (!parameters->value.IsArray())
            Fail("\"parameters\" is a list");
        for (const Value& p : parameters->value.GetArray())
        {
            if (!p.IsObject() || !p.HasMember("name") || !p["name"].IsString() || !p.HasMember("type") || !p["type"].IsString())
                Fail("every parameter has a \"name\" and a \"type\"");
            const std::string type = p["type"].GetString();
            auto def = p.FindMember("default");
            const bool hasDefault = def != p.MemberEnd();
            if (type == "Float")
                controller.AddParameter(p["name"].GetString(), kAnimatorParameterFloat,
                                        hasDefault && def->value.IsNumber() ? def->value.GetFloat() : 0.0f);
            else if (type == "Int")
                controller.AddParameter(p["name"].GetString(), kAnimatorParameterInt, 0.0f,
                                        hasDefault && def->value.IsInt() ? def->value.GetInt() : 0);
            else if (type == "Bool")
                controller.AddParameter(p["name"].GetString(), kAnimatorParameterBool, 0.0f, 0,
                                        hasDefault && def->value.IsBool() && def->value.GetBool());
            else if (type == "Trigger")
                controller.AddParameter(p["name"].GetString(), kAnimatorParameterTrigger);
            else
                Fail("a parameter's type is Float, Int, Bool or Trigger, not '" + type + "'");
        }
    }
}

// A clip's readable description: curves of transforms (by property "localPosition",
// "localRotation", "localEulerAngles" or "localScale", keys [time, values...]) and of float
// properties of a class (keys [time, value]), linear between keys, and events. A clip that is not
// legacy is compiled before it is written, so the player plays it as stored.
//   "clip": { "legacy": false, "sampleRate": 30, "loop": true,
//             "curves": [ { "path": "", "property": "localPosition", "keys": [[0, 0, 0, 0], [1, 2, 0, 0]] },
//                         { "path": "Body", "class": "SpriteRenderer", "property": "m_Color.a", "keys": [[0, 1], [1, 0]] } ],
//             "events": [ { "time": 0.5, "function": "Step", "data": "", "float": 0, "int": 0 } ] }
const char* StringMember(const Value& object, const char* name);

template<class T>
AnimationCurveTpl<T> LinearCurveFromKeys(const Value& keys, int components, const std::string& where)
{
    if (!keys.IsArray() || keys.Empty())
        Fail(where + " needs \"keys\": a list of [time, values...]");
    std::vector<KeyframeTpl<T> > frames;
    for (const Value& k : keys.GetArray())
    {
        if (!k.IsArray() || k.Size() != rapidjson::SizeType(components + 1))
            Fail(where + ": every key is [time" + std::string(components == 1 ? ", value" : ", values") + "] with " +
                 std::to_string(components) + (components == 1 ? " value" : " values"));
        for (const Value& n : k.GetArray())
            if (!n.IsNumber())
                Fail(where + ": key entries are numbers");
        KeyframeTpl<T> frame;
        frame.time = k[0].GetFloat();
        float* v = reinterpret_cast<float*>(&frame.value);
        for (int c = 0; c < components; ++c)
            v[c] = k[rapidjson::SizeType(c + 1)].GetFloat();
        if (!frames.empty() && !(frame.time > frames.back().time))
            Fail(where + ": key times must increase");
        frames.push_back(frame);
    }
    // Linear segments: each side's slope is its segment's.
    for (size_t i = 0; i < frames.size(); ++i)
    {
        float* in = reinterpret_cast<float*>(&frames[i].inSlope);
        float* out = reinterpret_cast<float*>(&frames[i].outSlope);
        for (int c = 0; c < components; ++c)
        {
            in[c] = out[c] = 0.0f;
            if (i > 0)
                in[c] = (reinterpret_cast<float*>(&frames[i].value)[c] - reinterpret_cast<float*>(&frames[i - 1].value)[c]) /
                        (frames[i].time - frames[i - 1].time);
            if (i + 1 < frames.size())
                out[c] = (reinterpret_cast<float*>(&frames[i + 1].value)[c] - reinterpret_cast<float*>(&frames[i].value)[c]) /
                         (frames[i + 1].time - frames[i].time);
        }
    }
    AnimationCurveTpl<T> curve;
    curve.SetKeys(frames.data(), int(frames.size()));
    return curve;
}

void FillAnimationClip(AnimationClip& clip, const Value& description)
{
    if (!description.IsObject())
        Fail("\"clip\" is an object with \"curves\" and \"events\"");
    auto legacy = description.FindMember("legacy");
    if (legacy != description.MemberEnd())
        clip.SetLegacy(legacy->value.IsBool() && legacy->value.GetBool());
    auto rate = description.FindMember("sampleRate");
    if (rate != description.MemberEnd())
    {
        if (!rate->value.IsNumber() || !(rate->value.GetFloat() > 0.0f))
            Fail("a clip's \"sampleRate\" is a positive number");
        clip.SetSampleRate(rate->value.GetFloat());
    }
    auto curves = description.FindMember("curves");
    if (curves != description.MemberEnd())
    {
        if (!curves->value.IsArray())
            Fail("a clip's \"curves\" is a list");
        for (const Value& c : curves->value.GetArray())
        {
            const char* path = c.IsObject() ? StringMember(c, "path") : nullptr;
            const char* property = c.IsObject() ? StringMember(c, "property") : nullptr;
            if (property == nullptr)
                Fail("every clip curve needs a \"property\"");
            const std::string where = std::string("the curve '") + property + "'";
            const core::string corePath(path != nullptr ? path : "");
            auto keys = c.FindMember("keys");
            if (keys == c.MemberEnd())
                Fail(where + " needs \"keys\"");
            const char* className = StringMember(c, "class");
            const std::string p(property);
            if (className == nullptr || std::strcmp(className, "Transform") == 0)
            {
                if (p == "localPosition")
                    clip.AddPositionCurve(LinearCurveFromKeys<Vector3f>(keys->value, 3, where), corePath);
                else if (p == "localScale")
                    clip.AddScaleCurve(LinearCurveFromKeys<Vector3f>(keys->value, 3, where), corePath);
                else if (p == "localEulerAngles")
                    clip.AddEulerCurve(LinearCurveFromKeys<Vector3f>(keys->value, 3, where), corePath);
                else if (p == "localRotation")
                    clip.AddRotationCurve(LinearCurveFromKeys<Quaternionf>(keys->value, 4, where), corePath);
                else
                    Fail(where + ": a Transform curve animates localPosition, localRotation, localEulerAngles or localScale");
                continue;
            }
            const TypeRecord* type = GetTypeRegistry().FindTypeByName(className);
            if (type == nullptr)
                Fail(where + ": no class named '" + className + "'");
            clip.AddFloatCurve(LinearCurveFromKeys<float>(keys->value, 1, where), corePath, type->persistentTypeID,
                               core::string(property));
        }
    }
    auto events = description.FindMember("events");
    if (events != description.MemberEnd())
    {
        if (!events->value.IsArray())
            Fail("a clip's \"events\" is a list");
        for (const Value& e : events->value.GetArray())
        {
            const char* function = e.IsObject() ? StringMember(e, "function") : nullptr;
            auto time = e.IsObject() ? e.FindMember("time") : e.MemberEnd();
            if (function == nullptr || time == e.MemberEnd() || !time->value.IsNumber())
                Fail("every clip event needs a \"time\" and a \"function\"");
            AnimationEvent event;
            event.time = time->value.GetFloat();
            event.functionName = function;
            if (const char* data = StringMember(e, "data"))
                event.data = data;
            event.floatParameter = JsonFloat(&e, "float", 0.0f);
            auto i = e.FindMember("int");
            if (i != e.MemberEnd() && i->value.IsInt())
                event.intParameter = i->value.GetInt();
            clip.AddEvent(event);
        }
    }
    if (!clip.IsLegacy())
    {
        // The played range is the curves' unless the description gives one.
        float start, stop;
        clip.ClipWasModified(true);
        clip.GetRange(start, stop);
        AnimationClipSettings& settings = clip.GetSettings();
        settings.startTime = JsonFloat(&description, "startTime", start);
        settings.stopTime = JsonFloat(&description, "stopTime", stop);
        auto loop = description.FindMember("loop");
        settings.loopTime = loop != description.MemberEnd() && loop->value.IsBool() && loop->value.GetBool();
        clip.GenerateMuscleClip();
    }
}

// ---- layouts of classes without a native class -------------------------------------------------

template<class T>
void AddField(TypeTreeBuildTransfer& build, const char* name, bool list)
{
    if (list)
    {
        dynamic_array<T> value(kMemTempAlloc);
        build.Transfer(value, name);
    }
    else
    {
        T value{};
        build.Transfer(value, name);
    }
}

// enginePart: a script component whose stored script fields are described by the layout; its own
// fields (the component's) come first, as its class lays them out.
void BuildLayoutTree(const Value& layout, const char* className, TypeTree& tree, Object* enginePart = nullptr)
{
    if (!layout.IsArray())
        Fail(std::string("the layout of class ") + className + " is not a list of [type, name] pairs");
    tree.Clear();
    TypeTreeBuildTransfer build(tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree, enginePart);
    build.BeginTransfer("Base", className, nullptr, 0);
    if (enginePart != nullptr)
        FindObjectTransferFunctions(enginePart->GetTypeVirtual())->typeTree(*enginePart, build);
    for (const Value& field : layout.GetArray())
    {
        if (!field.IsArray() || field.Size() != 2 || !field[0].IsString() || !field[1].IsString())
            Fail(std::string("a layout entry of class ") + className + " is not a [type, name] pair");
        std::string type = field[0].GetString();
        const char* name = field[1].GetString();
        bool list = type.size() > 2 && type.compare(type.size() - 2, 2, "[]") == 0;
        if (list)
            type.resize(type.size() - 2);
        if (type == "bool") AddField<bool>(build, name, list);
        else if (type == "SInt8") AddField<int8_t>(build, name, list);
        else if (type == "UInt8") AddField<uint8_t>(build, name, list);
        else if (type == "SInt16") AddField<int16_t>(build, name, list);
        else if (type == "UInt16") AddField<uint16_t>(build, name, list);
        else if (type == "int") AddField<int32_t>(build, name, list);
        else if (type == "unsigned int") AddField<uint32_t>(build, name, list);
        else if (type == "SInt64") AddField<int64_t>(build, name, list);
        else if (type == "UInt64") AddField<uint64_t>(build, name, list);
        else if (type == "float") AddField<float>(build, name, list);
        else if (type == "double") AddField<double>(build, name, list);
        else if (type == "string") AddField<core::string>(build, name, list);
        else if (type == "PPtr") AddField<PPtr<Object> >(build, name, list);
        else
            Fail(std::string("unknown layout type '") + field[0].GetString() + "' of " + className + "." + name);
        if (!list && (type == "bool" || type == "SInt8" || type == "UInt8" || type == "SInt16" || type == "UInt16"))
            build.Align();
    }
    build.EndTransfer();
}

// ---- JSON through a type tree into a binary image -----------------------------------------------

class Encoder
{
public:
    typedef std::function<void(const std::string& name, int32_t& fileID, int64_t& pathID)> Resolver;

    // nullReferences: every reference is written as null (an image the engine can read on its own).
    Encoder(const uint8_t* defaults, size_t defaultSize, Resolver resolver, bool nullReferences = false)
        : m_Default(defaults)
        , m_DefaultSize(defaultSize)
        , m_Resolver(std::move(resolver))
        , m_NullReferences(nullReferences)
    {
    }

    // The image of the root with the fields given; every other field keeps its default.
    std::vector<uint8_t> Encode(const TypeTreeIterator& root, const Value* fields)
    {
        m_Out.clear();
        m_DefaultPos = 0;
        Node(root, fields, m_Default != nullptr, true, "");
        return m_Out;
    }

private:
    bool Node(const TypeTreeIterator& node, const Value* json, bool useDefault, bool emit, const std::string& where)
    {
        const TypeTreeEntry& entry = node.GetNode();
        const std::string type = node.TypeName() != nullptr ? node.TypeName() : "";
        const std::string here = where.empty() ? std::string(node.Name()) : where;
        if (entry.m_IsArray)
            Array(node, json, useDefault, emit, here);
        else if (type.compare(0, 5, "PPtr<") == 0)
            Reference(json, useDefault, emit, here);
        else if (!node.Children().IsNull() && node.Children().GetNode().m_IsArray && node.Children().NextSibling().IsNull())
            Node(node.Children(), json, useDefault, emit, here); // strings and lists wrap one array
        else if (!node.Children().IsNull())
            Structure(node, json, useDefault, emit, here);
        else
            Basic(entry, type, json, useDefault, emit, here);
        if (entry.m_MetaFlag & kAlignAfterFlag)
        {
            if (emit)
                while (m_Out.size() % 4 != 0)
                    m_Out.push_back(0);
            if (useDefault)
                m_DefaultPos = (m_DefaultPos + 3) & ~size_t(3);
        }
        return true;
    }

    void Structure(const TypeTreeIterator& node, const Value* json, bool useDefault, bool emit, const std::string& here)
    {
        if (json != nullptr && !json->IsObject())
            Fail(here + " takes an object of fields");
        size_t matched = 0;
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.NextSibling())
        {
            const Value* childJson = nullptr;
            if (json != nullptr)
            {
                auto member = json->FindMember(child.Name());
                if (member != json->MemberEnd())
                {
                    childJson = &member->value;
                    ++matched;
                }
            }
            Node(child, childJson, useDefault, emit, here + "." + child.Name());
        }
        if (json != nullptr && matched != json->MemberCount())
        {
            for (auto member = json->MemberBegin(); member != json->MemberEnd(); ++member)
            {
                bool known = false;
                for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.NextSibling())
                    known |= std::strcmp(child.Name(), member->name.GetString()) == 0;
                if (!known)
                    Fail(here + " has no field '" + member->name.GetString() + "'");
            }
        }
    }

    int32_t ReadDefaultInt32()
    {
        if (m_DefaultPos + 4 > m_DefaultSize)
            Fail("the default image of an object ended early");
        int32_t v;
        std::memcpy(&v, m_Default + m_DefaultPos, 4);
        m_DefaultPos += 4;
        return v;
    }

    void Array(const TypeTreeIterator& node, const Value* json, bool useDefault, bool emit, const std::string& here)
    {
        TypeTreeIterator sizeNode = node.Children();
        TypeTreeIterator dataNode = sizeNode.IsNull() ? sizeNode : sizeNode.NextSibling();
        if (dataNode.IsNull())
            Fail(here + ": a list without element description");
        const int32_t defaultCount = useDefault ? ReadDefaultInt32() : 0;
        if (json == nullptr)
        {
            if (emit)
                Append(&defaultCount, 4);
            for (int32_t i = 0; i < defaultCount; ++i)
                Node(dataNode, nullptr, true, emit, here);
            return;
        }
        // Skip the default elements, then write the given ones.
        for (int32_t i = 0; i < defaultCount; ++i)
            Node(dataNode, nullptr, true, false, here);
        const bool chars = std::strcmp(dataNode.TypeName(), "char") == 0;
        if (json->IsString() && chars)
        {
            const int32_t n = static_cast<int32_t>(json->GetStringLength());
            if (emit)
            {
                Append(&n, 4);
                Append(json->GetString(), static_cast<size_t>(n));
            }
            return;
        }
        if (!json->IsArray())
            Fail(here + (chars ? " takes a text" : " takes a list"));
        const int32_t n = static_cast<int32_t>(json->Size());
        if (emit)
            Append(&n, 4);
        for (int32_t i = 0; i < n; ++i)
            Node(dataNode, &(*json)[static_cast<rapidjson::SizeType>(i)], false, emit, here + "[" + std::to_string(i) + "]");
    }

    void Reference(const Value* json, bool useDefault, bool emit, const std::string& here)
    {
        if (useDefault)
            m_DefaultPos += 12; // a fresh object refers to nothing
        int32_t fileID = 0;
        int64_t pathID = 0;
        if (json != nullptr && !json->IsNull())
        {
            auto ref = json->IsObject() ? json->FindMember("ref") : json->MemberEnd();
            if (!json->IsObject() || ref == json->MemberEnd() || !ref->value.IsString() || json->MemberCount() != 1)
                Fail(here + " takes a reference {\"ref\": \"<object name>\"} or null");
            m_Resolver(ref->value.GetString(), fileID, pathID);
            if (m_NullReferences)
                fileID = 0, pathID = 0;
        }
        if (emit)
        {
            Append(&fileID, 4);
            Append(&pathID, 8);
        }
    }

    void Basic(const TypeTreeEntry& entry, const std::string& type, const Value* json, bool useDefault, bool emit,
               const std::string& here)
    {
        const int32_t size = entry.m_ByteSize;
        if (size <= 0 && (json == nullptr || (json->IsObject() && json->MemberCount() == 0)))
            return; // a structure without fields
        if (size != 1 && size != 2 && size != 4 && size != 8)
            Fail(here + ": a value of type " + type + " cannot be written");
        uint8_t bytes[8] = {};
        if (useDefault)
        {
            if (m_DefaultPos + size > m_DefaultSize)
                Fail("the default image of an object ended early");
            std::memcpy(bytes, m_Default + m_DefaultPos, size);
            m_DefaultPos += size;
        }
        if (json != nullptr)
            Convert(*json, type, size, bytes, here);
        if (emit)
            Append(bytes, size);
    }

    static void Convert(const Value& v, const std::string& type, int32_t size, uint8_t* bytes, const std::string& here)
    {
        if (type == "bool")
        {
            if (!v.IsBool())
                Fail(here + " takes true or false");
            bytes[0] = v.GetBool() ? 1 : 0;
            return;
        }
        if (type == "float" || type == "double")
        {
            if (!v.IsNumber())
                Fail(here + " takes a number");
            if (type == "float")
            {
                float f = static_cast<float>(v.GetDouble());
                std::memcpy(bytes, &f, 4);
            }
            else
            {
                double d = v.GetDouble();
                std::memcpy(bytes, &d, 8);
            }
            return;
        }
        if (v.IsBool())
        {
            // Script booleans are stored as bytes.
            std::memset(bytes, 0, static_cast<size_t>(size));
            bytes[0] = v.GetBool() ? 1 : 0;
            return;
        }
        // Integers: unsigned types start with "U" or "unsigned".
        const bool isUnsigned = type[0] == 'U' || type.compare(0, 8, "unsigned") == 0;
        if (!v.IsInt64() && !v.IsUint64())
            Fail(here + " takes a whole number");
        if (isUnsigned)
        {
            if (!v.IsUint64())
                Fail(here + " takes a number of at least 0");
            uint64_t u = v.GetUint64();
            if (size < 8 && u >> (8 * size) != 0)
                Fail(here + " is too large for " + type);
            std::memcpy(bytes, &u, size);
        }
        else
        {
            if (!v.IsInt64())
                Fail(here + " is too large for " + type);
            int64_t s = v.GetInt64();
            if (size < 8)
            {
                const int64_t limit = int64_t(1) << (8 * size - 1);
                if (s < -limit || s >= limit)
                    Fail(here + " is out of the range of " + type);
            }
            std::memcpy(bytes, &s, size);
        }
    }

    void Append(const void* data, size_t size)
    {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_Out.insert(m_Out.end(), p, p + size);
    }

    const uint8_t* m_Default;
    size_t m_DefaultSize;
    size_t m_DefaultPos = 0;
    Resolver m_Resolver;
    bool m_NullReferences;
    std::vector<uint8_t> m_Out;
};

// ---- the app folder ------------------------------------------------------------------------------

const char* StringMember(const Value& object, const char* name)
{
    auto m = object.FindMember(name);
    return m != object.MemberEnd() && m->value.IsString() ? m->value.GetString() : nullptr;
}

bool MakeFolder(const std::string& path)
{
    for (size_t at = 1; at <= path.size(); ++at)
        if (at == path.size() || path[at] == '/')
            if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
                return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The local ID a manager class takes without an explicit one: its slot + 1.
int64_t ManagerLocalID(const TypeRecord* type)
{
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
        if (const char* name = ManagerContext::GetSlotClassName(slot))
            if (std::strcmp(name, type->className) == 0)
                return slot + 1;
    return 0;
}

// ---- resource files ----

void PutLE(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A mono 16-bit PCM WAV of a sine tone that fades out over its last quarter (no click at the end).
std::string MakeToneWav(int rate, int frames, double hz, double volume)
{
    std::string data;
    const double kPi = 3.14159265358979323846;
    for (int f = 0; f < frames; ++f)
    {
        double fade = f > frames * 3 / 4 ? double(frames - f) / (frames / 4.0) : 1.0;
        double v = std::sin(2.0 * kPi * hz * f / rate) * volume * fade;
        PutLE(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0))), 2);
    }
    std::string wav = "RIFF";
    PutLE(wav, static_cast<uint32_t>(36 + data.size()), 4);
    wav += "WAVEfmt ";
    PutLE(wav, 16, 4);
    PutLE(wav, 1, 2);
    PutLE(wav, 1, 2);
    PutLE(wav, static_cast<uint32_t>(rate), 4);
    PutLE(wav, static_cast<uint32_t>(rate * 2), 4);
    PutLE(wav, 2, 2);
    PutLE(wav, 16, 2);
    wav += "data";
    PutLE(wav, static_cast<uint32_t>(data.size()), 4);
    return wav + data;
}

// "resources": [{"path": "sharedassets0.resource", "tones": [{"rate": 22050, "frames": 5512,
// "hz": 660, "volume": 0.5}, ...]}]: each tone a WAV, one after the other; a tone of `frames` frames
// takes 44 + 2 x frames bytes, which the clips' "m_Resource" ranges name.
void WriteResources(const Value& list, const std::string& dataFolder, std::vector<std::string>& written)
{
    if (!list.IsArray())
        Fail("\"resources\" must be a list");
    for (const Value& entry : list.GetArray())
    {
        const char* path = entry.IsObject() ? StringMember(entry, "path") : nullptr;
        if (path == nullptr || std::strstr(path, "..") != nullptr || path[0] == '/')
            Fail("a resource needs a \"path\" inside the Data folder");
        auto tones = entry.FindMember("tones");
        if (tones == entry.MemberEnd() || !tones->value.IsArray())
            Fail(std::string("resource ") + path + " needs a list of \"tones\"");
        std::string bytes;
        for (const Value& tone : tones->value.GetArray())
        {
            auto number = [&tone, path](const char* name, double fallback) {
                auto m = tone.FindMember(name);
                if (m == tone.MemberEnd())
                    return fallback;
                if (!m->value.IsNumber())
                    Fail(std::string("tone field ") + name + " of " + path + " is not a number");
                return m->value.GetDouble();
            };
            const int rate = static_cast<int>(number("rate", 22050));
            const int frames = static_cast<int>(number("frames", rate / 4));
            if (rate < 1000 || rate > 96000 || frames < 1 || frames > 10 * rate)
                Fail(std::string("a tone of ") + path + " has a rate or length out of range");
            bytes += MakeToneWav(rate, frames, number("hz", 440.0), number("volume", 0.5));
        }
        const std::string target = dataFolder + "/" + path;
        std::ofstream out(target, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            Fail("cannot write " + target);
        written.push_back(target);
    }
}

bool IsWritableNative(const TypeRecord* type)
{
    return type->factory != nullptr && !type->isAbstract && IsObjectTransferRegistered(type);
}

void CheckBuildSettingsVersion(const Value* fields)
{
    const char* version = fields != nullptr && fields->IsObject() ? StringMember(*fields, "m_Version") : nullptr;
    if (version == nullptr)
        Fail("BuildSettings needs \"m_Version\" (at least 5.0.0a1): without it the player refuses the data");
    if (EngineVersionLess(ParseEngineVersion(version), ParseEngineVersion("5.0.0a1")))
        Fail(std::string("BuildSettings m_Version ") + version + " is older than 5.0.0a1; the player would refuse it");
}

std::vector<FilePlan> PlanFiles(const Value& files, std::map<std::string, Location>& names)
{
    std::vector<FilePlan> plans;
    std::map<std::string, size_t> fileByPath;
    for (const Value& file : files.GetArray())
    {
        const char* path = file.IsObject() ? StringMember(file, "path") : nullptr;
        if (path == nullptr || path[0] == 0 || std::strchr(path, '/') != nullptr || std::strcmp(path, "..") == 0 ||
            std::strcmp(path, ".") == 0)
            Fail("every file needs a plain \"path\" (a file name inside Data)");
        if (!fileByPath.emplace(path, plans.size()).second)
            Fail(std::string("the file ") + path + " is described twice");
        auto objects = file.FindMember("objects");
        if (objects == file.MemberEnd() || !objects->value.IsArray())
            Fail(std::string("the file ") + path + " needs a list of \"objects\"");
        FilePlan plan;
        plan.path = path;
        std::map<int64_t, std::string> taken;
        // Explicit IDs and manager slots first, so that automatic IDs never take them.
        for (const Value& object : objects->value.GetArray())
        {
            if (!object.IsObject())
                Fail(std::string("an object of ") + path + " is not a JSON object");
            ObjectPlan o;
            o.source = &object;
            const char* className = StringMember(object, "class");
            if (className == nullptr)
                Fail(std::string("an object of ") + path + " has no \"class\"");
            o.type = GetTypeRegistry().FindTypeByName(className);
            if (o.type == nullptr)
                Fail(std::string("unknown class '") + className + "' in " + path);
            const char* name = StringMember(object, "name");
            o.name = name != nullptr ? name : "";
            auto id = object.FindMember("id");
            if (id != object.MemberEnd())
            {
                if (!id->value.IsInt64() || id->value.GetInt64() == 0)
                    Fail(std::string("the id of ") + o.name + " in " + path + " must be a non-zero whole number");
                o.pathID = id->value.GetInt64();
            }
            else
                o.pathID = ManagerLocalID(o.type);
            if (o.pathID != 0 && !taken.emplace(o.pathID, o.name).second)
                Fail("two objects of " + std::string(path) + " take the local ID " + std::to_string(o.pathID));
            plan.objects.push_back(o);
        }
        int64_t next = 1;
        for (ObjectPlan& o : plan.objects)
        {
            if (o.pathID != 0)
                continue;
            while (taken.count(next) != 0)
                ++next;
            o.pathID = next;
            taken.emplace(next, o.name);
        }
        for (const ObjectPlan& o : plan.objects)
            if (!o.name.empty() && !names.emplace(o.name, Location{plans.size(), o.pathID}).second)
                Fail("the object name '" + o.name + "' is used twice");
        plans.push_back(std::move(plan));
    }
    return plans;
}

// The name of the script object a script component's "m_Script" names, or empty.
std::string ScriptReferenceName(const Value* fields)
{
    if (fields == nullptr || !fields->IsObject())
        return std::string();
    auto script = fields->FindMember("m_Script");
    if (script == fields->MemberEnd() || !script->value.IsObject())
        return std::string();
    const char* name = StringMember(script->value, "ref");
    return name != nullptr ? name : std::string();
}

// The script class of the script object called `name`: its stored assembly, namespace and class.
Scripting::ClassPtr ScriptClassOfScriptObject(const std::string& name, const std::vector<FilePlan>& plans,
                                              const std::map<std::string, Location>& names)
{
    auto found = names.find(name);
    if (found == names.end())
        Fail("\"m_Script\" names '" + name + "', which no object is called");
    const ObjectPlan* script = nullptr;
    for (const ObjectPlan& o : plans[found->second.file].objects)
        if (o.pathID == found->second.pathID)
            script = &o;
    if (script == nullptr || script->type != TypeOf<MonoScript>())
        Fail("\"m_Script\" names '" + name + "', which is not a MonoScript");
    auto fields = script->source->FindMember("fields");
    const Value* f = fields != script->source->MemberEnd() && fields->value.IsObject() ? &fields->value : nullptr;
    const char* assembly = f != nullptr ? StringMember(*f, "m_AssemblyName") : nullptr;
    const char* nameSpace = f != nullptr ? StringMember(*f, "m_Namespace") : nullptr;
    const char* className = f != nullptr ? StringMember(*f, "m_ClassName") : nullptr;
    if (className == nullptr || className[0] == 0)
        Fail("the script '" + name + "' needs \"m_ClassName\"");
    Scripting::ClassPtr klass = FindScriptingClass(assembly != nullptr ? assembly : "", nameSpace != nullptr ? nameSpace : "", className);
    if (klass == nullptr)
        Fail("the script '" + name + "' names the class " + (nameSpace != nullptr && nameSpace[0] != 0 ? std::string(nameSpace) + "." : std::string()) +
             className + " of " + (assembly != nullptr ? assembly : "no assembly") + ", which is not registered with this writer");
    return klass;
}

void WriteBootConfig(const Value& boot, const std::string& path)
{
    if (!boot.IsObject())
        Fail("\"bootConfig\" must be an object of key and text pairs");
    std::string text;
    for (auto m = boot.MemberBegin(); m != boot.MemberEnd(); ++m)
    {
        if (!m->value.IsString())
            Fail(std::string("the boot option ") + m->name.GetString() + " must be a text");
        std::string key = m->name.GetString(), value = m->value.GetString();
        if (key.empty() || key.find_first_of("=\n\r") != std::string::npos || value.find_first_of("\n\r") != std::string::npos)
            Fail("the boot option '" + key + "' cannot be written as one key=value line");
        text += key + "=" + value + "\n";
    }
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out)
            Fail("cannot write " + path);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        Fail("cannot write " + path);
}

// The bundle's information list beside "Data": texts, yes/no values, whole numbers and lists of texts.
void WriteBundleInfo(const Value& info, const std::string& path)
{
    if (!info.IsObject())
        Fail("\"bundleInfo\" must be an object of keys and values");
    host::PropertyList list;
    for (auto m = info.MemberBegin(); m != info.MemberEnd(); ++m)
    {
        const std::string key = m->name.GetString();
        const Value& v = m->value;
        if (v.IsString())
            list[key] = host::PropertyValue::String(v.GetString());
        else if (v.IsBool())
            list[key] = host::PropertyValue::Bool(v.GetBool());
        else if (v.IsInt64())
            list[key] = host::PropertyValue::Integer(v.GetInt64());
        else if (v.IsArray())
        {
            std::vector<std::string> items;
            for (const Value& item : v.GetArray())
            {
                if (!item.IsString())
                    Fail("the bundle information list '" + key + "' may hold only texts");
                items.push_back(item.GetString());
            }
            list[key] = host::PropertyValue::StringList(std::move(items));
        }
        else
            Fail("the bundle information value '" + key + "' must be a text, a yes/no value, a whole number or a list of texts");
    }
    std::string error;
    if (!host::WritePropertyListFile(path, list, error))
        Fail(error);
}
} // namespace

namespace
{
std::string g_SourceFolder = ".";

// A file the source names, relative to the source's folder.
std::string SourcePath(const std::string& relative)
{
    return !relative.empty() && relative[0] == '/' ? relative : g_SourceFolder + "/" + relative;
}
} // namespace

void SetSourceFolder(const std::string& folder)
{
    g_SourceFolder = folder.empty() ? std::string(".") : folder;
}

void InitializeEngineForWriting(void (*registerGameScripts)())
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    RegisterCoreStaticInitializers();
    RegisterObjectRegistryStaticInit();
    RegisterInputStaticInit();
    RegisterMessageStaticInit();
    RegisterTransformDispatchStaticInit();
    RegisterTransformAccessRegistryStaticInit();
    StaticInitCallbacks::ExecuteInitializations();
    BindBaseClasses();
    BindGameObjectClasses();
    BindTransformClasses();
    RegisterBaseClassTransfers();
    BindTimeManagerClass();
    BindInputManagerClass();
    BindTagManagerClass();
    BindPlayerSettingsClass();
    BindBuildSettingsClass();
    BindRuntimeInitializeOnLoadManagerClass();
    BindDelayedCallManagerClass();
    BindResourceManagerClass();
    RegisterDelayedCallManagerTransfer();
    RegisterObjectTransfer<TimeManager>();
    RegisterObjectTransfer<InputManager>();
    RegisterObjectTransfer<TagManager>();
    // Script components, their script assets and the script manager that lists them.
    BindScriptingNativeClasses();
    BindMonoClasses();
    RegisterObjectTransfer<MonoManager>();
    RegisterObjectTransfer<TextAsset>();
    RegisterObjectTransfer<SourceProgram>();
    RegisterObjectTransfer<MonoScript>();
    RegisterObjectTransfer<MonoBehaviour>();
    // 2D physics settings, rigid bodies, colliders and materials.
    BindPhysics2DClasses();
    // Audio settings, clips, sources and listeners.
    BindAudioClasses();
    // Video players and clips.
    BindVideoClasses();
    // Shaders (written by the shader packer), the shader name table and materials.
    RegisterShaderClass();
    RegisterComputeShaderClass();
    BindMeshClasses();
    // Cameras, the graphics settings and the render settings.
    BindCameraClasses();
    BindRendererClasses();
    BindTextureClasses();
    BindSpriteClasses();
    // Sprite renderers, sorting groups and sprite masks.
    BindSpriteRendererClasses();
    BindSpriteMaskClass();
    // Mesh filters and mesh renderers.
    BindMeshComponentClasses();
    // Fonts and text meshes.
    TextRenderingPrivate::BindTextRenderingClasses();
    // Animators and their controllers.
    BindAnimatorClasses();
    RegisterAllClasses();
    GetTypeRegistry().InitializeTypeIndices();
    ManagerContext::Initialize();
    GetMessageHandler().Initialize(&NativeType::Object);
    GetTypeRegistry().CallStaticInitialize();

    // The script runtime with the engine API's classes and the game's scripts, so that script
    // components are written with their scripts' fields.
    VivovEngine::RegisterEngineApiClasses();
    // The 2D physics module's script classes (Collision2D, ...), as the player registers them: the
    // scripts' collision messages are checked against them.
    VivovEngine::RegisterPhysics2DScriptClasses();
    if (registerGameScripts != nullptr)
        registerGameScripts();
    InitializeScriptingRuntime("", "", 0, nullptr);
    InitializeManagedTransferTables();
    // A script manager over the game's and the engine's assemblies, as the player has, so that the
    // scripts' classes are checked as they are when they run.
    Object* manager = Object::Produce(TypeOf<MonoManager>(), TypeOf<MonoManager>(), 0, kMemBaseObject, kCreateObjectDefault);
    if (manager != nullptr)
    {
        dynamic_array<core::string> assemblies(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name : {"VivovGame.dll", "StateKit.dll", "VivovEngine.CoreModule.dll", "VivovEngine.AudioModule.dll",
                                 "VivovEngine.Physics2DModule.dll", "VivovEngine.dll"})
        {
            assemblies.push_back(core::string(name));
            types.push_back(assemblies.size() <= 2 ? 0 : 4); // the game's assemblies, then the engine's
        }
        static_cast<MonoManager*>(manager)->SetAssemblies(assemblies, types);
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        manager->AwakeAfterLoad(0);
    }
}

Result WriteAppFolder(const std::string& jsonText, const std::string& appFolder)
{
    Result result;
    rapidjson::Document doc;
    doc.Parse(jsonText.c_str(), jsonText.size());
    if (doc.HasParseError())
    {
        result.error = std::string("the source is not valid JSON: ") + rapidjson::GetParseError_En(doc.GetParseError()) +
                       " at byte " + std::to_string(doc.GetErrorOffset());
        return result;
    }
    try
    {
        if (!doc.IsObject())
            Fail("the source must be a JSON object");
        auto files = doc.FindMember("files");
        if (files == doc.MemberEnd() || !files->value.IsArray())
            Fail("the source needs a list of \"files\"");
        const char* engineVersion = StringMember(doc, "engineVersion");
        // Machines of script objects given with readable actions get their stored action records.
        for (auto& file : files->value.GetArray())
        {
            auto objects = file.IsObject() ? file.FindMember("objects") : file.MemberEnd();
            if (!file.IsObject() || objects == file.MemberEnd() || !objects->value.IsArray())
                continue;
            for (auto& object : objects->value.GetArray())
            {
                auto fields = object.IsObject() ? object.FindMember("fields") : object.MemberEnd();
                const char* className = object.IsObject() ? StringMember(object, "class") : nullptr;
                if (fields == object.MemberEnd() || className == nullptr || std::strcmp(className, "MonoBehaviour") != 0)
                    continue;
                try
                {
                    ExpandMachines(fields->value, doc.GetAllocator());
                }
                catch (const MachineError& e)
                {
                    const char* name = StringMember(object, "name");
                    Fail(std::string(name != nullptr ? name : "MonoBehaviour") + ": " + e.what());
                }
            }
        }

        std::map<std::string, Location> names;
        std::vector<FilePlan> plans = PlanFiles(files->value, names);

        const std::string dataFolder = appFolder + "/Data";
        if (!MakeFolder(dataFolder))
            Fail("cannot create " + dataFolder);

        for (size_t fileIndex = 0; fileIndex < plans.size(); ++fileIndex)
        {
            const FilePlan& plan = plans[fileIndex];
            SerializedFileWriter writer;
            if (engineVersion != nullptr)
                writer.SetEngineVersion(core::string(engineVersion));
            std::map<size_t, int32_t> externals;
            Encoder::Resolver resolver = [&](const std::string& name, int32_t& fileID, int64_t& pathID) {
                auto found = names.find(name);
                if (found == names.end())
                    Fail("a reference names '" + name + "', which no object is called");
                pathID = found->second.pathID;
                if (found->second.file == fileIndex)
                {
                    fileID = 0;
                    return;
                }
                auto external = externals.find(found->second.file);
                if (external == externals.end())
                {
                    SerializedExternal e;
                    e.pathName = core::string(plans[found->second.file].path.c_str());
                    external = externals.emplace(found->second.file, writer.AddExternal(e)).first;
                }
                fileID = external->second;
            };

            for (const ObjectPlan& o : plan.objects)
            {
                const Value& source = *o.source;
                auto fieldsMember = source.FindMember("fields");
                const Value* fields = fieldsMember != source.MemberEnd() ? &fieldsMember->value : nullptr;
                auto layout = source.FindMember("layout");
                const std::string label = (o.name.empty() ? std::string(o.type->className) : o.name) + " in " + plan.path;

                // A shader carries compiled programs, which the engine's own write leaves out: the
                // shader packer writes it from its description.
                auto shaderSource = source.FindMember("shader");
                if (o.type == TypeOf<Shader>() && shaderSource != source.MemberEnd())
                {
                    if (!shaderSource->value.IsString())
                        Fail(label + ": \"shader\" names a shader description file");
                    dynamic_array<uint8_t> packed(kMemTempAlloc);
                    std::string shaderName, error;
                    if (!shaderpacker::PackShaderFile(SourcePath(shaderSource->value.GetString()), packed, shaderName, error))
                        Fail(label + ": " + error);
                    Object* shader = Object::Produce(o.type, o.type, 0, kMemBaseObject, kCreateObjectDefault);
                    if (shader == nullptr)
                        Fail("the engine could not make " + label);
                    TypeTree shaderTree(kMemTypeTree);
                    BuildObjectTypeTree(*shader, shaderTree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
                    DeleteObject(shader);
                    const uint32_t shaderType = writer.AddType(o.type->persistentTypeID, shaderTree);
                    writer.AddObject(o.pathID, shaderType, packed.data(), packed.size());
                    continue;
                }

                // A compute shader's kernels come from its description through the packer too.
                auto computeSource = source.FindMember("computeShader");
                if (o.type == TypeOf<ComputeShader>() && computeSource != source.MemberEnd())
                {
                    if (!computeSource->value.IsString())
                        Fail(label + ": \"computeShader\" names a compute shader description file");
                    dynamic_array<uint8_t> packed(kMemTempAlloc);
                    std::string computeName, error;
                    if (!shaderpacker::PackComputeShaderFile(SourcePath(computeSource->value.GetString()), packed, computeName, error))
                        Fail(label + ": " + error);
                    Object* compute = Object::Produce(o.type, o.type, 0, kMemBaseObject, kCreateObjectDefault);
                    if (compute == nullptr)
                        Fail("the engine could not make " + label);
                    TypeTree computeTree(kMemTypeTree);
                    BuildObjectTypeTree(*compute, computeTree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
                    DeleteObject(compute);
                    const uint32_t computeType = writer.AddType(o.type->persistentTypeID, computeTree);
                    writer.AddObject(o.pathID, computeType, packed.data(), packed.size());
                    continue;
                }

                TypeTree tree(kMemTypeTree);
                dynamic_array<uint8_t> defaults(kMemTempAlloc);
                Object* made = nullptr;
                // Script components are laid out by their script's class, and each script gets a
                // type entry of its own that names the script.
                const bool scripted = ClassHasManagedReference(o.type) && IsWritableNative(o.type);
                const std::string scriptName = scripted ? ScriptReferenceName(fields) : std::string();
                Scripting::ClassPtr scriptClass = nullptr;
                try
                {
                    if (!scriptName.empty())
                        scriptClass = ScriptClassOfScriptObject(scriptName, plans, names);
                }
                catch (const Failure& f)
                {
                    Fail(label + ": " + f.text);
                }
                if (layout != source.MemberEnd() && scripted)
                {
                    // A script component stored with an older layout of its script: the engine part
                    // is the class's own, the script fields are the layout's.
                    Object* engine = Object::Produce(o.type, o.type, 0, kMemBaseObject, kCreateObjectDefault);
                    if (engine == nullptr)
                        Fail("the engine could not make " + label);
                    try
                    {
                        BuildLayoutTree(layout->value, o.type->className, tree, engine);
                    }
                    catch (const Failure&)
                    {
                        DeleteObject(engine);
                        throw;
                    }
                    DeleteObject(engine);
                }
                else if (layout != source.MemberEnd())
                {
                    BuildLayoutTree(layout->value, o.type->className, tree);
                }
                else if (IsWritableNative(o.type))
                {
                    if (o.type == TypeOf<BuildSettings>())
                        CheckBuildSettingsVersion(fields);
                    made = Object::Produce(o.type, o.type, 0, kMemBaseObject, kCreateObjectDefault);
                    if (made == nullptr)
                        Fail("the engine could not make " + label);
                    auto geometry = source.FindMember("geometry");
                    if (geometry != source.MemberEnd())
                    {
                        if (o.type != TypeOf<Mesh>())
                        {
                            DeleteObject(made);
                            Fail(label + ": only a Mesh takes \"geometry\"");
                        }
                        try
                        {
                            FillMeshGeometry(*static_cast<Mesh*>(made), geometry->value);
                        }
                        catch (const MeshError& e)
                        {
                            DeleteObject(made);
                            Fail(label + ": " + e.what());
                        }
                    }
                    auto controllerSource = source.FindMember("controller");
                    if (controllerSource != source.MemberEnd())
                    {
                        if (o.type != TypeOf<AnimatorController>())
                        {
                            DeleteObject(made);
                            Fail(label + ": only an AnimatorController takes \"controller\"");
                        }
                        try
                        {
                            FillAnimatorController(*static_cast<AnimatorController*>(made), controllerSource->value);
                        }
                        catch (const Failure& f)
                        {
                            DeleteObject(made);
                            Fail(label + ": " + f.text);
                        }
                    }
                    auto clipSource = source.FindMember("clip");
                    if (clipSource != source.MemberEnd())
                    {
                        if (o.type != TypeOf<AnimationClip>())
                        {
                            DeleteObject(made);
                            Fail(label + ": only an AnimationClip takes \"clip\"");
                        }
                        try
                        {
                            FillAnimationClip(*static_cast<AnimationClip*>(made), clipSource->value);
                        }
                        catch (const Failure& f)
                        {
                            DeleteObject(made);
                            Fail(label + ": " + f.text);
                        }
                    }
                    // A sprite's mesh is the full-rectangle quad of its rectangle, pivot and scale.
                    if (o.type == TypeOf<Sprite>())
                        PrepareSpriteQuad(*static_cast<Sprite*>(made), fields);
                    // A font carries the bytes of the font file it names (a dynamic font draws its
                    // glyphs from them); the file's licence notice, when named, is copied beside the data.
                    auto fontFile = source.FindMember("fontFile");
                    if (fontFile != source.MemberEnd())
                    {
                        if (o.type != TypeOf<TextRendering::Font>() || !fontFile->value.IsString())
                        {
                            DeleteObject(made);
                            Fail(label + ": only a Font takes \"fontFile\", the path of a font file");
                        }
                        std::ifstream in(SourcePath(fontFile->value.GetString()), std::ios::binary);
                        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                        if (!in.good() && !in.eof())
                            bytes.clear();
                        if (bytes.empty())
                        {
                            DeleteObject(made);
                            Fail(label + ": cannot read the font file " + fontFile->value.GetString());
                        }
                        static_cast<TextRendering::Font*>(made)->SetFontData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
                        auto notice = source.FindMember("fontNotice");
                        if (notice != source.MemberEnd() && notice->value.IsString())
                        {
                            std::ifstream noticeIn(SourcePath(notice->value.GetString()), std::ios::binary);
                            const std::string text((std::istreambuf_iterator<char>(noticeIn)), std::istreambuf_iterator<char>());
                            const std::string target = dataFolder + "/" + (o.name.empty() ? std::string("Font") : o.name) + " notice.txt";
                            std::ofstream out(target, std::ios::binary);
                            out << text;
                            if (text.empty() || !out.good())
                            {
                                DeleteObject(made);
                                Fail(label + ": cannot copy the font notice " + notice->value.GetString());
                            }
                            result.writtenFiles.push_back(target);
                        }
                    }
                    // Cameras, lights, reflection probes and render settings start from the defaults the engine gives new ones; a new
                    // quality manager gets the built-in levels, as the engine makes one.
                    if (o.type == TypeOf<Camera>() || o.type == TypeOf<Light>() || o.type == TypeOf<RenderSettings>() ||
                        o.type == TypeOf<QualitySettings>() || o.type == TypeOf<ReflectionProbe>())
                        made->Reset();
                    if (scriptClass != nullptr)
                    {
                        // The script's instance gives the layout and the defaults of its fields.
                        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(made);
                        behaviour.SetScriptClass(scriptClass);
                        if (behaviour.GetInstance() == nullptr)
                        {
                            DeleteObject(made);
                            Fail(label + ": the script '" + scriptName + "' has no class that a script component can carry");
                        }
                    }
                    BuildObjectTypeTree(*made, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
                    WriteObjectToMemory(*made, defaults, 0);
                }
                else
                {
                    Fail(std::string("class ") + o.type->className + " (" + label +
                         ") has no native class in this build: describe its fields with \"layout\"");
                }

                std::vector<uint8_t> image;
                try
                {
                    Encoder encoder(made != nullptr ? defaults.data() : nullptr, defaults.size(), resolver);
                    image = encoder.Encode(tree.Root(), fields);
                    // A game object's read rebuilds its component links, which only exist inside a
                    // load; its image is checked by the loader instead.
                    if (made != nullptr && o.type != TypeOf<GameObject>())
                    {
                        // The engine's own reader must accept what was made. References of the
                        // written image name files, so the check reads a copy without them.
                        Encoder checkEncoder(defaults.data(), defaults.size(), resolver, true);
                        std::vector<uint8_t> checkImage = checkEncoder.Encode(tree.Root(), fields);
                        dynamic_array<uint8_t> check(kMemTempAlloc);
                        check.assign(checkImage.data(), checkImage.data() + checkImage.size());
                        if (!ReadObjectFromMemory(*made, check, 0))
                            Fail("the engine cannot read back " + label);
                    }
                }
                catch (const Failure& f)
                {
                    if (made != nullptr)
                        DeleteObject(made);
                    Fail(label + ": " + f.text);
                }
                if (made != nullptr)
                    DeleteObject(made);
                int16_t scriptTypeIndex = -1;
                if (!scriptName.empty())
                {
                    int32_t scriptFileID = 0;
                    int64_t scriptPathID = 0;
                    resolver(scriptName, scriptFileID, scriptPathID);
                    scriptTypeIndex = writer.AddScriptReference(scriptFileID, scriptPathID);
                }
                const uint32_t typeIndex = writer.AddType(o.type->persistentTypeID, tree, scriptTypeIndex);
                writer.AddObject(o.pathID, typeIndex, image.data(), image.size());
            }

            const std::string target = dataFolder + "/" + plan.path;
            if (!writer.WriteToFile(core::string(target.c_str())))
                Fail("cannot write " + target);
            result.writtenFiles.push_back(target);
        }

        auto resources = doc.FindMember("resources");
        if (resources != doc.MemberEnd())
            WriteResources(resources->value, dataFolder, result.writtenFiles);

        auto bundleInfo = doc.FindMember("bundleInfo");
        if (bundleInfo != doc.MemberEnd())
        {
            WriteBundleInfo(bundleInfo->value, appFolder + "/Info.plist");
            result.writtenFiles.push_back(appFolder + "/Info.plist");
        }

        auto boot = doc.FindMember("bootConfig");
        if (boot != doc.MemberEnd())
        {
            WriteBootConfig(boot->value, dataFolder + "/boot.config");
            result.writtenFiles.push_back(dataFolder + "/boot.config");
        }
    }
    catch (const Failure& f)
    {
        result.error = f.text;
        return result;
    }
    result.ok = true;
    return result;
}
} // namespace datawriter

namespace datawriter
{
Result PackDataFolder(const std::string& dataFolder)
{
    Result result;
    std::vector<std::string> names;
    if (DIR* dir = opendir(dataFolder.c_str()))
    {
        while (dirent* e = readdir(dir))
        {
            std::string name = e->d_name;
            struct stat st;
            if (name == "boot.config" || name == "data.vivov3d" || stat((dataFolder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            names.push_back(name);
        }
        closedir(dir);
    }
    else
    {
        result.error = "cannot list " + dataFolder;
        return result;
    }
    std::sort(names.begin(), names.end());
    const std::string archivePath = dataFolder + "/data.vivov3d";
    ArchiveWriter writer;
    if (!writer.Open(archivePath.c_str(), false, false) || !writer.BeginBlock(false, kArchiveCompressionLz4, 5, 131072))
    {
        result.error = "cannot write " + archivePath;
        return result;
    }
    uint64_t offset = 0;
    for (const std::string& name : names)
    {
        std::ifstream in(dataFolder + "/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t dot = name.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        const uint32_t flags = extension.empty() || extension == "assets" ? kArchiveNodeSerializedFile : 0;
        if (!writer.AddData(bytes.data(), bytes.size()) || !writer.AddNode(name.c_str(), flags, offset, bytes.size()))
        {
            result.error = "cannot pack " + name;
            return result;
        }
        offset += bytes.size();
    }
    if (!writer.Finish(nullptr))
    {
        result.error = "cannot finish " + archivePath;
        return result;
    }
    for (const std::string& name : names)
        std::remove((dataFolder + "/" + name).c_str());
    result.writtenFiles.push_back(archivePath);
    result.ok = true;
    return result;
}
} // namespace datawriter
