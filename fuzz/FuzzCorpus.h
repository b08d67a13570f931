#pragma once
// The committed seed corpora of the fuzz targets (fuzz/corpus/<target>/, one input per file), read by
// the unit tests that run each target's body over its corpus. The test source that includes this
// header is compiled with VIVOV_FUZZ_CORPUS_DIR set to that folder (see vivov_fuzz_corpus_test).
//
// With VIVOV_WRITE_FUZZ_CORPUS set to a folder, WriteFuzzCorpus stores the samples the project's own
// writers produce there (<folder>/<target>/seed-N), which is how the committed corpora were made.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

inline std::string FuzzCorpusFolder(const char* target)
{
#ifdef VIVOV_FUZZ_CORPUS_DIR
    return std::string(VIVOV_FUZZ_CORPUS_DIR) + "/" + target;
#else
    return std::string("fuzz/corpus/") + target;
#endif
}

// Every file of the target's corpus, sorted by name; empty when the folder is missing. With names,
// the files' names in the same order: "seed-N" files are the writers' seeds, which read whole; any
// other name is the input of a fault a fuzz run found (fixed since), which must run but may be
// refused.
inline std::vector<std::string> ReadFuzzCorpus(const char* target, std::vector<std::string>* fileNames = nullptr)
{
    std::vector<std::string> names;
    const std::string folder = FuzzCorpusFolder(target);
    if (DIR* d = opendir(folder.c_str()))
    {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
    }
    std::vector<std::string> inputs;
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        std::string bytes;
        if (FILE* f = std::fopen((folder + "/" + name).c_str(), "rb"))
        {
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, n);
            std::fclose(f);
        }
        inputs.push_back(std::move(bytes));
    }
    if (fileNames != nullptr)
        *fileNames = names;
    return inputs;
}

inline bool IsFuzzSeedName(const std::string& fileName)
{
    return fileName.rfind("seed-", 0) == 0;
}

// The bytes of each sample as one corpus input (for writers that give byte vectors).
template <class Bytes>
std::vector<std::string> FuzzCorpusInputs(const std::vector<Bytes>& samples)
{
    std::vector<std::string> inputs;
    for (const Bytes& s : samples)
        inputs.emplace_back(reinterpret_cast<const char*>(s.data()), s.size());
    return inputs;
}

inline const uint8_t* FuzzCorpusBytes(const std::string& input)
{
    return reinterpret_cast<const uint8_t*>(input.data());
}

// Stores samples as seed files when VIVOV_WRITE_FUZZ_CORPUS names a folder; otherwise does nothing.
inline void WriteFuzzCorpus(const char* target, const std::vector<std::string>& samples)
{
    const char* root = std::getenv("VIVOV_WRITE_FUZZ_CORPUS");
    if (root == nullptr || root[0] == 0)
        return;
    const std::string folder = std::string(root) + "/" + target;
    mkdir(root, 0755);
    mkdir(folder.c_str(), 0755);
    for (size_t i = 0; i < samples.size(); ++i)
        if (FILE* f = std::fopen((folder + "/seed-" + std::to_string(i)).c_str(), "wb"))
        {
            std::fwrite(samples[i].data(), 1, samples[i].size(), f);
            std::fclose(f);
        }
}
