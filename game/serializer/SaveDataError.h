#pragma once
// The error a save reader raises when the bytes it is given are not a well-formed save: truncated,
// corrupted or hostile data. The load driver catches it, logs it and keeps the previous good save.

#include <stdexcept>
#include <string>

class SaveDataError : public std::runtime_error
{
public:
    explicit SaveDataError(const std::string& message) : std::runtime_error(message) {}
};

// Deepest nesting of nested values, arrays and lists that a save may hold; deeper data is refused
// so that a crafted save cannot exhaust the stack.
constexpr int kMaxSaveNestingDepth = 128;
