#include "Runtime/Utilities/PlaceholderFormat.h"

#include <cstdlib>

namespace
{
    // Leading blanks, an optional sign, then decimal digits; anything unparsable gives 0.
    int64_t ParseSignedInt(const char* p, size_t n)
    {
        size_t i = 0;
        while (i < n && (p[i] == ' ' || p[i] == '\t'))
            ++i;
        bool negative = false;
        if (i < n && (p[i] == '+' || p[i] == '-'))
        {
            negative = p[i] == '-';
            ++i;
        }
        int64_t v = 0;
        while (i < n && p[i] >= '0' && p[i] <= '9')
        {
            if (v < 100000000000LL) // far beyond any width; stops the value from overflowing
                v = v * 10 + (p[i] - '0');
            ++i;
        }
        return negative ? -v : v;
    }

    void AppendDecimal(core::string& out, uint32_t magnitude, int64_t minDigits)
    {
        char digits[16];
        int n = 0;
        do
        {
            digits[n++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude > 0);
        for (int64_t i = n; i < minDigits; ++i)
            out.append("0", 1);
        while (n > 0)
            out.append(&digits[--n], 1);
    }

    void AppendExponential(core::string& out, uint32_t magnitude, int64_t precision, int width, char letter)
    {
        char digits[16];
        int n = 0;
        {
            char reversed[16];
            uint32_t m = magnitude;
            do
            {
                reversed[n++] = static_cast<char>('0' + m % 10);
                m /= 10;
            } while (m > 0);
            for (int i = 0; i < n; ++i)
                digits[i] = reversed[n - 1 - i];
        }
        int exponent = n - 1;
        int kept = n;
        if (n > precision + 1)
        {
            kept = static_cast<int>(precision) + 1;
            if (digits[kept] >= '5')
            {
                int i = kept - 1;
                while (i >= 0 && digits[i] == '9')
                    digits[i--] = '0';
                if (i >= 0)
                    ++digits[i];
                else
                {
                    digits[0] = '1';
                    for (int j = 1; j < kept; ++j)
                        digits[j] = '0';
                    ++exponent;
                }
            }
        }
        out.append(digits, 1);
        if (precision >= 1)
        {
            out.append(".", 1);
            out.append(digits + 1, static_cast<size_t>(kept - 1));
            for (int64_t i = kept - 1; i < precision; ++i)
                out.append("0", 1);
        }
        out.append(&letter, 1);
        out.append("+", 1);
        char expText[16];
        const int len = std::snprintf(expText, sizeof(expText), "%0*d", width, exponent);
        out.append(expText, static_cast<size_t>(len));
    }
}

void FormatInteger(core::string& out, int32_t value, FormatTextView spec)
{
    const char form = spec.length > 0 ? spec.data[0] : '\0';
    int64_t precision = -1;
    if (spec.length >= 2)
    {
        precision = ParseSignedInt(spec.data + 1, spec.length - 1);
        if (precision < 0)
            precision = 0;
    }

    uint32_t magnitude = static_cast<uint32_t>(value);
    if (value < 0)
    {
        out.append("-", 1);
        magnitude = 0u - magnitude;
    }

    switch (form)
    {
        case 'D':
        case 'd':
            AppendDecimal(out, magnitude, precision < 0 ? 0 : precision);
            return;
        case 'X':
        case 'x':
        {
            const char* digitSet = form == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
            char reversed[16];
            int n = 0;
            uint32_t m = magnitude;
            do
            {
                reversed[n++] = digitSet[m & 15];
                reversed[n++] = digitSet[(m >> 4) & 15];
                m >>= 8;
            } while (m > 0);
            for (int64_t i = n; i < precision; ++i)
                out.append("0", 1);
            while (n > 0)
                out.append(&reversed[--n], 1);
            return;
        }
        case 'F':
        case 'f':
            AppendDecimal(out, magnitude, 0);
            if (precision > 0)
            {
                out.append(".", 1);
                for (int64_t i = 0; i < precision; ++i)
                    out.append("0", 1);
            }
            return;
        case 'E':
        case 'e':
            AppendExponential(out, magnitude, precision < 0 ? 6 : precision, 3, form);
            return;
        default:
        {
            const int64_t p = precision < 0 ? 10 : precision;
            // 10^p exceeds every 32-bit magnitude from p = 10 on.
            uint64_t limit = 1;
            for (int64_t i = 0; i < p && limit <= 0xFFFFFFFFull; ++i)
                limit *= 10;
            if (magnitude > limit)
                AppendExponential(out, magnitude, p, 2, form == 'G' ? 'E' : 'e');
            else
                AppendDecimal(out, magnitude, 0);
            return;
        }
    }
}

void FormatCStringArg(core::string& out, FormatTextView, const void* slot)
{
    const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(*static_cast<const uint64_t*>(slot)));
    if (text != nullptr)
        out.append(text, std::strlen(text));
}

void FormatIntArg(core::string& out, FormatTextView specification, const void* slot)
{
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(*static_cast<const uint64_t*>(slot)));
    FormatInteger(out, value, specification);
}

void FormatPlaceholders(core::string& out, FormatTextView format, const FormatArgs& args)
{
    const char* f = format.data;
    const size_t n = format.length;
    out.reserve(out.size() + n);
    const int32_t count = args.table != nullptr ? args.table->count : 0;

    size_t literal = 0;
    size_t i = 0;
    while (i < n)
    {
        const char c = f[i];
        if (c != '{' && c != '}')
        {
            ++i;
            continue;
        }
        out.append(f + literal, i - literal);
        if (i + 1 < n && f[i + 1] == c)
        {
            out.append(&c, 1);
            i += 2;
            literal = i;
            continue;
        }
        if (c == '}')
        {
            out.append("}", 1);
            ++i;
            literal = i;
            continue;
        }

        // A placeholder: find its closing brace, stepping over doubled braces.
        size_t close = i + 1;
        bool hasDoubled = false;
        while (close < n)
        {
            if ((f[close] == '{' || f[close] == '}') && close + 1 < n && f[close + 1] == f[close])
            {
                hasDoubled = true;
                close += 2;
                continue;
            }
            if (f[close] == '}')
                break;
            ++close;
        }
        if (close >= n)
        {
            out.append(f + i, n - i);
            return;
        }

        core::string content;
        if (hasDoubled)
        {
            for (size_t k = i + 1; k < close; ++k)
            {
                content.append(f + k, 1);
                if ((f[k] == '{' || f[k] == '}') && k + 1 < close && f[k + 1] == f[k])
                    ++k;
            }
        }
        else
        {
            content.append(f + i + 1, close - i - 1);
        }

        const char* cp = content.c_str();
        const size_t cn = content.size();
        const char* comma = static_cast<const char*>(std::memchr(cp, ',', cn));
        const char* colon = comma != nullptr ? static_cast<const char*>(std::memchr(comma, ':', cn - (comma - cp)))
                                             : static_cast<const char*>(std::memchr(cp, ':', cn));
        const char* nameEnd = comma != nullptr ? comma : (colon != nullptr ? colon : cp + cn);
        int64_t alignment = 0;
        if (comma != nullptr)
        {
            const char* alignEnd = colon != nullptr ? colon : cp + cn;
            alignment = ParseSignedInt(comma + 1, static_cast<size_t>(alignEnd - comma - 1));
        }
        FormatTextView spec;
        if (colon != nullptr)
            spec = FormatTextView(colon + 1, static_cast<size_t>(cp + cn - colon - 1));

        int64_t index = -1;
        if (cn > 0 && cp[0] >= '0' && cp[0] <= '9')
        {
            index = 0;
            for (const char* p = cp; p < nameEnd && *p >= '0' && *p <= '9'; ++p)
            {
                index = index * 10 + (*p - '0');
                if (index > count)
                    break; // already out of range; stop before it can overflow
            }
        }
        else if (args.table != nullptr)
        {
            const size_t nameLength = static_cast<size_t>(nameEnd - cp);
            for (int32_t a = 0; a < count && a < 32; ++a)
            {
                if (!(args.table->namedMask & (1u << a)))
                    continue;
                const FormatNamedArg* named = reinterpret_cast<const FormatNamedArg*>(static_cast<uintptr_t>(args.slots[a]));
                if (named != nullptr && named->name != nullptr && std::strlen(named->name) == nameLength &&
                    std::memcmp(named->name, cp, nameLength) == 0)
                {
                    index = a;
                    break;
                }
            }
        }

        if (index >= 0 && index < count)
        {
            const size_t before = out.size();
            const void* slot = &args.slots[index];
            if (args.table->namedMask & (1u << (index & 31)))
                slot = &reinterpret_cast<const FormatNamedArg*>(static_cast<uintptr_t>(args.slots[index]))->slot;
            args.table->entries[index].formatter(out, spec, slot);
            const size_t width = static_cast<size_t>(alignment < 0 ? -alignment : alignment);
            const size_t written = out.size() - before;
            if (written < width)
            {
                core::string pad;
                pad.append(width - written, ' ');
                if (alignment > 0)
                    out.insert(before, pad.c_str(), pad.size());
                else
                    out.append(pad.c_str(), pad.size());
            }
        }
        else
        {
            out.append("{", 1);
            out.append(cp, cn);
            out.append("}", 1);
        }
        i = close + 1;
        literal = i;
    }
    out.append(f + literal, n - literal);
}

core::string FormatPlaceholdersToString(FormatTextView format, const FormatArgs& args)
{
    core::string out(kMemTempAlloc);
    FormatPlaceholders(out, format, args);
    return out;
}
