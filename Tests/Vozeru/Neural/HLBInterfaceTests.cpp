/*
 * Checks how a brain, made alone without a net, hands out group ids, picks its action, accepts a
 * target and stores variables. Each test or table row starts from a fresh brain, so ids count from
 * 0 again.
 */
#include "Vozeru/Neural/HLBInterface.h"

#include <gtest/gtest.h>

#include <limits>

TEST(HLBInterfaceTest, GroupsGetIdsInOrderOfFirstUse)
{
    HLBInterface brain;
    EXPECT_EQ(0, brain.GetGroupId("General"));
    EXPECT_EQ(1, brain.GetGroupId("walk"));
    EXPECT_EQ(2, brain.GetGroupId("eat"));
    EXPECT_EQ(1, brain.GetGroupId("walk"));
    EXPECT_EQ(3, brain.GetGroupId("general")) << "names are case-sensitive";
    EXPECT_EQ(4, brain.GetGroupId("")) << "the empty name is a name too";

    EXPECT_EQ("General", brain.GetGroupName(0));
    EXPECT_EQ("eat", brain.GetGroupName(2)) << "sorts before General";
    EXPECT_EQ("general", brain.GetGroupName(3));
    EXPECT_EQ("", brain.GetGroupName(5));
    // Ids 0 to 4 are in use here, so 5 and -1 lie just outside on either side.
    EXPECT_EQ("", brain.GetGroupName(-1));
}

TEST(HLBInterfaceTest, ActionIsOnlyEverAGroup)
{
    HLBInterface brain;
    EXPECT_EQ(0, brain.GetAction());
    brain.SetAction("walk");
    EXPECT_EQ(0, brain.GetAction()) << "not a group";
    EXPECT_EQ("", brain.GetGroupName(1)) << "and none was made";
    // Asking for an id is what makes the group; SetAction only looks names up.
    brain.GetGroupId("walk");
    brain.GetGroupId("eat");
    brain.SetAction("eat");
    EXPECT_EQ(2, brain.GetAction());
    brain.SetAction("sleep");
    EXPECT_EQ(2, brain.GetAction()) << "an unknown name leaves the action";
    brain.SetAction("General");
    EXPECT_EQ(0, brain.GetAction());
}

TEST(HLBInterfaceTest, TargetNeedsOneFinitePositionComponent)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row
    {
        Vector position;
        bool accepted;
    };
    // One finite component is enough: (inf, nan, 0) passes by its 0, while (inf, -inf, nan) has
    // none.
    const Row table[] = {
        {Vector(1, 2, 3), true},     {Vector(nan, 3, nan), true},    {Vector(nan, nan, -4), true},
        {Vector(inf, nan, 0), true}, {Vector(nan, nan, nan), false}, {Vector(inf, -inf, nan), false},
    };
    for (const Row& row : table)
    {
        HLBInterface brain;
        EXPECT_EQ(Spot(), brain.GetTarget());
        const Spot target(Vector(2, 2, 2), row.position, Quatn(0, 1, 0, 0));
        brain.SetTargetPosition(target);
        const Spot& now = brain.GetTarget();
        if (row.accepted)
        {
            // The position is not compared, since a NaN in it would not equal even itself.
            EXPECT_EQ(target.scale, now.scale);
            EXPECT_EQ(target.rotation, now.rotation);
        }
        else
        {
            EXPECT_EQ(Spot(), now);
        }
    }
}

TEST(HLBInterfaceTest, Variables)
{
    HLBInterface brain;
    // The starting 7.0 shows that a failed lookup leaves the caller's value untouched.
    double value = 7.0;
    EXPECT_FALSE(brain.GetVariable("speed", value));
    EXPECT_EQ(7.0, value);
    brain.SetVariable("speed", 0.5);
    brain.SetVariable("speed", 0.25);
    brain.SetVariable("Speed", 1.0);
    EXPECT_TRUE(brain.GetVariable("speed", value));
    EXPECT_EQ(0.25, value);
    // Setting "speed" twice overwrites it, and "Speed" is a separate name, which makes two.
    EXPECT_EQ(2u, brain.GetVariables().size());
}
