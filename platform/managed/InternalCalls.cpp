// The internal-call name table.

#include "platform/managed/InternalCalls.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/managed/Exceptions.h"

namespace Managed
{
namespace
{
// Looked up by the caller's view of the name: a lookup copies nothing.
struct NameHash
{
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

struct Table
{
    // The engine registers some 2,400 internal calls at start-up: room for them from the start,
    // so the table is not rebuilt a dozen times while they arrive.
    static constexpr size_t kStartRoom = 4096;
    Table() { entries.reserve(kStartRoom); }
    std::shared_mutex mutex;
    std::unordered_map<std::string, InternalCallFn, NameHash, std::equal_to<>> entries;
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
    auto it = t.entries.find(name);
    if (it != t.entries.end())
        it->second = function;
    else
        t.entries.emplace(std::string(name), function);
}

InternalCallFn ResolveInternalCall(std::string_view name)
{
    Table& t = GetTable();
    std::shared_lock<std::shared_mutex> lock(t.mutex);
    auto it = t.entries.find(name);
    if (it != t.entries.end())
        return it->second;
    size_t paren = name.find('(');
    if (paren == std::string_view::npos)
        return nullptr;
    it = t.entries.find(name.substr(0, paren));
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
