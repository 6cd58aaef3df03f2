// Visuals and worlds read from the kit's model files (glTF 2.0 and OBJ), the shipped ones and
// damaged ones.
#include "Core/File/FileSystem.h"
#include "Core/RWVisual/ModelClump.h"
#include "Core/RWVisual/RWVisual.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/ModelFile.h"
#include "Platform/RenderKit/RenderState.h"
#include "Support/TestSupport.h"
#include "Support/TraceRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <unistd.h>

namespace
{
const std::string kModels = std::string(WENDAX_CONTENT_DIR) + "/Models/";

class ModelFileTest : public ::testing::Test
{
protected:
    // A model's files are read as a script's: from where scripts may read, here the content and
    // the temporary folder that the tests write their files to.
    ModelFileTest() : myScene(new Scene)
    {
        Scene::SetActive(myScene.Get());
        RenderKit::ImageRegisterImageFormat("png", &RenderKit::ReadPngImage);
        for (const std::string& root : myRoots)
            FileSystem::AddValidReadPath(root);
    }
    ~ModelFileTest() override
    {
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
        for (const std::string& root : myRoots)
            FileSystem::RemoveValidReadPath(root);
    }

    RWVisual& FromFile(const std::string& file)
    {
        VisualBlueprint b;
        b.SetShape(kShapeClumpFile);
        b.SetMeshFile(file);
        b.SetDimensions(Vector(1, 2, 3));
        b.SetPosition(Vector(5, 0, 0));
        myVisual = myScene->CreateVisual(b);
        return dynamic_cast<RWVisual&>(*myVisual);
    }

    const std::vector<std::string> myRoots{WENDAX_CONTENT_DIR,
                                           std::filesystem::temp_directory_path().string()};
    Testing::ScopedStore myStore;
    GCPtr<Scene> myScene;
    GCPtr<Visual> myVisual;
};
} // namespace

TEST_F(ModelFileTest, AGltfFileGivesAClumpWithItsFrameTreeAndMaterials)
{
    RWVisual& visual = FromFile(kModels + "Critter.gltf");
    const std::vector<RenderKit::Atomic*>& atomics = visual.GetClump()->GetAtomics();
    ASSERT_EQ(atomics.size(), 2u);
    EXPECT_EQ(visual.GetTriangleCount(), 0) << "files count no triangles";
    for (RenderKit::Atomic* atomic : atomics)
    {
        EXPECT_EQ(VisualAtomic::GetVisual(atomic), &visual);
        EXPECT_EQ(atomic->GetGeometry()->myTriangles.size(), 12u);
    }
    // The head hangs under the body, moved forward and up, and both move with the visual.
    const RenderKit::Matrix head = RenderKit::FrameGetLTM(atomics[1]->GetFrame());
    EXPECT_NEAR(head.pos.x, 5.0f, 1e-5f);
    EXPECT_NEAR(head.pos.y, 0.5f, 1e-5f);
    EXPECT_NEAR(head.pos.z, 0.9f, 1e-5f);
    EXPECT_EQ(atomics[1]->GetFrame()->parent, atomics[0]->GetFrame());
    // Scaling the visual scales the whole tree.
    visual.SetScale(Vector(2, 2, 2));
    EXPECT_NEAR(RenderKit::FrameGetLTM(atomics[1]->GetFrame()).pos.z, 1.8f, 1e-5f);
}

TEST_F(ModelFileTest, AClumpFileNameFindsTheModelOfTheSameName)
{
    // Scripts name clump files "X.dff"; the glTF or OBJ file "X" is read in its place.
    EXPECT_EQ(FromFile(kModels + "Critter.dff").GetClump()->GetAtomics().size(), 2u);
    EXPECT_EQ(FromFile(kModels + "Pyramid.dff").GetClump()->GetAtomics().size(), 1u);
}

TEST_F(ModelFileTest, AnObjFileReadsItsTextureBesideIt)
{
    RWVisual& visual = FromFile(kModels + "Pyramid.obj");
    ASSERT_EQ(visual.GetClump()->GetAtomics().size(), 1u);
    const RenderKit::Geometry& geometry = *visual.GetClump()->GetAtomics()[0]->GetGeometry();
    EXPECT_EQ(geometry.myTriangles.size(), 6u) << "four sides and a base of two";
    ASSERT_FALSE(geometry.myMaterials.empty());
    RenderKit::Texture* texture = geometry.myMaterials[0]->GetTexture();
    ASSERT_NE(texture, nullptr) << RenderKit::GetLastError();
    EXPECT_EQ(RenderKit::TextureGetName(texture), "../Textures/Checker.png");
    EXPECT_EQ(geometry.myTexCoords.size(), geometry.myPositions.size());
}

TEST_F(ModelFileTest, FilesThatAreNoModelsGiveTheBlueprintsBox)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-model-files-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"broken.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [{\"primitives\": [{\"attributes\": "
                        "{\"POSITION\": 7}}]}]}"},
        {"noise.obj",
         "# damaged\nv 1 2\nv a b c\nvt 0.5\nf 1 2 9\nf 0 0 0\nusemtl nothing\nf 7/7/7 8/8/8 9/9/9\n"},
        {"empty.gltf", "{\"asset\": {\"version\": \"2.0\"}}"},
        // Assimp would give these to the reader that claims their content (found by fuzzing).
        {"obj-text.gltf", "mtllib obj-text.obj\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"json.glb", "{\"asset\": {\"version\": \"2.0\"}}"},
        {"missing.obj", nullptr},
    };
    for (const auto& c : cases)
    {
        if (c.text)
            std::ofstream(folder / c.name) << c.text;
        RWVisual& visual = FromFile((folder / c.name).string());
        EXPECT_EQ(visual.GetTriangleCount(), 12) << c.name;
        std::string error;
        EXPECT_EQ(RenderKit::ClumpReadFile((folder / c.name).string(), error), nullptr) << c.name;
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}

// Statements of a material library before its first material belong to none; Assimp's reader
// would store a texture statement there through a null material (found by fuzzing).
TEST_F(ModelFileTest, AMaterialLibraryIsReadFromItsFirstMaterialOn)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-model-materials-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "early.obj")
        << "mtllib early.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Late\nf 1 2 3\n";
    std::ofstream(folder / "early.mtl") << "map_Kd grey.png\nKd 0 0 0\nnewmtl Late\nKd 1 0 0\n";
    std::string error;
    std::unique_ptr<RenderKit::Clump> clump(RenderKit::ClumpReadFile((folder / "early.obj").string(), error));
    ASSERT_NE(clump, nullptr) << error;
    ASSERT_EQ(clump->GetAtomics().size(), 1u);
    const RenderKit::Geometry& geometry = *clump->GetAtomics()[0]->GetGeometry();
    ASSERT_FALSE(geometry.myMaterials.empty());
    EXPECT_EQ(geometry.myMaterials[0]->myColour.red, 255) << "the material after newmtl is read";
    EXPECT_EQ(geometry.myMaterials[0]->GetTexture(), nullptr);
    std::filesystem::remove_all(folder);
}

// An OBJ may name a library of any name; one that names the model itself would have Assimp read
// the model's own lines as materials, and its reader crash on them (found by fuzzing).
TEST_F(ModelFileTest, AnObjsMaterialLibraryOfAnyNameIsReadAsOneAndTheModelItselfIsRefused)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-model-libraries-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Late\nf 1 2 3\n";
    std::ofstream(folder / "lib.txt") << "map_Kd grey.png\naniso 1\nnewmtl Late\nKd 1 0 0\n";
    struct Case
    {
        const char* file;
        std::string text;
        bool read;
    } cases[] = {
        {"other.obj", "mtllib lib.txt\n" + triangle, true},
        {"self.obj", "a\nmtllib self.obj\n" + triangle, false},
        {"spaced.obj", "  mtllib lib.txt ./spaced.obj\r\n" + triangle, false},
        {"nested.obj", "mtllib sub\\nested.obj\n" + triangle, false},
        {"zero.obj", std::string("\0mtllib zero.obj\n", 17) + triangle, false},
    };
    for (const Case& c : cases)
    {
        std::ofstream(folder / c.file) << c.text;
        std::string error;
        std::unique_ptr<RenderKit::Clump> clump(RenderKit::ClumpReadFile((folder / c.file).string(), error));
        EXPECT_EQ(clump != nullptr, c.read) << c.file << ": " << error;
        if (clump)
        {
            const RenderKit::Geometry& geometry = *clump->GetAtomics()[0]->GetGeometry();
            ASSERT_FALSE(geometry.myMaterials.empty()) << c.file;
            EXPECT_EQ(geometry.myMaterials[0]->myColour.red, 255) << c.file;
        }
        else
            EXPECT_NE(error.find("names itself as its material library"), std::string::npos) << error;
    }
    std::filesystem::remove_all(folder);
}

// Assimp takes a binary glTF chunk's whole declared length from the heap before reading it, so
// a chunk that runs past the file's end is refused first (found by fuzzing).
TEST_F(ModelFileTest, ABinaryGltfWhoseChunkRunsPastItsEndIsRefused)
{
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("wendax-model-cut-" + std::to_string(::getpid()) + ".glb");
    auto word = [](std::uint32_t value) {
        return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    };
    const std::string json = "{\"asset\": {\"version\": \"2.0\"}}";
    const std::string bytes = std::string("glTF") + word(2) + word(40 + json.size()) + word(json.size()) +
                              "JSON" + json + word(0xC8000005u) + std::string("BIN\0", 4) + "cut";
    std::ofstream(file, std::ios::binary) << bytes;
    std::string error;
    std::unique_ptr<RenderKit::Clump> clump(RenderKit::ClumpReadFile(file.string(), error));
    EXPECT_EQ(clump, nullptr);
    EXPECT_NE(error.find("is cut: its chunk of 3355443205 bytes at byte"), std::string::npos) << error;
    std::filesystem::remove(file);
}

TEST_F(ModelFileTest, AWorldFileBecomesTheMainWorldsOwnGeometry)
{
    myScene->LoadWorld(kModels + "Critter.gltf");
    RenderKit::World* world = myScene->GetWorld();
    ASSERT_EQ(world->GetStaticClumps().size(), 1u);
    EXPECT_EQ(world->GetStaticClumps()[0]->GetAtomics().size(), 2u);
    EXPECT_TRUE(world->GetClumps().empty());
    EXPECT_EQ(world->GetLights().size(), 2u);
    // Ray casts look for visuals, not for the world's own geometry.
    Vector hit;
    EXPECT_EQ(myScene->CastRay(Vector(0, 5, 0), Vector(0, -5, 0), hit, nullptr), nullptr);
}

TEST_F(ModelFileTest, MaterialTexturesFilterTrilinearlyAndWaterLinearly)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-material-textures-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    RenderKit::Image image;
    image.width = image.height = 2;
    image.pixels.assign(16, 200);
    std::string error;
    ASSERT_TRUE(RenderKit::WritePngImage((folder / "Stone.png").string(), image, error)) << error;
    // Another file: textures are shared by name, and a shared texture has one filter mode.
    ASSERT_TRUE(RenderKit::WritePngImage((folder / "Waves.png").string(), image, error)) << error;
    Config::SetValue<std::string>("texture_path", folder.string());

    VisualBlueprint box;
    box.SetShape(kShapeBox);
    box.SetDimensions(Vector(1, 1, 1));
    box.SetTexture("Stone");
    GCPtr<Visual> boxVisual = myScene->CreateVisual(box);
    // Water names its texture as it is, without the search.
    VisualBlueprint water;
    water.SetShape(kShapeWater);
    water.SetRadius(2.0f);
    water.SetDivisions(4);
    water.SetTexture((folder / "Waves.png").string());
    GCPtr<Visual> waterVisual = myScene->CreateVisual(water);

    auto filterOf = [](const GCPtr<Visual>& visual)
    {
        const auto& geometry = dynamic_cast<RWVisual&>(*visual).GetClump()->GetAtomics().at(0)->GetGeometry();
        RenderKit::Texture* texture = geometry->myMaterials.at(0)->GetTexture();
        return texture ? RenderKit::TextureGetFilterMode(texture) : -1;
    };
    EXPECT_EQ(filterOf(boxVisual), RenderKit::kFilterLinearMipLinear);
    EXPECT_EQ(filterOf(waterVisual), RenderKit::kFilterLinear);
    boxVisual.Reset();
    waterVisual.Reset();
    std::filesystem::remove_all(folder);
}

// Every file a model names is read as a script's file: one that leads out of the folders scripts
// may read, by "..", by a link or by its whole name, is not opened (traced once), and the model
// goes on without it; a ".." that stays inside them is followed.
TEST_F(ModelFileTest, FilesAModelNamesOutsideTheReadableFoldersAreNotOpened)
{
    struct Case
    {
        const char* myName;
        const char* myModel;                        // in Models/ of the readable folder
        std::map<std::string, std::string> myFiles; // by path in the test's folder
        int myTriangles;                            // 12: the blueprint's box, the model unread
        bool myRed;                                 // the material library's red was read
        bool myTextured;
        const char* myRefused; // a part of the file's name in the trace
    };
    const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n";
    const std::string red = "newmtl Red\nKd 1 0 0\n";
    const std::string textured = "newmtl Red\nKd 1 0 0\nmap_Kd ";
    auto gltf = [](const std::string& buffer, const std::string& image)
    {
        return "{\"asset\": {\"version\": \"2.0\"}, \"buffers\": [{\"uri\": \"" + buffer +
               "\", \"byteLength\": 36}], \"bufferViews\": [{\"buffer\": 0, \"byteLength\": 36}], "
               "\"accessors\": [{\"bufferView\": 0, \"componentType\": 5126, \"count\": 3, \"type\": "
               "\"VEC3\", \"min\": [0, 0, 0], \"max\": [1, 1, 0]}], \"meshes\": [{\"primitives\": "
               "[{\"attributes\": {\"POSITION\": 0}, \"material\": 0}]}], \"materials\": "
               "[{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 0}}}], \"textures\": "
               "[{\"source\": 0}], \"images\": [{\"uri\": \"" +
               image + "\"}], \"nodes\": [{\"mesh\": 0}], \"scenes\": [{\"nodes\": [0]}], \"scene\": 0}";
    };
    const std::string points(36, '\0');
    const Case cases[] = {
        {"a material library beside it",
         "m.obj",
         {{"root/Models/m.obj", "mtllib m.mtl\n" + triangle + "usemtl Red\nf 1/1 2/2 3/3\n"},
          {"root/Models/m.mtl", textured + "in.png\n"}},
         1,
         true,
         true,
         nullptr},
        {"a material library up and out",
         "m.obj",
         {{"root/Models/m.obj", "mtllib ../../outside/red.mtl\n" + triangle + "usemtl Red\nf 1/1 2/2 3/3\n"}},
         1,
         false,
         false,
         "outside/red.mtl"},
        {"a material library by a link out",
         "m.obj",
         {{"root/Models/m.obj", "mtllib link.mtl\n" + triangle + "usemtl Red\nf 1/1 2/2 3/3\n"}},
         1,
         false,
         false,
         "Models/link.mtl"},
        {"a texture up and out",
         "m.obj",
         {{"root/Models/m.obj", "mtllib m.mtl\n" + triangle + "usemtl Red\nf 1/1 2/2 3/3\n"},
          {"root/Models/m.mtl", textured + "../../outside/secret.png\n"}},
         1,
         true,
         false,
         "outside/secret.png"},
        {"a texture up and in again",
         "m.obj",
         {{"root/Models/m.obj", "mtllib m.mtl\n" + triangle + "usemtl Red\nf 1/1 2/2 3/3\n"},
          {"root/Models/m.mtl", textured + "../Models/in.png\n"}},
         1,
         true,
         true,
         nullptr},
        {"a buffer and an image beside it",
         "m.gltf",
         {{"root/Models/m.gltf", gltf("m.bin", "in.png")}, {"root/Models/m.bin", points}},
         1,
         false,
         true,
         nullptr},
        {"a buffer up and out",
         "m.gltf",
         {{"root/Models/m.gltf", gltf("../../outside/m.bin", "in.png")}},
         12,
         false,
         false,
         "outside/m.bin"},
        {"an image up and out",
         "m.gltf",
         {{"root/Models/m.gltf", gltf("m.bin", "../../outside/other.png")}, {"root/Models/m.bin", points}},
         1,
         false,
         false,
         "outside/other.png"},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendax-model-escape-" + std::to_string(::getpid()));
    // The test's folder lies in a readable one: the readable folder here is its "root" alone.
    FileSystem::RemoveValidReadPath(std::filesystem::temp_directory_path().string());
    FileSystem::AddValidReadPath((folder / "root").string());
    RenderKit::Image picture;
    picture.width = picture.height = 1;
    picture.pixels = {10, 20, 30, 255};
    int run = 0;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.myName);
        std::filesystem::remove_all(folder);
        for (const char* part : {"root/Models", "outside"})
            std::filesystem::create_directories(folder / part);
        std::string error;
        for (const char* image : {"root/Models/in.png", "outside/secret.png", "outside/other.png"})
            ASSERT_TRUE(RenderKit::WritePngImage((folder / image).string(), picture, error)) << error;
        std::ofstream(folder / "outside/red.mtl") << red;
        std::ofstream(folder / "outside/m.bin") << points;
        std::filesystem::create_symlink(folder / "outside/red.mtl", folder / "root/Models/link.mtl");
        for (const auto& [path, bytes] : test.myFiles)
            std::ofstream(folder / path, std::ios::binary) << bytes;
        // A model of its own name each time: textures are shared by the name they are read by.
        const std::filesystem::path model = folder / "root/Models" / (std::to_string(run++) + test.myModel);
        std::filesystem::rename(folder / "root/Models" / test.myModel, model);
        Testing::TraceRecorder traces;
        // As visuals and worlds read their models (a visual paints its own colour over them).
        std::unique_ptr<RenderKit::Clump> clump(ReadModelClump(model.string()));
        if (test.myRefused)
        {
            EXPECT_TRUE(traces.Has(test.myRefused)) << traces.On("release");
        }
        EXPECT_EQ(traces.Has("is not read"), test.myRefused != nullptr) << traces.On("release");
        // A visual of a model that cannot be read is the blueprint's box.
        EXPECT_EQ(FromFile(model.string()).GetTriangleCount(), test.myTriangles == 12 ? 12 : 0);
        if (test.myTriangles == 12)
        {
            EXPECT_EQ(clump, nullptr);
            continue;
        }
        ASSERT_NE(clump, nullptr);
        ASSERT_EQ(clump->GetAtomics().size(), 1u);
        const RenderKit::Geometry& geometry = *clump->GetAtomics()[0]->GetGeometry();
        EXPECT_EQ(geometry.myTriangles.size(), static_cast<std::size_t>(test.myTriangles));
        ASSERT_FALSE(geometry.myMaterials.empty());
        const RenderKit::Material& material = *geometry.myMaterials[0];
        EXPECT_EQ(material.myColour.red == 255 && material.myColour.green == 0, test.myRed);
        EXPECT_EQ(material.GetTexture() != nullptr, test.myTextured);
    }
    myVisual.Reset();
    FileSystem::RemoveValidReadPath((folder / "root").string());
    std::filesystem::remove_all(folder);
}
