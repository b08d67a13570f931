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
#include <random>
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

// What running a body over a target's samples, corpus and damaged forms found.
struct FuzzCorpusRun
{
    // Samples and seed files that did not read whole (their file names; "sample N" for samples).
    std::vector<std::string> unreadSeeds;
    size_t corpusInputs = 0;
    // Truncations of corpus inputs that were refused.
    int refusedTruncations = 0;
};

// Writes the samples as seeds (see WriteFuzzCorpus), then runs the body over them, over every file
// of the committed corpus, over every step-th truncation of each corpus file, and over `rounds`
// seeded mutations (1-6 changed bytes after the first) of each sample. Whatever the body does with
// damaged input is its own check (a crash or sanitizer report fails the run).
template <class Body>
FuzzCorpusRun RunFuzzBodyOverCorpus(const char* target, const std::vector<std::string>& samples, Body body, size_t step = 1, int rounds = 150)
{
    FuzzCorpusRun run;
    WriteFuzzCorpus(target, samples);
    for (size_t i = 0; i < samples.size(); ++i)
        if (!body(FuzzCorpusBytes(samples[i]), samples[i].size()))
            run.unreadSeeds.push_back("sample " + std::to_string(i));
    std::vector<std::string> names;
    const std::vector<std::string> corpus = ReadFuzzCorpus(target, &names);
    run.corpusInputs = corpus.size();
    for (size_t i = 0; i < corpus.size(); ++i)
    {
        if (!body(FuzzCorpusBytes(corpus[i]), corpus[i].size()) && IsFuzzSeedName(names[i]))
            run.unreadSeeds.push_back(names[i]);
        for (size_t n = 0; n < corpus[i].size(); n += step)
            run.refusedTruncations += body(FuzzCorpusBytes(corpus[i]), n) ? 0 : 1;
    }
    std::mt19937 rng(62);
    for (const std::string& sample : samples)
        for (int round = 0; round < rounds && sample.size() > 1; ++round)
        {
            std::string m = sample;
            for (int flips = 1 + static_cast<int>(rng() % 6); flips > 0; --flips)
                m[1 + rng() % (m.size() - 1)] = static_cast<char>(rng());
            body(FuzzCorpusBytes(m), m.size());
        }
    return run;
}
