#include "game/framework/save/BlobRegistry.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace GameFramework
{
namespace
{
std::vector<std::pair<int32_t, BlobRegistry::Entry>>& Entries()
{
    static std::vector<std::pair<int32_t, BlobRegistry::Entry>> s_Entries;
    return s_Entries;
}

auto FindEntry(int32_t key)
{
    return std::find_if(Entries().begin(), Entries().end(), [key](const auto& e) { return e.first == key; });
}

void PutInt32(std::vector<uint8_t>& out, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

int32_t GetInt32(const uint8_t* p)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}
} // namespace

void BlobRegistry::Set(int32_t key, Entry entry)
{
    if (auto it = FindEntry(key); it != Entries().end())
        it->second = std::move(entry);
    else
        Entries().emplace_back(key, std::move(entry));
}

void BlobRegistry::Remove(int32_t key)
{
    if (auto it = FindEntry(key); it != Entries().end())
        Entries().erase(it);
}

void BlobRegistry::Clear() { Entries().clear(); }
int32_t BlobRegistry::Count() { return static_cast<int32_t>(Entries().size()); }

std::vector<uint8_t> BlobRegistry::WriteAll()
{
    std::vector<uint8_t> out;
    for (const auto& [key, entry] : Entries())
    {
        const std::vector<uint8_t> bytes = entry.give ? entry.give() : std::vector<uint8_t>();
        PutInt32(out, key);
        PutInt32(out, static_cast<int32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

bool BlobRegistry::ReadAll(const uint8_t* data, size_t size, std::string& error)
{
    size_t p = 0;
    while (p < size)
    {
        if (size - p < 8)
        {
            error = "the blob file ends inside a record header";
            return false;
        }
        const int32_t key = GetInt32(data + p);
        const int32_t length = GetInt32(data + p + 4);
        if (length < 0 || static_cast<size_t>(length) > size - p - 8)
        {
            error = "the blob record of key " + std::to_string(key) + " has the bad length " + std::to_string(length);
            return false;
        }
        p += 8;
        if (auto it = FindEntry(key); it != Entries().end() && it->second.take)
            it->second.take(std::vector<uint8_t>(data + p, data + p + length));
        p += static_cast<size_t>(length);
    }
    return true;
}
} // namespace GameFramework
