#pragma once
// The bases of the engine's managers and the manager context: a fixed table of 24 slots, one per
// manager kind, through which project-wide managers (time, input, tags, ...) and the current scene's
// settings are found. The project-wide managers are loaded from the global-managers file at start.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/CoreString.h"

// Abstract base of every manager. Destroying a manager empties every context slot that holds it.
class GameManager : public Object
{
    DECLARE_NATIVE_CLASS(GameManager, Object, GameManager)
public:
    explicit GameManager(MemLabelId label) : Object(label) {}
    ~GameManager() override = default;

    // Whether the manager holds data of its own (the navigation settings answer for their mesh).
    virtual bool HasData() const { return true; }
    virtual void GameManagerHook0() {}
    virtual void GameManagerHook1() {}

    void CleanupBeforeDestroy() override { ReleaseFromManagerContext(); }
    // Clears every slot of the context that points at this manager.
    void ReleaseFromManagerContext();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// Project-wide managers derive from this.
class GlobalGameManager : public GameManager
{
    DECLARE_NATIVE_CLASS(GlobalGameManager, GameManager, GlobalGameManager)
public:
    explicit GlobalGameManager(MemLabelId label) : GameManager(label) {}
    ~GlobalGameManager() override = default;
    // The class name.
    const char* GetName() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// Per-scene settings derive from this.
class LevelGameManager : public GameManager
{
    DECLARE_NATIVE_CLASS(LevelGameManager, GameManager, LevelGameManager)
public:
    explicit LevelGameManager(MemLabelId label) : GameManager(label) {}
    ~LevelGameManager() override = default;
    const char* GetName() const override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

struct ManagerContext
{
    enum Slot : int
    {
        kPlayerSettings = 0,
        kInputManager = 1,
        kTagManager = 2,
        kAudioManager = 3,
        kScriptMapper = 4,
        kMonoManager = 5,
        kGraphicsSettings = 6,
        kTimeManager = 7,
        kDelayedCallManager = 8,
        kPhysicsManager = 9,
        kBuildSettings = 10,
        kQualitySettings = 11,
        kResourceManager = 12,
        kNavMeshProjectSettings = 13,
        kPhysics2DSettings = 14,
        kClusterInputManager = 15,
        kRuntimeInitializeOnLoadManager = 16,
        kVivovConnectSettings = 17,
        kStreamingManager = 18,
        kVFXManager = 19,
        kOcclusionCullingSettings = 20,
        kRenderSettings = 21,
        kLightmapSettings = 22,
        kNavMeshSettings = 23,
        kManagerCount = 24,
        // Slots 0-19 hold project-wide managers, stored at local identifier slot + 1.
        kGlobalManagerCount = 20,
    };

    Object* m_Managers[kManagerCount] = {};
    // The class a slot's manager must be or derive from; null when the class is not in this system.
    const TypeRecord* m_ManagerClasses[kManagerCount] = {};

    // Clears the managers and looks the expected classes up by name.
    static void Initialize();
    // The class name of a slot ("PlayerSettings", ...).
    static const char* GetSlotClassName(int slot);
};

ManagerContext& GetManagerContext();
Object* GetManagerFromContext(int slot);
Object* GetManagerPtrFromContext(int slot);
bool IsManagerContextSlotSet(int slot);
void SetManagerInContext(int slot, Object* manager);
Object* GetBuildSettings();

// Loads the six managers needed without graphics; empty text on success, else the error text.
core::string LoadBasicGlobalManagers(const char* globalManagersPath);
// Loads the managers of slots 0-19 whose mask bit is set, then the preload data and the rest of the
// asset file; empty text on success.
core::string LoadGlobalManagersAndPreload(const char* globalManagersPath, const char* assetsPath, uint32_t slotMask);

// The instance IDs of a preload data object's asset list; installed by the player (none by default).
typedef void (*PreloadDataAssetIDsFunc)(Object* preloadData, dynamic_array<int32_t>& instanceIDs);
void SetPreloadDataAssetIDsFunc(PreloadDataAssetIDsFunc func);

// True for the whole life of the player.
bool IsWorldPlaying();

// Name lookup with a mode: 1 asks for the case-insensitive search.
const TypeRecord* FindTypeByName(const char* name, int mode);
