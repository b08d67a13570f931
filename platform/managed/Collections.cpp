// Registration of the generic collection definitions and their shared helpers.

#include "platform/managed/Collections.h"

#include "platform/managed/Text.h"

namespace Managed
{
namespace Detail
{
int32_t NextPrimeCapacity(int32_t min)
{
    if (min < 3)
        min = 3;
    for (int32_t n = min | 1;; n += 2)
    {
        bool prime = true;
        for (int32_t d = 3; d * d <= n; d += 2)
        {
            if (n % d == 0)
            {
                prime = false;
                break;
            }
        }
        if (prime)
            return n;
    }
}

void RaiseListIndex()
{
    RaiseArgumentOutOfRange("index", "Index was out of range. Must be non-negative and less than the size of the collection.");
}
} // namespace Detail

bool IsListClass(const Class* c)
{
    const CorlibClasses& corlib = GetCorlibClasses();
    return c && (c == corlib.listDefinition || c->GetGenericDefinition() == corlib.listDefinition);
}

bool IsDictionaryClass(const Class* c)
{
    const CorlibClasses& corlib = GetCorlibClasses();
    return c && (c == corlib.dictionaryDefinition || c->GetGenericDefinition() == corlib.dictionaryDefinition);
}

const Field* GetListItemsField(const Class* c)
{
    if (!IsListClass(c))
        return nullptr;
    for (const Field* f : c->GetFields())
    {
        if (f->GetOffset() == 16)
            return f;
    }
    return nullptr;
}

void RegisterCollectionClasses(Image* corlib)
{
    CorlibClasses& c = GetCorlibClassesForRegistration();
    const char* ns = "System.Collections.Generic";
    auto definition = [&](const char* name) {
        Class* d = DefineStubClass(corlib, ns, name, c.object);
        ClassAccess::SetGenericDefinition(d, true);
        ClassAccess::SetAllocator(d, nullptr);
        ClassAccess::AddInterface(d, c.enumerable);
        return d;
    };
    c.listDefinition = definition("List`1");
    c.dictionaryDefinition = definition("Dictionary`2");
    c.hashSetDefinition = definition("HashSet`1");
    c.queueDefinition = definition("Queue`1");
    c.stackDefinition = definition("Stack`1");
    c.stringBuilder = DefineClass<StringBuilder>(corlib, "System.Text", "StringBuilder")
                          .Sealed()
                          .Method("get_Length", &StringBuilder::GetLength)
                          .VirtualMethod("ToString", &StringBuilder::ToString)
                          .Get();
}

} // namespace Managed
