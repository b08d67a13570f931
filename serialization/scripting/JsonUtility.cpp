#include "serialization/scripting/JsonUtility.h"

#include <cstring>
#include <memory>

#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/InternalCalls.h"
#include "serialization/JsonReadTransfer.h"
#include "serialization/JsonWriteTransfer.h"
#include "serialization/scripting/ScriptFieldSerialization.h"

using Scripting::ClassPtr;
using Scripting::ObjectPtr;

const char* GetJsonParseErrorMessage(int code)
{
    static const char* const kMessages[] = {
        "No error.",
        "The document is empty.",
        "The document root must not follow by other values.",
        "Invalid value.",
        "Missing a name for object member.",
        "Missing a colon after a name of object member.",
        "Missing a comma or '}' after an object member.",
        "Missing a comma or ']' after an array element.",
        "Incorrect hex digit after \\u escape in string.",
        "The surrogate pair in string is invalid.",
        "Invalid escape character in string.",
        "Missing a closing quotation mark in string.",
        "Invalid encoding in string.",
        "Number too big to be stored in double.",
        "Miss fraction part in number.",
        "Miss exponent in number.",
        "Terminate parsing due to Handler error.",
        "Unspecific syntax error.",
    };
    if (code < 0 || code >= static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0])))
        return "Unknown error.";
    return kMessages[code];
}

void WriteObjectToJson(ObjectPtr object, core::string& text, bool pretty, uint32_t extraOptions)
{
    if (object == nullptr)
        return;
    JsonWriteTransfer transfer(kSkipSceneLinks | extraOptions);
    TransferScriptFields(transfer, object, object->GetClass(), nullptr);
    transfer.OutputToString(text, pretty);
}

core::string ToJsonString(ObjectPtr object, bool pretty)
{
    core::string text;
    WriteObjectToJson(object, text, pretty, 0);
    return text;
}

JsonReadTransfer* ParseJsonObject(char* text, core::string& error, uint32_t options)
{
    std::unique_ptr<JsonReadTransfer> reader(new JsonReadTransfer(text, options | kSkipSceneLinks, true));
    if (reader->GetParseErrorCode() != 0)
    {
        error = FormatString("JSON parse error: %s", GetJsonParseErrorMessage(reader->GetParseErrorCode()));
        return nullptr;
    }
    if (!reader->IsRootObject())
    {
        error.assign("JSON must represent an object type.");
        return nullptr;
    }
    return reader.release();
}

namespace
{
// The in-place parse needs a buffer of its own; the caller's text is never changed.
std::unique_ptr<char[]> CopyText(const core::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    if (text.size() > 0)
        std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = 0;
    return copy;
}
} // namespace

ObjectPtr FromJsonNewObject(const core::string& text, ClassPtr klass, core::string& error, uint32_t options)
{
    std::unique_ptr<char[]> buffer = CopyText(text);
    std::unique_ptr<JsonReadTransfer> reader(ParseJsonObject(buffer.get(), error, options));
    if (reader == nullptr || klass == nullptr)
        return nullptr;
    ObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ScriptingObjectConstruct(object); // a constructor exception is logged; the object is filled anyway
    TransferScriptFields(*reader, object, klass, nullptr);
    return object;
}

bool FromJsonOverwrite(const core::string& text, ObjectPtr object, core::string& error, uint32_t options)
{
    if (object == nullptr)
        return false;
    std::unique_ptr<char[]> buffer = CopyText(text);
    std::unique_ptr<JsonReadTransfer> reader(ParseJsonObject(buffer.get(), error, options));
    if (reader == nullptr)
        return false;
    TransferScriptFields(*reader, object, object->GetClass(), nullptr);
    return true;
}

ObjectPtr FromJsonToObject(const char* text, ObjectPtr object, ClassPtr klass, ObjectPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    core::string copy(text != nullptr ? text : "");
    core::string error;
    ObjectPtr result = object;
    if (object != nullptr)
        FromJsonOverwrite(copy, object, error, 0);
    else
        result = FromJsonNewObject(copy, klass, error, 0);
    if (!error.empty())
    {
        if (exception != nullptr)
            *exception = CreateArgumentException("%s", error.c_str());
        return nullptr;
    }
    return result;
}

Scripting::StringPtr JsonUtilityBindings::ToJsonInternal(ObjectPtr object, bool prettyPrint)
{
    if (object == nullptr)
        RaiseScriptingException(CreateArgumentNullException("obj"));
    const core::string text = ToJsonString(object, prettyPrint);
    return ScriptingStringNew(text.c_str());
}

ObjectPtr JsonUtilityBindings::FromJsonInternal(Scripting::StringPtr json, ObjectPtr objectToOverwrite, ObjectPtr type)
{
    const core::string text = ScriptingStringToCoreString(json);
    ClassPtr klass = type != nullptr ? Managed::ClassFromTypeObject(type) : nullptr;
    ObjectPtr exception = nullptr;
    ObjectPtr result = FromJsonToObject(text.c_str(), objectToOverwrite, klass, &exception);
    if (exception != nullptr)
        RaiseScriptingException(exception);
    return result;
}

void RegisterJsonUtilityBindings()
{
    Managed::AddInternalCall("VivovEngine.JsonUtility::ToJsonInternal", reinterpret_cast<const void*>(&JsonUtilityBindings::ToJsonInternal));
    Managed::AddInternalCall("VivovEngine.JsonUtility::FromJsonInternal",
                             reinterpret_cast<const void*>(&JsonUtilityBindings::FromJsonInternal));
}
