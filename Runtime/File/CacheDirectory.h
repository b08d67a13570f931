#pragma once
// Directory and file services between the core and the file layer: the uniquely named temporary
// cache directory of the asset-bundle and caching code, making sure directories and files exist,
// moves and deletes through the file-system entry, and the application's own folder.

#include "Runtime/Utilities/CoreString.h"

// base followed directly by a fresh identifier; tries `attempts` names. Empty when all failed.
core::string CreateTemporaryCacheDirectory(const core::string& base, int attempts);
// An existing path answers whether it is a directory. Otherwise creates it (with its missing
// parents when recursive) and answers whether that worked.
bool EnsureDirectory(const core::string& path, bool recursive);
// Moves a file or directory, replacing an existing target file. False when the target's parent is
// missing, or the target is an existing directory other than the source.
bool MoveFileOrDirectory(const core::string& from, const core::string& to);
// An existing path answers whether it is not a directory; otherwise creates an empty file.
bool EnsureFile(const core::string& path);
// False when nothing exists at the path; otherwise the file layer's delete and its answer.
bool DeleteFileOrDirectory(const core::string& path, bool recursive);
// The application's own folder (the host's bundle path); the data folder is this joined with "Data".
core::string GetApplicationFolder();
