#include "game/framework/save/LinkRecords.h"

#include "game/framework/core/ObjectLinks.h"
#include "game/serializer/ManagedSaveFields.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/Runtime.h"

namespace GameFramework::LinkRecords
{
namespace
{
constexpr int32_t kLinkTargetTag = static_cast<int32_t>(0x5A0C1E21u);
constexpr int32_t kLinkIdTag = static_cast<int32_t>(0x5A0C1E22u);
constexpr int32_t kRefTypeNameTag = static_cast<int32_t>(0x5A0C1E31u);
constexpr int32_t kRefComponentTag = static_cast<int32_t>(0x5A0C1E32u);
constexpr int32_t kRefIdTag = static_cast<int32_t>(0x5A0C1E33u);
} // namespace

void WriteObjectLink(ObjectLink* link, SerializationContext& context)
{
    context.WriteObjectReference(kLinkTargetTag, link->target);
    context.GetWriter().WriteInt(kLinkIdTag, link->Id);
}

ObjectLink* ReadObjectLink(ObjectLink* existing, DeserializationContext& context, int32_t end)
{
    ObjectLink* link = existing != nullptr ? existing : Managed::New<ObjectLink>();
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kLinkTargetTag)
            link->target = ReadObjectReference<VivovEngine::GameObject>(context);
        else if (tag == kLinkIdTag)
            link->Id = r.ReadIntField();
        else
            r.SkipField();
    }
    return link;
}

void WriteComponentRef(ComponentRef* record, SerializationContext& context)
{
    record->BeforeWrite();
    WriteString(context.GetWriter(), kRefTypeNameTag, record->typeName);
    context.WriteObjectReference(kRefComponentTag, record->component);
    context.GetWriter().WriteInt(kRefIdTag, record->Id);
}

ComponentRef* ReadComponentRef(ComponentRef* existing, DeserializationContext& context, int32_t end)
{
    ComponentRef* record = existing != nullptr ? existing : Managed::New<ComponentRef>();
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        if (tag == kRefTypeNameTag)
            record->typeName = ReadStringField(r);
        else if (tag == kRefComponentTag)
            record->component = ReadObjectReference<VivovEngine::Component>(context);
        else if (tag == kRefIdTag)
            record->Id = r.ReadIntField();
        else
            r.SkipField();
    }
    record->AfterRead();
    return record;
}
} // namespace GameFramework::LinkRecords
