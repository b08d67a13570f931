#include <gtest/gtest.h>

#include <cstring>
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

// The service keeps its own copy of every name: callers may record from buffers they reuse, and
// names of any length (none, many thousands of bytes, enough of them to fill several storage
// blocks) stay found with their last function.
TEST(ZirovCompilerService, KeepsItsOwnCopiesOfNamesOfAnyLength)
{
    GetMemoryManager().InitializeMainThread();
    ZirovCompilerService service;
    std::vector<std::string> names = {"", "x", std::string(70000, 'L') + "ong", std::string(40000, 'M')};
    for (int i = 0; i < 3000; ++i)
        names.push_back("VivovEngine.Generated" + std::to_string(i) + "::Call_with_a_name_long_enough");
    char buffer[128];
    for (const std::string& n : names)
    {
        // Short names go through one reused buffer, overwritten after each call.
        if (n.size() < sizeof(buffer))
        {
            std::memcpy(buffer, n.c_str(), n.size() + 1);
            service.RecordFunction(buffer, reinterpret_cast<const void*>(&FunctionA));
            std::memset(buffer, '#', sizeof(buffer) - 1);
            buffer[sizeof(buffer) - 1] = 0;
        }
        else
            service.RecordFunction(n.c_str(), reinterpret_cast<const void*>(&FunctionA));
    }
    service.RecordFunction("x", reinterpret_cast<const void*>(&FunctionB));
    EXPECT_EQ(service.GetNameTable().size(), names.size() + 1); // and "zirov_abort"
    for (const std::string& n : names)
        EXPECT_EQ(service.FindFunction(n.c_str()), reinterpret_cast<const void*>(n == "x" ? &FunctionB : &FunctionA)) << n.substr(0, 40);
    EXPECT_EQ(service.FindFunction(buffer), nullptr);
    EXPECT_EQ(service.FindFunction("VivovEngine.Generated3000::Call_with_a_name_long_enough"), nullptr);
}
