#include "Platform/RenderKit/ModelFile.h"

#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

namespace RenderKit
{
namespace
{
// Meshes are split to fit the kit's 16-bit indices.
constexpr int kMeshVertexLimit = 65535;

// The text of an OBJ material library from its first "newmtl" statement on: what stands before it
// belongs to no material.
std::string FromFirstMaterial(const std::string& text)
{
    for (std::size_t line = 0; line < text.size();)
    {
        std::size_t start = text.find_first_not_of(" \t", line);
        if (start != std::string::npos && text.compare(start, 6, "newmtl") == 0)
            return text.substr(line);
        std::size_t end = text.find('\n', line);
        if (end == std::string::npos)
            break;
        line = end + 1;
    }
    return std::string();
}

bool EndsWith(const std::string& name, const char* suffix)
{
    std::size_t length = std::strlen(suffix);
    return name.size() > length && strcasecmp(name.c_str() + name.size() - length, suffix) == 0;
}

std::string Normal(const std::string& path)
{
    return std::filesystem::path(path).lexically_normal().string();
}

// Whether an OBJ text's "mtllib" statements name the OBJ's own file: Assimp would then read the
// model as its own material library, and its material reader writes through a null pointer on
// what stands before a "newmtl" (a model's lines do), so such a model is refused.
bool NamesItselfAsMaterialLibrary(const std::string& text, const std::string& path)
{
    const std::string own = std::filesystem::path(path).filename().string();
    auto isOwn = [&own](const std::string& name)
    {
        std::string slashed = name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        return !slashed.empty() && std::filesystem::path(slashed).filename().string() == own;
    };
    // Assimp's reader ends a line at a zero byte, a carriage return or a form feed as at a new
    // line: a model that starts "\0mtllib model.obj" names itself.
    static const std::string kLineEnds("\n\r\0\f", 4);
    for (std::size_t line = 0; line < text.size();)
    {
        std::size_t end = text.find_first_of(kLineEnds, line);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t next = end + 1;
        std::size_t start = text.find_first_not_of(" \t", line);
        if (start != std::string::npos && start < end && text.compare(start, 6, "mtllib") == 0)
        {
            std::string rest = text.substr(start + 6, end - start - 6);
            std::size_t first = rest.find_first_not_of(" \t");
            std::size_t last = rest.find_last_not_of(" \t");
            if (first != std::string::npos && isOwn(rest.substr(first, last - first + 1)))
                return true;
            for (std::size_t word = first; word != std::string::npos && word < rest.size();)
            {
                std::size_t after = rest.find_first_of(" \t", word);
                if (isOwn(rest.substr(word, after == std::string::npos ? std::string::npos : after - word)))
                    return true;
                word = after == std::string::npos ? after : rest.find_first_not_of(" \t", after);
            }
        }
        line = next;
    }
    return false;
}

// Whether a file named as glTF holds glTF: a binary one begins with "glTF", a text one with its
// JSON object (after white space or a byte order mark). Assimp gives a file that its named kind
// does not take to whichever reader claims its content, and the OBJ reader claims any text with a
// "v" or "mtllib" line in it, where the checks above, made for OBJ files, do not run.
bool HoldsItsKind(const std::string& bytes, const std::string& path)
{
    const bool binary = bytes.compare(0, 4, "glTF") == 0;
    if (EndsWith(path, ".glb"))
        return binary;
    if (!EndsWith(path, ".gltf") || binary)
        return true;
    std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    start = bytes.find_first_not_of(" \t\r\n", start);
    return start != std::string::npos && bytes[start] == '{';
}

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; i--)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// For a binary glTF file, the first of its chunks (or, in the first version, its content) whose
// length runs past the file's end, as "N bytes at byte M"; empty when every one fits. Assimp
// takes a chunk's whole length from the heap before it reads the chunk.
std::string ChunkPastTheEnd(const std::string& bytes)
{
    if (bytes.size() < 12 || bytes.compare(0, 4, "glTF") != 0)
        return std::string();
    const std::size_t size = bytes.size();
    if (LittleEndian32(bytes, 4) == 1)
    {
        if (size >= 20 && LittleEndian32(bytes, 12) > size - 20)
            return std::to_string(LittleEndian32(bytes, 12)) + " bytes at byte 20";
        return std::string();
    }
    for (std::size_t at = 12; at + 8 <= size;)
    {
        std::uint32_t length = LittleEndian32(bytes, at);
        if (length > size - at - 8)
            return std::to_string(length) + " bytes at byte " + std::to_string(at + 8);
        at += 8 + static_cast<std::size_t>(length);
    }
    return std::string();
}

Assimp::IOStream* InMemory(const std::string& text)
{
    auto* bytes = new std::uint8_t[text.size()];
    std::memcpy(bytes, text.data(), text.size());
    return new Assimp::MemoryIOStream(bytes, text.size(), true);
}

// The files Assimp opens for a model, except that a material library is handed over from its first
// material on: Assimp's reader stores a texture statement through the current material even before
// any "newmtl" has made one, and writes through a null pointer. Without a source they are read as
// the system has them; with one, through it alone, each once for the whole read, and only read.
class ModelFiles : public Assimp::DefaultIOSystem
{
public:
    ModelFiles(ModelFileSource* source, const std::string& model)
        : mySource(source), myModel(Normal(model)), myObj(EndsWith(model, ".obj"))
    {
    }

    // What Assimp opens besides an OBJ model is one of its material libraries, whatever its name
    // ends in; for other models only a ".mtl" file is one.
    bool IsMaterialLibrary(const std::string& name) const
    {
        return EndsWith(name, ".mtl") || (myObj && Normal(name) != myModel);
    }

    bool Exists(const char* file) const override
    {
        if (!mySource)
            return DefaultIOSystem::Exists(file);
        return file && Fetch(file) != nullptr;
    }

    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        std::string name = file ? file : "";
        const bool model = Normal(name) == myModel;
        // The OBJ reader keeps the model open while it parses it, and where a library it names
        // is missing it tries names of its own making, the model's own among them: the model
        // opened again meanwhile is opened as a library.
        const bool library = IsMaterialLibrary(name) || (model && myObj && !myModelStreams.empty());
        Assimp::IOStream* stream = OpenAs(name, file, mode, library);
        if (model && stream)
            myModelStreams.insert(stream);
        return stream;
    }

    void Close(Assimp::IOStream* stream) override
    {
        myModelStreams.erase(stream);
        DefaultIOSystem::Close(stream);
    }

    // The file's bytes as the source gave them, or null when it gave none (the reason then in
    // error, when given); the source is asked once a name.
    const std::string* Fetch(const std::string& name, std::string* error = nullptr) const
    {
        auto found = myFiles.find(name);
        if (found == myFiles.end())
        {
            File file;
            file.myRead = mySource->Read(name, file.myBytes, file.myError);
            found = myFiles.emplace(name, std::move(file)).first;
        }
        if (error)
            *error = found->second.myError;
        return found->second.myRead ? &found->second.myBytes : nullptr;
    }

private:
    Assimp::IOStream* OpenAs(const std::string& name, const char* file, const char* mode, bool library)
    {
        if (mySource)
        {
            const std::string* text = std::strpbrk(mode, "wa+") ? nullptr : Fetch(name);
            if (!text)
                return nullptr;
            return InMemory(library ? FromFirstMaterial(*text) : *text);
        }
        Assimp::IOStream* stream = DefaultIOSystem::Open(file, mode);
        if (!stream || !library)
            return stream;
        std::size_t size = stream->FileSize();
        std::string text(size <= kMaxModelFileBytes ? size : 0, '\0');
        bool read = size <= kMaxModelFileBytes && (size == 0 || stream->Read(text.data(), size, 1) == 1);
        DefaultIOSystem::Close(stream);
        if (!read)
            return nullptr;
        return InMemory(FromFirstMaterial(text));
    }

    struct File
    {
        bool myRead = false;
        std::string myBytes;
        std::string myError;
    };

    ModelFileSource* mySource;
    std::string myModel;
    bool myObj;
    std::set<const Assimp::IOStream*> myModelStreams;
    mutable std::map<std::string, File> myFiles;
};

Matrix FromAssimp(const aiMatrix4x4& m)
{
    // Assimp's matrices take column vectors: their columns are the kit's rows.
    Matrix k;
    k.right = {m.a1, m.b1, m.c1};
    k.up = {m.a2, m.b2, m.c2};
    k.at = {m.a3, m.b3, m.c3};
    k.pos = {m.a4, m.b4, m.c4};
    return k;
}

std::shared_ptr<Material> MakeMaterial(const aiMaterial& source, ModelFileSource* files)
{
    auto material = std::make_shared<Material>();
    aiColor4D colour(1.0f, 1.0f, 1.0f, 1.0f);
    if (source.Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS)
        source.Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    auto byte = [](float value) { return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f); };
    material->myColour = RGBA{byte(colour.r), byte(colour.g), byte(colour.b), byte(colour.a)};
    aiString name;
    if (source.GetTexture(aiTextureType_BASE_COLOR, 0, &name) != AI_SUCCESS &&
        source.GetTexture(aiTextureType_DIFFUSE, 0, &name) != AI_SUCCESS)
        return material;
    // Textures packed inside the file ("*0") are not read; the material stays untextured.
    const std::string file = name.C_Str();
    if (file.empty() || file[0] == '*')
        return material;
    Texture* texture = nullptr;
    if (files)
        texture =
            TextureReadThrough(file, [files](const std::string& path, std::string& bytes, std::string& error)
                               { return files->Read(path, bytes, error); });
    else
        texture = TextureRead(file, "");
    if (texture)
    {
        TextureSetFilterMode(texture, kFilterLinearMipLinear);
        material->SetTexture(texture);
        TextureDestroy(texture);
    }
    return material;
}

std::shared_ptr<Geometry> MakeGeometry(const aiMesh& mesh, const std::shared_ptr<Material>& material)
{
    std::uint32_t flags = kGeometryLight | kGeometryModulateColour;
    if (mesh.HasNormals())
        flags |= kGeometryNormals;
    if (mesh.HasTextureCoords(0))
        flags |= kGeometryTextured;
    std::vector<unsigned int> triangles;
    for (unsigned int f = 0; f < mesh.mNumFaces; f++)
    {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 3)
            triangles.insert(triangles.end(), face.mIndices, face.mIndices + 3);
    }
    std::shared_ptr<Geometry> geometry =
        Geometry::Create(static_cast<int>(mesh.mNumVertices), static_cast<int>(triangles.size() / 3), flags);
    if (!geometry)
        return nullptr;
    for (unsigned int v = 0; v < mesh.mNumVertices; v++)
    {
        geometry->myPositions[v] = {mesh.mVertices[v].x, mesh.mVertices[v].y, mesh.mVertices[v].z};
        if (flags & kGeometryNormals)
            geometry->myNormals[v] = {mesh.mNormals[v].x, mesh.mNormals[v].y, mesh.mNormals[v].z};
        // The kit's texture rows run from the top of the image; the files' from the bottom.
        if (flags & kGeometryTextured)
            geometry->myTexCoords[v] = {mesh.mTextureCoords[0][v].x, 1.0f - mesh.mTextureCoords[0][v].y};
    }
    for (std::size_t t = 0; t < triangles.size() / 3; t++)
    {
        for (int c = 0; c < 3; c++)
            geometry->myTriangles[t].vertices[c] = static_cast<std::uint16_t>(triangles[3 * t + c]);
        geometry->SetTriangleMaterial(static_cast<int>(t), material);
    }
    geometry->AddMaterial(material);
    geometry->CalcBoundingSphere();
    geometry->Unlock();
    return geometry;
}

// The node's frame under the parent, with an atomic for each of its meshes, and its children.
void AddNode(const aiScene& scene, const aiNode& node, Frame* parent, Clump& clump,
             const std::vector<std::shared_ptr<Material>>& materials)
{
    Frame* frame = FrameCreate();
    frame->modelling = FromAssimp(node.mTransformation);
    if (parent)
        FrameAddChild(parent, frame);
    else
        clump.SetFrame(frame);
    for (unsigned int m = 0; m < node.mNumMeshes; m++)
    {
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
        if (!(mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || mesh.mMaterialIndex >= materials.size())
            continue;
        std::shared_ptr<Geometry> geometry = MakeGeometry(mesh, materials[mesh.mMaterialIndex]);
        if (!geometry)
            continue;
        auto* atomic = new Atomic;
        atomic->SetFrame(frame);
        atomic->SetGeometry(std::move(geometry));
        clump.AddAtomic(atomic);
    }
    for (unsigned int c = 0; c < node.mNumChildren; c++)
        AddNode(scene, *node.mChildren[c], frame, clump, materials);
}
} // namespace

Clump* ClumpReadFile(const std::string& path, std::string& error, ModelFileSource* source)
{
    if (!source)
    {
        std::error_code failure;
        const auto size = std::filesystem::file_size(path, failure);
        if (failure)
        {
            error = "Model file '" + path + "' cannot be opened";
            return nullptr;
        }
        if (size > kMaxModelFileBytes)
        {
            error = "Model file '" + path + "' is larger than the kit reads";
            return nullptr;
        }
    }
    Assimp::Importer importer;
    auto* files = new ModelFiles(source, path);
    importer.SetIOHandler(files);
    std::string unread;
    const std::string* text = source ? files->Fetch(path, &unread) : nullptr;
    if (source && !text)
    {
        error = "Model file '" + path + "' cannot be read: " + unread;
        return nullptr;
    }
    std::string onDisk;
    if (!source)
    {
        std::ifstream stream(path, std::ios::binary);
        onDisk.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        text = &onDisk;
    }
    if (!HoldsItsKind(*text, path))
    {
        error = "Model file '" + path + "' is not a glTF file";
        return nullptr;
    }
    if (EndsWith(path, ".obj") && NamesItselfAsMaterialLibrary(*text, path))
    {
        error = "Model file '" + path + "' names itself as its material library";
        return nullptr;
    }
    if (std::string chunk = ChunkPastTheEnd(*text); !chunk.empty())
    {
        error = "Model file '" + path + "' is cut: its chunk of " + chunk + " runs past its end";
        return nullptr;
    }
    importer.SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, kMeshVertexLimit);
    const aiScene* scene = importer.ReadFile(
        path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                  aiProcess_SplitLargeMeshes | aiProcess_GenNormals | aiProcess_ValidateDataStructure);
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
    {
        error = "Model file '" + path + "' is not readable: " + importer.GetErrorString();
        return nullptr;
    }
    std::vector<std::shared_ptr<Material>> materials;
    for (unsigned int m = 0; m < scene->mNumMaterials; m++)
        materials.push_back(MakeMaterial(*scene->mMaterials[m], source));
    auto clump = std::make_unique<Clump>();
    AddNode(*scene, *scene->mRootNode, nullptr, *clump, materials);
    if (clump->GetAtomics().empty())
    {
        error = "Model file '" + path + "' holds no mesh of triangles";
        return nullptr;
    }
    return clump.release();
}
} // namespace RenderKit
