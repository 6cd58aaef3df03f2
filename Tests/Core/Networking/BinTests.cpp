/*
 * Checks how Bin grows, keeps and cuts its block of bytes, with Contents turning the used part
 * into a string for comparison.
 */
#include "Core/Networking/Bin.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string Contents(const Bin& bin)
{
    return std::string(reinterpret_cast<const char*>(bin.GetData()), bin.GetLength());
}
} // namespace

TEST(BinTest, NewBinIsEmptyWithoutABlock)
{
    Bin bin;
    EXPECT_EQ(bin.GetLength(), 0);
    EXPECT_EQ(bin.GetCapacity(), 0);
    EXPECT_EQ(bin.GetData(), nullptr);
    bin.Append("x", 0);
    EXPECT_EQ(bin.GetData(), nullptr) << "appending nothing makes no block";
}

TEST(BinTest, AppendGrowsExactlyAndKeepsZeroBytes)
{
    Bin bin;
    // The length is passed along, so the zero byte counts as data.
    bin.Append("a\0b", 3);
    EXPECT_EQ(bin.GetCapacity(), 3);
    bin.Append("\0", 1);
    EXPECT_EQ(bin.GetCapacity(), 4);
    EXPECT_EQ(Contents(bin), std::string("a\0b\0", 4));
}

TEST(BinTest, ReserveKeepsOrCutsTheLeadingBytes)
{
    Bin bin;
    bin.Append("abcdef", 6);
    bin.Reserve(10);
    EXPECT_EQ(Contents(bin), "abcdef");
    for (int i = 6; i < 10; ++i)
        EXPECT_EQ(bin.GetData()[i], 0) << "zero-filled beyond the length";
    // The block has room for ten bytes and holds six, so two more must leave the pointer
    // unchanged.
    const std::uint8_t* block = bin.GetData();
    bin.Append("gh", 2);
    EXPECT_EQ(bin.GetData(), block) << "an append that fits does not reallocate";

    // Reserving less than the length drops the tail.
    bin.Reserve(3);
    EXPECT_EQ(bin.GetLength(), 3);
    EXPECT_EQ(Contents(bin), "abc");
}
