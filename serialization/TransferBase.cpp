// Interned reference type names and the lookup of stored direct object pointers.
#include "serialization/TransferBase.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace
{
std::mutex s_PPtrNameMutex;

// Keyed by class name (records may be read before registration fills them in). Elements of an
// unordered map never move, so the returned pointers stay valid.
std::unordered_map<std::string, core::string>& PPtrNames()
{
    static auto* s_Names = new std::unordered_map<std::string, core::string>();
    return *s_Names;
}
} // namespace

const char* GetPPtrTypeName(const TypeRecord* type)
{
    std::lock_guard<std::mutex> lock(s_PPtrNameMutex);
    auto& names = PPtrNames();
    std::string className = type != nullptr ? type->className : "Object";
    auto it = names.find(className);
    if (it != names.end())
        return it->second.c_str();
    core::string name("PPtr<", kMemSerialization);
    name += className.c_str();
    name += ">";
    const char* common = CommonStringTable::Find(name.c_str());
    core::string& stored = names.emplace(className, core::string(kMemSerialization)).first->second;
    if (common != nullptr)
        stored.assign_external(common, name.size());
    else
        stored = name;
    return stored.c_str();
}

Object* ResolveDirectObjectPointer(int32_t instanceID, bool whileLoading)
{
    if (instanceID == 0)
        return nullptr;
    if (whileLoading)
        return Object::IDToPointerThreadSafe(instanceID, 1);
    return PPtrDereference(instanceID);
}
