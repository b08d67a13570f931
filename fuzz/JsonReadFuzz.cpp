// fuzz-deps: vivov_script_serialization
// Fuzz target for the JSON reader: JSON text comes from scripts and from outside, so every byte
// sequence must parse or be refused with an error code, and reading any parsed document into values
// must neither crash nor read outside the text, however deep or odd its nesting and members are.

#include "fuzz/JsonReadFuzz.h"

#include <cstring>
#include <memory>

#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/SerializationTypes.h"
#include "serialization/scripting/JsonUtility.h"
#include "serialization/scripting/ScriptWrappedValues.h"

namespace
{
struct FuzzEntry
{
    core::string label;
    int64_t hex = 0;
    dynamic_array<float> weights;
    ColorRGBA32 tint;
    static const char* GetTypeString() { return "FuzzEntry"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(label, "label");
        transfer.Transfer(hex, "hex", kHexInt64Flag);
        transfer.Transfer(weights, "weights");
        transfer.Transfer(tint, "tint");
    }
};

struct FuzzDocument
{
    int32_t count = 0;
    uint8_t flag = 0;
    uint64_t big = 0;
    double ratio = 0;
    Vector3f position = Vector3f(0, 0, 0);
    Matrix4x4f matrix;
    Gradient gradient;
    PPtr<Object> reference;
    dynamic_array<FuzzEntry> entries;
    std::vector<core::string> names;
    // The stored forms of script values.
    ScriptCurve curve;
    ScriptBitField mask;
    ScriptPropertyName property;
    ScriptBoundsInt cells;
    std::vector<ScriptGUIStyle> styles;
    static const char* GetTypeString() { return "FuzzDocument"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(flag, "flag", kBoolInUInt8Flag);
        transfer.Transfer(big, "big");
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(position, "position");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(reference, "reference");
        transfer.Transfer(entries, "entries");
        transfer.Transfer(names, "names");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(property, "property");
        transfer.Transfer(cells, "cells");
        transfer.Transfer(styles, "styles");
    }
};
} // namespace

bool JsonReadFuzzOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<char[]> text(new char[size + 1]);
    if (size > 0)
        std::memcpy(text.get(), data, size);
    text[size] = 0;

    // By copy: the reader must leave the text alone.
    JsonReadTransfer reader(static_cast<const char*>(text.get()), 0);
    FuzzDocument document;
    if (reader.GetParseErrorCode() == 0)
    {
        reader.Transfer(document, "doc");
        reader.Transfer(document.entries, "entries");
        reader.Transfer(document.count, "count");
    }

    // In place, through the utility's parse step.
    core::string error;
    std::unique_ptr<JsonReadTransfer> parsed(ParseJsonObject(text.get(), error, 0));
    if (parsed == nullptr)
        return false;
    FuzzDocument again;
    parsed->Transfer(again, "doc");
    return true;
}

std::vector<std::string> BuildJsonReadSamples()
{
    FuzzDocument document;
    document.count = 3;
    document.flag = 1;
    document.big = 1234567890123ull;
    document.ratio = 0.25;
    document.position = Vector3f(1, -2, 3.5f);
    document.reference.SetInstanceID(42);
    document.entries.resize(2);
    document.entries[0].label = "a\"b";
    document.entries[0].hex = -2;
    document.entries[0].weights.push_back(0.5f);
    document.names.push_back(core::string("x"));
    document.curve.GetKeysWritable().resize_initialized(2, KeyframeFloat());
    document.curve.GetKeysWritable()[1].time = 2;
    document.mask.m_Bits = 0x21;
    document.property.id = -7;
    document.styles.resize(1);
    document.styles[0].m_Name = "s";
    document.styles[0].m_Font.instanceID = 3;

    std::vector<std::string> samples;
    for (bool pretty : {false, true})
    {
        JsonWriteTransfer writer;
        writer.Transfer(document, "doc");
        core::string text;
        writer.OutputToString(text, pretty);
        samples.emplace_back(text.c_str(), text.size());
    }
    samples.push_back("{\"doc\":{\"count\":\"12abc\",\"flag\":\"TRUE\",\"ratio\":NaN,\"matrix\":{\"e10\":-Infinity},"
                      "\"gradient\":{\"m_NumColorKeys\":1},\"entries\":[1,null,{\"hex\":\"zz\"}],\"names\":[true,2,null]}}");
    samples.push_back("{\"doc\":{\"curve\":{\"m_Curve\":[{\"time\":\"x\"},7]},\"mask\":{\"m_Bits\":-1},\"property\":{\"id\":[1]},"
                      "\"styles\":[{\"m_Normal\":{\"m_Background\":5}},null,{\"m_Font\":{}}]}}");
    samples.push_back("{\"a\":\"\\ud83d\\ude00\\u0000\",\"b\":[[[[]]]],\"c\":-0.0e-400}");
    return samples;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JsonReadFuzzOneInput(data, size);
    return 0;
}
