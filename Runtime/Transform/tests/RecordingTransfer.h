#pragma once
// A tiny transfer for the tests: writing records the field names and flags and puts every value on a
// tape; reading plays a tape back. Object references travel as instance IDs.

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SharedConstantString.h"
#include "Runtime/Utilities/dynamic_array.h"

class RecordingTransfer
{
public:
    typedef std::variant<int64_t, double, std::string> Value;

    bool reading = false;
    uint32_t flags = 0;
    int storedVersion = 6;
    int declaredVersion = 0;
    std::vector<std::string> fields; // top-level "name/metaFlags", and "align"
    std::vector<Value> tape;
    size_t cursor = 0;

    bool IsReading() const { return reading; }
    bool IsWriting() const { return !reading; }
    uint32_t GetFlags() const { return flags; }
    void SetVersion(int v) { declaredVersion = v; }
    bool IsVersionAtMost(int v) const { return storedVersion <= v; }
    void Align()
    {
        if (m_Depth == 0)
            fields.push_back("align");
    }

    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags)
    {
        if (m_Depth == 0)
            fields.push_back(std::string(name) + "/" + std::to_string(metaFlags));
        ++m_Depth;
        Item(value);
        --m_Depth;
    }

    void StartReading()
    {
        reading = true;
        cursor = 0;
    }

private:
    template<class T>
    void Item(T& v)
    {
        if constexpr (std::is_same_v<T, bool> || std::is_integral_v<T>)
        {
            if (reading)
                v = static_cast<T>(std::get<int64_t>(tape[cursor++]));
            else
                tape.push_back(static_cast<int64_t>(v));
        }
        else if constexpr (std::is_same_v<T, float>)
        {
            if (reading)
                v = static_cast<float>(std::get<double>(tape[cursor++]));
            else
                tape.push_back(static_cast<double>(v));
        }
        else if constexpr (std::is_same_v<T, Vector3f>)
        {
            Item(v.x);
            Item(v.y);
            Item(v.z);
        }
        else if constexpr (std::is_same_v<T, Quaternionf>)
        {
            Item(v.x);
            Item(v.y);
            Item(v.z);
            Item(v.w);
        }
        else if constexpr (std::is_same_v<T, SharedConstantString>)
        {
            if (reading)
            {
                const std::string& s = std::get<std::string>(tape[cursor++]);
                v.AssignText(s.c_str(), s.size(), kMemString);
            }
            else
            {
                tape.push_back(std::string(v.c_str()));
            }
        }
        else
        {
            Composite(v);
        }
    }

    template<class U>
    void Composite(PPtr<U>& p)
    {
        int32_t id = p.GetInstanceID();
        Item(id);
        p.SetInstanceID(id);
    }

    template<class E>
    void Composite(dynamic_array<E>& a)
    {
        int64_t n = static_cast<int64_t>(a.size());
        Item(n);
        if (reading)
            a.resize_initialized(static_cast<size_t>(n));
        for (E& e : a)
            Item(e);
    }

    template<class S>
    void Composite(S& s)
    {
        s.Transfer(*this);
    }

    int m_Depth = 0;
};
