#include <gtest/gtest.h>

#include <cstdlib>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"
#include "Runtime/Utilities/StaticInit.h"

// The shutdown run frees the registries (with live objects' tables, placeholders and the message
// registry), and a second start-up builds them again. Run in a child process: it tears down what
// the other tests use.
TEST(StartupShutdown, CleanupsFreeTheRegistriesAndStartUpBuildsThemAgain)
{
    EXPECT_EXIT(
        {
            Object* kept = ProduceTest<TestTextAsset>();
            DeleteObject(kept);
            GetTypeRegistry().GetOrCreatePlaceholder(4242);
            StaticInitCallbacks::ExecuteCleanups();
            if (GetMessageRegistry() != nullptr || GetSupportedMessagesMaskCount() != 0 || HasTypeRegistry())
                std::exit(1);

            StaticInitCallbacks::ExecuteInitializations();
            if (GetMessageRegistry() == nullptr || GetMessageRegistry()->size() != 62 || !HasTypeRegistry())
                std::exit(2);
            RegisterAllClasses();
            GetTypeRegistry().InitializeTypeIndices();
            if (NativeType::MonoBehaviour.typeIndex != 34 || GetTypeRegistry().GetTypeCount() != 130)
                std::exit(3);
            Object* o = ProduceTest<TestTextAsset>();
            if (o == nullptr || InstanceIDMap::Find(o->GetInstanceID()) != o)
                std::exit(4);
            DeleteObject(o);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
