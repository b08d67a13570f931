#pragma once
// SaveFileTransaction: a saver writes each file of a set in full to a temporary file, and one
// commit then puts every temporary file in place of its final file. It is the last step of every
// save; only Commit touches the file system.

#include <cstdint>
#include <string>

#include "platform/managed/Collections.h"

namespace GameServices
{
// One added file: where the caller writes it, and where the commit puts it.
struct SaveFilePair
{
    Managed::String* temporaryPath;
    Managed::String* finalPath;
};

class SaveFileTransaction : public Managed::ManagedObject
{
public:
    Managed::List<SaveFilePair>* files = nullptr;
    Managed::String* temporaryRoot = nullptr;
    bool committed = false;

    // A null root is an argument-null error; the folder is neither checked nor created.
    static SaveFileTransaction* New(Managed::String* temporaryRoot);

    // A fresh temporary path (eight letters or digits, a point, three more, in the temporary root)
    // paired with the final path. Creates no file.
    Managed::String* AddFile(Managed::String* finalPath);
    // A copy of the pairs, in the order added.
    Managed::ArrayOf<SaveFilePair> GetFiles();
    // Replaces every final file by its temporary file, in the order added. Each file is flushed to
    // disk and renamed over its final file, so a crash leaves either the old or the new file, never
    // none. Before anything is replaced every pair is checked (temporary file present, final path
    // not a folder, final folder present), so such a failure keeps all the old files. Failures are
    // raised: System.IO.FileNotFoundException, DirectoryNotFoundException or IOException; a second
    // commit is an invalid-operation error.
    void Commit();
};

// The random file name of AddFile, from 11 bytes: each byte b gives 'a' + b % 36 when below 26,
// else '0' + (b % 36 - 26); a point follows the eighth character.
std::string SaveFileNameFromBytes(const uint8_t (&bytes)[11]);

// Writes the bytes to path + ".new", flushes them to disk and renames that over the path, so a
// crash leaves the old file or the new one, never a part. Throws std::runtime_error on failure (the
// old file is then kept).
void WriteFileReplacing(const std::string& path, const std::string& bytes);

void RegisterSaveFileTransaction(Managed::Image* image);
} // namespace GameServices
