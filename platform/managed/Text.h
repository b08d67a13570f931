#pragma once
// "System.String" operations and "System.Text.StringBuilder" of the base class library.
// Comparisons are ordinal (UTF-16 unit by unit); case mapping covers ASCII and Latin-1.

#include <cstdint>
#include <string_view>

#include "platform/managed/TypeTraits.h"

namespace Managed
{
template<class T>
class List;

namespace StringOps
{
bool IsNullOrEmpty(const String* s);
// Null operands count as empty.
String* Concat(String* a, String* b);
String* Concat(String* a, String* b, String* c);
String* Concat(ArrayOf<String*> parts);
// Raises ArgumentOutOfRangeException ("startIndex" / "length") outside the string.
String* Substring(String* s, int32_t start);
String* Substring(String* s, int32_t start, int32_t length);
int32_t IndexOf(const String* s, char16_t c, int32_t start = 0);
// An empty value is found at the start.
int32_t IndexOf(const String* s, const String* value, int32_t start = 0);
int32_t LastIndexOf(const String* s, char16_t c);
bool Contains(const String* s, const String* value);
bool StartsWith(const String* s, const String* value);
bool EndsWith(const String* s, const String* value);
// Every occurrence of oldValue; an empty or null oldValue raises ArgumentException.
String* Replace(String* s, const String* oldValue, const String* newValue);
String* Replace(String* s, char16_t oldChar, char16_t newChar);
String* ToLowerInvariant(String* s);
String* ToUpperInvariant(String* s);
// White space: space, tab, CR, LF, VT, FF, NBSP and the other Unicode spaces below U+3001.
String* Trim(String* s);
ArrayOf<String*> Split(String* s, char16_t separator);
String* Join(String* separator, ArrayOf<String*> values);
// <0, 0, >0 by UTF-16 units; null sorts first.
int32_t CompareOrdinal(const String* a, const String* b);

// Composite formatting with the invariant culture: "{index[,alignment][:format]}", with "{{" and
// "}}" for braces. Null arguments format as "". A bad index or a malformed item raises
// "System.FormatException"; a null format or argument array raises ArgumentNullException.
String* Format(String* format, ArrayOf<ManagedObject*> args);
// One value with a format specifier. Boxed numbers take the standard numeric formats C, D, E,
// F, G, N, P, R and X (with an optional precision); other objects use ToString().
String* FormatValue(ManagedObject* value, std::u16string_view specifier);
} // namespace StringOps

// The general ("G") text of a floating-point number with the given significant digits, as the
// invariant culture writes it ("1E+10", "NaN", "-Infinity").
std::string FormatFloatingGeneral(double value, int precision);

// "System.Text.StringBuilder".
class StringBuilder : public ManagedObject
{
public:
    static StringBuilder* New(int32_t capacity = 16);
    int32_t GetLength() const { return m_Length; }
    StringBuilder* Append(const String* s);
    StringBuilder* Append(std::string_view utf8);
    StringBuilder* Append(std::u16string_view units);
    StringBuilder* Append(char16_t c);
    StringBuilder* Append(int32_t v);
    StringBuilder* Append(int64_t v);
    StringBuilder* AppendLine(std::string_view utf8 = {});
    StringBuilder* Insert(int32_t index, const String* s);
    StringBuilder* Remove(int32_t start, int32_t length);
    void Clear() { m_Length = 0; }
    String* ToString() override;
    char16_t CharAt(int32_t i) const;

private:
    void Reserve(int32_t extra);
    char16_t* m_Chars = nullptr; // collector memory, never scanned
    int32_t m_Length = 0;
    int32_t m_Capacity = 0;
};

} // namespace Managed
