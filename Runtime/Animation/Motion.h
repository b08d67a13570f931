#pragma once
// The base of everything an animator state can play (clips, blend trees): it keeps the objects that
// use it, tells them when it changes or goes away, and lets users that cache data built from it
// register to hear when that data is cleared.

#include <cstdint>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

class MessageIdentifier;

class Motion : public NamedObject
{
    DECLARE_NATIVE_CLASS(Motion, NamedObject, Motion)
public:
    explicit Motion(MemLabelId label) : NamedObject(label) {}
    ~Motion() override = default;

    virtual float GetLength() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsLegacy() const = 0;
    // The clips this motion plays, by instance ID.
    virtual std::vector<int32_t> GetAnimationClips() const = 0;

    // ---- users ----
    void AddObjectUser(Object& user);
    void RemoveObjectUser(Object& user);
    size_t GetObjectUserCount() const { return m_Users.size(); }
    // Sends the message to every user that handles it, over a copy of the list (a user may let go
    // of the motion meanwhile); users that no longer exist are dropped.
    void NotifyObjectUsers(const MessageIdentifier& message);

    // ---- holders of data built from this motion ----
    typedef void (*AnimationSetHolderCallback)(void* userData, int32_t code);
    void AddAnimationSetHolder(AnimationSetHolderCallback callback, void* userData);
    void RemoveAnimationSetHolder(AnimationSetHolderCallback callback, void* userData);
    // Calls every holder with the code, over a copy of the set (a holder may unregister itself).
    void NotifyAnimationSetHolders(int32_t code);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    // User list and holder set emptied.
    void ReleaseBeforeDestroy();

private:
    struct Holder
    {
        AnimationSetHolderCallback callback;
        void* userData;
    };
    std::vector<int32_t> m_Users;
    std::vector<Holder> m_Holders;
};
