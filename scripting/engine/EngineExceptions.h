#pragma once
// Exception classes of the engine API: VivovException, raised by wrappers for engine-side failures,
// and UnsetReferenceException, which game code raises where a reference a component needs is
// missing. Both carry the result code 0x80004003.

#include <cstdint>

#include "platform/managed/Exceptions.h"

namespace VivovEngine
{
inline constexpr int32_t kEngineExceptionHResult = static_cast<int32_t>(0x80004003u);
// The message of an engine exception made without one.
inline constexpr const char* kEngineExceptionDefaultMessage = "An engine operation failed.";

class VivovException : public Managed::Exception
{
public:
    using Super = Managed::Exception;
    VivovException();
    // New exception with the message (null keeps the default text).
    static VivovException* Create(const char* message = nullptr);
    [[noreturn]] static void Raise(const char* message);
};

class UnsetReferenceException : public Managed::Exception
{
public:
    using Super = Managed::Exception;
    UnsetReferenceException();
    static UnsetReferenceException* Create(const char* message = nullptr);
};

} // namespace VivovEngine
