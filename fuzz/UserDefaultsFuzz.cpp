// fuzz-deps: vivov_host
// Fuzz target for the user-defaults file: the file lies in the user's folder, where anything may
// have damaged it. Every byte sequence must read (keeping the entries before any damage) without
// crashing or undefined behaviour, and what was read must survive a write and a second read.

#include "fuzz/UserDefaultsFuzz.h"

#include <cstdlib>
#include <limits>
#include <unordered_map>

#include "platform/host/UserDefaults.h"

using host::DefaultsValue;
using host::UserDefaults;

bool UserDefaultsFuzzOneInput(const uint8_t* data, size_t size)
{
    std::unordered_map<std::string, DefaultsValue> values;
    const bool whole = UserDefaults::Parse(std::string(reinterpret_cast<const char*>(data), size), values);
    std::unordered_map<std::string, DefaultsValue> again;
    if (!UserDefaults::Parse(UserDefaults::Serialize(values), again) || again.size() != values.size())
        std::abort();
    for (const auto& entry : values)
        if (!(again[entry.first] == entry.second))
            std::abort();
    return whole;
}

std::vector<std::string> BuildUserDefaultsSamples()
{
    std::unordered_map<std::string, DefaultsValue> values;
    values["int"] = DefaultsValue::Integer(std::numeric_limits<int64_t>::min(), 'q');
    values["char"] = DefaultsValue::Integer(-3, 'c');
    values["unsigned"] = DefaultsValue::Integer(65535, 'S');
    values["float"] = DefaultsValue::Float(0.1f);
    values["infinite"] = DefaultsValue::Float(std::numeric_limits<float>::infinity());
    values["nan"] = DefaultsValue::Float(std::numeric_limits<float>::quiet_NaN());
    values["large"] = DefaultsValue::Double(1e300);
    values["text"] = DefaultsValue::String(std::string("a b\n%\0z", 8));
    values["key with\ttab"] = DefaultsValue::String("");
    std::vector<std::string> samples;
    samples.push_back(UserDefaults::Serialize(values));
    samples.push_back(UserDefaults::Serialize({}));
    samples.push_back(UserDefaults::Serialize({{"Vivov.Score", DefaultsValue::Integer(42, 'q')},
                                               {"Vivov.Volume", DefaultsValue::Float(0.75f)},
                                               {"Vivov.Name", DefaultsValue::String("Ada")}}));
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UserDefaultsFuzzOneInput(data, size);
    return 0;
}
#endif
