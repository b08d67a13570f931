#include "Runtime/Mono/tests/startup/ScriptComponentTestStartup.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/support/TestStartup.h"

void StartScriptComponentTestEngine()
{
    TestStartup startup;
    startup.setMainThread = true;
    startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit};
    startup.jobWorkers = 1;
    startup.bindClasses = [] {
        BindGameObjectClasses();
        BindTransformClasses();
        BindRectTransformClasses();
        BindTagManagerClass();
        BindInputManagerClass();
        BindBehaviourClasses();
        BindDelayedCallManagerClass();
        BindScriptingNativeClasses();
        BindMonoClasses();
    };
    startup.buildMessageSupportTable = true;
    StartTestEngine(startup);
    CreateTestTagManager();
}
