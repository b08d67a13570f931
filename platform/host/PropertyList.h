#pragma once
// The bundle's information list ("Info.plist") in its XML form. The host reads the flat top level
// of it: strings, yes/no values, whole numbers and lists of strings. Other values (dates, data,
// nested dictionaries) are skipped, so a list written by other tools still reads. The data writer
// writes the same form.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace host
{
struct PropertyValue
{
    enum Kind : uint8_t
    {
        kString,
        kBool,
        kInteger,
        kStringList,
    };
    Kind kind = kString;
    std::string text;
    bool boolean = false;
    int64_t integer = 0;
    std::vector<std::string> items;

    static PropertyValue String(std::string value);
    static PropertyValue Bool(bool value);
    static PropertyValue Integer(int64_t value);
    static PropertyValue StringList(std::vector<std::string> value);
    bool operator==(const PropertyValue& other) const;
};
using PropertyList = std::map<std::string, PropertyValue>;

// False with a reason for text that is not a property list with a dictionary at its top.
bool ParsePropertyList(std::string_view xml, PropertyList& out, std::string& error);
std::string FormatPropertyList(const PropertyList& list);

// A missing file is an empty list and true with *missing set (when given); an unreadable or damaged
// one is false with a reason.
bool ReadPropertyListFile(const std::string& path, PropertyList& out, std::string& error, bool* missing = nullptr);
// Written through a temporary file renamed over the target.
bool WritePropertyListFile(const std::string& path, const PropertyList& list, std::string& error);
} // namespace host
