#include <gtest/gtest.h>

#include <string>
#include <vector>
#define XXH_INLINE_ALL
#include <xxhash.h>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/ZirovCompilerService.h"

namespace
{
std::vector<InternalCallObserver> g_Observers;
void FakeBridgeRegistrar(InternalCallObserver observer)
{
    g_Observers.push_back(observer);
}
// What the scripting bridge does for each internal call it registers.
void FakeBridgeAddInternalCall(const char* name, const void* function)
{
    for (InternalCallObserver o : g_Observers)
        o(name, function);
}
void FunctionA() {}
void FunctionB() {}
}

TEST(ZirovCompilerService, RecordsAbortAndEveryLaterInternalCall)
{
    GetMemoryManager().InitializeMainThread();
    SetInternalCallObserverRegistrar(&FakeBridgeRegistrar);
    RegisterZirovCompilerServiceStaticInit();
    ZirovCompilerService& service = GetZirovCompilerService();
    ASSERT_EQ(g_Observers.size(), 1u);

    EXPECT_EQ(service.FindFunction("zirov_abort"), reinterpret_cast<const void*>(&zirov_abort));
    FakeBridgeAddInternalCall("VivovEngine.Transform::get_position", reinterpret_cast<const void*>(&FunctionA));
    FakeBridgeAddInternalCall("VivovEngine.Time::get_time", reinterpret_cast<const void*>(&FunctionA));
    FakeBridgeAddInternalCall("VivovEngine.Time::get_time", reinterpret_cast<const void*>(&FunctionB));
    EXPECT_EQ(service.GetNameTable().size(), 3u);
    EXPECT_EQ(service.FindFunction("VivovEngine.Time::get_time"), reinterpret_cast<const void*>(&FunctionB));
    EXPECT_EQ(service.FindFunction("VivovEngine.Time::get_tim"), nullptr);
    SetInternalCallObserverRegistrar(nullptr);
}

TEST(ZirovCompilerService, NameHashIsSeededXXHash32)
{
    const core::string name("zirov_abort");
    EXPECT_EQ(ZirovNameHash()(name), XXH32("zirov_abort", 11, 0x8F37154B));
    EXPECT_NE(ZirovNameHash()(name), XXH32("zirov_abort", 11, 0));
}

TEST(ZirovCompilerService, DomainUnloadOnEmptyTableAllocatesNothing)
{
    EXPECT_TRUE(ZirovCompilerServiceSecondTableIsEmpty());
    ZirovCompilerServiceBeforeDomainUnload();
    EXPECT_TRUE(ZirovCompilerServiceSecondTableIsEmpty());
}
