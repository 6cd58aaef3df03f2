// Script calls through the built program that once ended or spoiled the run: the remote-visual
// call and the archive keys from the boot script, a camera's picture read in a world agent's
// handler followed by more calls there, the camera's save refused outside the roots, and a
// picture read back from an image beside its class.
#include "OwnContent.h"
#include "Platform/RenderKit/Image.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
using Testing::OwnContent;

// Runs the boot script "test" to its end; the output.
std::string RunToEnd(OwnContent& content)
{
    content.Start("test");
    EXPECT_GE(content.WaitForEnd(), 0.0) << content.Output();
    EXPECT_EQ(content.GetExitCode(), 0) << content.Output();
    std::string output = content.Output();
    EXPECT_EQ(output.find("error ]"), std::string::npos) << output;
    return output;
}

void ExpectLine(const std::string& output, const std::string& line)
{
    EXPECT_NE(output.find("[ sprock ] " + line + "\n"), std::string::npos) << line << "\n" << output;
}

// The boot script has no socket client: nothing has arrived for it, and it goes on. Archive keys
// of one and of eighty characters serve; a wrong key and a cut archive say so, naming the file.
TEST(ScriptCallTest, TheBootScriptAsksForRemoteVisualsAndKeepsTablesUnderAnyKey)
{
    OwnContent content("boot-calls", true);
    content.WriteBootScript("test", R"(
if World.UpdateRemoteVisual(0.1) == false then Trace("remote: nothing arrived") end
home = System.GetLabeledPath("HOME")
long = String.strrep("k", 80)
for i, key in {"k", long} do
    System.WriteArchiveTable(home .. "/t.arc", key, "keyed", {n = 7})
    Trace("read back: " .. System.ReadArchiveTable(home .. "/t.arc", key).n)
end
call(function() System.ReadArchiveTable(home .. "/t.arc", "k") end, {}, "x",
     function(m) Trace("refused: " .. m) end)
whole = String.ReadFile(home .. "/t.arc")
String.WriteFile(home .. "/cut.arc", String.strsub(whole, 1, String.strlen(whole) - 16))
call(function() System.ReadArchiveTable(home .. "/cut.arc", long) end, {}, "x",
     function(m) Trace("refused: " .. m) end)
Trace("boot: done")
)");
    const std::string output = RunToEnd(content);
    const std::string home = content.Home();
    ExpectLine(output, "remote: nothing arrived");
    EXPECT_NE(output.find("[ sprock ] read back: 7\n[ sprock ] read back: 7\n"), std::string::npos) << output;
    ExpectLine(output, "refused: Script table file " + home +
                           "/t.arc: RQ0005: zlib inflate error reading compressed stream: wrong key");
    // A script's strings end at a zero byte, so the copy it writes ends inside the header's.
    ExpectLine(output,
               "refused: Script table file " + home +
                   "/cut.arc: RQ0002: Not a Wendax archive: the archive is truncated inside its header");
    ExpectLine(output, "boot: done");
}

// A world agent reads its camera's picture in a timer's handler and then reads its scene and its
// world's time in the same handler, three times over, while the run goes on to its end; its
// camera's save is refused outside the writable roots.
TEST(ScriptCallTest, ACamerasPictureLeavesTheHandlerInItsWorld)
{
    OwnContent content("camera-calls", true);
    content.WriteClass("Agents/World/Stage/Viewer.sax", R"(#Viewer specializes Agent embeds Camera, Visual
looks = 0
function Initialize()
    Camera.Create(0, 0, 160, 120)
    Visual.Create("box", 1, Vector.New(0, 0, 4), Quatn.New(), Vector.New(1, 1, 1), 0)
    for i, path in {"/tmp/wendax-outside.png", "../../wendax-outside.png"} do
        call(function() Camera.SaveToFile(%path) end, {}, "x", function(m) Trace("refused: " .. m) end)
    end
    Agent.SetTimer("Look", Agent.Me(), "look", 0.1, 1)
end
function TimerLook()
    local image = Camera.GetImageAsString()
    looks = looks + 1
    Trace("look " .. looks .. ": " .. String.strlen(image) .. " characters, " .. Visual.GetVisualCount()
          .. " visual, time " .. World.SimTime())
    if looks == 3 then Agent.StopTimer(Agent.Me(), "look") end
end
)");
    content.WriteClass("Agents/Governor/Keepers/Keeper.sax", R"(#Keeper specializes Agent
function Initialize() Agent.SetTimer("End", Agent.Me(), "end", 0.6, 1) end
function TimerEnd() System.ExitMainLoop() end
)");
    content.WriteBootScript("test", R"(
stage = World.Create()
World.OpenAccess(stage)
viewer = Agent.Create("Viewer")
World.CloseAccess()
keeper = Agent.Create("Keeper")
System.MainLoop()
Trace("boot: the run has ended")
)");
    const std::string output = RunToEnd(content);
    const std::string size = std::to_string(16 + 160 * 120 * 6);
    for (const char* look : {"look 1: ", "look 2: ", "look 3: "})
        EXPECT_NE(output.find(std::string("[ sprock ] ") + look + size + " characters, 1 visual, time "),
                  std::string::npos)
            << look << "\n"
            << output;
    ExpectLine(output, "refused: Invalid destination /tmp/wendax-outside.png: Must be in a subdir of allowed "
                       "destination paths.");
    EXPECT_NE(output.find("[ sprock ] refused: Invalid destination ../../wendax-outside.png: "),
              std::string::npos)
        << output;
    EXPECT_FALSE(std::filesystem::exists("/tmp/wendax-outside.png"));
    ExpectLine(output, "boot: the run has ended");
}

// A picture named beside its class reads back the image's own colour, not the white that stands in
// for an image found nowhere.
TEST(ScriptCallTest, APictureBesideItsClassShowsItsImage)
{
    OwnContent content("picture-calls", true);
    RenderKit::Image swatch;
    swatch.width = 2;
    swatch.height = 2;
    for (int i = 0; i < 4; i++)
        swatch.pixels.insert(swatch.pixels.end(), {51, 102, 204, 255});
    std::filesystem::create_directories(content.Path("Agents/Governor/Panels"));
    std::string error;
    ASSERT_TRUE(RenderKit::WritePngImage(content.Path("Agents/Governor/Panels/swatch.png"), swatch, error))
        << error;
    content.WriteClass("Agents/Governor/Panels/Pane.sax", R"(#Pane specializes Agent embeds GUI
function Initialize()
    local picture = GUI.CreatePicture("picture", "swatch.png", 10, 10, 60, 60)
    local r, g, b = GUI.GetPixel(picture, 0, 0)
    Trace(String.format("pixel: %.2f %.2f %.2f", r, g, b))
    local other = GUI.CreatePicture("other", "Sub/missing.png", 10, 70, 60, 120)
    r, g, b = GUI.GetPixel(other, 0, 0)
    Trace(String.format("missing: %.2f %.2f %.2f", r, g, b))
end
)");
    content.WriteBootScript("test", "pane = Agent.Create('Pane')\nTrace('boot: done')\n");
    std::filesystem::copy(std::filesystem::path(WENDAX_ENGINE_PROGRAM).parent_path() / "UI",
                          content.Path("UI"), std::filesystem::copy_options::recursive);
    const std::string output = RunToEnd(content);
    ExpectLine(output, "pixel: 0.20 0.40 0.80");
    ExpectLine(output, "missing: 1.00 1.00 1.00");
    EXPECT_NE(output.find("Panels/Sub/missing.png' not loaded: no such file, nor one titled 'missing'"),
              std::string::npos)
        << output;
    ExpectLine(output, "boot: done");
}
} // namespace
