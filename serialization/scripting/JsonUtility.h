#pragma once
// The JSON utility behind the scripts' JsonUtility: a script object's serialized fields written as
// JSON text, and JSON text read into a new or an existing script object. Only the fields of the
// object's script class take part (engine-side fields such as the name stay out).

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CoreString.h"

class JsonReadTransfer;

// The text of the parser's error code ("Unknown error." beyond the known codes).
const char* GetJsonParseErrorMessage(int code);

// The object's fields as JSON text, indented when pretty is set; empty for a null object.
core::string ToJsonString(Scripting::ObjectPtr object, bool pretty);
void WriteObjectToJson(Scripting::ObjectPtr object, core::string& text, bool pretty, uint32_t extraOptions);

// Parses text (in place: the buffer is changed and must outlive the result) into a reader whose root
// is a JSON object; null with the error text set otherwise. The caller deletes the reader.
JsonReadTransfer* ParseJsonObject(char* text, core::string& error, uint32_t options);

// A new constructed object of the class filled from the text; null with the error text set when the
// text does not parse to an object (nothing is created then).
Scripting::ObjectPtr FromJsonNewObject(const core::string& text, Scripting::ClassPtr klass, core::string& error, uint32_t options);
// The text read over an existing object; false with the error text set (the object untouched) when
// it does not parse to an object.
bool FromJsonOverwrite(const core::string& text, Scripting::ObjectPtr object, core::string& error, uint32_t options);

// The binding's entry: a given object is overwritten, otherwise a new object of the class is made.
// On failure the result is null and exception receives a System.ArgumentException with the text.
Scripting::ObjectPtr FromJsonToObject(const char* text, Scripting::ObjectPtr object, Scripting::ClassPtr klass,
                                      Scripting::ObjectPtr* exception);

// The scripts' bindings "VivovEngine.JsonUtility::ToJsonInternal" and
// "VivovEngine.JsonUtility::FromJsonInternal", entered in the internal-call table (replacing their
// placeholders). Called once by the JSON module's start-up.
void RegisterJsonUtilityBindings();
namespace JsonUtilityBindings
{
// A null object raises ArgumentNullException for "obj".
Scripting::StringPtr ToJsonInternal(Scripting::ObjectPtr object, bool prettyPrint);
// A parse failure raises the ArgumentException made by FromJsonToObject.
Scripting::ObjectPtr FromJsonInternal(Scripting::StringPtr json, Scripting::ObjectPtr objectToOverwrite, Scripting::ObjectPtr type);
} // namespace JsonUtilityBindings
