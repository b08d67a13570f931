// fuzz-deps: vivov_animation vivov_test_support
// Fuzz target for animator controller assets: layers, states, parameters and the ranges that say
// which state-machine behaviours belong to which state all come from an asset file, and the animator
// indexes its run state and its behaviour lists with them. Every byte sequence must read or be
// refused, and playing what was read must stay inside those lists.

#include "fuzz/AnimatorControllerFuzz.h"

#include <cmath>
#include <cstdarg>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "serialization/CachedReader.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/TypeTree.h"
#include "tests/support/TestStartup.h"

namespace
{
AnimatorController* NewFuzzController()
{
    auto* c = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    c->Reset();
    return c;
}

// Plays the controller the way scripts and the frame loop drive an animator.
void PlayFuzzController(AnimatorController& controller)
{
    const char* names[] = {"Transform", "Animator", nullptr};
    GameObject* go = CreateNamedGameObjectWithFlags("fuzz", true, 0, names);
    Animator* animator = go->QueryComponent<Animator>();
    animator->SetController(&controller);
    if (AnimatorControllerPlayable* p = animator->EnsureControllerPlayable())
    {
        const ControllerConstant& k = *controller.GetControllerConstant();
        for (const ControllerValueConstant& v : k.m_Values)
        {
            float f = 0.0f;
            int32_t i = 0;
            bool b = false;
            p->SetFloat(v.m_ID, 0.5f);
            p->SetInteger(v.m_ID, 3);
            p->SetBool(v.m_ID, true);
            p->SetTrigger(v.m_ID);
            p->GetFloat(v.m_ID, f);
            p->GetInteger(v.m_ID, i);
            p->GetBool(v.m_ID, b);
            p->ResetTrigger(v.m_ID);
            controller.GetNameFromHash(v.m_ID);
        }
        const int32_t layers = p->GetLayerCount();
        for (int32_t layer = -1; layer <= layers; ++layer)
        {
            p->SetLayerWeight(layer, 0.25f);
            p->GetLayerWeight(layer);
            AnimatorStateInfo info;
            p->GetCurrentStateInfo(layer, info);
            p->GetCurrentState(layer);
        }
        for (size_t layer = 0; layer < k.m_LayerArray.size(); ++layer)
        {
            controller.GetNameFromHash(k.m_LayerArray[layer].m_Binding);
            for (const ControllerStateConstant& s : k.m_LayerArray[layer].m_StateConstantArray)
            {
                p->CrossFade(s.m_NameID, 0.0f, -1, -INFINITY, 0.0f);
                p->CrossFade(s.m_FullPathID, 0.1f, static_cast<int32_t>(layer), 0.5f, 0.0f);
                animator->StatePass(0.02f);
            }
        }
        p->CrossFade(0, 0.0f, 0, 0.0f, 0.0f);
        animator->StatePass(1.0f);
    }
    DestroyWithoutChecks(go);
}

bool ControllerFuzzQuiet(int32_t, const char*, va_list)
{
    return false;
}
} // namespace

void StartAnimatorControllerFuzz()
{
    TestStartup startup;
    startup.setMainThread = true;
    startup.captureLog = false;
    startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
    startup.bindClasses = [] {
        BindGameObjectClasses();
        BindTransformClasses();
        BindBehaviourClasses();
        BindTagManagerClass();
        BindAnimatorClasses();
    };
    startup.buildMessageSupportTable = true;
    StartTestEngine(startup);
    CreateTestTagManager();
    SetConsoleHook(&ControllerFuzzQuiet);
}

bool AnimatorControllerFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    const uint8_t mode = data[0] % 2;
    ++data;
    --size;
    AnimatorController* controller = NewFuzzController();
    bool ok = false;
    if (mode == 0)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        ok = ReadObjectFromMemory(*controller, bytes, 0);
    }
    else
    {
        AnimatorController* sample = NewFuzzController();
        TypeTree tree;
        BuildObjectTypeTree(*sample, tree, 0);
        DestroyWithoutChecks(sample);
        MemoryCacheReader reader(data, size);
        ConvertingReadTransfer transfer;
        transfer.Setup(tree.Root(), 0, size, 0, kMemTempAlloc);
        transfer.BeginReading(&reader);
        TransferObject(*controller, transfer);
        transfer.FinishReading();
        ok = !transfer.DidReadFail();
    }
    controller->AwakeAfterLoad(0);
    PlayFuzzController(*controller);
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*controller, image, 0);
    DestroyWithoutChecks(controller);
    return ok;
}

std::vector<std::string> BuildAnimatorControllerFuzzSamples()
{
    AnimatorController* c = NewFuzzController();
    c->AwakeAfterLoad(0);
    c->SetName("Carrier");
    const int32_t base = c->AddLayer("Base Layer");
    c->AddState(base, "Idle");
    c->AddState(base, "Run", 1.5f);
    const int32_t upper = c->AddLayer("Upper");
    c->AddState(upper, "Wave", 0.5f);
    c->AddParameter("speed", kAnimatorParameterFloat, 0.25f);
    c->AddParameter("count", kAnimatorParameterInt, 0.0f, 2);
    c->AddParameter("grounded", kAnimatorParameterBool, 0.0f, 0, true);
    c->AddParameter("jump", kAnimatorParameterTrigger);
    // Behaviours that no longer exist still give ranges and indices to read.
    c->AddStateBehaviour(base, "Run", PPtr<MonoBehaviour>(123456));
    c->AddStateBehaviour(upper, "Wave", PPtr<MonoBehaviour>(123458));
    dynamic_array<uint8_t> image(kMemTempAlloc);
    WriteObjectToMemory(*c, image, 0);
    DestroyWithoutChecks(c);
    std::vector<std::string> samples;
    for (char mode : {0, 1})
    {
        std::string s(1, mode);
        s.append(reinterpret_cast<const char*>(image.data()), image.size());
        samples.push_back(s);
    }
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartAnimatorControllerFuzz();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AnimatorControllerFuzzOneInput(data, size);
    return 0;
}
#endif
