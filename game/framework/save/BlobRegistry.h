#pragma once
// BlobRegistry: the small byte records that props keep outside the object graph (one per key),
// written into the save's blob file and handed back to their owners when the save is read.
// A record of the file is an int32 key, an int32 length and that many bytes, little-endian.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace GameFramework
{
class BlobRegistry
{
public:
    struct Entry
    {
        std::function<std::vector<uint8_t>()> give;
        std::function<void(const std::vector<uint8_t>&)> take;
    };

    // Adds the entry under its key, or replaces the one there (keeping its place in the order).
    static void Set(int32_t key, Entry entry);
    static void Remove(int32_t key);
    static void Clear();
    static int32_t Count();

    // One record per entry, in the order the keys were first set.
    static std::vector<uint8_t> WriteAll();
    // Reads the records from the start to the end and hands each to the entry with its key;
    // records of unknown keys are skipped. A record that runs past the end stops the walk and
    // gives false (what was read before it is applied); error says why.
    static bool ReadAll(const uint8_t* data, size_t size, std::string& error);
};
} // namespace GameFramework
