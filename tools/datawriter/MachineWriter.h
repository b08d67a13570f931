#pragma once
// State machines in the data writer's sources. A machine ("states" list) inside a script object's
// fields may give each state its actions in a readable form:
//
//   "states": [ { "name": "Touched",
//                 "actions": [ { "type": "VivovSample.SayText", "name": "say", "enabled": true,
//                                "fields": { "text": "ouch", "count": { "name": "Touches" } } } ] } ]
//
// Each action is made from its class (found by its stored type name), given its declared defaults
// (Reset) and then the fields named; the state's actions are then written into its stored action
// record ("actionData") the way the runtime writes them, with the layout hash the loader checks.
// Field values: numbers, booleans and texts for plain fields; enumerations by name or number;
// vectors, colours and rectangles as lists of numbers; events by name (null for none); lists for
// arrays; typed variables as a literal value, or an object of their fields where "name" binds the
// parameter to the machine's variable of that name and "none": true marks it none; other records
// (owner defaults, targets, any values, ...) as objects of their fields, "owner" for the owner.
// References to engine objects inside actions are not written (only null is accepted).

#include <stdexcept>
#include <string>

#include <rapidjson/document.h>

namespace datawriter
{
struct MachineError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Replaces, anywhere below value, the "actions" of every state of every machine by its "actionData";
// throws MachineError naming the problem.
void ExpandMachines(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator);
} // namespace datawriter
