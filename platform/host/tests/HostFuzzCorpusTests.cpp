// The fuzz bodies of the host's readers (user defaults, touch scripts) over their committed corpora
// and the samples the store's own writer makes: every input reads without a fault.

#include <gtest/gtest.h>

#include "fuzz/FuzzCorpus.h"
#include "fuzz/TouchScriptFuzz.h"
#include "fuzz/UserDefaultsFuzz.h"

namespace
{
const uint8_t* Bytes(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

TEST(HostFuzzCorpus, UserDefaultsCorpusAndSamplesReadWhole)
{
    const std::vector<std::string> samples = BuildUserDefaultsSamples();
    WriteFuzzCorpus("user_defaults", samples);
    for (const std::string& s : samples)
        EXPECT_TRUE(UserDefaultsFuzzOneInput(Bytes(s), s.size()));
    const std::vector<std::string> corpus = ReadFuzzCorpus("user_defaults");
    EXPECT_GE(corpus.size(), 3u);
    for (const std::string& s : corpus)
        UserDefaultsFuzzOneInput(Bytes(s), s.size());
    // Every prefix of a sample: a file cut short keeps what came before.
    for (size_t n = 0; n < samples[0].size(); ++n)
        UserDefaultsFuzzOneInput(Bytes(samples[0]), n);
}

TEST(HostFuzzCorpus, TouchScriptCorpusReads)
{
    const std::vector<std::string> corpus = ReadFuzzCorpus("touch_script");
    ASSERT_GE(corpus.size(), 1u);
    EXPECT_TRUE(TouchScriptFuzzOneInput(Bytes(corpus[0]), corpus[0].size()));
    for (const std::string& s : corpus)
        for (size_t n = 0; n <= s.size(); ++n)
            TouchScriptFuzzOneInput(Bytes(s), n);
}
} // namespace
