#pragma once
// StorageInfo: how much space the file system of the application's documents folder has free,
// has in all and has in use (whole mebibytes), and four small file helpers. The navigation and
// the panel manager compare the free space with 100 MiB before they allow saving.

#include <cstdint>

#include "platform/managed/Collections.h"

namespace GameServices
{
// The host side: bytes of the file system that holds a folder. The player reads them with
// statvfs; tests give their own answer. False with errorCode set when they cannot be read.
struct FileSystemSpace
{
    uint64_t sizeBytes = 0;
    uint64_t freeBytes = 0;
};
using FileSystemSpaceQuery = bool (*)(const char* folder, FileSystemSpace& space, int& errorCode);
// Null restores the statvfs query.
void SetFileSystemSpaceQuery(FileSystemSpaceQuery query);

// The host's answers in MiB (bytes >> 20); 0 and one log line when the space cannot be read.
uint64_t NativeGetFreeSpaceMiB();
uint64_t NativeGetTotalSpaceMiB();
uint64_t NativeGetUsedSpaceMiB();

struct StorageInfo
{
    // The host's count as a 32-bit value; above 2147483647 MiB an overflow error.
    static int32_t GetFreeSpaceMiB();
    static int32_t GetTotalSpaceMiB();
    static int32_t GetUsedSpaceMiB();

    // Deletes the file below the storage folder (the documents folder; the path gets it in front
    // unless it starts with it). A path that leaves that folder is an argument error; a missing
    // file is none; a folder is an access error.
    static void DeleteStoredFile(Managed::String* path);
    // Writes ToBytes(object) to the path (folder and file name, the folder made when missing).
    static void SaveObjectBytes(Managed::ManagedObject* object, Managed::String* path);
    static void SaveObjectBytes(Managed::ManagedObject* object, Managed::String* folder, Managed::String* fileName);
    // A byte array unchanged; any other object of a serializable class as the UTF-8 JSON text of
    // its serialized fields; null for null.
    static Managed::ArrayOf<uint8_t> ToBytes(Managed::ManagedObject* object);
    // Writes the text as UTF-8 without a byte-order mark.
    static void SaveText(Managed::String* text, Managed::String* path);
    static void SaveText(Managed::String* text, Managed::String* folder, Managed::String* fileName);
};

void RegisterStorageInfoClasses(Managed::Image* image);
} // namespace GameServices
