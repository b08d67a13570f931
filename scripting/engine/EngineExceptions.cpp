// Engine exception classes.

#include "scripting/engine/EngineExceptions.h"

#include "platform/managed/TypeTraits.h"

namespace VivovEngine
{
VivovException::VivovException()
{
    SetHResult(kEngineExceptionHResult);
    SetMessage(Managed::String::New(kEngineExceptionDefaultMessage));
}

VivovException* VivovException::Create(const char* message)
{
    VivovException* e = Managed::New<VivovException>();
    if (message != nullptr)
        e->SetMessage(Managed::String::New(message));
    return e;
}

void VivovException::Raise(const char* message)
{
    Managed::Raise(Create(message));
}

UnsetReferenceException::UnsetReferenceException()
{
    SetHResult(kEngineExceptionHResult);
    SetMessage(Managed::String::New(kEngineExceptionDefaultMessage));
}

UnsetReferenceException* UnsetReferenceException::Create(const char* message)
{
    UnsetReferenceException* e = Managed::New<UnsetReferenceException>();
    if (message != nullptr)
        e->SetMessage(Managed::String::New(message));
    return e;
}

} // namespace VivovEngine
