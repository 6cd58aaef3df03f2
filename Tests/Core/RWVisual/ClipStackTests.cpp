/*
 * Checks how areas given relative to their parent become clips and origins on the screen, and how
 * a quad is cut to the clip on top. Pushes and pops work on two stacks held by the context, so
 * pops must mirror the pushes to bring the earlier clip back.
 */
#include "Core/RWVisual/UIContext.h"
#include "RecordingContext.h"

#include <gtest/gtest.h>

TEST(ClipStack, IntersectionsClampAtZero)
{
    // Rectangles that do not meet keep the larger left and top but get size 0, not a negative one:
    // 10 - 20 becomes 0.
    struct Case
    {
        UIRect a, b, expected;
    } cases[] = {
        {{0, 0, 100, 100}, {50, 50, 100, 100}, {50, 50, 50, 50}},
        {{0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {{0, 0, 10, 10}, {20, 20, 5, 5}, {20, 20, 0, 0}},
        {{0, 0, 10, 10}, {-5, 5, 10, 100}, {0, 5, 5, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIClipStack::Intersect(c.a, c.b), c.expected);
}

TEST(ClipStack, AreasNestOriginsAndClips)
{
    RecordingContext context;
    ASSERT_EQ(context.GetClipStack().size(), 1u);
    ASSERT_EQ(context.GetOriginStack().size(), 1u);
    UIClipStack::PushArea(&context, {100, 100, 200, 200});
    // Its origin is 100 + 150 and 100 - 20. The part above the parent is cut, leaving 80 of the
    // height, and the parent's right edge at 300 leaves 50 of the width.
    UIClipStack::PushArea(&context, {150, -20, 100, 100});
    EXPECT_EQ(context.GetTopClip(), (UIRect{250, 100, 50, 80}));
    EXPECT_EQ(context.GetTopOrigin().x, 250.0f);
    EXPECT_EQ(context.GetTopOrigin().y, 80.0f);
    UIClipStack::PushOffset(&context, 5, 6);
    EXPECT_EQ(context.GetTopOrigin().x, 255.0f);
    // An offset moves the origin only and pushes no clip.
    EXPECT_EQ(context.GetClipStack().size(), 3u);
    UIClipStack::PopOffset(&context);
    UIClipStack::PopArea(&context);
    UIClipStack::PopArea(&context);
    EXPECT_EQ(context.GetTopClip(), (UIRect{0, 0, 800, 600}));
    UIClipStack::SetScreenArea(&context, {0, 0, 1024, 768});
    EXPECT_EQ(context.GetClipStack().front(), (UIRect{0, 0, 1024, 768}));
}

TEST(ClipStack, QuadsShowOnlyTheirVisiblePartWithItsTexture)
{
    RecordingContext context;
    UIClipStack::PushArea(&context, {0, 0, 100, 100});
    UIQuad quad;
    quad.SetTextureRect({0, 0, 1, 1}, false);
    VisibleQuad visible;
    // Spans x 50 to 150 and is cut at 100, so u ends at 0.5.
    quad.myArea = {50, 0, 100, 40};
    ASSERT_TRUE(ClipQuad(context, quad, visible));
    EXPECT_EQ(visible.left, 50.0f);
    EXPECT_EQ(visible.right, 100.0f);
    EXPECT_FLOAT_EQ(visible.u0, 0.0f);
    EXPECT_FLOAT_EQ(visible.u1, 0.5f);
    EXPECT_FLOAT_EQ(visible.v1, 1.0f);
    for (const UIRect area : {UIRect{150, 0, 10, 10}, UIRect{10, 10, 0, 10}, UIRect{10, 10, 10, -1}})
    {
        quad.myArea = area;
        EXPECT_FALSE(ClipQuad(context, quad, visible)) << area.x << " " << area.width;
    }
}
