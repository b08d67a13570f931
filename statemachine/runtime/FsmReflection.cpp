#include "statemachine/runtime/FsmReflection.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace StateKit
{
namespace
{
// Classes are process-lifetime metadata (not managed objects), so a native map may hold them.
std::unordered_map<std::string, const Managed::Class*>& TypeCache()
{
    static std::unordered_map<std::string, const Managed::Class*> s_Cache;
    return s_Cache;
}

const Managed::Class* FindInImages(const std::string& fullName, const std::string& module)
{
    std::string outer = fullName;
    std::string nested;
    if (size_t plus = fullName.find('+'); plus != std::string::npos)
    {
        outer = fullName.substr(0, plus);
        nested = fullName.substr(plus + 1);
    }
    size_t dot = outer.rfind('.');
    std::string ns = dot == std::string::npos ? std::string() : outer.substr(0, dot);
    std::string name = dot == std::string::npos ? outer : outer.substr(dot + 1);
    for (const Managed::Image* image : Managed::GetImages())
    {
        if (!module.empty() && image->GetName() != module && image->GetName() != module + ".dll")
            continue;
        const Managed::Class* c = image->FindClass(ns, name);
        while (c != nullptr && !nested.empty())
        {
            size_t next = nested.find('+');
            c = c->GetNestedClass(nested.substr(0, next));
            nested = next == std::string::npos ? std::string() : nested.substr(next + 1);
        }
        if (c != nullptr)
            return c;
    }
    return nullptr;
}
} // namespace

const Managed::Class* FsmReflection::FindType(Managed::String* name)
{
    if (name == nullptr || name->GetLength() == 0)
        return nullptr;
    std::string text = name->ToUTF8();
    auto& cache = TypeCache();
    if (auto it = cache.find(text); it != cache.end())
        return it->second;
    std::string fullName = text;
    std::string module;
    if (size_t comma = text.find(','); comma != std::string::npos)
    {
        fullName = text.substr(0, comma);
        size_t start = text.find_first_not_of(' ', comma + 1);
        size_t end = text.find(',', start);
        module = start == std::string::npos ? std::string() : text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    const Managed::Class* found = FindInImages(fullName, module);
    if (found != nullptr)
        cache.emplace(text, found);
    return found;
}

} // namespace StateKit
