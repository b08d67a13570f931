#pragma once
// Text helpers of the OpenGL ES program code: cutting a combined GLSL source into its per-stage
// "#ifdef" sections, and reading the uniform names the driver reports for members of struct
// arrays and for plain arrays.

#include <cstdint>
#include <string>

// The concatenated contents of every "#ifdef <keyword>" section of the source; `remainder`
// (when given) receives the source without those sections.
std::string ExtractIfdefBlocks(const std::string& keyword, const std::string& source, std::string* remainder);

// False when the name is no struct-member name. Otherwise true, with either struct name, member
// name and index set, or `error` set (the caller then skips the parameter).
bool ParseStructParameterName(const char* name, std::string& structName, std::string& memberName, int32_t& index, std::string& error);

bool IsArrayParameterName(const char* name, int32_t length, int32_t arraySize, bool* endsWithIndexZero);
