// Script calls through the built program that once ended or spoiled the run: the remote-visual
// call and the archive keys from the boot script, a camera's picture read in a world agent's
// handler followed by more calls there, the camera's save refused outside the roots, and a
// picture read back from an image beside its class.
#include "OwnContent.h"
#include "Platform/RenderKit/Image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
// A mesh table past the 65,536 corners that a mesh can have is refused as the script's own error,
// which call catches; one at the limit is made.
TEST(ScriptCallTest, AMeshTablePastTheCornersAMeshCanHaveIsRefusedAsAScriptError)
{
    OwnContent content("mesh-calls", true);
    content.WriteClass("Agents/World/Stage/Mesher.sax", R"(#Mesher specializes Agent embeds Visual
function Mesh(corners)
    local mesh = {vertices = {}, indices = {}}
    for i = 1, corners do mesh.vertices[i] = Vector.New(i, 0, 0) end
    local n = 0
    for i = 1, corners - 2, 3 do
        mesh.indices[n + 1] = i - 1
        mesh.indices[n + 2] = i
        mesh.indices[n + 3] = i + 1
        n = n + 3
    end
    return mesh
end
function Initialize()
    for i, corners in {65536, 65537, 100000} do
        local made = call(function() return Visual.Create("mesh" .. %corners, Mesh(%corners), Vector.New(0, 0, 4),
                                                          Quatn.New(), Vector.New(1, 1, 1), 0) end,
                          {}, "x", function(m) Trace("refused: " .. m) end)
        if made ~= nil then Trace("made " .. corners) end
    end
end
)");
    content.WriteBootScript("test", R"(
stage = World.Create()
World.OpenAccess(stage)
mesher = Agent.Create("Mesher")
World.CloseAccess()
Trace("boot: done")
)");
    const std::string output = RunToEnd(content);
    ExpectLine(output, "made 65536");
    ExpectLine(output, "refused: Could not create part: mesh65537(Visual)");
    ExpectLine(output, "refused: Could not create part: mesh100000(Visual)");
    ExpectLine(output, "boot: done");
}

// A genome of one body with five hundred children, each on a rod, all grown at one place on the
// body, where each touches every other: it grows, and its world steps on (slowly, maybe) to the
// time its grower waits for; no step of the physics is left to run without end among the
// children's contacts.
TEST(ScriptCallTest, AWideGenomeGrowsAndItsWorldStepsOn)
{
    OwnContent content("wide-genome", true);
    std::string genome = "<?xml version=\"1.0\"?>\n<vibbet name=\"wide\">\n"
                         "<bodysolid name=\"body\" scalex=\"1\" scaley=\"1\" scalez=\"1\" colour=\"0.5\">\n";
    for (int i = 0; i < 500; i++)
        genome += "<bodysolid name=\"c" + std::to_string(i) +
                  "\" theta=\"90\" phi=\"0\" scalex=\"0.3\" scaley=\"0.3\" scalez=\"0.3\" colour=\"0.1\">"
                  "<rodconnector/></bodysolid>\n";
    genome += "</bodysolid>\n</vibbet>\n";
    content.WritePlain("Agents/World/Wide/wide.xml", genome);
    content.WriteClass("Agents/World/Wide/WideGrower.sax",
                       R"(#WideGrower specializes Agent embeds Karma, Genome, Neural, Visual
function Initialize()
    Genome.Load(Agent.GetPath() .. "wide.xml")
    Genome.Express(Vector.New(0, 2, 0), Quatn.New(), Vector.New(1, 1, 1), 0, "Textures")
    Trace("wide: grown")
end
)");
    // Waits for the world's time, however slowly it comes, and ends the run.
    content.WriteClass("Agents/Governor/Wide/Waiter.sax", R"(#Waiter specializes Agent
function Initialize(world)
    yard = world
    Agent.SetTimer("Wait", Agent.Me(), "wait", 0.05, 0)
end
function TimerWait()
    World.OpenAccess(yard)
    local time = World.SimTime()
    World.CloseAccess()
    if time >= 0.25 then
        Agent.StopTimer(Agent.Me(), "wait")
        Trace("wide: stepped on")
        System.ExitMainLoop()
    end
end
)");
    content.WriteBootScript("test", R"(
yard = World.Create()
World.OpenAccess(yard)
grower = Agent.Create("WideGrower")
World.CloseAccess()
waiter = Agent.Create("Waiter", yard)
System.MainLoop()
Trace("boot: the run has ended")
)");
    const std::string output = RunToEnd(content);
    ExpectLine(output, "wide: grown");
    ExpectLine(output, "wide: stepped on");
    ExpectLine(output, "boot: the run has ended");
}

// What the engine registers, as ListScriptFunctions lists it: every function a script reaches
// in each place ("boot", "governor", "world") by its dotted name, and the components an agent
// class of each level can embed.
struct Registrations
{
    std::map<std::string, std::vector<std::string>> myFunctions;
    std::map<std::string, std::vector<std::string>> myComponents;
};

Registrations ListRegistrations()
{
    Registrations registrations;
    std::FILE* list = popen(WENDAX_FUNCTION_LIST_PROGRAM " 2>/dev/null", "r");
    if (!list)
        return registrations;
    char line[512];
    while (std::fgets(line, sizeof line, list))
    {
        std::istringstream words(line);
        std::string kind, place, name;
        words >> kind >> place >> name;
        if (kind == "function")
            registrations.myFunctions[place].push_back(name);
        else if (kind == "component")
            registrations.myComponents[place].push_back(name);
    }
    EXPECT_EQ(pclose(list), 0) << WENDAX_FUNCTION_LIST_PROGRAM;
    return registrations;
}

std::vector<std::string> Split(const std::string& dotted)
{
    std::vector<std::string> parts;
    std::istringstream words(dotted);
    for (std::string part; std::getline(words, part, '.');)
        parts.push_back(part);
    return parts;
}

// Walk.Roots gives every library and global function the place registers (those a script of the
// place lacks would be nil and left out), Walk.Expected every registered function's path.
std::string WalkRoots(const std::vector<std::string>& functions)
{
    // Set to see which function a run that ends early ended in.
    std::string text = std::getenv("WENDAX_WALK_VERBOSE") ? "Walk.Verbose = 1\n" : "";
    std::set<std::string> roots;
    std::string expected = "Walk.Expected = {\n";
    for (const std::string& name : functions)
    {
        std::vector<std::string> path = Split(name);
        roots.insert(path.front());
        expected += "    {";
        for (const std::string& part : path)
            expected += "\"" + part + "\", ";
        expected += "},\n";
    }
    text += expected + "}\nfunction Walk.Roots()\n    return {";
    for (const std::string& name : roots)
        text += "[\"" + name + "\"] = " + name + ", ";
    return text + "}\nend\n";
}

std::string Embeds(const std::vector<std::string>& components)
{
    std::string text;
    for (const std::string& name : components)
        text += (text.empty() ? " embeds " : ", ") + name;
    return text + "\n";
}

// Every function a script can reach, called with a few argument lists inside call: each either
// works or raises an error that call catches, which never names the engine's source. The walk
// runs in the boot script and a governor agent with no world open, and in a world agent's timer
// inside its world's step. The functions whose job is to end the process, to run the main loop or
// to take its window away are not called (System.BrutalAbort ends it whatever it is given).
const char kWalk[] = R"(
Walk = {}
Walk.Ending = {["System.MainLoop"] = 1, ["System.Exit"] = 1, ["System.BrutalAbort"] = 1, ["System.Crash"] = 1,
               ["UI.SingleFrame.Destroy"] = 1}
Walk.Lists = {{n = 0}, {nil; n = 1}, {1; n = 1}, {"x"; n = 1}, {-1, "x", 0, 1, 2, 3, 4, 5; n = 8}}
function Walk.Collect(t, prefix, depth)
    for k, v in t do
        if type(k) == "string" then
            if type(v) == "function" then
                Walk.Count = Walk.Count + 1
                Walk.Names[Walk.Count] = prefix .. k
                Walk.Functions[Walk.Count] = v
                Walk.Found[tostring(v)] = 1
            elseif type(v) == "table" and depth < 3 and k ~= "Walk" and Walk.Seen[tostring(v)] == nil then
                -- By its name: a table may not hold a table that holds it, keys included.
                Walk.Seen[tostring(v)] = 1
                Walk.Collect(v, prefix .. k .. ".", depth + 1)
            end
        end
    end
end
function Walk.Caught(message)
    if type(message) == "string" and
       (String.strfind(message, "Code/", 1, 1) ~= nil or String.strfind(message, ".cpp", 1, 1) ~= nil) then
        Trace("walk leak: " .. Walk.Current .. ": " .. message)
    end
end
-- Every registered function is among those the walk collected, found by its path from the roots
-- before any call could change what a path holds.
function Walk.Check(roots)
    local i = 1
    while Walk.Expected[i] ~= nil do
        local path = Walk.Expected[i]
        local value = roots
        local name = ""
        local j = 1
        while path[j] ~= nil do
            if type(value) == "table" then value = value[path[j]] else value = nil end
            if j > 1 then name = name .. "." end
            name = name .. path[j]
            j = j + 1
        end
        if type(value) ~= "function" or Walk.Found[tostring(value)] == nil then
            Trace("walk missed: " .. name)
        end
        i = i + 1
    end
    Walk.Checked = i - 1
end
function Walk.Run(place)
    Walk.Names = {}
    Walk.Functions = {}
    Walk.Found = {}
    Walk.Count = 0
    Walk.Seen = {}
    local roots = Walk.Roots()
    Walk.Collect(roots, "", 0)
    Walk.Check(roots)
    local names = Walk.Names
    local functions = Walk.Functions
    local i = 1
    while i <= Walk.Count do
        Walk.Current = names[i]
        if Walk.Verbose ~= nil then Trace("walk calls " .. names[i]) end
        local j = 1
        while j <= 5 do
            if Walk.Ending[names[i]] == nil then
                call(functions[i], Walk.Lists[j], "x", Walk.Caught)
            end
            j = j + 1
        end
        i = i + 1
    end
    Trace("walk " .. place .. ": " .. Walk.Count .. " functions, " .. Walk.Checked .. " registered")
end
)";

TEST(ScriptCallTest, EveryFunctionWorksOrRaisesAnErrorCallCatches)
{
    Registrations registered = ListRegistrations();
    for (const char* place : {"boot", "governor", "world"})
        ASSERT_FALSE(registered.myFunctions[place].empty()) << place;
    OwnContent content("every-function", true);
    content.WriteClass("Agents/Governor/Walkers/GovernorWalker.sax",
                       "#GovernorWalker specializes Agent" + Embeds(registered.myComponents["governor"]) +
                           kWalk + WalkRoots(registered.myFunctions["governor"]) +
                           "function Initialize() Walk.Run('governor agent') end\n");
    content.WriteClass("Agents/World/Walkers/WorldWalker.sax",
                       "#WorldWalker specializes Agent" + Embeds(registered.myComponents["world"]) + kWalk +
                           WalkRoots(registered.myFunctions["world"]) +
                           "function Initialize() Agent.SetTimer('Walk', Agent.Me(), 'walk', 0.05, 1) end\n"
                           "function TimerWalk() Walk.Run('world agent') end\n");
    content.WriteClass("Agents/Governor/Walkers/Ender.sax", R"(#Ender specializes Agent
function Initialize() Agent.SetTimer("End", Agent.Me(), "end", 0.5, 1) end
function TimerEnd() System.ExitMainLoop() end
)");
    content.WriteBootScript("test", std::string(kWalk) + WalkRoots(registered.myFunctions["boot"]) + R"(
Walk.Run("boot")
governorWalker = Agent.Create("GovernorWalker")
stage = World.Create()
World.OpenAccess(stage)
worldWalker = Agent.Create("WorldWalker")
World.CloseAccess()
ender = Agent.Create("Ender")
System.MainLoop()
Trace("boot: the run has ended")
)");
    content.Start("test");
    EXPECT_GE(content.WaitForEnd(), 0.0) << content.Output();
    const std::string output = content.Output();
    const struct
    {
        const char* myWalk;
        const char* myRegistered;
    } places[] = {{"boot", "boot"}, {"governor agent", "governor"}, {"world agent", "world"}};
    for (const auto& place : places)
    {
        std::string count = std::to_string(registered.myFunctions[place.myRegistered].size());
        EXPECT_NE(output.find(std::string("[ sprock ] walk ") + place.myWalk + ": "), std::string::npos)
            << place.myWalk << "\n"
            << output;
        EXPECT_NE(output.find(" functions, " + count + " registered\n"), std::string::npos)
            << place.myWalk << " has " << count << " registered functions\n"
            << output;
    }
    ExpectLine(output, "boot: the run has ended");
    for (const char* fault : {"walk leak", "walk missed", "Exception caught", "Unknown exception",
                              "Unknown Error", "RELEASE_ASSERT", "Bailing"})
        EXPECT_EQ(output.find(fault), std::string::npos) << fault << "\n" << output;
}
} // namespace
