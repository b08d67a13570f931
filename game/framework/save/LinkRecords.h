#pragma once
// The save records of the rebindable references (ObjectLink, ComponentRef): a field that holds one
// is written as a nested object through these two pairs. A link keeps its target reference and its
// id; a component record its type name (refreshed from the component just before it is written),
// its component reference and its id. After a load the id passes (ResolveAll) bind them again to
// the objects that now carry the ids.

#include <cstdint>

class SerializationContext;
class DeserializationContext;

namespace GameFramework
{
class ObjectLink;
class ComponentRef;

namespace LinkRecords
{
void WriteObjectLink(ObjectLink* link, SerializationContext& context);
// Into existing, or into a new link (listed like every link) when there is none.
ObjectLink* ReadObjectLink(ObjectLink* existing, DeserializationContext& context, int32_t end);
void WriteComponentRef(ComponentRef* record, SerializationContext& context);
ComponentRef* ReadComponentRef(ComponentRef* existing, DeserializationContext& context, int32_t end);
} // namespace LinkRecords
} // namespace GameFramework
