#pragma once
// Generic framework classes (handler sets, callback lists over a type argument) are managed
// classes per closed type. Each closed type registers itself in the game's assembly on first
// use, under its generic name and a suffix that keeps closed types apart.

#include <string>
#include <typeinfo>

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace GameFramework
{
inline constexpr const char* kGameAssembly = "VivovGame.dll";

template<class T>
const Managed::Class* EnsureGenericClass(const char* genericName)
{
    if (const Managed::Class* c = Managed::ManagedClassOf<T>::Get())
        return c;
    const std::string name = std::string(genericName) + "[" + typeid(T).name() + "]";
    return Managed::DefineClass<T>(Managed::CreateImage(kGameAssembly), "GameFramework", name.c_str()).Get();
}
} // namespace GameFramework
