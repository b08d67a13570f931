#pragma once
// Path-name operations of the file layer: joining, extensions, parent and last part, prefixes and
// normalisation of "." and "..". '/' is the only separator; nothing here touches the file system.
// Results are new engine strings under the String label.

#include <cstddef>

#include "Runtime/Utilities/CoreString.h"

// a and b joined with exactly one '/'; an empty side gives the other.
core::string AppendPathName(const core::string& a, const core::string& b);
// name + "." + extension, or name when the extension is empty.
core::string AddExtension(const core::string& name, const core::string& extension);
// The text after the last '.' when it follows the last '/', else empty.
core::string GetExtension(const core::string& path);
// The path up to its last '.' when that '.' follows the last '/', else the path.
core::string RemoveExtension(const core::string& path);
// The path up to the last part, without trailing separators; "/" for a part under the root; empty
// when there is no parent. `separators` lists the separator characters.
core::string GetParentPath(const core::string& path, const char* separators = "/");
// The text after the last '/', or the whole path.
core::string GetLastPathPart(const core::string& path);
// The text after the first '/', or empty.
core::string GetPathAfterFirstSeparator(const core::string& path);
// Drops a single leading '/' (not a leading "//").
core::string StripLeadingSlash(const core::string& path);
// Turns every '\\' into '/' in place; returns the terminator's address.
char* ConvertToForwardSlashes(char* buffer);
inline bool IsPathSeparator(char c) { return c == '/'; }
// This platform already uses '/'.
inline void ConvertToPlatformSeparators(core::string&) {}
// exact: skip the prefix when the path starts with it; otherwise skip up to the end of the first
// occurrence of the prefix. Then skip every '/' that follows.
core::string SkipPathPrefix(const core::string& path, const char* prefix, size_t prefixLength, bool exact);
// Replaces the first length(oldRoot) characters of the path by newRoot ('\\' read as '/').
core::string RebasePath(const core::string& path, const core::string& oldRoot, const core::string& newRoot);

enum NormalizePathFlags
{
    kNormalizePathDefault = 0,
    // Drop a leading "/" and every ".." that would climb above the start: the result stays inside
    // the folder it is later appended to. Use it for every path built from data.
    kNormalizePathStayInRoot = 1,
};

// Resolves "." and "..", merges repeated separators and turns '\\' into '/'.
core::string NormalizePath(const core::string& path, int flags = kNormalizePathDefault);
