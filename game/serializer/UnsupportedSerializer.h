#pragma once
// The serializer of a field type the save format does not hold: both of its operations always
// fail with the same message, so a field of that type can never be saved or loaded by mistake.

#include <stdexcept>

struct UnsupportedSerializer
{
    static constexpr const char* kMessage = "This type cannot be saved: it has no serializer in the save format";

    [[noreturn]] static void Write() { throw std::logic_error(kMessage); }
    [[noreturn]] static void Read() { throw std::logic_error(kMessage); }
};
