#include "serialization/PersistentManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectLinks.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/CachedReader.h"
#include "serialization/FileCacherRead.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryRead.h"
#include "serialization/PrimitiveConversions.h"
#include "serialization/SerializedFileWriter.h"
#include "serialization/TransferFlags.h"
#include "serialization/TypeTree.h"

// The activation queue keeps its two states in the low bits of an object's address.
static_assert(alignof(Object) >= 4, "queued objects need two clear low address bits");

namespace
{
PersistentManager* g_PersistentManager = nullptr;
ScriptReferenceHook g_ScriptReferenceHook = nullptr;
ScriptNameHook g_ScriptNameHook = nullptr;
ScriptInstanceIDHook g_ScriptInstanceIDHook = nullptr;
// The manager whose activation queue this thread may look into without taking a lock: set while
// the thread reads an object with the manager's integration lock held.
thread_local const PersistentManager* t_QueueHeldBy = nullptr;

struct ObjectReadResult
{
    size_t consumed = 0;
    // A read left the object's bytes or met an impossible count: the object is incomplete.
    bool failed = false;
};

ObjectReadResult ReadObjectBinary(Object& object, CacheReaderBase* reader, size_t position, size_t size, uint32_t options,
                                  ResourceImage* const* images, bool reportCorruption)
{
    BinaryReadTransfer transfer(options, object.GetMemoryLabel());
    transfer.GetCachedReader().SetReportsCorruption(reportCorruption);
    transfer.BeginReading(reader, position, size);
    for (int i = 0; i < 3; ++i)
        transfer.GetCachedReader().m_ResourceImages[i] = images[i];
    TransferObject(object, transfer);
    ObjectReadResult result;
    const bool failed = transfer.DidReadFail();
    const size_t end = transfer.FinishReading();
    result.consumed = end >= position ? end - position : 0;
    result.failed = failed || transfer.DidReadFail();
    return result;
}

ObjectReadResult ReadObjectConverting(Object& object, const TypeTree& storedTree, CacheReaderBase* reader,
                                      size_t position, size_t size, uint32_t options, bool reportCorruption)
{
    ConvertingReadTransfer transfer;
    transfer.GetCachedReader().SetReportsCorruption(reportCorruption);
    transfer.Setup(storedTree.Root(), position, size, options, object.GetMemoryLabel());
    transfer.BeginReading(reader);
    TransferObject(object, transfer);
    ObjectReadResult result;
    const bool failed = transfer.DidReadFail();
    const size_t end = transfer.FinishReading();
    result.consumed = end >= position ? end - position : 0;
    result.failed = failed || transfer.DidReadFail();
    return result;
}

core::string ToLowerCopy(const core::string& path)
{
    core::string lower(path);
    ToLowerInPlace(lower);
    return lower;
}

bool EqualsNoCase(const core::string& a, const char* b)
{
    return StrICmp(a.c_str(), b) == 0;
}

// Paths named inside a file may only lead to files of the data folder: relative, without "..".
bool IsConfinedDataPath(const core::string& path)
{
    const char* p = path.c_str();
    if (p[0] == '/' || p[0] == '\\' || (p[0] != 0 && p[1] == ':'))
        return false;
    const char* segment = p;
    for (const char* c = p;; ++c)
    {
        if (*c == '/' || *c == '\\' || *c == 0)
        {
            if (c - segment == 2 && segment[0] == '.' && segment[1] == '.')
                return false;
            if (*c == 0)
                break;
            segment = c + 1;
        }
    }
    return true;
}
} // namespace

// ---- locks ----

class PersistentManager::LockScope
{
public:
    // wanted: the locks the operation needs (kMainLockHeld, kIntegrationLockHeld bits).
    LockScope(PersistentManager& m, uint32_t held, uint32_t wanted) : m_Manager(m)
    {
        if ((wanted & kMainLockHeld) && !(held & kMainLockHeld))
        {
            m.m_MainLock.Lock();
            m_Taken |= kMainLockHeld;
        }
        if ((wanted & kIntegrationLockHeld) && !(held & kIntegrationLockHeld))
        {
            m.m_IntegrationLock.Lock();
            m_Taken |= kIntegrationLockHeld;
        }
        m_Held = held | m_Taken;
    }
    ~LockScope() { Release(); }
    void Release()
    {
        if (m_Taken & kIntegrationLockHeld)
            m_Manager.m_IntegrationLock.Unlock();
        if (m_Taken & kMainLockHeld)
            m_Manager.m_MainLock.Unlock();
        m_Held &= ~m_Taken;
        m_Taken = 0;
    }
    uint32_t Held() const { return m_Held; }

private:
    PersistentManager& m_Manager;
    uint32_t m_Taken = 0;
    uint32_t m_Held = 0;
};

// ---- progress ----

void LoadProgress::Step(Object* loaded)
{
    current = std::min(current + 1.0f, static_cast<float>(total));
    if (output != nullptr)
        *output = total == 0 ? 1.0f : current * scale / static_cast<float>(total);
    if (loaded != nullptr)
        for (const Callback& c : callbacks)
            c.function(loaded, c.userData);
}

// ---- construction ----

PersistentManager::PersistentManager(MemLabelId label) : m_Label(label), m_Streams(label)
{
    RegisterPrimitiveConversions();
}

PersistentManager::~PersistentManager()
{
    Mutex::AutoLock lock(m_MainLock);
    for (auto& stream : m_Streams)
        ReleaseStream(*stream, true);
    m_ActivationQueue.ForEach([](int32_t id, ActivationEntry& entry) {
        if (InstanceIDMap::Find(id) == nullptr)
            DestroyObjectMemoryOnly(entry.object());
    });
    m_ActivationQueue.Clear();
}

void PersistentManager::AddStreamEntry()
{
    Mutex::AutoLock lock(m_MainLock);
    m_Streams.push_back(std::make_unique<Stream>());
}

SerializedExternal PersistentManager::GetExternalForStream(int32_t index) const
{
    SerializedExternal external;
    external.pathName = GetStreamPath(index);
    return external;
}

// ---- streams ----

void PersistentManager::ReleaseStream(Stream& stream, bool freeDestroyedList)
{
    if (stream.file != nullptr)
    {
        stream.file->Release();
        stream.file = nullptr;
    }
    if (freeDestroyedList)
        stream.destroyed.reset();
    stream.localToGlobal.clear();
    stream.globalToLocal.clear();
    stream.unreadable.clear();
    stream.damageReported = false;
}

bool PersistentManager::IsDestroyed(const Stream& stream, int64_t pathID) const
{
    return stream.destroyed != nullptr && stream.destroyed->count(pathID) != 0;
}

void PersistentManager::BuildFileIndexTables(int32_t index, SerializedFile& file)
{
    const size_t streamsBefore = m_Streams.size();
    const dynamic_array<SerializedExternal>& externals = file.GetExternals();
    for (size_t n = 0; n < externals.size(); ++n)
    {
        const int32_t global = GetStreamIndex(externals[n].pathName, true);
        if (global < 0)
            continue;
        if (static_cast<size_t>(global) >= streamsBefore)
            m_Streams[global]->namedByFile = true;
        Stream& s = *m_Streams[index];
        s.localToGlobal[static_cast<int32_t>(n + 1)] = global;
        s.globalToLocal[global] = static_cast<int32_t>(n + 1);
    }
    Stream& s = *m_Streams[index];
    s.globalToLocal[index] = 0;
    s.localToGlobal[0] = index;
    const int64_t last = file.GetObjects().empty() ? 0 : file.GetObjects().back().pathID;
    s.highestPathID = std::max(s.highestPathID, last);
}

bool PersistentManager::OpenStream(int32_t index)
{
    core::string path = GetStreamPath(index);
    if (path.empty())
        return false;
    Stream& stream = *m_Streams[index];
    if (stream.namedByFile && !IsConfinedDataPath(path))
    {
        ErrorString(FormatString("The serialized file '%s' is referenced with a path outside the data folder and is not "
                                 "opened.",
                                 path.c_str())
                        .c_str());
        stream.openResult = kSerializedFileDamaged;
        return false;
    }
    const core::string resolved = ResolveStreamPath(path);
    if (!IsFileCreated(resolved))
        return false;

    const bool builtin = EqualsNoCase(path, kDefaultResourcesPath) || EqualsNoCase(path, kEditorResourcesPath);
    ResourceImage* images[3] = {nullptr, nullptr, nullptr};
    const char* const extensions[2] = {"resG", "res"};
    for (int i = 0; i < 2; ++i)
    {
        const core::string side = resolved + "." + extensions[i];
        if (IsFileCreated(side))
            images[i] = new ResourceImage(side);
    }

    SerializedFile* file = new SerializedFile(m_Label);
    stream.openResult = file->Open(resolved, images, kSerializedFileBlockSize, 0, builtin ? kBuiltinResourceFileFlag : 0);
    if (stream.openResult != kSerializedFileOpenSuccess)
    {
        file->Release();
        return false;
    }
    stream.file = file;
    BuildFileIndexTables(index, *file);
    return true;
}

SerializedFile* PersistentManager::GetStreamFile(int32_t index, uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    if (index < 0 || static_cast<size_t>(index) >= m_Streams.size())
        return nullptr;
    if (m_Streams[index]->file == nullptr)
        OpenStream(index);
    return m_Streams[index]->file;
}

SerializedFile* PersistentManager::GetStreamFileForPath(const core::string& path, uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    return GetStreamFile(GetStreamIndex(path, true), lock.Held());
}

int32_t PersistentManager::GetStreamOpenResult(int32_t index)
{
    Mutex::AutoLock lock(m_MainLock);
    if (index < 0 || static_cast<size_t>(index) >= m_Streams.size())
        return 0;
    return m_Streams[index]->openResult;
}

bool PersistentManager::IsStreamLoaded(const core::string& path)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, false);
    return index >= 0 && m_Streams[index]->file != nullptr;
}

bool PersistentManager::LoadStreamFromContainer(const core::string& streamPath, const core::string& filePath,
                                                uint32_t openFlags, uint64_t baseOffset, int64_t size)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(streamPath, true);
    Stream& stream = *m_Streams[index];
    if (stream.file != nullptr)
    {
        ErrorString("Tryng to load a stream which is already loaded.");
        return false;
    }
    if (!IsFileCreated(filePath))
        return false;
    SerializedFile* file = new SerializedFile(m_Label);
    stream.openResult = file->Open(filePath, nullptr, kSerializedFileBlockSize, baseOffset, openFlags, size);
    if (stream.openResult != kSerializedFileOpenSuccess)
    {
        file->Release();
        return false;
    }
    file->SetExplicitlyOpened(true);
    stream.file = file;
    BuildFileIndexTables(index, *file);
    Mutex::AutoLock explicitLock(m_ExplicitStreamLock);
    m_ExplicitStreams.insert(streamPath);
    return true;
}

void PersistentManager::CloseStream(const core::string& path, bool freeDestroyedList)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, false);
    if (index < 0 || m_Streams[index]->file == nullptr)
        return;
    ReleaseStream(*m_Streams[index], freeDestroyedList);
    Mutex::AutoLock explicitLock(m_ExplicitStreamLock);
    m_ExplicitStreams.erase(path);
}

bool PersistentManager::IsExplicitStream(const core::string& path)
{
    Mutex::AutoLock explicitLock(m_ExplicitStreamLock);
    return m_ExplicitStreams.count(path) != 0;
}

void PersistentManager::UnloadUnusedStreams()
{
    Mutex::AutoLock lock(m_MainLock);
    int closed = 0;
    int kept = 0;
    for (auto& stream : m_Streams)
    {
        if (stream->file == nullptr)
            continue;
        if (stream->file->IsExplicitlyOpened() || (stream->destroyed != nullptr && !stream->destroyed->empty()))
        {
            ++kept;
            continue;
        }
        ReleaseStream(*stream, true);
        ++closed;
    }
    PrintConsole("Unloading %d Unused Serialized files (Serialized files now loaded: %d)\n", closed, kept);
}

void PersistentManager::SetPathRedirection(const core::string& path, const core::string& target)
{
    Mutex::AutoLock lock(m_MainLock);
    const core::string key = ToLowerCopy(path);
    if (target.empty())
        m_PathRedirections.erase(key);
    else
        m_PathRedirections.emplace(key, target);
}

void PersistentManager::SetDataFolder(const core::string& folder)
{
    Mutex::AutoLock lock(m_MainLock);
    m_DataFolder = folder;
    while (m_DataFolder.size() > 1 && m_DataFolder.c_str()[m_DataFolder.size() - 1] == '/')
        m_DataFolder.resize(m_DataFolder.size() - 1);
}

core::string PersistentManager::ResolveStreamPath(const core::string& path)
{
    Mutex::AutoLock lock(m_MainLock);
    auto redirect = m_PathRedirections.find(ToLowerCopy(path));
    if (redirect != m_PathRedirections.end())
        return redirect->second;
    if (m_DataFolder.empty() || path.empty() || path.c_str()[0] == '/')
        return path;
    return m_DataFolder + "/" + path;
}

// ---- references ----

int32_t PersistentManager::ReferenceToInstanceID(int32_t fileIndex, const LocalReference& reference, uint32_t lockFlags)
{
    if (reference.pathID == 0)
        return 0;
    LockScope lock(*this, lockFlags, kMainLockHeld);
    if (fileIndex == -1)
        fileIndex = m_LoadingFileIndex;
    if (fileIndex < 0 || static_cast<size_t>(fileIndex) >= m_Streams.size())
        return 0;
    int32_t global = fileIndex;
    if (reference.fileID != 0)
    {
        const auto& table = m_Streams[fileIndex]->localToGlobal;
        auto found = table.find(reference.fileID);
        if (found == table.end())
            return 0;
        global = found->second;
    }
    return m_Remapper.IdentityToInstanceID(SerializedObjectIdentity(global, reference.pathID));
}

LocalReference PersistentManager::ReferenceForInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    LocalReference result;
    SerializedObjectIdentity identity;
    if (instanceID == 0 || !m_Remapper.InstanceIDToIdentity(instanceID, identity))
        return result;
    if (m_WritingFileIndex < 0 || static_cast<size_t>(m_WritingFileIndex) >= m_Streams.size())
        return result;
    Stream& writing = *m_Streams[m_WritingFileIndex];
    auto found = writing.globalToLocal.find(identity.fileIndex);
    int32_t local;
    if (found != writing.globalToLocal.end())
        local = found->second;
    else
    {
        // The writing file's externals live in its table until the writer collects them.
        local = static_cast<int32_t>(writing.localToGlobal.size() - writing.localToGlobal.count(0)) + 1;
        writing.globalToLocal[identity.fileIndex] = local;
        writing.localToGlobal[local] = identity.fileIndex;
        if (writing.file != nullptr)
            writing.file->GetExternals().push_back(GetExternalForStream(identity.fileIndex));
    }
    result.fileID = local;
    result.pathID = identity.pathID;
    return result;
}

int32_t PersistentManager::InstanceIDForPath(const core::string& path, int64_t pathID)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, true);
    return m_Remapper.IdentityToInstanceID(SerializedObjectIdentity(index, pathID));
}

void PersistentManager::InstanceIDToFileAndPathID(int32_t instanceID, int32_t* fileID, int64_t* pathID)
{
    const LocalReference r = ReferenceForInstanceID(instanceID);
    *fileID = r.fileID;
    *pathID = r.pathID;
}

int32_t PersistentManager::FileAndPathIDToInstanceID(int32_t fileID, int64_t pathID)
{
    LocalReference r;
    r.fileID = fileID;
    r.pathID = pathID;
    return ReferenceToInstanceID(-1, r);
}

int32_t PersistentManager::GetInstanceIDFromPathAndFileID(const char* path, int64_t localIdentifier)
{
    return InstanceIDForPath(core::string(path), localIdentifier);
}

// ---- queries ----

const TypeRecord* PersistentManager::GetStoredClassOfInstanceID(int32_t instanceID, uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    SerializedObjectIdentity identity;
    if (!m_Remapper.InstanceIDToIdentity(instanceID, identity))
        return nullptr;
    SerializedFile* file = GetStreamFile(identity.fileIndex, lock.Held());
    if (file == nullptr)
        return nullptr;
    const SerializedObjectInfo* info = file->FindObject(identity.pathID);
    return info != nullptr ? file->GetTypes()[info->typeIndex].m_Class : nullptr;
}

const TypeRecord* PersistentManager::GetStoredClassForPath(const core::string& path, int64_t pathID)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedFile* file = GetStreamFile(GetStreamIndex(path, true), kMainLockHeld);
    if (file == nullptr)
        return nullptr;
    const SerializedObjectInfo* info = file->FindObject(pathID);
    return info != nullptr ? file->GetTypes()[info->typeIndex].m_Class : nullptr;
}

void PersistentManager::GetPathIDsOfFile(const core::string& path, dynamic_array<int64_t>& pathIDs,
                                         dynamic_array<const TypeRecord*>* classes)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, true);
    SerializedFile* file = GetStreamFile(index, kMainLockHeld);
    if (file == nullptr)
        return;
    const Stream& stream = *m_Streams[index];
    // Room for every object of the file at once: a level's lists are tens of thousands long.
    pathIDs.reserve(pathIDs.size() + file->GetObjects().size());
    if (classes != nullptr)
        classes->reserve(classes->size() + file->GetObjects().size());
    for (const SerializedObjectInfo& info : file->GetObjects())
    {
        const TypeRecord* type = file->GetTypes()[info.typeIndex].m_Class;
        if (type == nullptr || type->factory == nullptr || IsDestroyed(stream, info.pathID))
            continue;
        pathIDs.push_back(info.pathID);
        if (classes != nullptr)
            classes->push_back(type);
    }
}

bool PersistentManager::IsStoredObjectAvailable(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedObjectIdentity identity;
    if (!m_Remapper.InstanceIDToIdentity(instanceID, identity))
        return false;
    SerializedFile* file = GetStreamFile(identity.fileIndex, kMainLockHeld);
    if (file == nullptr || IsDestroyed(*m_Streams[identity.fileIndex], identity.pathID))
        return false;
    const SerializedObjectInfo* info = file->FindObject(identity.pathID);
    if (info == nullptr)
        return false;
    const TypeRecord* type = file->GetTypes()[info->typeIndex].m_Class;
    return type != nullptr && !type->isAbstract;
}

core::string PersistentManager::GetPathOfInstanceID(int32_t instanceID)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedObjectIdentity identity;
    if (!m_Remapper.InstanceIDToIdentity(instanceID, identity))
        return core::string();
    return GetStreamPath(identity.fileIndex);
}

bool PersistentManager::ForgetFileInstanceIDs(const core::string& path)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, false);
    if (index < 0)
        return false;
    dynamic_array<int32_t> removed(kMemTempAlloc);
    m_Remapper.RemoveFile(index, removed);
    return true;
}

void PersistentManager::GetLoadedInstanceIDsOfFile(const core::string& path, std::set<int32_t>& ids)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, false);
    if (index < 0)
        return;
    m_Remapper.ForEachInstanceIDOfFile(index, [&](int32_t id) {
        if (InstanceIDMap::Find(id) != nullptr)
            ids.insert(id);
    });
}

void PersistentManager::MakeObjectNonPersistent(int32_t instanceID, int mode)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedObjectIdentity identity;
    if (m_Remapper.InstanceIDToIdentity(instanceID, identity))
    {
        if (mode == 1 && identity.fileIndex >= 0 && static_cast<size_t>(identity.fileIndex) < m_Streams.size())
        {
            Stream& stream = *m_Streams[identity.fileIndex];
            if (stream.file != nullptr)
            {
                if (stream.destroyed == nullptr)
                    stream.destroyed = std::make_unique<std::set<int64_t> >();
                stream.destroyed->insert(identity.pathID);
            }
        }
        m_Remapper.RemoveInstanceID(instanceID);
    }
    Object* object = InstanceIDMap::Find(instanceID);
    if (object != nullptr && object->IsPersistent())
        Object::SetIsPersistent(object, false);
}

// ---- reading objects ----

Object* PersistentManager::Produce(SerializedFile& file, int32_t fileIndex, int64_t pathID, int32_t instanceID)
{
    const SerializedObjectInfo* info = file.FindObject(pathID);
    if (info == nullptr)
        return nullptr;
    const SerializedType& type = file.GetTypes()[info->typeIndex];
    Object* object = Object::Produce(&NativeType::Object, type.m_Class, instanceID, file.GetMemoryLabel(),
                                     kCreateObjectFromNonMainThread);
    if (object == nullptr)
    {
        if (type.m_Class != nullptr)
            ErrorString(FormatString("Could not produce class with ID %d.\nThis could be caused by a class being stripped "
                                     "from the build even though it is needed. Try disabling 'Strip Engine Code' in "
                                     "Player Settings.",
                                     type.m_Class->persistentTypeID)
                            .c_str());
        else
            ErrorString("Could not produce class with NULL type.");
        return nullptr;
    }

    if (type.m_ScriptTypeIndex >= 0 && static_cast<size_t>(type.m_ScriptTypeIndex) < file.GetScriptReferences().size() &&
        ClassHasManagedReference(type.m_Class))
    {
        const SerializedScriptReference& script = file.GetScriptReferences()[type.m_ScriptTypeIndex];
        if (script.pathID != 0)
        {
            LocalReference reference;
            reference.fileID = script.fileIndex;
            reference.pathID = script.pathID;
            const int32_t scriptID = ReferenceToInstanceID(fileIndex, reference, kMainLockHeld);
            Object* scriptObject = nullptr;
            {
                LockScope integration(*this, kMainLockHeld, kIntegrationLockHeld);
                ActivationEntry* queued = m_ActivationQueue.Find(scriptID);
                if (queued != nullptr)
                    scriptObject = queued->object();
            }
            if (scriptObject == nullptr)
                scriptObject = InstanceIDMap::Find(scriptID);
            if (scriptObject != nullptr && !scriptObject->IsDerivedFrom(&NativeType::MonoScript))
                scriptObject = nullptr;
            if (ScriptReferenceHook hook = GetScriptReferenceHook())
                hook(*object, scriptID, scriptObject);
        }
    }
    return object;
}

void PersistentManager::LogLayoutError(const TypeRecord* type, int64_t expected, int64_t read, Object& object)
{
    core::string message;
    if (type == nullptr)
        message = FormatString("Mismatched serialization in an unknown class. (Read %d bytes but expected %d bytes)",
                               static_cast<int>(read), static_cast<int>(expected));
    else if (ClassHasManagedReference(type))
    {
        core::string scriptName("script unknown or not yet loaded");
        if (ScriptNameHook hook = GetScriptNameHook())
        {
            const char* name = hook(object);
            if (name != nullptr)
                scriptName = FormatString("probably %s?", name);
        }
        message = FormatString("A scripted object (%s) has a different serialization layout when loading. (Read %d bytes "
                               "but expected %d bytes)\nDid you #ifdef VIVOV_EDITOR a section of your serialized "
                               "properties in any of your scripts?",
                               scriptName.c_str(), static_cast<int>(read), static_cast<int>(expected));
    }
    else if (type->factory != nullptr)
        message = FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                               type->className, static_cast<int>(read), static_cast<int>(expected));
    else
        message = FormatString("Mismatched serialization in the unknown class with type id '%d'. (Read %d bytes but "
                               "expected %d bytes)",
                               type->persistentTypeID, static_cast<int>(read), static_cast<int>(expected));
    ErrorString(message.c_str());
}

bool PersistentManager::ReadObjectData(SerializedFile& file, const SerializedObjectInfo& info, bool persistent,
                                       Object& object, const TypeTree*& typeTree, bool& converted, bool reportCorruption)
{
    SerializedType& type = file.GetTypes()[info.typeIndex];
    if (!IsObjectTransferRegistered(object.GetTypeVirtual()))
    {
        ErrorString(FormatString("The class '%s' has no serialization routine; its object in '%s' is not loaded.",
                                 type.m_Class != nullptr ? type.m_Class->className : "unknown", file.GetPath().c_str())
                        .c_str());
        return false;
    }
    if (file.HasTypeTrees() && type.m_Comparable && type.m_LayoutDiffers == -1 && type.m_Tree != nullptr)
    {
        TypeTree current(kMemTypeTree);
        BuildObjectTypeTree(object, current, file.GetReadFlags() | kBuildingCurrentTypeTree);
        type.m_LayoutDiffers = IsTypeTreeEqual(current, *type.m_Tree) ? 0 : 1;
    }

    uint32_t options = file.GetReadFlags() | kFileReferences | kLoadingObjects;
    if (file.IsBigEndian())
        options |= kSwapEndianess;
    Object::SetIsPersistent(&object, persistent);

    const size_t position = static_cast<size_t>(file.GetBaseOffset() + info.byteStart);
    converted = false;
    ObjectReadResult result;
    if (type.m_Tree != nullptr && (type.m_LayoutDiffers != 0 || file.IsBigEndian()))
    {
        object.Reset();
        result = ReadObjectConverting(object, *type.m_Tree, file.GetReader(), position, info.byteSize, options,
                                      reportCorruption);
        converted = true;
        if (result.consumed > info.byteSize)
            LogLayoutError(type.m_Class, info.byteSize, static_cast<int64_t>(result.consumed), object);
    }
    else if (!file.IsBigEndian())
    {
        ResourceImage* images[3] = {file.GetResourceImage(0), file.GetResourceImage(1), file.GetResourceImage(2)};
        result = ReadObjectBinary(object, file.GetReader(), position, info.byteSize, options, images, reportCorruption);
        if (result.consumed != info.byteSize)
            LogLayoutError(type.m_Class, info.byteSize, static_cast<int64_t>(result.consumed), object);
    }
    typeTree = type.m_Tree;

    if (result.failed)
        return false;

    if (file.GetReadFlags() & kBuiltinResourceFileFlag)
        object.SetHideFlags(63);
    return true;
}

void PersistentManager::DiscardQueuedObject(int32_t instanceID)
{
    LockScope integration(*this, kMainLockHeld, kIntegrationLockHeld);
    ActivationEntry* found = m_ActivationQueue.Find(instanceID);
    if (found == nullptr)
        return;
    Object* object = found->object();
    m_ActivationQueue.Erase(instanceID);
    if (object != nullptr && InstanceIDMap::Find(instanceID) == nullptr)
    {
        UnlinkFromQueuedObjects(*object);
        // The objects read so far may already point at it (their references resolved to it while it
        // waited to be read): they forget it before it is freed, so nothing awakens with a link to it.
        m_ActivationQueue.ForEach([object](int32_t, ActivationEntry& entry) { ForgetLinksTo(*entry.object(), *object); });
        DestroyObjectMemoryOnly(object);
    }
}

void PersistentManager::UnlinkFromQueuedObjects(Object& object)
{
    const bool isComponent = object.IsDerivedFrom(&NativeType::Component);
    const bool isGameObject = !isComponent && object.IsDerivedFrom(&NativeType::GameObject);
    if (!isComponent && !isGameObject)
        return;
    m_ActivationQueue.ForEach([&](int32_t id, ActivationEntry& entry) {
        Object* other = entry.object();
        if (other == &object)
            return;
        if (isComponent && other->IsDerivedFrom(&NativeType::GameObject))
        {
            GameObject::Container& components = static_cast<GameObject*>(other)->GetComponentContainerInternal();
            const size_t before = components.size();
            components.erase(std::remove_if(components.begin(), components.end(),
                                            [&](const ComponentPair& p) { return p.component == &object; }),
                             components.end());
            if (components.size() != before)
                ErrorStringObject("Component could not be loaded when loading game object. Cleaning up!", id);
        }
        else if (isGameObject && other->IsDerivedFrom(&NativeType::Component))
        {
            Vivov::Component* component = static_cast<Vivov::Component*>(other);
            if (component->GetGameObject() == &object)
                component->SetGameObjectInternal(nullptr);
        }
    });
}

Object* PersistentManager::ReadObject(int32_t instanceID, const SerializedObjectIdentity& identity, bool persistent,
                                      uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    SerializedFile* file = GetStreamFile(identity.fileIndex, lock.Held());
    if (file == nullptr || IsDestroyed(*m_Streams[identity.fileIndex], identity.pathID) ||
        m_Streams[identity.fileIndex]->unreadable.count(identity.pathID) != 0)
        return nullptr;
    const SerializedObjectInfo* info = file->FindObject(identity.pathID);
    if (info == nullptr)
        return nullptr;

    // One pass under the integration lock: take the queued placeholder, or produce the object and
    // queue it (producing ranks before the registry lock, as the lock order asks). A short read keeps
    // the lock to its end, so the references met while reading look up and fill the queue without a
    // lock pair each; a long one lets it go, so the main thread's integration never waits for it.
    Object* object = nullptr;
    LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
    {
        ActivationEntry* found = m_ActivationQueue.Find(instanceID);
        if (found != nullptr)
        {
            found->SetDataWanted();
            object = found->object();
        }
        else
        {
            object = Produce(*file, identity.fileIndex, identity.pathID, instanceID);
            if (object == nullptr)
                return nullptr;
            ActivationEntry entry(object);
            entry.SetDataWanted();
            m_ActivationQueue.Set(instanceID, entry);
        }
    }
    if (info->byteSize > kHoldIntegrationLockBytes)
        integration.Release();

    // The file stays alive while its object is read, even if a transfer closes the stream.
    file->Retain();
    const TypeTree* typeTree = nullptr;
    bool converted = false;
    m_LoadingFileIndex = identity.fileIndex;
    const bool previousHold = m_ReadHoldsIntegrationLock;
    m_ReadHoldsIntegrationLock = (integration.Held() & kIntegrationLockHeld) != 0;
    const PersistentManager* previousHolder = t_QueueHeldBy;
    t_QueueHeldBy = m_ReadHoldsIntegrationLock ? this : nullptr;
    Stream& stream = *m_Streams[identity.fileIndex];
    const bool ok = ReadObjectData(*file, *info, persistent, *object, typeTree, converted, !stream.damageReported);
    t_QueueHeldBy = previousHolder;
    m_ReadHoldsIntegrationLock = previousHold;
    m_LoadingFileIndex = -1;

    if (!ok)
    {
        file->Release();
        // An object read only in part never goes live, and is not tried again while the file is open.
        stream.unreadable.insert(identity.pathID);
        if (IsObjectTransferRegistered(object->GetTypeVirtual()))
            stream.damageReported = true;
        DiscardQueuedObject(instanceID);
        return nullptr;
    }
    LockScope integrationAfterRead(*this, integration.Held(), kIntegrationLockHeld);
    ActivationEntry* found = m_ActivationQueue.Find(instanceID);
    if (found != nullptr)
    {
        object->PrepareAfterLoad();
        found->SetComplete();
    }
    file->Release();
    return object;
}

Object* PersistentManager::ProducePlaceholder(int32_t instanceID, uint32_t lockFlags, bool registryChecked)
{
    if (!registryChecked)
        if (Object* existing = InstanceIDMap::Find(instanceID))
            return existing;
    LockScope lock(*this, lockFlags, kMainLockHeld);
    // The queue is looked up and filled in one pass under the integration lock; the main lock (held)
    // keeps the streams still meanwhile.
    LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
    ActivationEntry* found = m_ActivationQueue.Find(instanceID);
    if (found != nullptr)
        return found->object();
    SerializedObjectIdentity identity;
    if (!m_Remapper.InstanceIDToIdentity(instanceID, identity))
        return nullptr;
    SerializedFile* file = GetStreamFile(identity.fileIndex, integration.Held());
    if (file == nullptr || file->FindObject(identity.pathID) == nullptr ||
        IsDestroyed(*m_Streams[identity.fileIndex], identity.pathID) ||
        m_Streams[identity.fileIndex]->unreadable.count(identity.pathID) != 0)
        return nullptr;
    Object* object = Produce(*file, identity.fileIndex, identity.pathID, instanceID);
    if (object == nullptr)
        return nullptr;
    m_ActivationQueue.Set(instanceID, ActivationEntry(object));
    return object;
}

Object* PersistentManager::GetQueuedObject(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationLock);
    ActivationEntry* found = m_ActivationQueue.Find(instanceID);
    return found != nullptr ? found->object() : nullptr;
}

Object* PersistentManager::GetCompletedQueuedObject(int32_t instanceID)
{
    Mutex::AutoLock integration(m_IntegrationLock);
    ActivationEntry* found = m_ActivationQueue.Find(instanceID);
    return found != nullptr && found->complete() ? found->object() : nullptr;
}

size_t PersistentManager::GetActivationQueueSize()
{
    Mutex::AutoLock integration(m_IntegrationLock);
    return m_ActivationQueue.size();
}

void PersistentManager::LoadRemainingQueuedObjects(uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    for (;;)
    {
        dynamic_array<int32_t> placeholders(kMemTempAlloc);
        {
            LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
            m_ActivationQueue.ForEach([&](int32_t id, ActivationEntry& entry) {
                if (!entry.dataWanted())
                    placeholders.push_back(id);
            });
        }
        if (placeholders.empty())
            return;
        struct Pending
        {
            int32_t id;
            SerializedObjectIdentity identity;
        };
        dynamic_array<Pending> pending(kMemTempAlloc);
        for (int32_t id : placeholders)
        {
            SerializedObjectIdentity identity;
            if (m_Remapper.InstanceIDToIdentity(id, identity))
                pending.push_back(Pending{id, identity});
            else
                DiscardQueuedObject(id);
        }
        std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.identity < b.identity; });
        for (const Pending& p : pending)
            if (ReadObject(p.id, p.identity, true, lock.Held()) == nullptr)
                DiscardQueuedObject(p.id);
    }
}

void PersistentManager::IntegrateAll(uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    for (;;)
    {
        {
            LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
            if (m_ActivationQueue.empty())
                return;
        }
        LoadRemainingQueuedObjects(lock.Held());
        AwakeFromLoadQueue queues(kMemTempAlloc);
        {
            LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
            queues.Reserve(m_ActivationQueue.size());
            m_ActivationQueue.ForEach([&](int32_t, ActivationEntry& entry) {
                if (entry.complete())
                    queues.Add(*entry.object());
            });
            m_ActivationQueue.Clear();
        }
        queues.RegisterAll();
        queues.AwakeAllQueues(kDidLoadFromDisk);
    }
}

Object* PersistentManager::LoadObjectByInstanceID(int32_t instanceID)
{
    Object* integrated = nullptr;
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        ActivationEntry* found = m_ActivationQueue.Find(instanceID);
        if (found != nullptr && found->complete())
        {
            integrated = found->object();
            m_ActivationQueue.Erase(instanceID);
            Object::LockRegistry();
            if (InstanceIDMap::Find(instanceID) == nullptr)
                Object::StampAndRegisterInstanceID(integrated);
            Object::UnlockRegistry();
        }
    }
    if (integrated != nullptr)
    {
        AwakeFromLoadQueue::AwakeOne(*integrated, kDidLoadFromDisk);
        return integrated;
    }

    Mutex::AutoLock lock(m_MainLock);
    if (m_LoadingFileIndex != -1)
    {
        ErrorString("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors "
                    "of C# classes may not load objects either. See stacktrace.)");
        return nullptr;
    }
    Object* object = nullptr;
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        ActivationEntry* found = m_ActivationQueue.Find(instanceID);
        if (found != nullptr && found->dataWanted())
            object = found->object();
    }
    if (object == nullptr)
    {
        SerializedObjectIdentity identity;
        if (!m_Remapper.InstanceIDToIdentity(instanceID, identity))
            return nullptr;
        object = ReadObject(instanceID, identity, true, kMainLockHeld);
    }
    if (object != nullptr)
    {
        IntegrateAll(kMainLockHeld);
        // The object went live only if it was read completely.
        if (InstanceIDMap::Find(instanceID) != object)
            return nullptr;
    }
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int32_t instanceID)
{
    // The thread reading an object with the integration lock held finds a reference's target that
    // is already queued (most targets in a level: read earlier, or made placeholders by an earlier
    // reference) without the map's lock and the main lock. A queued object is never live yet:
    // integration takes it out of the queue before registering it, under that lock.
    if (t_QueueHeldBy == this)
        if (ActivationEntry* queued = m_ActivationQueue.Find(instanceID))
            return queued->object();
    // The map's lookup takes the map's own shared lock; the registry lock would add nothing but a
    // system mutex pair per reference read (the object may go away after either lock is let go).
    if (Object* existing = InstanceIDMap::Find(instanceID))
        return existing;
    Mutex::AutoLock lock(m_MainLock);
    // Only the reading thread gets here while an object is being read (the main lock is held for
    // the whole read). Reading the target now would nest one read inside another, so a reference
    // met in the middle of a read gets the target's placeholder: the object that is already queued,
    // or one produced now whose data is read later in the same load.
    if (m_LoadingFileIndex != -1)
        return ProducePlaceholder(instanceID, kMainLockHeld | (m_ReadHoldsIntegrationLock ? kIntegrationLockHeld : 0), true);
    SerializedObjectIdentity identity;
    if (!m_Remapper.InstanceIDToIdentity(instanceID, identity))
        return nullptr;
    Object* object = ReadObject(instanceID, identity, true, kMainLockHeld);
    LoadRemainingQueuedObjects(kMainLockHeld);
    return object;
}

Object* PersistentManager::FindCreatedObject(int32_t instanceID)
{
    // The registry lock ranks after the integration lock: callers must not hold it here (the
    // object lookup lets go of it before asking).
    m_IntegrationLock.Lock();
    Object* found = nullptr;
    ActivationEntry* queued = m_ActivationQueue.Find(instanceID);
    if (queued != nullptr)
        found = queued->object();
    // Only the thread that is reading holds the main lock during a read; any other thread gets
    // what exists so far.
    else if (m_MainLock.TryLock())
    {
        if (m_LoadingFileIndex != -1)
            found = ProducePlaceholder(instanceID, kMainLockHeld | kIntegrationLockHeld);
        m_MainLock.Unlock();
    }
    m_IntegrationLock.Unlock();
    return found;
}

void PersistentManager::LoadObjectList(const int32_t* instanceIDs, int count, LoadProgress* progress, bool sort,
                                       uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    struct Pending
    {
        int32_t id;
        SerializedObjectIdentity identity;
    };
    dynamic_array<Pending> pending(kMemTempAlloc);
    pending.reserve(static_cast<size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
    {
        int32_t id = instanceIDs[i];
        bool skip = InstanceIDMap::Find(id) != nullptr;
        if (!skip)
        {
            LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
            skip = m_ActivationQueue.Contains(id);
        }
        SerializedObjectIdentity identity;
        if (skip || !m_Remapper.InstanceIDToIdentity(id, identity))
            id = 0;
        pending.push_back(Pending{id, identity});
    }
    if (sort)
        std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.identity < b.identity; });
    for (const Pending& p : pending)
    {
        Object* loaded = p.id != 0 ? ReadObject(p.id, p.identity, true, lock.Held()) : nullptr;
        if (progress != nullptr)
            progress->Step(loaded);
    }
    LoadRemainingQueuedObjects(lock.Held());
}

void PersistentManager::LoadObjects(const int32_t* instanceIDs, int count)
{
    Mutex::AutoLock lock(m_MainLock);
    LoadObjectList(instanceIDs, count, nullptr, true, kMainLockHeld);
    IntegrateAll(kMainLockHeld);
}

bool PersistentManager::LoadFileObjects(const core::string& path, const int64_t* pathIDs, int count, uint32_t modeFlags,
                                        LoadProgress* progress, uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kMainLockHeld);
    const int32_t index = GetStreamIndex(path, true);
    SerializedFile* file = GetStreamFile(index, lock.Held());
    if (file == nullptr)
        return true;
    file->Retain();

    dynamic_array<int64_t> allPathIDs(kMemTempAlloc);
    if (count == -1)
    {
        GetPathIDsOfFile(path, allPathIDs);
        pathIDs = allPathIDs.data();
        count = static_cast<int>(allPathIDs.size());
        if (progress != nullptr)
            progress->total += count;
    }

    // Bulk reads go through a reader with large blocks and read-ahead for the duration of the load.
    CacheReaderBase* previousReader = nullptr;
    if (dynamic_cast<FileCacherRead*>(file->GetReader()) != nullptr)
        previousReader = file->ReplaceReader(new FileCacherRead(m_Label, file->GetPath(), kBulkLoadBlockSize, true));

    // Preallocation puts every path ID of the file in one ID range; files whose path IDs would not
    // fit in positive 32-bit IDs are loaded with IDs from the remapper instead.
    const int64_t highest = m_Streams[index]->highestPathID;
    const bool preallocate = (modeFlags & 1) != 0 && highest <= kMaxPreallocatedPathID &&
                             static_cast<int64_t>(INT32_MAX) - m_Remapper.GetHighestInstanceID() > 2 * highest + 2;
    const int32_t preallocatedBase = preallocate ? m_Remapper.BeginPreallocation(index, highest) : 0;
    {
        // Every object read waits in the activation queue until integration: room for all of them
        // at once (the range's dense slots, or hash room so the table is not rehashed again and
        // again while it fills).
        LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
        if (preallocate)
            m_ActivationQueue.ReserveRange(preallocatedBase, static_cast<uint32_t>(highest + 1), static_cast<uint32_t>(count));
        else
            m_ActivationQueue.Reserve(static_cast<uint32_t>(count));
    }

    for (int i = 0; i < count; ++i)
    {
        const int64_t pathID = pathIDs[i];
        // With a preallocated range this is base + 2 x path ID.
        int32_t id = m_Remapper.IdentityToInstanceID(SerializedObjectIdentity(index, pathID));
        if (!preallocate)
        {
            if (InstanceIDMap::Find(id) != nullptr)
                id = 0;
            else
            {
                LockScope integration(*this, lock.Held(), kIntegrationLockHeld);
                if (m_ActivationQueue.Contains(id))
                    id = 0;
            }
        }
        Object* loaded = id != 0 ? ReadObject(id, SerializedObjectIdentity(index, pathID), (modeFlags & 1) == 0, lock.Held())
                                 : nullptr;
        if (progress != nullptr)
            progress->Step(loaded);
    }
    LoadRemainingQueuedObjects(lock.Held());
    if (preallocate)
        m_Remapper.EndPreallocation();

    if (previousReader != nullptr)
        delete file->ReplaceReader(previousReader);
    file->Release();
    return false;
}

int32_t PersistentManager::LoadWholeFile(const core::string& path)
{
    Mutex::AutoLock lock(m_MainLock);
    LoadProgress progress;
    if (LoadFileObjects(path, nullptr, -1, 0, &progress, kMainLockHeld))
    {
        const int32_t result = GetStreamOpenResult(GetStreamIndex(path, true));
        return result != 0 ? result : kSerializedFileDamaged;
    }
    AwakeFromLoadQueue queues(kMemTempAlloc);
    {
        Mutex::AutoLock integration(m_IntegrationLock);
        m_ActivationQueue.ForEach([&](int32_t, ActivationEntry& entry) {
            if (entry.complete())
                queues.Add(*entry.object());
        });
        m_ActivationQueue.Clear();
    }
    queues.RegisterAll();
    queues.AwakeAllQueues(kDidLoadFromDisk);
    return 0;
}

void PersistentManager::CollectForIntegration(dynamic_array<int32_t>& integrationList, uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kIntegrationLockHeld);
    AwakeFromLoadQueue queues(kMemTempAlloc);
    m_ActivationQueue.ForEach([&](int32_t, ActivationEntry& entry) { queues.Add(*entry.object()); });
    for (int q = 0; q < AwakeFromLoadQueue::kQueueCount; ++q)
        for (const AwakeFromLoadQueue::Item& item : queues.GetQueue(q))
            integrationList.push_back(item.instanceID);
}

void PersistentManager::IntegrateOne(int32_t instanceID)
{
    Object* object = nullptr;
    ActivationEntry* found = m_ActivationQueue.Find(instanceID);
    if (found != nullptr && found->complete())
    {
        object = found->object();
        m_ActivationQueue.Erase(instanceID);
        Object::LockRegistry();
        if (InstanceIDMap::Find(instanceID) == nullptr)
            Object::StampAndRegisterInstanceID(object);
        Object::UnlockRegistry();
    }
    m_IntegrationLock.Unlock();
    if (object != nullptr)
        AwakeFromLoadQueue::AwakeOne(*object, kDidLoadFromDisk);
}

void PersistentManager::TakeQueuedObjects(const int32_t* instanceIDs, int count, AwakeFromLoadQueue& queues,
                                          uint32_t lockFlags)
{
    LockScope lock(*this, lockFlags, kIntegrationLockHeld);
    for (int i = 0; i < count; ++i)
    {
        ActivationEntry* found = m_ActivationQueue.Find(instanceIDs[i]);
        if (found == nullptr)
            continue;
        queues.Add(*found->object());
        m_ActivationQueue.Erase(instanceIDs[i]);
    }
}

bool PersistentManager::ReloadFromDisk(Object& object)
{
    Mutex::AutoLock lock(m_MainLock);
    SerializedObjectIdentity identity;
    if (!m_Remapper.InstanceIDToIdentity(object.GetInstanceID(), identity))
    {
        ErrorStringObject("Trying to reload asset from disk that is not stored on disk", object.GetInstanceID());
        return false;
    }
    SerializedFile* file = GetStreamFile(identity.fileIndex, kMainLockHeld);
    const SerializedObjectInfo* info = file != nullptr ? file->FindObject(identity.pathID) : nullptr;
    if (info == nullptr)
    {
        ErrorStringObject("Trying to reload asset but can't find object on disk", object.GetInstanceID());
        return false;
    }
    const TypeTree* tree = nullptr;
    bool converted = false;
    m_LoadingFileIndex = identity.fileIndex;
    ReadObjectData(*file, *info, object.IsPersistent(), object, tree, converted);
    object.PrepareAfterLoad();
    m_LoadingFileIndex = -1;
    AwakeFromLoadQueue::AwakeOne(object, kDidLoadFromDisk);
    IntegrateAll(kMainLockHeld);
    return true;
}

// ---- writing ----

bool PersistentManager::WriteFile(const core::string& path, Object* const* objects, int count)
{
    Mutex::AutoLock lock(m_MainLock);
    const int32_t index = GetStreamIndex(path, true);
    Stream& stream = *m_Streams[index];
    if (stream.file != nullptr)
        ReleaseStream(stream, true);
    stream.localToGlobal.clear();
    stream.globalToLocal.clear();
    stream.localToGlobal[0] = index;
    stream.globalToLocal[index] = 0;

    // Every object gets its identity in the written file first, so references between them resolve.
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    int64_t nextPathID = 1;
    for (int i = 0; i < count; ++i)
    {
        SerializedObjectIdentity identity;
        if (m_Remapper.InstanceIDToIdentity(objects[i]->GetInstanceID(), identity) && identity.fileIndex == index)
            nextPathID = std::max(nextPathID, identity.pathID + 1);
    }
    for (int i = 0; i < count; ++i)
    {
        const int32_t id = objects[i]->GetInstanceID();
        SerializedObjectIdentity identity;
        if (m_Remapper.InstanceIDToIdentity(id, identity) && identity.fileIndex == index)
        {
            pathIDs.push_back(identity.pathID);
            continue;
        }
        m_Remapper.RemoveInstanceID(id);
        identity = SerializedObjectIdentity(index, nextPathID++);
        // Run-time objects keep their own IDs: enter the pair directly.
        m_Remapper.AddPair(identity, id);
        pathIDs.push_back(identity.pathID);
    }

    SerializedFileWriter writer;
    const int32_t previousWriting = m_WritingFileIndex;
    m_WritingFileIndex = index;
    bool ok = true;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (int i = 0; i < count && ok; ++i)
    {
        Object& object = *objects[i];
        if (!IsObjectTransferRegistered(object.GetTypeVirtual()))
        {
            ErrorString(FormatString("The object of class '%s' cannot be written: its class has no serialization routine.",
                                     object.GetType() != nullptr ? object.GetType()->className : "unknown")
                            .c_str());
            ok = false;
            break;
        }
        WriteObjectToMemory(object, bytes, kFileReferences);
        // Script components are laid out by their script class: one type entry per script, which
        // names the script through the file's script references.
        int16_t scriptTypeIndex = -1;
        if (ClassHasManagedReference(object.GetType()))
        {
            const int32_t scriptID = g_ScriptInstanceIDHook != nullptr ? g_ScriptInstanceIDHook(object) : 0;
            const LocalReference script = scriptID != 0 ? ReferenceForInstanceID(scriptID) : LocalReference();
            if (script.pathID != 0)
                scriptTypeIndex = writer.AddScriptReference(script.fileID, script.pathID);
        }
        // The file keeps one tree per (class, script): it is built for the first object of each.
        const int32_t persistentTypeID = object.GetType()->persistentTypeID;
        int32_t typeIndex = writer.FindType(persistentTypeID, scriptTypeIndex);
        if (typeIndex < 0)
        {
            TypeTree tree(kMemTypeTree);
            BuildObjectTypeTree(object, tree, kSerializedFileReadFlag | kBuildingCurrentTypeTree);
            typeIndex = static_cast<int32_t>(writer.AddType(persistentTypeID, tree, scriptTypeIndex));
        }
        writer.AddObject(pathIDs[i], static_cast<uint32_t>(typeIndex), bytes.data(), bytes.size());
    }
    m_WritingFileIndex = previousWriting;
    if (!ok)
        return false;

    // Externals in the order of their local file IDs.
    for (const auto& local : stream.localToGlobal)
        if (local.first != 0)
            writer.AddExternal(GetExternalForStream(local.second));
    return writer.WriteToFile(ResolveStreamPath(path));
}

// ---- path-named streams ----

int32_t PathNamePersistentManager::GetStreamIndex(const core::string& path, bool create)
{
    std::string key(path.c_str(), path.size());
    for (char& c : key)
        c = ToLowerAscii(c);
    Mutex::AutoLock lock(GetMainLock());
    auto found = m_IndexByLowerPath.find(key);
    if (found != m_IndexByLowerPath.end())
        return found->second;
    if (!create)
        return -1;
    m_Paths.push_back(path);
    const int32_t index = static_cast<int32_t>(m_Paths.size() - 1);
    m_IndexByLowerPath.emplace(std::move(key), index);
    AddStreamEntry();
    return index;
}

core::string PathNamePersistentManager::GetStreamPath(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Paths.size())
        return core::string();
    return m_Paths[index];
}

// ---- script hooks ----

void SetScriptReferenceHook(ScriptReferenceHook hook)
{
    g_ScriptReferenceHook = hook;
}

ScriptReferenceHook GetScriptReferenceHook()
{
    return g_ScriptReferenceHook;
}

void SetScriptNameHook(ScriptNameHook hook)
{
    g_ScriptNameHook = hook;
}

ScriptNameHook GetScriptNameHook()
{
    return g_ScriptNameHook;
}

void SetScriptInstanceIDHook(ScriptInstanceIDHook hook)
{
    g_ScriptInstanceIDHook = hook;
}

ScriptInstanceIDHook GetScriptInstanceIDHook()
{
    return g_ScriptInstanceIDHook;
}

// ---- the process-wide manager ----

void CreatePersistentManager(MemLabelId label)
{
    if (g_PersistentManager != nullptr)
        return;
    BuildClassIDRedirectionTable();
    g_PersistentManager = new PathNamePersistentManager(label);
    SetPersistentManager(g_PersistentManager);
}

void DestroyPersistentManager()
{
    if (g_PersistentManager == nullptr)
        return;
    SetPersistentManager(nullptr);
    delete g_PersistentManager;
    g_PersistentManager = nullptr;
    ClearPrimitiveConversions();
    ClearClassIDRedirectionTable();
}

PersistentManager& GetPersistentManager()
{
    return *g_PersistentManager;
}

PersistentManager* GetPersistentManagerIfExists()
{
    return g_PersistentManager;
}
