// fuzz-deps: vivov_game_save_manager
// Fuzz target for the shared-item index files: they lie in a folder every app of the series writes,
// so another app (or a damaged disk) decides their bytes. Any bytes must read, or stop at the first
// damaged record keeping those before it, without reading past the file or allocating from an
// unchecked count.

#include "fuzz/SharedIndexFuzz.h"

#include <cstdlib>

#include "game/framework/save/SaveGameManager.h"

using namespace GameFramework;

bool SharedIndexFuzzOneInput(const uint8_t* data, size_t size)
{
    std::vector<SharedIndexEntry> entries;
    std::string error;
    const bool whole = SharedFiles::ParseIndex(data, size, "fuzz.bag", entries, error);
    if (whole != error.empty())
        std::abort();
    std::vector<uint8_t> rewritten;
    for (const SharedIndexEntry& e : entries)
        SharedFiles::WriteIndexRecord(rewritten, e.Offset, e.Identity);
    std::vector<SharedIndexEntry> again;
    if (!SharedFiles::ParseIndex(rewritten.data(), rewritten.size(), "fuzz.bag", again, error) || again.size() != entries.size())
        std::abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if (again[i].Offset != entries[i].Offset || again[i].Identity.ownerApp != entries[i].Identity.ownerApp ||
            again[i].Identity.originApp != entries[i].Identity.originApp || again[i].Identity.localId != entries[i].Identity.localId ||
            again[i].Identity.uniqueId != entries[i].Identity.uniqueId)
            std::abort();
    return whole;
}

std::vector<std::string> BuildSharedIndexSamples()
{
    auto record = [](std::vector<uint8_t>& out, int64_t offset, const char* owner, const char* origin, int32_t local, int32_t unique) {
        IdentityRecord identity;
        identity.ownerApp = owner;
        identity.originApp = origin;
        identity.localId = local;
        identity.uniqueId = unique;
        SharedFiles::WriteIndexRecord(out, offset, identity);
    };
    std::vector<std::string> samples;
    std::vector<uint8_t> one;
    record(one, 0, "com.example.farm", "com.example.farm", 12, 0);
    samples.emplace_back(one.begin(), one.end());
    std::vector<uint8_t> several;
    record(several, 0, "com.example.farm", "com.example.city", 3, 77);
    record(several, 4096, "com.example.city", "com.example.city", -1, 2147483647);
    record(several, 1LL << 40, std::string(200, 'a').c_str(), "", 0, -5);
    samples.emplace_back(several.begin(), several.end());
    samples.emplace_back();
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SharedIndexFuzzOneInput(data, size);
    return 0;
}
#endif
