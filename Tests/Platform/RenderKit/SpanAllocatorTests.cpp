#include "Platform/RenderKit/SpanAllocator.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace RenderKit;

namespace
{
// A step of a case: allocate count units and expect the span's first unit, or free the span of
// an earlier allocation (counted from 0) and expect the end that follows.
struct Step
{
    bool allocate;
    std::uint32_t value; // the count to allocate, or the allocation to free
    std::uint32_t expected;
};

Step Allocate(std::uint32_t count, std::uint32_t first)
{
    return {true, count, first};
}

Step Free(std::uint32_t allocation, std::uint32_t end)
{
    return {false, allocation, end};
}

struct Case
{
    const char* name;
    std::vector<Step> steps;
};

class SpanAllocation : public testing::TestWithParam<Case>
{
};

const Case kCases[] = {
    {"SpansFollowOneAnother", {Allocate(4, 0), Allocate(3, 4), Allocate(0, 0), Allocate(1, 7)}},
    {"AFreedSpanIsReusedAndSplit",
     {Allocate(4, 0), Allocate(6, 4), Allocate(2, 10), Free(0, 12), Allocate(3, 0), Allocate(1, 3),
      Allocate(2, 12)}},
    {"TheFirstGapLongEnoughIsTaken",
     {Allocate(2, 0), Allocate(1, 2), Allocate(5, 3), Allocate(1, 8), Free(0, 9), Free(2, 9), Allocate(4, 3),
      Allocate(2, 0), Allocate(1, 7)}},
    {"FreedNeighboursJoin",
     {Allocate(2, 0), Allocate(2, 2), Allocate(2, 4), Allocate(2, 6), Free(0, 8), Free(2, 8), Free(1, 8),
      Allocate(6, 0)}},
    {"FreeingTheLastSpanMovesTheEndBackOverTheGapsBeforeIt",
     {Allocate(2, 0), Allocate(2, 2), Allocate(2, 4), Free(1, 6), Free(2, 2), Allocate(3, 2), Free(0, 5),
      Free(3, 0)}},
    {"ASpanLongerThanEveryGapGoesToTheEnd",
     {Allocate(2, 0), Allocate(2, 2), Allocate(2, 4), Free(1, 6), Allocate(3, 6), Allocate(2, 2)}},
};

INSTANTIATE_TEST_SUITE_P(Cases, SpanAllocation, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.name); });
} // namespace

TEST_P(SpanAllocation, PlacesSpansAndMovesTheEnd)
{
    SpanAllocator allocator;
    std::vector<Span> spans;
    for (std::size_t i = 0; i < GetParam().steps.size(); i++)
    {
        const Step& step = GetParam().steps[i];
        if (step.allocate)
        {
            spans.push_back(allocator.Allocate(step.value));
            EXPECT_EQ(spans.back().count, step.value) << "step " << i;
            if (step.value > 0)
            {
                EXPECT_EQ(spans.back().first, step.expected) << "step " << i;
            }
        }
        else
        {
            allocator.Free(spans.at(step.value));
            EXPECT_EQ(allocator.GetEnd(), step.expected) << "step " << i;
        }
    }
}

// Many owners taking and giving back spans of many lengths: no two spans in use overlap, all
// lie below the end, and once all are given back the buffer is empty.
TEST(SpanAllocator, SpansInUseNeverOverlap)
{
    std::mt19937 random(15);
    SpanAllocator allocator;
    std::vector<Span> live;
    for (int round = 0; round < 3000; round++)
    {
        if (live.empty() || random() % 3 != 0)
            live.push_back(allocator.Allocate(1 + random() % 40));
        else
        {
            const std::size_t which = random() % live.size();
            allocator.Free(live[which]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(which));
        }
        std::vector<bool> used(allocator.GetEnd(), false);
        for (const Span& span : live)
        {
            ASSERT_LE(span.first + span.count, allocator.GetEnd()) << "round " << round;
            for (std::uint32_t unit = span.first; unit < span.first + span.count; unit++)
            {
                ASSERT_FALSE(used[unit]) << "unit " << unit << " twice in round " << round;
                used[unit] = true;
            }
        }
    }
    for (const Span& span : live)
        allocator.Free(span);
    EXPECT_EQ(allocator.GetEnd(), 0u);
    EXPECT_EQ(allocator.Allocate(5).first, 0u);
}
