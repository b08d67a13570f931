// Class metadata: lookups, subclass tests, array and generic-instance classes, reflection
// objects, class initialisers and the image registry.

#include "platform/managed/Metadata.h"

#include <map>
#include <memory>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace Managed
{
namespace
{
std::mutex g_ImageMutex;
std::vector<std::unique_ptr<Image>>& Images()
{
    static std::vector<std::unique_ptr<Image>> images;
    return images;
}

// Classes, methods and fields are never freed: metadata lives for the process.
std::recursive_mutex g_MetadataMutex;

std::string LookupKey(std::string_view nameSpace, std::string_view name)
{
    std::string key;
    key.reserve(nameSpace.size() + name.size() + 1);
    key.append(nameSpace);
    key.push_back('\x01');
    key.append(name);
    return key;
}

bool EndsWithDll(std::string_view s)
{
    return s.size() >= 4 && s.substr(s.size() - 4) == ".dll";
}
std::string_view StripDll(std::string_view s)
{
    return EndsWithDll(s) ? s.substr(0, s.size() - 4) : s;
}

// Installs a lazily made object under a strong handle exactly once.
template<class Make>
ManagedObject* GetOrMakeRooted(std::atomic<uint32_t>& slot, Make make)
{
    uint32_t h = slot.load(std::memory_order_acquire);
    if (h != kNoGCHandle)
        return GetHandleTarget(h);
    ManagedObject* object = make();
    uint32_t mine = NewStrongHandle(object);
    uint32_t expected = kNoGCHandle;
    if (!slot.compare_exchange_strong(expected, mine, std::memory_order_acq_rel))
    {
        FreeHandle(mine);
        return GetHandleTarget(expected);
    }
    return object;
}
} // namespace

// ---- TypeDesc ------------------------------------------------------------------------------

const Class* TypeDesc::GetClassOrElementClass() const
{
    const Class* c = GetClass();
    if (c && c->IsArray())
        return c->GetElementClass();
    return c;
}

uint8_t TypeDesc::GetTypeCode() const
{
    const Class* c = GetClass();
    return c ? c->GetTypeCode() : static_cast<uint8_t>(kTypeEnd);
}

std::string TypeDesc::GetFullName() const
{
    const Class* c = GetClass();
    std::string name = c ? c->GetFullName() : std::string("<unknown>");
    if (byRef)
        name.push_back('&');
    return name;
}

// ---- AttributeList -------------------------------------------------------------------------

void AttributeList::Add(ClassResolver cls, ManagedObject* instance)
{
    AttributeRecord r;
    r.resolve = cls;
    if (instance)
    {
        r.instanceClass = instance->GetClass();
        r.instanceHandle = NewStrongHandle(instance);
    }
    m_Records.push_back(r);
}

bool AttributeList::Has(const Class* attributeClass) const
{
    if (attributeClass == nullptr)
        return false;
    for (const AttributeRecord& r : m_Records)
    {
        const Class* c = r.GetClass();
        if (c && c->IsSubclassOf(attributeClass, false))
            return true;
    }
    return false;
}

ManagedObject* AttributeList::GetInstanceAt(size_t i) const
{
    const AttributeRecord& r = m_Records[i];
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    if (r.instanceHandle == kNoGCHandle)
    {
        ManagedObject* o = AllocateObject(r.GetClass());
        if (o == nullptr)
            return nullptr;
        ManagedObject* exception = nullptr;
        RunDefaultConstructor(o, &exception);
        r.instanceHandle = NewStrongHandle(o);
    }
    return GetHandleTarget(r.instanceHandle);
}

ManagedObject* AttributeList::Get(const Class* attributeClass) const
{
    if (attributeClass == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const Class* c = m_Records[i].GetClass();
        if (c && c->IsSubclassOf(attributeClass, false))
            return GetInstanceAt(i);
    }
    return nullptr;
}

// ---- Method --------------------------------------------------------------------------------

static std::string ShortTypeName(const TypeDesc& t)
{
    const Class* c = t.GetClass();
    std::string s;
    if (c == nullptr)
        s = "?";
    else if (c->IsArray())
        s = (c->GetElementClass() ? c->GetElementClass()->GetName() : std::string("?")) + "[]";
    else
        s = c->GetName();
    if (t.byRef)
        s.push_back('&');
    return s;
}

std::string Method::GetFrameText() const
{
    std::string s = m_Owner ? m_Owner->GetFullName() : std::string();
    s.push_back(':');
    s += m_Name;
    s.push_back('(');
    for (size_t i = 0; i < m_Params.size(); ++i)
    {
        if (i)
            s.push_back(',');
        s += ShortTypeName(m_Params[i]);
    }
    s.push_back(')');
    return s;
}

ManagedObject* Method::GetReflectionObject() const
{
    return GetOrMakeRooted(m_ReflectionHandle, [this]() -> ManagedObject* {
        auto* info = static_cast<RuntimeMethodInfo*>(AllocateObject(GetCorlibClasses().methodInfo));
        if (info)
            info->m_Method = this;
        return info;
    });
}

// ---- Class ---------------------------------------------------------------------------------

std::string Class::GetFullName() const
{
    if (m_IsArray && m_ElementClass)
        return m_ElementClass->GetFullName() + "[]";
    std::string s;
    if (m_DeclaringClass)
    {
        s = m_DeclaringClass->GetFullName();
        s.push_back('/');
    }
    else if (!m_Namespace.empty())
    {
        s = m_Namespace;
        s.push_back('.');
    }
    s += m_Name;
    return s;
}

bool Class::IsDelegate() const
{
    const Class* d = GetCorlibClasses().delegate;
    return d && HasParent(d) && this != d && this != GetCorlibClasses().multicastDelegate;
}

static bool ImplementsInterface(const Class* c, const Class* iface)
{
    for (; c; c = c->GetParent())
    {
        for (const Class* i : c->GetInterfaces())
        {
            if (i == iface || ImplementsInterface(i, iface))
                return true;
        }
    }
    return false;
}

bool Class::IsSubclassOf(const Class* base, bool withInterfaces) const
{
    if (base == nullptr)
        return false;
    for (const Class* c = this; c; c = c->m_Parent)
    {
        if (c == base)
            return true;
    }
    if (withInterfaces && base->IsInterface())
        return ImplementsInterface(this, base);
    return false;
}

bool Class::HasParent(const Class* base) const
{
    return IsSubclassOf(base, false);
}

const Field* Class::GetFieldByName(std::string_view name) const
{
    for (const Field* f : m_Fields)
    {
        if (f->GetName() == name)
            return f;
    }
    return nullptr;
}

const Class* Class::GetNestedClass(std::string_view name) const
{
    for (const Class* c : m_Nested)
    {
        if (c->GetName() == name)
            return c;
    }
    return nullptr;
}

const Method* Class::FindMethod(std::string_view name, int32_t paramCount) const
{
    for (const Class* c = this; c; c = c->m_Parent)
    {
        for (const Method* m : c->m_Methods)
        {
            if (m->GetName() == name && (paramCount < 0 || m->GetParamCount() == paramCount))
                return m;
        }
    }
    return nullptr;
}

const Class* Class::GetArrayClass() const
{
    const Class* a = m_ArrayClass.load(std::memory_order_acquire);
    if (a)
        return a;
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    a = m_ArrayClass.load(std::memory_order_acquire);
    if (a)
        return a;
    auto* c = new Class();
    c->m_Name = m_Name + "[]";
    c->m_Namespace = m_Namespace;
    c->m_Image = m_Image;
    c->m_DeclaringClass = m_DeclaringClass;
    c->m_Parent = GetCorlibClasses().array;
    c->m_Flags = kTypeAttrPublic | kTypeAttrSealed | kTypeAttrSerializable;
    c->m_TypeCode = kTypeSZArray;
    c->m_IsArray = true;
    c->m_ElementClass = this;
    c->m_InstanceSize = static_cast<uint32_t>(kArrayDataOffset);
    c->m_ValueSize = 8;
    c->m_HasReferences = !m_IsValueType || m_HasReferences;
    m_ArrayClass.store(c, std::memory_order_release);
    return c;
}

ManagedObject* Class::GetTypeObject() const
{
    return GetOrMakeRooted(m_TypeObjectHandle, [this]() -> ManagedObject* {
        auto* t = static_cast<RuntimeType*>(AllocateObject(GetCorlibClasses().type));
        if (t)
            t->m_TypeClass = this;
        return t;
    });
}

// ---- Image ---------------------------------------------------------------------------------

std::string Image::GetAssemblyName() const
{
    return std::string(StripDll(m_Name));
}

const Class* Image::FindClass(std::string_view nameSpace, std::string_view name) const
{
    if (!m_Forwards.empty())
    {
        for (const Image* target : m_Forwards)
        {
            if (const Class* c = target->FindClass(nameSpace, name))
                return c;
        }
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    auto it = m_Lookup.find(LookupKey(nameSpace, name));
    return it == m_Lookup.end() ? nullptr : it->second;
}

Image* CreateImage(std::string_view name)
{
    std::lock_guard<std::mutex> lock(g_ImageMutex);
    for (auto& image : Images())
    {
        if (image->GetName() == name)
            return image.get();
    }
    auto image = std::make_unique<Image>();
    ClassAccess::SetImageName(image.get(), name);
    Images().push_back(std::move(image));
    return Images().back().get();
}

Image* CreateAliasImage(std::string_view name, std::vector<const Image*> targets)
{
    Image* image = CreateImage(name);
    ClassAccess::SetImageForwards(image, std::move(targets));
    return image;
}

const Image* OpenAssembly(std::string_view name)
{
    std::lock_guard<std::mutex> lock(g_ImageMutex);
    std::string_view wanted = StripDll(name);
    for (auto& image : Images())
    {
        if (image->GetName() == name || StripDll(image->GetName()) == wanted)
            return image.get();
    }
    return nullptr;
}

const Image* GetCorlibImage()
{
    const Class* o = GetCorlibClasses().object;
    return o ? o->GetImage() : nullptr;
}

std::vector<const Image*> GetImages()
{
    std::lock_guard<std::mutex> lock(g_ImageMutex);
    std::vector<const Image*> out;
    for (auto& image : Images())
        out.push_back(image.get());
    return out;
}

// ---- class initialisers --------------------------------------------------------------------

void RunClassConstructor(const Class* cls)
{
    ClassAccess::RunClassInit(cls);
}

void ClassAccess::RunClassInit(const Class* cls)
{
    if (cls == nullptr || cls->m_ClassInit == nullptr)
        return;
    if (cls->m_InitState.load(std::memory_order_acquire) == 2)
        return;
    std::unique_lock<std::recursive_mutex> lock(cls->m_InitMutex);
    int state = cls->m_InitState.load(std::memory_order_acquire);
    if (state == 2 || state == 1) // done, or re-entered by the initialising thread
        return;
    if (state == 3)
    {
        ManagedObject* previous = GetHandleTarget(cls->m_InitErrorHandle);
        lock.unlock();
        Raise(previous);
    }
    cls->m_InitState.store(1, std::memory_order_release);
    try
    {
        cls->m_ClassInit();
        cls->m_InitState.store(2, std::memory_order_release);
    }
    catch (const ManagedThrow& thrown)
    {
        Exception* wrapper = CreateCorlibException("System", "TypeInitializationException",
                                                   "The type initializer for '%s' threw an exception.",
                                                   cls->GetFullName().c_str());
        wrapper->SetInnerException(thrown.GetException());
        cls->m_InitErrorHandle = NewStrongHandle(wrapper);
        cls->m_InitState.store(3, std::memory_order_release);
        lock.unlock();
        Raise(wrapper);
    }
}

// ---- registration primitives ---------------------------------------------------------------

void ClassAccess::SetImageName(Image* image, std::string_view name)
{
    image->m_Name = std::string(name);
}

void ClassAccess::SetImageForwards(Image* image, std::vector<const Image*> targets)
{
    image->m_Forwards = std::move(targets);
}

Class* ClassAccess::NewClass(Image* image, const char* nameSpace, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    auto* c = new Class();
    c->m_Name = name;
    c->m_Namespace = nameSpace ? nameSpace : "";
    c->m_Image = image;
    if (GetCorlibClasses().object)
        c->m_Parent = GetCorlibClasses().object;
    if (image)
    {
        image->m_Classes.push_back(c);
        image->m_Lookup[LookupKey(c->m_Namespace, c->m_Name)] = c;
    }
    return c;
}

Class* ClassAccess::NewClassIn(const Class* declaringClass, const char* name)
{
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    auto* c = new Class();
    c->m_Name = name;
    c->m_Image = declaringClass->m_Image;
    c->m_DeclaringClass = declaringClass;
    c->m_Flags = kTypeAttrNestedPublic;
    if (GetCorlibClasses().object)
        c->m_Parent = GetCorlibClasses().object;
    const_cast<Class*>(declaringClass)->m_Nested.push_back(c);
    if (c->m_Image)
        c->m_Image->m_Classes.push_back(c);
    return c;
}

void ClassAccess::SetParent(Class* c, const Class* parent)
{
    c->m_Parent = parent;
    if (parent && parent->IsAbstract() == false && c->m_InstanceSize < parent->m_InstanceSize)
        c->m_InstanceSize = parent->m_InstanceSize;
    if (parent && c->m_Allocate == nullptr && !parent->IsInterface())
        c->m_Allocate = parent->m_Allocate;
    if (parent && c->m_Finalize == nullptr)
        c->m_Finalize = parent->m_Finalize;
}

void ClassAccess::SetKind(Class* c, uint8_t typeCode, bool valueType, uint32_t valueSize, bool hasReferences)
{
    c->m_TypeCode = typeCode;
    c->m_IsValueType = valueType;
    c->m_ValueSize = valueSize;
    c->m_HasReferences = hasReferences;
    if (valueType)
    {
        c->m_InstanceSize = static_cast<uint32_t>(kObjectHeaderSize) + valueSize;
        c->m_Flags |= kTypeAttrSealed;
        c->m_Allocate = nullptr;
        const CorlibClasses& corlib = GetCorlibClasses();
        if (corlib.valueType && c != corlib.valueType && c != corlib.enumClass)
            c->m_Parent = corlib.valueType;
    }
}

void ClassAccess::SetEnum(Class* c, const Class* underlying, ClassResolver underlyingResolver)
{
    SetKind(c, kTypeValueType, true, underlying ? underlying->m_ValueSize : 4, false);
    c->m_IsEnum = true;
    c->m_ElementClass = underlying;
    c->m_Parent = GetCorlibClasses().enumClass;
    auto* f = new Field();
    MethodBuilderAccess::InitField(f, c, "value__", kFieldPublic | kFieldSpecialName | kFieldRTSpecialName,
                                   TypeDesc{underlyingResolver, false, 0}, static_cast<uint32_t>(kObjectHeaderSize),
                                   nullptr);
    c->m_Fields.push_back(f);
}

const Class* ClassAccess::GetGenericInstance(const Class* definition, std::span<const Class* const> arguments,
                                             void (*fill)(Class* instance))
{
    static std::map<std::pair<const Class*, std::vector<const Class*>>, const Class*> instances;
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    std::vector<const Class*> args(arguments.begin(), arguments.end());
    auto key = std::make_pair(definition, args);
    auto it = instances.find(key);
    if (it != instances.end())
        return it->second;
    auto* c = new Class();
    c->m_Name = definition->m_Name;
    c->m_Namespace = definition->m_Namespace;
    c->m_Image = definition->m_Image;
    c->m_DeclaringClass = definition->m_DeclaringClass;
    c->m_Parent = definition->m_Parent;
    c->m_Flags = definition->m_Flags;
    c->m_TypeCode = kTypeGenericInst;
    c->m_GenericDefinition = definition;
    c->m_GenericArguments = std::move(args);
    c->m_Interfaces = definition->m_Interfaces;
    instances.emplace(std::move(key), c);
    if (fill)
        fill(c);
    return c;
}

Method* MethodBuilderAccess::AddMethod(Class* owner, const char* name, uint32_t flags, std::vector<TypeDesc> params,
                                       TypeDesc result, Invoker invoker, const void* callable, size_t callableSize)
{
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    auto* m = new Method();
    m->m_Name = name;
    m->m_Owner = owner;
    m->m_Flags = flags;
    m->m_Params = std::move(params);
    m->m_Return = result;
    m->m_Invoker = invoker;
    if (callable && callableSize <= sizeof m->m_Callable)
        std::memcpy(m->m_Callable, callable, callableSize);
    owner->m_Methods.push_back(m);
    if (m->m_Name == ".ctor" && m->m_Params.empty() && !m->IsStatic())
        owner->m_DefaultConstructor = m;
    return m;
}

void MethodBuilderAccess::InitField(Field* f, Class* owner, const char* name, uint32_t flags, TypeDesc type,
                                    uint32_t offset, void* staticAddress)
{
    f->m_Name = name;
    f->m_Owner = owner;
    f->m_Flags = flags;
    f->m_Type = type;
    f->m_Offset = offset;
    f->m_StaticAddress = staticAddress;
}

Field* MethodBuilderAccess::AddField(Class* owner, const char* name, uint32_t flags, TypeDesc type, uint32_t offset,
                                     void* staticAddress)
{
    std::lock_guard<std::recursive_mutex> lock(g_MetadataMutex);
    auto* f = new Field();
    InitField(f, owner, name, flags, type, offset, staticAddress);
    owner->m_Fields.push_back(f);
    return f;
}

InterfaceBuilder DefineInterface(Image* image, const char* nameSpace, const char* name)
{
    Class* c = ClassAccess::NewClass(image, nameSpace, name);
    ClassAccess::SetParent(c, nullptr);
    return InterfaceBuilder(c);
}

Class* DefineStubClass(Image* image, const char* nameSpace, const char* name, const Class* parent)
{
    Class* c = ClassAccess::NewClass(image, nameSpace, name);
    ClassAccess::SetParent(c, parent);
    return c;
}

} // namespace Managed
