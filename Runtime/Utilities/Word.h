#pragma once
// Text and number utilities used across the engine: comparisons and searches that fold only the
// ASCII letters, number conversions, printf-style and positional formatting into engine strings,
// byte-size and hexadecimal texts, identifiers, splitting, trimming, replacing and time stamps.
// All functions are stateless; texts are 8-bit and UTF-8 passes through untouched.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Utilities/CoreString.h"

inline constexpr size_t kWordNotFound = static_cast<size_t>(-1);

// A text range: pointer and length, no terminator required.
struct TextRange
{
    const char* data = nullptr;
    size_t length = 0;
};

// ---- comparison and search --------------------------------------------------------------------

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
inline char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
int StrNICmp(const char* a, const char* b, size_t n);
int StrICmp(const char* a, const char* b);
int StrCmp(const char* a, const char* b);
int StrNCmp(const char* a, const char* b, size_t n);
const char* StrNStr(const char* text, const char* pattern, size_t n);
size_t FindFirstNotOf(const core::string& s, const char* set, size_t from = 0);
size_t FindLastNotOf(const core::string& s, const char* set, size_t from = kWordNotFound);
size_t FindLastOf(const core::string& s, const char* set, size_t from = kWordNotFound);
size_t FindInRange(const char* text, size_t textLength, const char* pattern, size_t patternLength, size_t from = 0);

// ---- number conversion ------------------------------------------------------------------------
// The parsers skip white space, accept one sign and read decimal digits. A value too large for the
// result wraps around (modulo 2^bits), as it always has; the arithmetic is done unsigned so that the
// wrap is well defined.

int32_t StringToInt(const char* text, size_t length);
uint32_t StringToUInt(const char* text, size_t length);
int64_t StringToSInt64(const char* text, size_t length);
uint64_t StringToUInt64(const char* text, size_t length);
int32_t StringToInt(const char* text);
uint32_t StringToUInt(const char* text);
float StringToFloat(const char* text, size_t* consumed = nullptr);

core::string IntToString(int32_t value);
core::string UnsignedIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UnsignedInt64ToString(uint64_t value);
core::string DoubleToString(double value);

// ---- formatting -------------------------------------------------------------------------------

inline constexpr size_t kFormatStringBufferSize = 10240;

// printf-style formatting; output longer than 10239 characters is cut there.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormatString(const char* format, va_list args);
// The same for short-lived results (at most 10240 characters).
core::string FormatTempString(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into the caller's buffer, always terminated at size - 1; returns the formatted length,
// or size when the output did not fit.
int VFormatBuffer(char* buffer, int size, const char* format, va_list args);
int FormatBuffer(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// "{0}".."{9}" replaced by the texts given; the list ends with a null pointer.
core::string FormatPositional(const char* templ, ...);
core::string FormatPositionalList(const char* templ, const char* const* texts, int count);
core::string FormatByteSize(int64_t bytes);

// ---- hexadecimal and identifiers --------------------------------------------------------------

void BytesToHexString(const void* bytes, size_t count, char* out);
// Reads 2 * count hexadecimal digits. Returns false (and stops) at the first character that is not a
// hexadecimal digit; the bytes already written stay.
bool HexStringToBytes(const char* text, size_t count, void* out);
core::string Bytes16ToHexString(const uint8_t bytes[16]);

struct EngineIdentifier
{
    uint32_t data[4] = {0, 0, 0, 0};

    void Clear() { data[0] = data[1] = data[2] = data[3] = 0; }
    bool operator==(const EngineIdentifier& o) const
    {
        return data[0] == o.data[0] && data[1] == o.data[1] && data[2] == o.data[2] && data[3] == o.data[3];
    }
};

EngineIdentifier IdentifierFromBytes(const uint8_t bytes[16]);
core::string IdentifierToString(const EngineIdentifier& id);
EngineIdentifier NewIdentifier();
uint32_t IdentifierHash32(const EngineIdentifier& id);
uint64_t IdentifierHash64(const EngineIdentifier& id);

// ---- string editing ---------------------------------------------------------------------------

core::string Concat(const char* a, const char* b);
core::string Append(const core::string& s, const char* text);
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);
core::string Trim(const core::string& s, const char* set = " \t\n\r");
void Split(const char* text, size_t length, char separator, std::vector<core::string>& out, size_t maxParts = 0);
void Split(const char* text, size_t length, const char* separator, std::vector<core::string>& out, size_t maxParts = 0);
void SplitToRanges(const char* text, size_t length, const char* separator, std::vector<TextRange>& out, size_t maxParts = 0);
std::vector<core::string> SplitOnChar(const char* text, size_t length, char separator);
void ReplaceAll(core::string& s, const char* find, const char* replacement, size_t start = 0);
void Swap(core::string& a, core::string& b);
void ResizeWithFill(core::string& s, size_t length, char fill);
void CopyTruncated(char* destination, const char* source, size_t destinationSize, size_t sourceLength);
bool HasURLScheme(const char* text);
inline uint32_t BitsToWords32(uint32_t bits) { return (bits + 31u) / 32u; }

// ---- 16-bit texts ----------------------------------------------------------------------------

// A text of 16-bit units. Built from UTF-8 into its own allocation, copied by allocating and copying,
// or pointed at units owned elsewhere (a script string) without owning them. Empty: null and 0.
class UTF16String
{
public:
    explicit UTF16String(MemLabelId label = kMemUTF16String) : m_Label(label) {}
    UTF16String(const char* utf8, size_t byteCount, MemLabelId label = kMemUTF16String);
    // Borrows the units; they must outlive this object.
    UTF16String(const uint16_t* units, size_t length, bool borrow);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    const uint16_t* Data() const { return m_Data; }
    size_t Length() const { return m_Length; }
    bool OwnsMemory() const { return m_Owns; }
    MemLabelId GetLabel() const { return m_Label; }
    core::string ToUTF8() const;

private:
    void CopyFrom(const uint16_t* units, size_t length);
    void Release();

    uint16_t* m_Data = nullptr;
    size_t m_Length = 0;
    bool m_Owns = false;
    MemLabelId m_Label;
};

// CRC-32 of a script string's text: over the low byte of each unit when every unit is below 128,
// otherwise over its UTF-8 form; the complemented running value.
uint32_t ScriptingStringToCRC32(const uint16_t* units, size_t length);

// ---- time stamps ------------------------------------------------------------------------------
// 100-nanosecond ticks since the start of the year 1; an unknown time stamp is stored as 0.

inline constexpr int64_t kTicksAtUnixEpoch = 621355968000000000LL;
int64_t GetCurrentTicks();
int64_t SecondsSince1970ToTicks(int64_t seconds);
