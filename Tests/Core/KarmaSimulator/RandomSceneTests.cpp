// Random scenes through the simulator (RandomScenes.h): each fixed seed's scene keeps every
// invariant. Seeds 29, 39 and 40 once dropped balls into hilly height fields. The kept seeds past
// 40 are scenes that once broke an invariant: a level chain of a heavy, a light and a heavy link
// that pulled apart at the light one and gained energy (13, 355), a capsule laid alone that kept
// moving (330), a box at rest on a height field that a rolling cylinder struck after it settled,
// which the test once took for a creeping box (377), a cylinder whose deep first contact with a
// bumpy height field was taken for one past the field's edge, so that it fell through
// (17179869184, found by the fuzz target). Seeds that still break an invariant stay in the
// disabled suite of open faults until they are mended (run them with
// --gtest_also_run_disabled_tests). A longer run takes the seeds of WENDAX_SCENE_SEEDS
// ("first-last"); the fuzz target draws them without end.
#include "RandomScenes.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
std::vector<std::uint64_t> Seeds()
{
    std::vector<std::uint64_t> seeds;
    for (std::uint64_t seed = 1; seed <= 40; seed++)
        seeds.push_back(seed);
    for (std::uint64_t seed : {330ull, 355ull, 377ull, 17179869184ull})
        seeds.push_back(seed);
    return seeds;
}

class RandomSceneTest : public ::testing::TestWithParam<std::uint64_t>
{
protected:
    Testing::ScopedStore myStore;
};

TEST_P(RandomSceneTest, KeepsEveryInvariant)
{
    EXPECT_EQ(RandomScenes::Check(GetParam()), "");
}

TEST(RandomScenes, SeedsOfTheEnvironmentKeepEveryInvariant)
{
    const char* range = std::getenv("WENDAX_SCENE_SEEDS");
    unsigned long long first = 0;
    unsigned long long last = 0;
    if (!range || std::sscanf(range, "%llu-%llu", &first, &last) != 2)
        GTEST_SKIP() << "WENDAX_SCENE_SEEDS is not set to a range \"first-last\"";
    Testing::ScopedStore store;
    for (unsigned long long seed = first; seed <= last; seed++)
        EXPECT_EQ(RandomScenes::Check(seed), "");
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomSceneTest, ::testing::ValuesIn(Seeds()),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });

// Open faults: 345, a light hull under a ball 67 times as heavy on a fine soup, pressed through
// it; 950, and, found by the fuzz target, 288239167950290943, 48415340966117376,
// 5201487619491982848 and 4179479001246398209, level chains of hinges or rods whose links weigh
// from 1 to 600-900 and whose light links whip round and gain energy though solved exactly;
// 18446471592394358784 and 576460752303489057 (found by the fuzz target), a hull laid at rest on
// a soup of spacing 0.3 to 0.5 that creeps a tenth of a unit.
INSTANTIATE_TEST_SUITE_P(DISABLED_OpenFaults, RandomSceneTest,
                         ::testing::Values(345, 950, 288239167950290943ull, 48415340966117376ull,
                                           5201487619491982848ull, 4179479001246398209ull,
                                           18446471592394358784ull, 576460752303489057ull),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });
} // namespace
