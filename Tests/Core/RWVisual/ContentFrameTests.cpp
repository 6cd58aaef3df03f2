// Frames drawn with the shipped content: the performance overlay with its font and bar image,
// particles with their sprites.
#include "ContentFolder.h"
#include "Core/Foundation/PerformanceProfile.h"
#include "Core/RWVisual/Font.h"
#include "Core/RWVisual/PerformanceBars.h"
#include "FrameFixture.h"

#include <optional>

namespace
{
class ContentFrames : public FrameSuite
{
protected:
    void SetUp() override
    {
        FrameSuite::SetUp();
        myContent.emplace();
    }
    void TearDown() override
    {
        myContent.reset();
        FrameSuite::TearDown();
    }
    std::optional<ContentFolder> myContent;
};
} // namespace

TEST_F(ContentFrames, BarsTakeTheirSectionsColoursAndShareAndAreLabelled)
{
    // The overlay alone on the desktop.
    ourDesktop->DeleteChildren();
    const GCPtr<Font> font = Font::Get(PerformanceBars::kFontName);
    EXPECT_EQ(font->GetGlyphCount(), 95);
    EXPECT_EQ(font->GetFirstCode(), 32);
    EXPECT_GT(font->GetLineHeight(), 0.0f);

    PerformanceProfile profile(2);
    profile.SetName("Profile");
    profile.SetSectionName(0, "Drawing");
    profile.SetSectionName(1, "Waiting");
    profile.SetSectionColour(0, {1.0f, 0.0f, 0.0f, 1.0f});
    profile.SetSectionColour(1, {0.0f, 1.0f, 0.0f, 1.0f});
    profile.myTimes = {3.0, 1.0};
    PerformanceBars::Show(true);
    PerformanceBars* bars = PerformanceBars::Find(&profile);
    ASSERT_NE(bars, nullptr);
    DrawFrame();

    // The first section takes three quarters of the row, the second the rest.
    const UIRect row = bars->GetBarArea();
    const int y = static_cast<int>(row.y + 2);
    const Pixel first = At(static_cast<int>(row.x + row.width * 0.70f), y);
    const Pixel second = At(static_cast<int>(row.x + row.width * 0.95f), y);
    EXPECT_TRUE(first.red > 150 && first.green < 40 && first.blue < 40) << first << "; " << Where();
    EXPECT_TRUE(second.green > 150 && second.red < 40 && second.blue < 40) << second << "; " << Where();

    // Each label writes its name in white glyphs at the start of its bar.
    auto whiteIn = [&](float left, float right)
    {
        int count = 0;
        for (int py = static_cast<int>(row.y); py < static_cast<int>(row.y + row.height); py++)
            for (int px = static_cast<int>(left); px < static_cast<int>(right); px++)
                count += At(px, py).Brightness() > 700 ? 1 : 0;
        return count;
    };
    EXPECT_GT(whiteIn(row.x, row.x + 60), 20) << Where();
    EXPECT_GT(whiteIn(row.x + row.width * 0.75f, row.x + row.width * 0.75f + 60), 20) << Where();
    // The middle of a bar, past its label, is plain.
    EXPECT_EQ(whiteIn(row.x + 200, row.x + 400), 0) << Where();

    // The title is black over the row.
    const UIRect title = bars->GetTitleArea();
    int dark = 0;
    for (int px = 0; px < 60; px++)
        for (int py = static_cast<int>(title.y); py < static_cast<int>(title.y + title.height); py++)
            dark += At(static_cast<int>(title.x) + px, py).Brightness() < 30 ? 1 : 0;
    EXPECT_GT(dark, 20) << Where();
}

TEST_F(ContentFrames, EmittersDrawTheirParticlesOverTheScene)
{
    VisualBlueprint b;
    b.SetShape(kShapeEmpty);
    b.SetPosition(Vector(0.0f, 0.0f, 3.0f));
    GCPtr<Visual> visual = myScene->CreateVisual(b);
    DrawFrame("before");
    const Pixel before = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_EQ(before, Background()) << Where();
    visual->AddEmitter(Matrix(), 3);
    myScene->UpdateVisuals(1.0);
    DrawFrame("puff");
    const Pixel puff = InView(kViewWidth / 2, kViewHeight / 2);
    EXPECT_GT(puff.Brightness(), before.Brightness() + 15) << puff << "; " << Where();
    // The sprite is round: its corners leave the background as it was.
    float x = 0.0f;
    float y = 0.0f;
    myCamera->GetScreenPoint(Vector(0.14f, 0.14f, 3.0f), x, y);
    EXPECT_TRUE(Near(InView(x, y), before, 4)) << InView(x, y) << "; " << Where();
}

TEST_F(ContentFrames, ModelFilesDrawAsVisualsAndAsTheWorld)
{
    VisualBlueprint b;
    b.SetShape(kShapeClumpFile);
    b.SetMeshFile("Models/Pyramid.obj");
    b.SetPosition(Vector(0.0f, -0.5f, 0.0f));
    GCPtr<Visual> pyramid = myScene->CreateVisual(b);
    LookAt(Vector(0.0f, 0.6f, -2.2f), Vector(0.0f, 0.0f, 0.0f));
    DrawFrame("pyramid");
    // The sides show both colours of the checker texture.
    bool light = false;
    bool dark = false;
    for (int y = -30; y <= 30; y += 3)
        for (int x = -30; x <= 30; x += 3)
        {
            const Pixel p = InView(kViewWidth / 2 + x, kViewHeight / 2 + y);
            light = light || Near(p, Pixel{240, 200, 90}, 12);
            dark = dark || Near(p, Pixel{60, 110, 170}, 12);
        }
    EXPECT_TRUE(light && dark) << Where();

    // A world file's geometry is drawn before any visual is made.
    pyramid.Reset();
    myScene.DeleteObject();
    myScene = GCPtr<Scene>(new Scene);
    Scene::SetActive(myScene.Get());
    ourDesktop->DeleteChildren();
    myScene->LoadWorld("Models/Critter.gltf");
    myCamera = new RWUICamera(ourDesktop, {kViewX, kViewY, kViewWidth, kViewHeight});
    myCamera->SetBackground({0.2f, 0.3f, 0.4f, 1.0f});
    LookAt(Vector(2.0f, 2.0f, 4.0f), Vector(0.0f, 0.2f, 0.0f));
    DrawFrame("world");
    const Pixel body = OfPoint(Vector(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Near(body, Background(), 10)) << body << "; " << Where();
    EXPECT_GT(body.red, body.blue) << "the critter's fur is orange; " << Where();
}
