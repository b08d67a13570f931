// The internal-call name table.

#include "platform/managed/InternalCalls.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/managed/Exceptions.h"

namespace Managed
{
namespace
{
struct Table
{
    std::shared_mutex mutex;
    std::unordered_map<std::string, InternalCallFn> entries;
};
Table& GetTable()
{
    static Table table;
    return table;
}
} // namespace

void AddInternalCall(std::string_view name, InternalCallFn function)
{
    Table& t = GetTable();
    std::unique_lock<std::shared_mutex> lock(t.mutex);
    t.entries[std::string(name)] = function;
}

InternalCallFn ResolveInternalCall(std::string_view name)
{
    Table& t = GetTable();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    auto it = t.entries.find(std::string(name));
    if (it != t.entries.end())
        return it->second;
    size_t paren = name.find('(');
    if (paren == std::string_view::npos)
        return nullptr;
    it = t.entries.find(std::string(name.substr(0, paren)));
    return it == t.entries.end() ? nullptr : it->second;
}

InternalCallFn ResolveInternalCallOrRaise(std::string_view name)
{
    InternalCallFn fn = ResolveInternalCall(name);
    if (fn == nullptr)
        RaiseMissingMethod(std::string(name).c_str());
    return fn;
}

size_t GetInternalCallCount()
{
    Table& t = GetTable();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    return t.entries.size();
}

} // namespace Managed
