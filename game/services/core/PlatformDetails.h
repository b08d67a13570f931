#pragma once
// The platform details service: one small record (a text, a flag, two points in time and, for an
// error, an error flag and text) obtained once per installation from a platform provider and kept
// in the preferences. Refresh hands a kept record to the listeners at once; without one the
// provider is asked (on this device the provider never answers; the simulated one answers with
// what Simulate gave it). Provider answers reach the service on the main thread through the
// main-thread queue. Main thread only, except MainThreadQueue::Enqueue.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Delegate.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/SmallTypes.h"

namespace GameServices
{
struct UnixTime
{
    // The epoch plus the seconds, in local time.
    static VivovEngine::DateTime FromUnixSeconds(int64_t seconds);
    // Whole seconds since the epoch (truncated towards zero).
    static int64_t ToUnixSeconds(VivovEngine::DateTime date);
};

class PlatformDetails : public Managed::ManagedObject
{
public:
    Managed::String* queryText = nullptr;
    bool flag = false;
    VivovEngine::DateTime firstTime{0};
    VivovEngine::DateTime secondTime{0};
    bool errorFlag = false;
    Managed::String* errorText = nullptr;

    static PlatformDetails* Create(Managed::String* queryText, bool flag, int64_t firstSeconds, int64_t secondSeconds);
    static PlatformDetails* CreateError(Managed::String* errorText, bool errorFlag);
    bool IsError() const { return errorText != nullptr && errorText->GetLength() > 0; }

    // Writes the four values and the stored mark under the prefix, then saves the preferences.
    static void Save(PlatformDetails* details, const char* prefix);
    // The kept record, or null unless the stored mark reads exactly 1. A time text that is not a
    // number raises the format error.
    static PlatformDetails* Load(const char* prefix);
    // Out of range: logged, the minimum date-time.
    static VivovEngine::DateTime SecondsToDate(int64_t seconds);
};

using DetailsCallback = Managed::DelegateOf<void(PlatformDetails*)>;

class DetailsProvider : public Managed::ManagedObject
{
public:
    virtual void Fetch(DetailsCallback* callback) = 0;
};

class NullDetailsProvider : public DetailsProvider
{
public:
    using Super = DetailsProvider;
    void Fetch(DetailsCallback*) override {}
};

class SimulatedDetailsProvider : public DetailsProvider
{
public:
    using Super = DetailsProvider;
    DetailsCallback* callback = nullptr;

    static SimulatedDetailsProvider* Instance;
    static PlatformDetails* pendingDetails;
    static SimulatedDetailsProvider* Create();
    // Stores the callback and answers at once with the pending details (which stay pending).
    void Fetch(DetailsCallback* callback) override;
    // A record of the text with both times now, to the waiting callback or kept as pending.
    static void Simulate(Managed::String* text);
};

// Runs queued actions on the main thread in its update step, in the order queued.
class MainThreadQueue : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    using Action = Managed::DelegateOf<void()>;

    static MainThreadQueue* Instance;
    Managed::List<Action*>* actions = nullptr;

    void Construct();
    // Requires an instance.
    static void Enqueue(Action* action);
    void Awake();
    void Update();
};

class PlatformDetailsService : public Managed::ManagedObject
{
public:
    PlatformDetails* details = nullptr;
    bool saveEnabled = true;
    DetailsCallback* DetailsChanged = nullptr;
    DetailsProvider* provider = nullptr;
    VivovEngine::GameObject* queueObject = nullptr;
    bool reportEnabled = false;

    static PlatformDetailsService* Instance;
    static constexpr const char* kPrefix = "PlatformDetails.";

    static PlatformDetailsService* Create();
    void add_DetailsChanged(DetailsCallback* handler);
    void remove_DetailsChanged(DetailsCallback* handler);
    void SetReportEnabled(bool value);
    // With a record: Apply without saving; without: Fetch.
    void Refresh();
    // Makes the provider (simulated on platform codes 0, 7 and 16) and the queue object once and
    // asks the provider; a fetch in progress or done is not repeated.
    void Fetch();
    void OnProviderResult(PlatformDetails* result);
    // Stores the record, reports it when reporting is on, tells the listeners, and keeps it in the
    // preferences when asked to and saving is enabled (never a simulated record).
    void Apply(PlatformDetails* result, bool save);
};

void RegisterPlatformDetailsClasses(Managed::Image* image);
} // namespace GameServices
