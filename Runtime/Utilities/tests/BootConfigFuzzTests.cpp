// The boot-configuration fuzz body over its committed corpus (files the data writer made) and every
// prefix of them: each reads without a fault.

#include <gtest/gtest.h>

#include "fuzz/BootConfigFuzz.h"
#include "fuzz/FuzzCorpus.h"

TEST(BootConfigFuzzCorpus, EveryInputAndPrefixReads)
{
    const std::vector<std::string> corpus = ReadFuzzCorpus("boot_config");
    ASSERT_GE(corpus.size(), 1u);
    for (const std::string& s : corpus)
        for (size_t n = 0; n <= s.size(); ++n)
            BootConfigFuzzOneInput(reinterpret_cast<const uint8_t*>(s.data()), n);
}
