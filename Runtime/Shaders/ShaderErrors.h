#pragma once
// The ordered set of problems found while a shader's data is prepared (channel bindings, ...).
// Errors are ordered by their flag, file text, code, line and message; an exact repeat is dropped.

#include <cstdint>
#include <set>
#include <tuple>

#include "Runtime/Utilities/CoreString.h"

class ShaderErrors
{
public:
    struct Error
    {
        core::string message;
        core::string file;
        core::string text;
        int32_t line = -1;
        int32_t code = 0;
        uint8_t flag = 0;
        uint8_t flag2 = 0;
        bool operator<(const Error& o) const
        {
            return std::tie(flag, text, code, line, message) < std::tie(o.flag, o.text, o.code, o.line, o.message);
        }
    };

    void AddError(const char* message, int32_t code, uint8_t flag)
    {
        Error e;
        e.message = core::string(message);
        e.code = code;
        e.flag = flag;
        m_Errors.insert(std::move(e));
    }
    bool IsEmpty() const { return m_Errors.empty(); }
    size_t GetCount() const { return m_Errors.size(); }
    const std::set<Error>& GetErrors() const { return m_Errors; }

private:
    std::set<Error> m_Errors;
};
