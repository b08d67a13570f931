// vivov: own unit (its file-scope names clash with other files of a batch)
// Registration of the engine API's script classes.

#include "scripting/engine/EngineApi.h"

#include <mutex>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Assertions.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/Video.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/EngineExceptions.h"
#include "scripting/engine/LayerMask.h"
#include "scripting/engine/EngineObjects.h"
#include "scripting/engine/Mathf.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/SmallTypes.h"
#include "scripting/engine/StackTraceUtility.h"
#include "scripting/engine/UnhandledExceptionHandler.h"

using namespace Managed;

namespace VivovEngine
{
namespace
{
void ClassLibraryInitializerInit()
{
    VivovLogWriter::InstallAsConsoleOutput();
}

// Value types with a text form of their own register it as ToString, so that a boxed value (a
// Vector3 given to Debug.Log) prints as its ToString does.
void RegisterValueTypes(Image* image)
{
    DefineValueType<Vector2>(image, "VivovEngine", "Vector2")
        .VirtualMethod("ToString", &Vector2::ToString).Field("x", &Vector2::x).Field("y", &Vector2::y);
    DefineValueType<Vector3>(image, "VivovEngine", "Vector3")
        .VirtualMethod("ToString", &Vector3::ToString)
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z);
    DefineValueType<Vector4>(image, "VivovEngine", "Vector4")
        .VirtualMethod("ToString", &Vector4::ToString)
        .Field("x", &Vector4::x)
        .Field("y", &Vector4::y)
        .Field("z", &Vector4::z)
        .Field("w", &Vector4::w);
    DefineValueType<Vector2Int>(image, "VivovEngine", "Vector2Int")
        .VirtualMethod("ToString", &Vector2Int::ToString)
        .Field("m_X", &Vector2Int::m_X, kFieldPrivate)
        .Field("m_Y", &Vector2Int::m_Y, kFieldPrivate);
    DefineValueType<Vector3Int>(image, "VivovEngine", "Vector3Int")
        .VirtualMethod("ToString", &Vector3Int::ToString)
        .Field("m_X", &Vector3Int::m_X, kFieldPrivate)
        .Field("m_Y", &Vector3Int::m_Y, kFieldPrivate)
        .Field("m_Z", &Vector3Int::m_Z, kFieldPrivate);
    DefineValueType<Quaternion>(image, "VivovEngine", "Quaternion")
        .VirtualMethod("ToString", &Quaternion::ToString)
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w);
    auto matrix = DefineValueType<Matrix4x4>(image, "VivovEngine", "Matrix4x4")
        .VirtualMethod("ToString", &Matrix4x4::ToString);
    matrix.Field("m00", &Matrix4x4::m00).Field("m10", &Matrix4x4::m10).Field("m20", &Matrix4x4::m20).Field("m30", &Matrix4x4::m30);
    matrix.Field("m01", &Matrix4x4::m01).Field("m11", &Matrix4x4::m11).Field("m21", &Matrix4x4::m21).Field("m31", &Matrix4x4::m31);
    matrix.Field("m02", &Matrix4x4::m02).Field("m12", &Matrix4x4::m12).Field("m22", &Matrix4x4::m22).Field("m32", &Matrix4x4::m32);
    matrix.Field("m03", &Matrix4x4::m03).Field("m13", &Matrix4x4::m13).Field("m23", &Matrix4x4::m23).Field("m33", &Matrix4x4::m33);
    DefineValueType<Color>(image, "VivovEngine", "Color")
        .VirtualMethod("ToString", &Color::ToString)
        .Field("r", &Color::r)
        .Field("g", &Color::g)
        .Field("b", &Color::b)
        .Field("a", &Color::a);
    DefineValueType<Color32>(image, "VivovEngine", "Color32")
        .VirtualMethod("ToString", &Color32::ToString)
        .Field("r", &Color32::r)
        .Field("g", &Color32::g)
        .Field("b", &Color32::b)
        .Field("a", &Color32::a);
    DefineValueType<Rect>(image, "VivovEngine", "Rect")
        .VirtualMethod("ToString", &Rect::ToString)
        .Field("m_XMin", &Rect::m_XMin, kFieldPrivate)
        .Field("m_YMin", &Rect::m_YMin, kFieldPrivate)
        .Field("m_Width", &Rect::m_Width, kFieldPrivate)
        .Field("m_Height", &Rect::m_Height, kFieldPrivate);
    const Class* rectInt = DefineValueType<RectInt>(image, "VivovEngine", "RectInt")
        .VirtualMethod("ToString", &RectInt::ToString)
                               .Field("m_XMin", &RectInt::m_XMin, kFieldPrivate)
                               .Field("m_YMin", &RectInt::m_YMin, kFieldPrivate)
                               .Field("m_Width", &RectInt::m_Width, kFieldPrivate)
                               .Field("m_Height", &RectInt::m_Height, kFieldPrivate)
                               .Get();
    DefineNestedValueType<RectInt::PositionIterator>(rectInt, "PositionIterator")
        .Field("_min", &RectInt::PositionIterator::m_Min, kFieldPrivate)
        .Field("_max", &RectInt::PositionIterator::m_Max, kFieldPrivate)
        .Field("_current", &RectInt::PositionIterator::m_Current, kFieldPrivate);
    DefineValueType<Bounds>(image, "VivovEngine", "Bounds")
        .VirtualMethod("ToString", &Bounds::ToString)
        .Field("m_Center", &Bounds::m_Center, kFieldPrivate)
        .Field("m_Extents", &Bounds::m_Extents, kFieldPrivate);
    DefineValueType<BoundsInt>(image, "VivovEngine", "BoundsInt")
        .Field("m_Position", &BoundsInt::m_Position, kFieldPrivate)
        .Field("m_Size", &BoundsInt::m_Size, kFieldPrivate);
    DefineValueType<Ray>(image, "VivovEngine", "Ray")
        .VirtualMethod("ToString", &Ray::ToString)
        .Field("m_Origin", &Ray::m_Origin, kFieldPrivate)
        .Field("m_Direction", &Ray::m_Direction, kFieldPrivate);
    DefineValueType<Resolution>(image, "VivovEngine", "Resolution")
        .VirtualMethod("ToString", &Resolution::ToString)
        .Field("m_Width", &Resolution::m_Width, kFieldPrivate)
        .Field("m_Height", &Resolution::m_Height, kFieldPrivate)
        .Field("m_RefreshRate", &Resolution::m_RefreshRate, kFieldPrivate);
    DefineValueType<LayerMask>(image, "VivovEngine", "LayerMask").Field("m_Mask", &LayerMask::m_Mask, kFieldPrivate);
    DefineValueType<IntegerRange>(image, "VivovEngine", "IntegerRange")
        .Field("start", &IntegerRange::start)
        .Field("length", &IntegerRange::length);
}

void RegisterObject(Image* image)
{
    DefineClass<Object>(image, "VivovEngine", "Object")
        .Field("m_CachedPtr", &Object::m_CachedPtr, kFieldPrivate)
        .StaticField("InstanceIdOffset", &Object::s_InstanceIdOffset, kFieldPrivate | kFieldStatic)
        .Method("GetInstanceID", &Object::GetInstanceID)
        .VirtualMethod("Equals", &Object::Equals)
        .VirtualMethod("ToString", &Object::ToString)
        .Method("get_name", &Object::name)
        .Method("set_name", &Object::set_name)
        .Method("get_hideFlags", &Object::hideFlags)
        .Method("set_hideFlags", &Object::set_hideFlags)
        .StaticMethod("op_Equality", &Object::op_Equality)
        .StaticMethod("op_Inequality", &Object::op_Inequality)
        .StaticMethod("op_Implicit", &Object::op_Implicit);
}

void RegisterLogging(Image* image)
{
    DefineEnum<LogType>(image, "VivovEngine", "LogType")
        .Value("Error", LogType::Error)
        .Value("Assert", LogType::Assert)
        .Value("Warning", LogType::Warning)
        .Value("Log", LogType::Log)
        .Value("Exception", LogType::Exception);
    const Class* handlerInterface = DefineInterface(image, "VivovEngine", "ILogMessageHandler")
                                        .AbstractMethod<void, LogType, Object*, String*, ArrayOf<ManagedObject*>>("LogFormat")
                                        .AbstractMethod<void, Exception*, Object*>("LogException")
                                        .Get();
    const Class* loggerInterface = DefineInterface(image, "VivovEngine", "IScriptLogger")
                                       .Implements(handlerInterface)
                                       .AbstractMethod<void, LogType, ManagedObject*>("Log")
                                       .AbstractMethod<void, LogType, ManagedObject*, Object*>("Log")
                                       .AbstractMethod<void, LogType, String*, ArrayOf<ManagedObject*>>("LogFormat")
                                       .Get();
    DefineClass<DebugLogHandler>(image, "VivovEngine", "DebugLogHandler").Implements(handlerInterface);
    DefineClass<ScriptLogger>(image, "VivovEngine", "ScriptLogger")
        .Implements(loggerInterface)
        .Implements(handlerInterface)
        .Field("handler", &ScriptLogger::handler)
        .Field("enabled", &ScriptLogger::enabled)
        .Field("filterType", &ScriptLogger::filterType);
    Class* debug = DefineStubClass(image, "VivovEngine", "Debug", GetCorlibClasses().object);
    using LogFn = void (*)(ManagedObject*);
    using LogContextFn = void (*)(ManagedObject*, Object*);
    using LogExceptionFn = void (*)(Exception*);
    Detail::AddCallable(debug, "Log", static_cast<LogFn>(&Debug::Log), kMethodPublic | kMethodStatic);
    Detail::AddCallable(debug, "Log", static_cast<LogContextFn>(&Debug::Log), kMethodPublic | kMethodStatic);
    Detail::AddCallable(debug, "LogWarning", static_cast<LogFn>(&Debug::LogWarning), kMethodPublic | kMethodStatic);
    Detail::AddCallable(debug, "LogError", static_cast<LogFn>(&Debug::LogError), kMethodPublic | kMethodStatic);
    Detail::AddCallable(debug, "LogException", static_cast<LogExceptionFn>(&Debug::LogException),
                        kMethodPublic | kMethodStatic);

    DefineClass<VivovException>(image, "VivovEngine", "VivovException");
    DefineClass<UnsetReferenceException>(image, "VivovEngine", "UnsetReferenceException");
    DefineClass<VivovLogWriter>(image, "VivovEngine", "VivovLogWriter");
    Class* initializer = DefineStubClass(image, "VivovEngine", "ClassLibraryInitializer", GetCorlibClasses().object);
    Detail::AddCallable(initializer, "Init", &ClassLibraryInitializerInit, kMethodPublic | kMethodStatic);
    Class* handler = DefineStubClass(image, "VivovEngine", "UnhandledExceptionHandler", GetCorlibClasses().object);
    Detail::AddCallable(handler, "RegisterUECatcher", &UnhandledExceptionHandler::RegisterUECatcher,
                        kMethodPublic | kMethodStatic);
    Detail::AddCallable(handler, "OnUnhandledException", &UnhandledExceptionHandler::OnUnhandledException,
                        kMethodPrivate | kMethodStatic);
    Class* stackTrace = DefineStubClass(image, "VivovEngine", "StackTraceUtility", GetCorlibClasses().object);
    Detail::AddCallable(stackTrace, "ExtractStackTrace", &StackTraceUtility::ExtractStackTrace,
                        kMethodPublic | kMethodStatic);
    Detail::AddCallable(stackTrace, "ExtractStringFromExceptionInternal",
                        &StackTraceUtility::ExtractStringFromExceptionInternal, kMethodPublic | kMethodStatic);
    Detail::AddCallable(stackTrace, "SetProjectFolder", &StackTraceUtility::SetProjectFolder,
                        kMethodPublic | kMethodStatic);

    DefineClass<Assertions::AssertionFailedException>(image, "VivovEngine.Assertions", "AssertionFailedException")
        .Field("m_UserMessage", &Assertions::AssertionFailedException::m_UserMessage, kFieldPrivate);
    DefineStubClass(image, "VivovEngine.Assertions", "AssertionChecks", GetCorlibClasses().object);
}

void RegisterSmallTypes(Image* image)
{
    // Script classes that want the two serialization callbacks implement this interface; its
    // classes are registered before the bridge's stand-ins, so it has to exist here already.
    DefineInterface(image, "VivovEngine", "ISerializationCallbackReceiver")
        .AbstractMethod<void>("OnBeforeSerialize")
        .AbstractMethod<void>("OnAfterDeserialize");
    DefineClass<ValueRangeAttribute>(image, "VivovEngine", "ValueRangeAttribute")
        .Field("min", &ValueRangeAttribute::min)
        .Field("max", &ValueRangeAttribute::max);
    DefineClass<RequiredComponentAttribute>(image, "VivovEngine", "RequiredComponentAttribute")
        .Field("m_Type0", &RequiredComponentAttribute::m_Type0)
        .Field("m_Type1", &RequiredComponentAttribute::m_Type1)
        .Field("m_Type2", &RequiredComponentAttribute::m_Type2);
    DefineStubClass(image, "VivovEngine", "Mathf", GetCorlibClasses().object);
    DefineStubClass(image, "VivovEngine", "Random", GetCorlibClasses().object);
    DefineStubClass(image, "VivovEngine", "SystemClock", GetCorlibClasses().object);
}

void RegisterDomainTypes()
{
    Image* corlib = CreateImage(GetCorlibImage()->GetName());
    if (corlib->FindClass("System", "UnhandledExceptionEventArgs") == nullptr)
        DefineClass<UnhandledExceptionEventArgs>(corlib, "System", "UnhandledExceptionEventArgs")
            .Field("_exception", &UnhandledExceptionEventArgs::m_Exception, kFieldPrivate)
            .Field("_isTerminating", &UnhandledExceptionEventArgs::m_IsTerminating, kFieldPrivate);
}
} // namespace

void RegisterEngineApiClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        InitializeRuntime();
        Image* image = CreateImage(kCoreModuleAssembly);
        if (image->FindClass("VivovEngine", "Object") != nullptr)
        {
            LogMessage(LogLevel::Error,
                       "The engine API classes must be registered before the core module's stand-in classes.");
            return;
        }
        RegisterDomainTypes();
        RegisterValueTypes(image);
        RegisterObject(image);
        RegisterLogging(image);
        RegisterSmallTypes(image);
        RegisterEngineObjectClasses(image);
        RegisterAudioClasses();
        RegisterVideoClasses();
    });
}

} // namespace VivovEngine
