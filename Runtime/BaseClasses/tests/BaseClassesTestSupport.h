#pragma once
// Shared fixtures of the base-class tests: stand-in classes bound to concrete entries of the class
// table, a log capture, and the start-up the test environment performs once per process.

#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"

// A stand-in for a class whose real code lives in a later subsystem.
template<TypeRecord* Record, class Base>
class TestNative : public Base
{
public:
    explicit TestNative(MemLabelId label) : Base(label) {}
    static const TypeRecord* GetTypeStatic() { return Record; }
    const TypeRecord* GetTypeVirtual() const override { return Record; }
};

typedef TestNative<&NativeType::TextAsset, NamedObject> TestTextAsset;
typedef TestNative<&NativeType::Mesh, NamedObject> TestMesh;
typedef TestNative<&NativeType::PreloadData, NamedObject> TestPreloadData;
typedef TestNative<&NativeType::TimeManager, GlobalGameManager> TestTimeManager;
typedef TestNative<&NativeType::InputManager, GlobalGameManager> TestInputManager;
typedef TestNative<&NativeType::PlayerSettings, GlobalGameManager> TestPlayerSettings;
typedef TestNative<&NativeType::BuildSettings, GlobalGameManager> TestBuildSettings;
typedef TestNative<&NativeType::GraphicsSettings, GlobalGameManager> TestGraphicsSettings;
typedef TestNative<&NativeType::QualitySettings, GlobalGameManager> TestQualitySettings;
typedef TestNative<&NativeType::RuntimeInitializeOnLoadManager, GlobalGameManager> TestRuntimeInitializeOnLoadManager;
typedef TestNative<&NativeType::TagManager, GlobalGameManager> TestTagManager;
typedef TestNative<&NativeType::MonoManager, GlobalGameManager> TestMonoManager;
typedef TestNative<&NativeType::RenderSettings, LevelGameManager> TestRenderSettings;

template<class T>
T* ProduceTest()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Collects every log entry while alive (console output is silenced meanwhile).
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
    void Clear();
};

// The instance IDs drawn first in this process (before any test ran).
extern int32_t g_FirstRuntimeInstanceID;
extern int32_t g_SecondRuntimeInstanceID;
