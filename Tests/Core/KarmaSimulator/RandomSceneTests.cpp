// Random scenes through the simulator (RandomScenes.h): each fixed seed's scene keeps every
// invariant. Seeds 29, 39 and 40 once dropped balls into hilly height fields. The kept seeds past
// 40 are scenes that once broke an invariant: a level chain of a heavy, a light and a heavy link
// that pulled apart at the light one and gained energy (13, 355), a capsule laid alone that kept
// moving (330), a box at rest on a height field that a rolling cylinder struck after it settled,
// which the test once took for a creeping box (377), a cylinder whose deep first contact with a
// bumpy height field was taken for one past the field's edge, so that it fell through
// (17179869184, found by the fuzz target), level chains of hinges or rods whose light links
// heavy ones of 600 to 900 whipped round, so that the correction of their joints' error gained
// energy each swing (950, and 288239167950290943, 48415340966117376, 5201487619491982848 and
// 4179479001246398209, found by the fuzz target), bodies on a soup of fine squares that the
// mesh's first few contacts held up on one side only, so that they rocked and crept (hulls laid
// at rest on spacings of 0.3 to 0.5: 18446471592394358784 and 576460752303489057, found by the
// fuzz target) or were pressed through it under a ball 67 times as heavy (345), and light bodies
// squeezed out from under ones 150 to 1,500 times as heavy, as plain physics squeezes them out,
// and flung past the edge of the box they stood on (1231) or pressed through a soup (2978,
// 4612), which the test once took for faults of their own, a ball at rest over a vertex of a
// coarse soup that a capsule rolling past struck from further off than the test took a capsule
// to reach (2251799816044751, found by the fuzz target), and a ball come to rest on the flat top
// of a lighter composite, over the seam of its two boxes, which rolls off it as plain physics
// rolls it off the same body and off a single box of its size (4857), a light capsule stacked
// on a box 150 times as heavy, lying across its top with both ends past the top's edges, that
// rocked from edge to edge on the one point the library gives a capsule there, walked off along
// its axis and crept on once it leant against the box (279274422468607, found by CI's fuzzing),
// and a short lying cylinder laid at rest along a line of a soup's grid, which the mesh's ray test
// missed between the line's two triangles at one end of the cylinder, so that, held at the other
// only, it turned onto its end (10878), a ball at rest over a vertex of a soup that a capsule
// 2,500 times as heavy rolled over (12832), and a flat box that a load 18 times its mass, landing
// on it in the step it bounced clear of a soup, drove more than half through the soup, which the
// mesh then pushed on through itself rather than back out (19359). Two scenes fuzzing found
// when a step gave the solver more turns for a load borne through contacts hold without it: a
// heavy cylinder at rest on a height field that crept (4107282860111830020) and a soup scene that
// gained energy (71214264324471069). A light capsule beside a capsule some 3,400 times as heavy
// on a hilly height field, which the heavy one rolled over and pressed down until its centre lay
// under the field's triangles, which then held it no more (71843413678473694, found by fuzzing).
// Three found by fuzzing on height fields, a cylinder
// (1125897004588673) and heavy capsules (4281202949) dropped a hair over the edges of cells and
// capsules and a composite over a coarse hilly field (3514645026), had contacts in the air over
// the field, where the slab that carries a lying cylinder or capsule on one triangle's plane
// reached out over a lower neighbour: they held the bodies up over the hills, and, appearing as
// a body rolled, pushed it out of ground it did not touch. All three also start partly inside a
// hill's side, and the solver's push out of it, the same as plain physics', took most of the
// energy they were seen to gain. A level chain of hinges of 36, 304, 26 and 475 beside a
// composite on a height field (39214) gains energy as it swings down and its joints stretch, as
// the same chain gains it by plain physics' iterative solver, which the test now allows. A seed
// that breaks an invariant is kept here once it is mended, and until then in an instantiation of
// its own named DISABLED_OpenFaults (run it with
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
    for (std::uint64_t seed : {330ull,
                               345ull,
                               355ull,
                               377ull,
                               950ull,
                               1231ull,
                               2978ull,
                               4612ull,
                               4857ull,
                               17179869184ull,
                               288239167950290943ull,
                               48415340966117376ull,
                               5201487619491982848ull,
                               4179479001246398209ull,
                               18446471592394358784ull,
                               576460752303489057ull,
                               2251799816044751ull,
                               279274422468607ull,
                               10878ull,
                               12832ull,
                               19359ull,
                               4107282860111830020ull,
                               71214264324471069ull,
                               71843413678473694ull,
                               1125897004588673ull,
                               4281202949ull,
                               3514645026ull,
                               39214ull})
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
// Open faults, found by a seed sweep over height fields once lying cylinders' and capsules'
// contacts were kept to where the field lies in their triangle's plane: a cylinder come to rest
// on a hillside that then creeps 0.05 (22468), and a contact 0.037 in the air near a heavy
// capsule (31526).
INSTANTIATE_TEST_SUITE_P(DISABLED_OpenFaults, RandomSceneTest, ::testing::Values(22468ull, 31526ull),
                         [](const auto& info) { return "seed" + std::to_string(info.param); });
} // namespace
