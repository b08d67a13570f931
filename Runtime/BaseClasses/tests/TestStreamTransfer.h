#pragma once
// A small binary transfer for the managers' tests: writes and reads fields in stream order (4-byte
// numbers, 1-byte bools, strings as int32 length + bytes + padding to 4, arrays as int32 count then
// elements), records every field name it visits, and can play a converting read: a stored version
// and a set of field names that the stored data does not hold.

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class TestStreamTransfer
{
public:
    enum Mode { kWrite, kRead };

    explicit TestStreamTransfer(Mode mode, uint32_t flags = 0) : m_Mode(mode), m_Flags(flags) {}

    std::vector<uint8_t> bytes;
    size_t position = 0;
    int storedVersion = -1; // -1: the version the object declares
    std::set<std::string> absentFields;
    std::vector<std::string> fieldNames;
    std::vector<int> versions;

    bool IsReading() const { return m_Mode == kRead; }
    bool IsWriting() const { return m_Mode == kWrite; }
    uint32_t GetFlags() const { return m_Flags; }
    void SetVersion(int version)
    {
        versions.push_back(version);
        m_Declared = version;
    }
    bool IsVersionAtMost(int version) const { return (storedVersion >= 0 ? storedVersion : m_Declared) <= version; }
    bool IsVersion(int version) const { return (storedVersion >= 0 ? storedVersion : m_Declared) == version; }
    bool LastFieldFound() const { return m_LastRead; }
    void Align()
    {
        if (IsWriting())
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
        else
            position = (position + 3) & ~size_t(3);
    }
    // Switches a written stream over to reading it from the start.
    void StartReading()
    {
        m_Mode = kRead;
        position = 0;
        fieldNames.clear();
    }
    bool AtEnd() const { return position == bytes.size(); }

    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags = 0)
    {
        (void)metaFlags;
        fieldNames.emplace_back(name);
        if (IsReading() && absentFields.count(name) != 0)
        {
            m_LastRead = false;
            return;
        }
        Value(value);
        m_LastRead = true;
    }

private:
    template<class T>
    void Raw(T& v)
    {
        if (IsWriting())
        {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
            bytes.insert(bytes.end(), p, p + sizeof(T));
        }
        else if (position + sizeof(T) <= bytes.size())
        {
            std::memcpy(&v, bytes.data() + position, sizeof(T));
            position += sizeof(T);
        }
    }
    void Value(core::string& s)
    {
        int32_t n = static_cast<int32_t>(s.size());
        Raw(n);
        if (IsWriting())
            bytes.insert(bytes.end(), s.data(), s.data() + s.size());
        else
        {
            s.assign(reinterpret_cast<const char*>(bytes.data() + position), static_cast<size_t>(n));
            position += static_cast<size_t>(n);
        }
        Align();
    }
    template<class T>
    void Value(dynamic_array<T>& a)
    {
        int32_t n = static_cast<int32_t>(a.size());
        Raw(n);
        if (IsReading())
            a.resize_initialized(static_cast<size_t>(n));
        for (T& e : a)
            Value(e);
    }
    template<class T>
    void Value(T& v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            Raw(v);
        else
            v.Transfer(*this);
    }

    Mode m_Mode;
    uint32_t m_Flags;
    int m_Declared = 0;
    bool m_LastRead = true;
};
