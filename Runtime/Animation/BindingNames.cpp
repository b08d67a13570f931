#include "Runtime/Animation/BindingNames.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Runtime/Utilities/Hash.h"

namespace
{
const char* const kHumanBones[25] = {"Hips", "LeftUpperLeg", "RightUpperLeg", "LeftLowerLeg", "RightLowerLeg", "LeftFoot",
                                     "RightFoot", "Spine", "Chest", "UpperChest", "Neck", "Head", "LeftShoulder",
                                     "RightShoulder", "LeftUpperArm", "RightUpperArm", "LeftLowerArm", "RightLowerArm",
                                     "LeftHand", "RightHand", "LeftToes", "RightToes", "LeftEye", "RightEye", "Jaw"};

const char* const kMuscles[55] = {
    "Spine Front-Back", "Spine Left-Right", "Spine Twist Left-Right", "Chest Front-Back", "Chest Left-Right",
    "Chest Twist Left-Right", "UpperChest Front-Back", "UpperChest Left-Right", "UpperChest Twist Left-Right",
    "Neck Nod Down-Up", "Neck Tilt Left-Right", "Neck Turn Left-Right", "Head Nod Down-Up", "Head Tilt Left-Right",
    "Head Turn Left-Right", "Left Eye Down-Up", "Left Eye In-Out", "Right Eye Down-Up", "Right Eye In-Out", "Jaw Close",
    "Jaw Left-Right", "Left Upper Leg Front-Back", "Left Upper Leg In-Out", "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch", "Left Lower Leg Twist In-Out", "Left Foot Up-Down", "Left Foot Twist In-Out",
    "Left Toes Up-Down", "Right Upper Leg Front-Back", "Right Upper Leg In-Out", "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch", "Right Lower Leg Twist In-Out", "Right Foot Up-Down", "Right Foot Twist In-Out",
    "Right Toes Up-Down", "Left Shoulder Down-Up", "Left Shoulder Front-Back", "Left Arm Down-Up", "Left Arm Front-Back",
    "Left Arm Twist In-Out", "Left Forearm Stretch", "Left Forearm Twist In-Out", "Left Hand Down-Up", "Left Hand In-Out",
    "Right Shoulder Down-Up", "Right Shoulder Front-Back", "Right Arm Down-Up", "Right Arm Front-Back",
    "Right Arm Twist In-Out", "Right Forearm Stretch", "Right Forearm Twist In-Out", "Right Hand Down-Up",
    "Right Hand In-Out"};

const char* const kFingers[5] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMuscles[4] = {"1 Stretched", "Spread", "2 Stretched", "3 Stretched"};
const int32_t kGoalBones[4] = {5, 6, 18, 19};
const int32_t kTDoFBones[21] = {7, 8, 9, 10, 11, 1, 3, 5, 20, 2, 4, 6, 21, 12, 14, 16, 18, 13, 15, 17, 19};

struct BindingNameTable
{
    std::vector<core::string> names;
    std::vector<std::pair<uint32_t, uint32_t> > byCRC; // (crc, entry)

    BindingNameTable()
    {
        auto add = [this](const std::string& n) { names.emplace_back(n.c_str()); };
        for (const char* n : {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w", "RootT.x",
                              "RootT.y", "RootT.z", "RootQ.x", "RootQ.y", "RootQ.z", "RootQ.w"})
            add(n);
        for (int32_t bone : kGoalBones)
        {
            for (const char* c : {".x", ".y", ".z"})
                add(std::string(kHumanBones[bone]) + "T" + c);
            for (const char* c : {".x", ".y", ".z", ".w"})
                add(std::string(kHumanBones[bone]) + "Q" + c);
        }
        for (const char* m : kMuscles)
            add(m);
        for (const char* hand : {"LeftHand.", "RightHand."})
            for (const char* finger : kFingers)
                for (const char* muscle : kFingerMuscles)
                    add(std::string(hand) + finger + "." + muscle);
        for (int32_t bone : kTDoFBones)
            for (const char* c : {".x", ".y", ".z"})
                add(std::string(kHumanBones[bone]) + "TDOF" + c);
        for (uint32_t i = 0; i < names.size(); ++i)
            byCRC.emplace_back(ComputeCRC32(names[i].c_str(), names[i].size()), i);
        std::sort(byCRC.begin(), byCRC.end());
    }
};

const BindingNameTable& Table()
{
    static const BindingNameTable table;
    return table;
}
} // namespace

void BuildBindingNames()
{
    Table();
}

int32_t BindingIndexFromCRC(uint32_t crc)
{
    const auto& byCRC = Table().byCRC;
    auto it = std::lower_bound(byCRC.begin(), byCRC.end(), std::make_pair(crc, 0u));
    return it != byCRC.end() && it->first == crc ? static_cast<int32_t>(it->second) : -1;
}

const core::string& BindingName(int32_t index)
{
    return Table().names[static_cast<size_t>(index)];
}

const char* HumanBoneName(int32_t bone)
{
    return kHumanBones[bone];
}

const char* MuscleName(int32_t muscle)
{
    return kMuscles[muscle];
}

int32_t TDoFBone(int32_t k)
{
    return k >= 0 && k < 21 ? kTDoFBones[k] : -1;
}
