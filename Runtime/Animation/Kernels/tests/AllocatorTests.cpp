#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Animation/Kernels/Allocators.h"

using zizedez::memory::ChainedAllocator;
using zizedez::memory::InPlaceAllocator;

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST(ChainedAllocator, BumpsInsideOneBlockAndChainsWhenFull)
{
    ChainedAllocator alloc(4096, kMemAnimation);
    void* first = alloc.Allocate(100, 16);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Address(first) % 16, 0u);
    EXPECT_EQ(first, alloc.GetCurrentDataStart());
    EXPECT_EQ(alloc.GetCurrentCapacity(), 4096u);
    EXPECT_EQ(Address(alloc.Allocate(100, 16)), Address(first) + 112);

    // Fill to 4000 bytes of the block, then a request that does not fit opens a second block.
    alloc.Allocate(4000 - 212, 4);
    void* spill = alloc.Allocate(200, 4);
    EXPECT_EQ(alloc.GetBlockCount(), 2u);
    EXPECT_EQ(spill, alloc.GetCurrentDataStart());
    EXPECT_EQ(alloc.GetCurrentCapacity(), 4096u);

    // Single frees are ignored; Reset drops every block and the next request starts a new chain.
    uintptr_t position = alloc.GetPosition();
    alloc.Deallocate(spill);
    EXPECT_EQ(alloc.GetPosition(), position);
    alloc.Reset();
    EXPECT_EQ(alloc.GetBlockCount(), 0u);
    EXPECT_NE(alloc.Allocate(8, 8), nullptr);
    EXPECT_EQ(alloc.GetBlockCount(), 1u);
}

TEST(ChainedAllocator, LargeRequestsAndReservationsGetBlocksOfTheirSize)
{
    ChainedAllocator big(4096, kMemAnimation);
    ASSERT_NE(big.Allocate(5000, 16), nullptr);
    EXPECT_EQ(big.GetCurrentCapacity(), 5000u);

    ChainedAllocator reserved(4096, kMemAnimation);
    reserved.ReserveForSize(0);
    EXPECT_EQ(reserved.GetBlockCount(), 0u);
    reserved.ReserveForSize(2400);
    EXPECT_EQ(reserved.GetCurrentCapacity(), 2400u);
    void* all = reserved.Allocate(2400, 16);
    EXPECT_EQ(all, reserved.GetCurrentDataStart());
    EXPECT_EQ(reserved.GetBlockCount(), 1u);
}

TEST(InPlaceAllocator, AnswersNullOnceTheBufferIsFull)
{
    alignas(16) unsigned char buffer[64];
    InPlaceAllocator alloc(buffer, sizeof(buffer));
    EXPECT_EQ(alloc.Allocate(10, 1), buffer);
    EXPECT_EQ(alloc.Allocate(16, 16), buffer + 16);
    EXPECT_EQ(alloc.Allocate(33, 1), nullptr);
    EXPECT_EQ(alloc.Allocate(32, 1), buffer + 32);
    EXPECT_EQ(alloc.GetUsed(), 64u);
}
