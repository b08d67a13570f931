#pragma once
// Subscribers to an animation asset (a clip or a controller) that cache data built from it. Each
// subscriber owns a `MotionUserRecord`; the asset's `MotionUserList` points at the records, tells them
// when the derived data is thrown away (code 0) and when the asset goes away (code 1).

#include <cstdint>

#include "Runtime/Utilities/dynamic_array.h"

class MotionUserList;

class MotionUserRecord
{
public:
    typedef void (*Callback)(void* userData, int32_t code);
    enum : int32_t
    {
        kDataCleared = 0,
        kOwnerGone = 1,
    };

    MotionUserRecord() = default;
    // A record registered in a list; a null list leaves it unsubscribed.
    MotionUserRecord(MotionUserList* list, void* userData, Callback callback);
    MotionUserRecord(const MotionUserRecord& other);
    // Copying moves this record into the other's list (it leaves its own first).
    MotionUserRecord& operator=(const MotionUserRecord& other);
    ~MotionUserRecord() { Detach(); }

    // List, user data and callback become null (the list is not told).
    void Clear();
    // Leaves the list it is in, if any; the record keeps its callback and user data.
    void Detach();
    void Call(int32_t code) const;

    MotionUserList* GetList() const { return m_List; }
    void* GetUserData() const { return m_UserData; }
    Callback GetCallback() const { return m_Callback; }

private:
    friend class MotionUserList;
    MotionUserList* m_List = nullptr;
    void* m_UserData = nullptr;
    Callback m_Callback = nullptr;
};

class MotionUserList
{
public:
    MotionUserList();
    // Records still registered are cut loose without a call, so none keeps pointing at a list that no
    // longer exists.
    ~MotionUserList();
    MotionUserList(const MotionUserList&) = delete;
    MotionUserList& operator=(const MotionUserList&) = delete;

    void AddUser(MotionUserRecord& record);
    // Removes the first entry of the record, keeping the order of the rest; an absent record is ignored.
    void RemoveUser(MotionUserRecord& record);
    // Calls every user with `code`, over a copy of the list taken at the start: users added meanwhile
    // wait for the next pass, users that left meanwhile are not called (their record may be gone).
    void NotifyUsers(int32_t code);
    // Tells every user the asset goes away and unsubscribes them; the list is empty afterwards.
    void ReleaseUsers();

    size_t GetUserCount() const { return m_Users.size(); }
    bool Contains(const MotionUserRecord& record) const;

private:
    dynamic_array<MotionUserRecord*> m_Users;
};
