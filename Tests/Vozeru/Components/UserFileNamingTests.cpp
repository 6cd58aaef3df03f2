// Content runs from a staged copy of the user's folder; whatever a reader of content files says
// about a file names the user's own file, the one to mend, never the copy.
#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/KarmaSimulator/ShapeFile.h"
#include "Core/RWVisual/ModelClump.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Texture.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/Sound/Sound.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Support/TraceRecorder.h"
#include "Vozeru/Components/Sound.h"
#include "Vozeru/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{
// Checks that what is said about a broken or missing content file names the file in the user's
// folder and not the staged copy. Each Reader entry pairs a file's bytes with a call that loads
// the staged one; the parameterized test writes both copies, links the two folders, runs the call
// and gathers returned text, traces and dialog boxes into one string to search. The later tests
// give UserPathsIn its text directly. The link is shared state: it is loaded before a reader runs
// and forgotten when a test ends.
struct Reader
{
    const char* myName;
    const char* myFile;  // relative to the content folder
    std::string myBytes; // the file's bytes, in the user's folder and its staged copy alike
    // Reads the staged file as the engine does; answers what the reader said besides the traces.
    std::function<std::string(const std::string& staged)> myRead;
};

// Turns an error reported by exception into text for the common search. An empty string means the
// body threw nothing; something not derived from std::exception passes through and fails the test.
std::string Thrown(const std::function<void()>& body)
{
    try
    {
        body();
    }
    catch (const std::exception& failure)
    {
        return failure.what();
    }
    return "";
}

const std::vector<Reader>& Readers()
{
    static const std::vector<Reader> ourReaders = {
        {"TerrainMap", "Maps/island map.ter", "not a map",
         [](const std::string& staged)
         {
             EXPECT_FALSE(TerrainLoadMap(staged));
             return TerrainGetLastError();
         }},
        {"MissingTerrainMap", "Maps/gone.ter", "",
         [](const std::string& staged)
         {
             // The test has written both copies by now; taking away the staged one leaves the
             // user's file as the one to be named.
             std::filesystem::remove(staged);
             EXPECT_FALSE(TerrainLoadMap(staged));
             return TerrainGetLastError();
         }},
        {"Brush", "Maps/brush.pgm", "P5 not a plain map",
         [](const std::string& staged)
         {
             // Nothing is returned here, so the path has to turn up in a trace or a dialog box.
             TerrainRegisterBrush(staged);
             return std::string();
         }},
        {"Texture", "Textures/cracked.png", "\x89PNG\r\n\x1a\n cut short",
         [](const std::string& staged)
         {
             Texture::Load(staged, "");
             return std::string();
         }},
        {"MissingTexture", "Textures/gone.png", "",
         [](const std::string& staged)
         {
             std::filesystem::remove(staged);
             Texture::Load(staged, "");
             return std::string();
         }},
        {"Model", "Models/broken.glb", "glTF and nothing after",
         [](const std::string& staged)
         {
             EXPECT_EQ(ReadModelClump(staged), nullptr);
             return std::string();
         }},
        {"ModelNamingAFileOutside", "Models/leaky.obj",
         "mtllib ../../../../../../../etc/passwd\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
         [](const std::string& staged)
         {
             // The result is freed whether a model came back or not, as deleting null does
             // nothing; only what was said about the file matters here.
             delete ReadModelClump(staged);
             return std::string();
         }},
        {"World", "Worlds/level.glb", "glTF and nothing after",
         [](const std::string& staged)
         {
             GCPtr<Scene> scene(new Scene);
             scene->LoadWorld(staged);
             scene.DeleteObject();
             return std::string();
         }},
        {"Sound", "Sounds/chirp.wav", "RIFF but no wave",
         [](const std::string& staged)
         {
             PlaySoundFile(staged, 0);
             return std::string();
         }},
        {"ShapeFile", "Shapes/short.ipf", "ipf",
         [](const std::string& staged)
         {
             std::vector<Vector> points;
             // ReadShapeFile reports by throwing, so its message is caught and returned as the
             // reader's text.
             return Thrown([&] { ReadShapeFile(staged, Vector(1, 1, 1), points); });
         }},
        {"MissingShapeFile", "Shapes/gone.ipf", "",
         [](const std::string& staged)
         {
             std::filesystem::remove(staged);
             std::vector<Vector> points;
             return Thrown([&] { ReadShapeFile(staged, Vector(1, 1, 1), points); });
         }},
    };
    return ourReaders;
}

class UserFileNaming : public ::testing::TestWithParam<Reader>
{
protected:
    void SetUp() override
    {
        // The call returns a reference to a shared flag, so the change outlasts the test body
        // until TearDown sets it to true.
        BuiltinTrace::ErrorDialogsEnabled() = false;
        std::string error;
        ASSERT_TRUE(Sound::Open(Sound::kNullDevice, error)) << error;
    }

    void TearDown() override
    {
        Sound::Close();
        TerrainRelease();
        // The folder link and the allowed read paths are not held by the fixture; left in place
        // they would reach into the next reader's test.
        ForgetContentSource();
        FileSystem::ResetForTesting();
        BuiltinTrace::ErrorDialogsEnabled() = true;
    }
};

TEST_P(UserFileNaming, TheReaderNamesTheUsersFileNotItsStagedCopy)
{
    const Reader& reader = GetParam();
    Testing::ContentTree mine(std::string("mine-") + reader.myName);
    Testing::ContentTree staged(std::string("Run-") + reader.myName + "-1");
    mine.WritePlain(reader.myFile, reader.myBytes);
    staged.WritePlain(reader.myFile, reader.myBytes);
    // The link is recorded first and then loaded by the staged folder alone, so the user's folder
    // has to come from what was written.
    WriteContentSource(staged.GetFolder().string(), mine.GetFolder().string());
    LoadContentSource(staged.GetFolder().string());
    FileSystem::AddValidReadPath(staged.GetFolder().string());

    Testing::DialogRecorder dialogs;
    Testing::TraceRecorder traces;
    std::string said = reader.myRead(staged.Path(reader.myFile));
    for (const Testing::TraceRecorder::Line& line : traces.myLines)
        said += "\n" + line.myText;
    for (const Testing::DialogRecorder::Box& box : dialogs.Boxes())
        said += "\n" + box.myText;

    // Both checks are needed: the first fails when the reader says nothing or names no path, the
    // second when the staged folder slips in beside the right one.
    EXPECT_NE(said.find(mine.Path(reader.myFile)), std::string::npos) << said;
    EXPECT_EQ(said.find(staged.GetFolder().string()), std::string::npos) << said;
}

// These names become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Readers, UserFileNaming, ::testing::ValuesIn(Readers()),
                         [](const ::testing::TestParamInfo<Reader>& info) { return info.param.myName; });

// The map from a message's text: paths inside the staged folder become the user's, the engine's
// own files (present only in the staged folder) and paths elsewhere stay as they are.
TEST(UserPathsIn, RewritesOnlyTheStagedCopiesOfTheUsersFiles)
{
    Testing::ContentTree mine("mine-text");
    Testing::ContentTree staged("Run-text-1");
    mine.WritePlain("Maps/with space.ter", "x");
    staged.WritePlain("Maps/with space.ter", "x");
    // This file has no twin in the user's folder, which marks it as the engine's own and keeps its
    // path unchanged below.
    staged.WritePlain("UI/engine.png", "x");
    const std::string copy = staged.GetFolder().string();
    const std::string own = mine.GetFolder().string();
    EXPECT_EQ(UserPathsIn(copy + "/Maps/a.ter: bad"), copy + "/Maps/a.ter: bad") << "nothing staged yet";

    WriteContentSource(copy, own);
    LoadContentSource(copy);
    // Files absent from both folders, such as gone.ter and a.wav, still map to the user's folder.
    // The copy's path followed by "x/y" only shares a beginning with the folder and stays, and the
    // path with ".." has just its front replaced and is not resolved.
    const struct
    {
        std::string myText;
        std::string myShown;
    } cases[] = {
        {"Terrain map '" + copy + "/Maps/with space.ter' is bad",
         "Terrain map '" + own + "/Maps/with space.ter' is bad"},
        {copy + "/Maps/gone.ter: cannot be opened", own + "/Maps/gone.ter: cannot be opened"},
        {"A " + copy + "/UI/engine.png B", "A " + copy + "/UI/engine.png B"},
        {"two: " + copy + "/a.wav, " + copy + "/b.wav\n" + copy + "/c.wav",
         "two: " + own + "/a.wav, " + own + "/b.wav\n" + own + "/c.wav"},
        {"elsewhere /tmp/x.wav and " + copy + "x/y", "elsewhere /tmp/x.wav and " + copy + "x/y"},
        {"'" + copy + "/Models/../../etc/passwd' is refused",
         "'" + own + "/Models/../../etc/passwd' is refused"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(UserPathsIn(test.myText), test.myShown) << test.myText;
    // No fixture clears the link for this test, so it does so itself.
    ForgetContentSource();
}
// Over texts a reader could write: any number of the copy's paths (of files with and without
// blanks in their names, present or gone) among other words and the delimiters messages use,
// each comes back as the user's path, and nothing else in the text changes.
TEST(UserPathsIn, EveryPathOfTheCopyInAnyTextBecomesTheUsers)
{
    Testing::ContentTree mine("mine-generated");
    Testing::ContentTree staged("Run-generated-1");
    const std::string copy = staged.GetFolder().string() + "/";
    const std::string own = mine.GetFolder().string() + "/";
    const char* const kDelimiters[] = {" ", ": ", ", ", "'", "\n", ")", "; "};
    const char* const kWords[] = {"Terrain map", "not loaded", "/tmp/elsewhere.wav", "reads as 1", "(", "x"};
    for (int k = 0; k < 8; k++)
    {
        // Odd numbers get blanks: f1 is "Maps/f1 with blank.dat", f2 is "Maps/f2.dat". A blank is
        // also one of the delimiters, so the end of such a path cannot be told from the blank
        // alone.
        const std::string name = "Maps/f" + std::to_string(k) + (k % 2 ? " with blank" : "") + ".dat";
        mine.WritePlain(name, "x");
        staged.WritePlain(name, "x");
    }
    WriteContentSource(staged.GetFolder().string(), mine.GetFolder().string());
    LoadContentSource(staged.GetFolder().string());
    for (unsigned seed = 1; seed <= 40; seed++)
    {
        // The seed fixes the whole sequence, so a failing text can be made again from the number
        // in the message.
        std::mt19937 random(seed);
        std::string text;
        std::string expected;
        // Zero to eight fragments; zero gives the empty text, which must come back empty.
        for (int fragment = 0, count = static_cast<int>(random() % 9); fragment < count; fragment++)
        {
            const std::string delimiter = kDelimiters[random() % std::size(kDelimiters)];
            if (random() % 2)
            {
                const int k = static_cast<int>(random() % 10); // 8 and 9 name files that are gone
                // 9 is odd but gets no blank, so each name with a blank belongs to a file that
                // exists.
                const std::string name =
                    "Maps/f" + std::to_string(k) + (k % 2 && k < 8 ? " with blank" : "") + ".dat";
                text += copy + name + delimiter;
                expected += own + name + delimiter;
            }
            else
            {
                const std::string word = kWords[random() % std::size(kWords)];
                text += word + delimiter;
                expected += word + delimiter;
            }
        }
        EXPECT_EQ(UserPathsIn(text), expected) << "seed " << seed << ": " << text;
    }
    ForgetContentSource();
}
} // namespace
