// Whole frames through the desktop: cameras drawing their scenes, lit, fogged and cleared
// as their settings say.
#include "Core/Geometry/MathsConstants.h"
#include "FrameFixture.h"

#include <set>

namespace
{
class Frames : public FrameSuite
{
protected:
    // A light shining along the direction, and a dim ambient one; answers the first's id.
    int Lights(const Vector& direction)
    {
        const int sun = myScene->CreateLight(1);
        Aim(sun, direction);
        const int ambient = myScene->CreateLight(0);
        const float dim[4] = {0.25f, 0.25f, 0.25f, 1.0f};
        myScene->SetLightColour(ambient, dim);
        return sun;
    }

    void Aim(int light, const Vector& direction)
    {
        Matrix placement;
        Vector at = direction;
        at.Normalise();
        Vector up(0.0f, 1.0f, 0.0f);
        if (std::fabs(at.Dot(up)) > 0.9f)
            up = Vector(1.0f, 0.0f, 0.0f);
        Vector right;
        right.Cross(up, at);
        right.Normalise();
        up.Cross(at, right);
        const Vector rows[3] = {right, up, at};
        for (int r = 0; r < 3; r++)
        {
            placement.m[r][0] = rows[r].x;
            placement.m[r][1] = rows[r].y;
            placement.m[r][2] = rows[r].z;
        }
        myScene->SetLightTransform(light, placement);
    }

    // The distinct colours of the pixels in a square around the centre of the view.
    std::set<std::tuple<int, int, int>> ColoursAroundCentre(int half)
    {
        std::set<std::tuple<int, int, int>> colours;
        for (int y = -half; y <= half; y += 2)
            for (int x = -half; x <= half; x += 2)
            {
                const Pixel p = InView(kViewWidth / 2 + x, kViewHeight / 2 + y);
                colours.insert({p.red / 8, p.green / 8, p.blue / 8});
            }
        return colours;
    }
};
} // namespace

TEST_F(Frames, ALitBoxShowsItsFacesInShadesInsideTheBackground)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 0), Vector(2, 2, 2), 1.0f, 0.6f, 0.2f);
    Quatn turn;
    turn.FromAxisAngle(Vector(0.0f, 1.0f, 0.0f), 0.6f);
    box->RotateTo(turn);
    LookAt(Vector(1.2f, 1.8f, -3.6f), Vector(0, 0, 0));
    Lights(Vector(-0.3f, -1.0f, 0.6f));
    DrawFrame();

    // The corners of the view are the background, the centre the box in more than one shade.
    for (const auto& [x, y] : std::vector<std::pair<float, float>>{
             {1, 1}, {kViewWidth - 2, 1}, {1, kViewHeight - 2}, {kViewWidth - 2, kViewHeight - 2}})
        EXPECT_EQ(InView(x, y), Background()) << x << ", " << y << "; " << Where();
    EXPECT_NE(InView(kViewWidth / 2, kViewHeight / 2), Background()) << Where();
    const auto colours = ColoursAroundCentre(20);
    EXPECT_GE(colours.size(), 2u) << Where();
    EXPECT_EQ(colours.count({51 / 8, 76 / 8, 102 / 8}), 0u) << "background inside the box; " << Where();
    // Outside the view the desktop keeps the frame's own clear colour.
    EXPECT_EQ(At(10, 10), (Pixel{0, 0, 255})) << Where();
}

TEST_F(Frames, FacesTowardTheLightAreBrighterThanFacesAway)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 0), Vector(2, 2, 2), 1.0f, 1.0f, 1.0f);
    LookAt(Vector(0.0f, 0.0f, -6.0f), Vector(0, 0, 0));
    // From behind the camera the light falls on the face the camera sees.
    const int sun = Lights(Vector(0.0f, 0.0f, 1.0f));
    DrawFrame("lit");
    const Pixel lit = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_GT(lit.Brightness(), 600) << lit << "; " << Where();
    // Turned round, the light leaves that face to the ambient light.
    Aim(sun, Vector(0.0f, 0.0f, -1.0f));
    DrawFrame("unlit");
    const Pixel away = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_LT(away.Brightness(), 250) << away << "; " << Where();
}

TEST_F(Frames, FogAndBackgroundFollowTheCamera)
{
    GCPtr<Visual> box = Box(Vector(0, 0, 10), Vector(2, 2, 2), 1.0f, 0.0f, 0.0f);
    myCamera->SetBackground({0.0f, 0.5f, 0.0f, 1.0f});
    DrawFrame("clear");
    EXPECT_EQ(InView(kViewWidth / 2, kViewHeight / 2), (Pixel{255, 0, 0})) << Where();
    EXPECT_EQ(InView(3, 3), (Pixel{0, 127, 0})) << Where();

    // Fog that is thick from 5 units on hides the box at 9 in the fog's colour; the
    // background is cleared, not fogged.
    myCamera->SetFog(1, 1.0f, 5.0f, 0.0f, {0.9f, 0.9f, 0.9f, 1.0f});
    DrawFrame("fog");
    EXPECT_TRUE(Near(InView(kViewWidth / 2, kViewHeight / 2), Pixel{229, 229, 229})) << Where();
    EXPECT_EQ(InView(3, 3), (Pixel{0, 127, 0})) << Where();

    // Half way into the fog the colours mix.
    myCamera->SetFog(1, 5.0f, 13.0f, 0.0f, {0.0f, 0.0f, 1.0f, 1.0f});
    DrawFrame("half");
    const Pixel half = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_TRUE(half.red > 60 && half.red < 200 && half.blue > 60 && half.blue < 200) << half << "; " << Where();

    // A background of alpha 0 keeps what lay under the view: the frame's blue.
    myCamera->SetFog(0, 0.0f, 0.0f, 0.0f, {});
    myCamera->SetBackground({1.0f, 1.0f, 1.0f, 0.0f});
    DrawFrame("see-through");
    EXPECT_EQ(InView(3, 3), (Pixel{0, 0, 255})) << Where();
    EXPECT_EQ(InView(kViewWidth / 2, kViewHeight / 2), (Pixel{255, 0, 0})) << Where();
}

TEST_F(Frames, TheCameraJoinsTheSceneActiveAtItsMaking)
{
    EXPECT_EQ(myCamera->GetScene(), myScene.Get());
    GCPtr<Visual> box = Box(Vector(0, 0, 10), Vector(2, 2, 2), 0.0f, 1.0f, 0.0f);
    // Another scene active while drawing changes nothing: the camera draws its own.
    GCPtr<Scene> other(new Scene);
    Scene::SetActive(other.Get());
    DrawFrame();
    EXPECT_EQ(InView(kViewWidth / 2, kViewHeight / 2), (Pixel{0, 255, 0})) << Where();
    Scene::SetActive(myScene.Get());
    other.DeleteObject();

    // The picture as text shows the scene too: its centre pixel is the box's.
    const std::string picture = myCamera->GetImageAsString();
    const int width = static_cast<int>(kViewWidth);
    const std::size_t centre = 16 + (static_cast<std::size_t>(kViewHeight / 2) * width + width / 2) * 6;
    ASSERT_GT(picture.size(), centre + 6);
    EXPECT_EQ(picture.substr(centre, 6), "00FF00");
}
