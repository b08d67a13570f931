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

    // Object users dropped, every subscriber told the motion goes away.
    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

protected:
    // Object users dropped, the motion's own holder records cut loose, then every subscriber told the
    // motion goes away (code 1) and unsubscribed. Safe to run more than once.
    void ReleaseBeforeDestroy();

private:
    std::vector<int32_t> m_Users;
    MotionUserList m_UserList;
    std::vector<std::unique_ptr<MotionUserRecord> > m_Holders;
};
