#pragma once
// The base of everything an animator state can play (clips, blend trees): it keeps the objects that
// use it, tells them when it changes or goes away, and lets users that cache data built from it
// register to hear when that data is cleared.

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/MotionUserList.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/UsageList.h"

class MessageIdentifier;

class Motion : public NamedObject
{
    DECLARE_NATIVE_CLASS(Motion, NamedObject, Motion)
public:
    explicit Motion(MemLabelId label) : NamedObject(label), m_DependencyLinks(this) {}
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

    // ---- objects that use this motion (animators, controllers) ----
    // A user ties its own node into this list; the tie is cut from either side.
    UsageList& GetDependencyLinks() { return m_DependencyLinks; }
    // Sends the message, with this motion as argument, to every linked object that handles it;
    // handlers may tie or untie meanwhile.
    void NotifyObjectUsers(const MessageIdentifier& message);

    // ---- holders of data built from this motion ----
    // Subscribers own a record registered in this list; they hear code 0 when the motion's built data
    // is cleared and code 1 when the motion goes away (their record is reset then).
    MotionUserList& GetUserList() { return m_UserList; }
    typedef MotionUserRecord::Callback AnimationSetHolderCallback;
    // A holder by callback and user data: the motion keeps its record. Such holders are cut loose
    // without a call when the motion goes away (their owners let go of it before then).
    void AddAnimationSetHolder(AnimationSetHolderCallback callback, void* userData);
    void RemoveAnimationSetHolder(AnimationSetHolderCallback callback, void* userData);
    // Calls every holder with the code, over a copy of the list (a holder may unregister itself).
    void NotifyAnimationSetHolders(int32_t code);

    // Dependency links cut, every subscriber told the motion goes away.
    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    // Dependency links cut, the motion's own holder records cut loose, then every subscriber told the
    // motion goes away (code 1) and unsubscribed. Safe to run more than once.
    void ReleaseBeforeDestroy();

private:
    UsageList m_DependencyLinks;
    MotionUserList m_UserList;
    std::vector<std::unique_ptr<MotionUserRecord> > m_Holders;
};
