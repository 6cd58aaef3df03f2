#include "Core/RWVisual/Texture.h"

#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Platform/Files/Files.h"
#include "Platform/Gpu/Gpu.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Image.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"

#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

namespace
{
const char* const kFallbackImage = "UI/white.png";
// Without a "texture_path" setting the content's own folders are searched: the splash image
// beside the program, the user-interface images and the fonts' glyph sheets. (An empty
// search path would find nothing, so every texture, the splash and every glyph would read
// as the white fallback.)
const char* const kDefaultTexturePath = ".;UI;Fonts;Textures";

std::string FileNamePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

Texture::Texture(const Texture& other) : myRenderWare(other.myRenderWare), myD3D(other.myD3D)
{
    RenderKit::TextureAddRef(myRenderWare);
}

Texture& Texture::operator=(const Texture& other)
{
    if (this != &other)
    {
        RenderKit::TextureAddRef(other.myRenderWare);
        RenderKit::TextureDestroy(myRenderWare);
        myRenderWare = other.myRenderWare;
        myD3D = other.myD3D;
    }
    return *this;
}

Texture::~Texture()
{
    RenderKit::TextureDestroy(myRenderWare);
}

Texture Texture::FromRenderWare(RenderKit::Texture* texture)
{
    Texture result;
    result.myRenderWare = texture;
    return result;
}

RenderKit::Texture* Texture::GetRenderWareTexture() const
{
    RenderKit::TextureAddRef(myRenderWare);
    return myRenderWare;
}

void Texture::SplitSearchPath(const std::string& text, std::vector<std::string>& out)
{
    std::size_t start = 0;
    for (std::size_t semicolon = text.find(';'); semicolon != std::string::npos;
         semicolon = text.find(';', start))
    {
        out.push_back(text.substr(start, semicolon - start));
        start = semicolon + 1;
    }
    if (start < text.size())
        out.push_back(text.substr(start));
}

namespace
{
// What a name resolved to, with the folders whose entries decided it: while none of them has
// changed, the name resolves the same.
struct Resolution
{
    std::string myPath;
    // myPath as the file system names it, worked out when it is first asked for.
    std::string myNative;
    // The check's text for a file the name names that scripts may not read.
    std::string myRefusal;
    // The check's text when scripts may not read the resolved file; empty when they may.
    std::string myReadError;
    std::vector<std::pair<std::string, Files::FolderStamp>> myFolders;
    // When the folders were last found as they were (FileSystem::GetFilesMoment).
    std::uint64_t myCheckedAt = 0;
};

void Consult(Resolution& resolution, const std::string& folder)
{
    const std::string native = Files::NativePath(folder.empty() ? "/" : folder);
    resolution.myFolders.emplace_back(native, Files::GetFolderStamp(native));
}

Resolution Resolve(const std::string& name, const std::string& texturePath)
{
    Resolution resolution;
    std::string title;
    FileSystem::GetFileTitle(name, title);
    std::string folder;
    if (FileSystem::GetDirectory(name, folder))
    {
        Consult(resolution, folder);
        // The file that the name names, as written or under either image ending, may be read
        // only where scripts may read; nothing outside is looked at but the name as written.
        for (const std::string& path : {name, folder + "/" + title + ".png", folder + "/" + title + ".bmp"})
        {
            std::string error;
            std::string real;
            if (FileSystem::CheckReadPath(path, error, &real))
            {
                if (FileSystem::IsFile(real))
                {
                    resolution.myPath = real;
                    return resolution;
                }
            }
            else if (resolution.myRefusal.empty() && Files::ExistsAsWritten(path))
                resolution.myRefusal = error;
        }
    }
    std::vector<std::string> folders;
    Texture::SplitSearchPath(texturePath, folders);
    for (const std::string& each : folders)
    {
        Consult(resolution, each);
        for (const char* extension : {".png", ".bmp"})
        {
            const std::string path = each + "/" + title + extension;
            if (FileSystem::IsFile(path))
            {
                resolution.myPath = path;
                FileSystem::CheckReadPath(path, resolution.myReadError);
                return resolution;
            }
        }
    }
    resolution.myPath = kFallbackImage;
    return resolution;
}

bool StillHolds(const Resolution& resolution)
{
    for (const auto& [folder, stamp] : resolution.myFolders)
        if (!(Files::GetFolderStamp(folder) == stamp))
            return false;
    return true;
}

bool IsSettled(const Resolution& resolution)
{
    for (const auto& [folder, stamp] : resolution.myFolders)
        if (Files::IsRecent(stamp))
            return false;
    return true;
}

// What a name's search depends on besides the folders' entries: the search path, the roots
// scripts may read and the working folder. The names resolved under one context are kept
// with it, so that a visual asking for its texture hashes the name alone rather than a key of
// all of these.
struct SearchContext
{
    std::string myTexturePath;
    std::vector<std::string> myRoots;
    std::string myWorkingFolder;
    std::unordered_map<std::string, Resolution> myNames;

    bool Matches(const std::string& texturePath, const std::vector<std::string>& roots,
                 const std::string& workingFolder) const
    {
        return myTexturePath == texturePath && myRoots == roots && myWorkingFolder == workingFolder;
    }
};

// The "texture_path" setting read in place: a copy of it and of its default for every name
// asked for would cost more than the lookup of the name.
const std::string& TexturePathSetting()
{
    static const std::string ourName = "texture_path";
    static const std::string ourDefault = kDefaultTexturePath;
    if (!Config::ourCurrentInterface)
        return ourDefault;
    const auto* value = dynamic_cast<const VariantMap::NonVariant<std::string>*>(
        Config::ourCurrentInterface->GetVariable(ourName));
    return value ? value->myValue : ourDefault;
}

// The working folder as it was at the last moment at which files may change: asking the system
// at every name would be a system call for each visual. The engine changes its folder only
// through FileSystem::SetCurrentDirectory, which is such a moment.
const std::string& WorkingFolder(std::uint64_t moment)
{
    static std::string ourFolder;
    static std::uint64_t ourMoment = 0;
    static bool ourRead = false;
    if (!ourRead || ourMoment != moment)
    {
        ourFolder = Files::GetCurrentDirectory();
        ourMoment = moment;
        ourRead = true;
    }
    return ourFolder;
}

SearchContext& CurrentContext(std::uint64_t moment)
{
    constexpr std::size_t kMaxContexts = 16;
    static std::vector<std::unique_ptr<SearchContext>> ourContexts;
    static SearchContext* ourCurrent = nullptr;
    const std::string& texturePath = TexturePathSetting();
    const std::vector<std::string>& roots = FileSystem::GetValidReadPaths();
    const std::string& workingFolder = WorkingFolder(moment);
    if (ourCurrent && ourCurrent->Matches(texturePath, roots, workingFolder))
        return *ourCurrent;
    for (const std::unique_ptr<SearchContext>& context : ourContexts)
        if (context->Matches(texturePath, roots, workingFolder))
            return *(ourCurrent = context.get());
    if (ourContexts.size() >= kMaxContexts)
        ourContexts.clear();
    auto context = std::make_unique<SearchContext>();
    context->myTexturePath = texturePath;
    context->myRoots = roots;
    context->myWorkingFolder = workingFolder;
    ourCurrent = context.get();
    ourContexts.push_back(std::move(context));
    return *ourCurrent;
}

// Names are resolved once and remembered: a visual, a widget or a material that names its
// texture costs at most a few looks at the folders concerned, not a search through them.
Resolution& Remembered(const std::string& name)
{
    constexpr std::size_t kMaxRemembered = 4096;
    const std::uint64_t moment = FileSystem::GetFilesMoment();
    SearchContext& context = CurrentContext(moment);
    std::unordered_map<std::string, Resolution>& names = context.myNames;
    auto found = names.find(name);
    // The folders are looked at once between two moments at which files may change: a tick
    // making a thousand visuals of one texture checks them once.
    if (found != names.end() && (found->second.myCheckedAt == moment || StillHolds(found->second)))
    {
        found->second.myCheckedAt = moment;
        return found->second;
    }
    Resolution resolution = Resolve(name, context.myTexturePath);
    resolution.myCheckedAt = moment;
    if (!IsSettled(resolution))
    {
        // Asked again while its folders are still changing: worked out afresh each time.
        if (found != names.end())
            names.erase(found);
        static Resolution ourUnsettled;
        ourUnsettled = std::move(resolution);
        return ourUnsettled;
    }
    if (names.size() >= kMaxRemembered)
        names.clear();
    return names.insert_or_assign(name, std::move(resolution)).first->second;
}
} // namespace

std::string Texture::ResolvePath(const std::string& name, std::string* refusal)
{
    const Resolution& resolution = Remembered(name);
    if (refusal && refusal->empty())
        *refusal = resolution.myRefusal;
    return resolution.myPath;
}

std::string Texture::ResolveReadable(const std::string& name, std::string& error)
{
    const Resolution& resolution = Remembered(name);
    error = !resolution.myRefusal.empty() ? resolution.myRefusal : resolution.myReadError;
    return resolution.myPath;
}

const std::string& Texture::ResolveImage(const std::string& name, std::string* native)
{
    Resolution& resolution = Remembered(name);
    if (native)
    {
        if (resolution.myNative.empty())
            resolution.myNative = Files::NativePath(resolution.myPath);
        *native = resolution.myNative;
    }
    const std::string& path = resolution.myPath;
    static std::set<std::string> ourMissing;
    if (IsFallback(path) && ourMissing.insert(name).second)
    {
        std::string title;
        FileSystem::GetFileTitle(name, title);
        TraceRelease(
            "Image '%s' not loaded: no such file, nor one titled '%s' in the folders of texture_path "
            "(%s); it is drawn white\n",
            UserPathsIn(name).c_str(), title.c_str(),
            GetConfigString("texture_path", kDefaultTexturePath).c_str());
    }
    return path;
}

void Texture::ReportUnreadable(const std::string& name, const std::string& path, const std::string& error)
{
    // Every picture or visual of a damaged file tries it again: the file is named once.
    static std::set<std::string> ourReported;
    if (!ourReported.insert(path).second)
        return;
    // The file is named as the user knows it, not as its staged copy.
    const std::string file = UserPathOf(path);
    const std::string why = UserPathsIn(error);
    if (name == path)
        TraceRelease("Texture '%s' not loaded: %s; it is drawn in its colour alone\n", file.c_str(),
                     why.c_str());
    else
        TraceRelease("Texture '%s' not loaded: %s: %s; it is drawn in its colour alone\n",
                     UserPathsIn(name).c_str(), file.c_str(), why.c_str());
}

bool Texture::IsFallback(const std::string& path)
{
    return path == kFallbackImage;
}

Texture Texture::Load(const std::string& name, const std::string& mask)
{
    if (FileNamePart(name).empty())
        return Texture();
    if (GetConfigBool("use_dx9", false))
        return LoadDx(name, mask);
    // With a mask the white image may stand in for the colour by design: a bitmap font's glyphs
    // are white through their mask.
    const std::string path = mask.empty() ? ResolveImage(name) : ResolvePath(name);
    const std::string maskPath = mask.empty() ? std::string() : ResolveImage(mask);
    // Both files are named in full, so a mask found in another folder than the colour image
    // (a font's bitmap beside the shared white image) is still read.
    RenderKit::ImageSetPath("");
    RenderKit::Texture* texture =
        RenderKit::TextureRead(Files::NativePath(path), maskPath.empty() ? "" : Files::NativePath(maskPath));
    if (!texture)
    {
        ReportUnreadable(name, path, RenderKit::GetLastError());
        return Texture();
    }
    return FromRenderWare(texture);
}

Texture Texture::LoadOrThrow(const std::string& name)
{
    if (FileNamePart(name).empty())
        return Texture();
    if (GetConfigBool("use_dx9", false))
        return LoadNormalMapDx(name);
    ThrowException("Normal maps are not available yet.");
}

int Texture::GetWidth() const
{
    if (myD3D && !myRenderWare)
        return myD3D->GetWidth();
    if (!myRenderWare)
        ThrowException("The size of an empty texture was asked for");
    return RenderKit::RasterGetWidth(RenderKit::TextureGetRaster(myRenderWare));
}

int Texture::GetHeight() const
{
    if (myD3D && !myRenderWare)
        return myD3D->GetHeight();
    if (!myRenderWare)
        ThrowException("The size of an empty texture was asked for");
    return RenderKit::RasterGetHeight(RenderKit::TextureGetRaster(myRenderWare));
}

Colour Texture::GetPixel(int x, int y) const
{
    Colour result;
    if (myD3D && !myRenderWare)
        return GetPixelDx(x, y);
    if (!myRenderWare)
        return result;
    RenderKit::Raster* raster = RenderKit::TextureGetRaster(myRenderWare);
    const int width = RenderKit::RasterGetWidth(raster);
    const int height = RenderKit::RasterGetHeight(raster);
    const int depth = RenderKit::RasterGetDepth(raster);
    if (width <= 0 || height <= 0 || (depth != 8 && depth != 16 && depth != 24 && depth != 32))
        return result;
    x %= width;
    y %= height;
    if (x < 0)
        x += width;
    if (y < 0)
        y += height;
    const std::uint8_t* pixels = RenderKit::RasterLock(raster, RenderKit::kLockRead);
    if (!pixels)
        return result;
    const int bytes = depth / 8;
    const std::uint8_t* p = pixels + y * RenderKit::RasterGetStride(raster) + x * bytes;
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; i--)
        value = (value << 8) | p[i];
    RenderKit::RasterUnlock(raster);
    // Each channel of b bits reads as its value over 2 to the b.
    auto part = [value](int shift, int bits)
    { return static_cast<float>((value >> shift) & ((1u << bits) - 1)) / static_cast<float>(1u << bits); };
    switch (RenderKit::RasterGetFormat(raster))
    {
    case RenderKit::PixelFormat::C8888:
        return {part(16, 8), part(8, 8), part(0, 8), part(24, 8)};
    case RenderKit::PixelFormat::C888:
        return {part(16, 8), part(8, 8), part(0, 8), 1.0f};
    case RenderKit::PixelFormat::C565:
        return {part(11, 5), part(5, 6), part(0, 5), 1.0f};
    case RenderKit::PixelFormat::C4444:
        return {part(8, 4), part(4, 4), part(0, 4), part(12, 4)};
    case RenderKit::PixelFormat::C1555:
        return {part(10, 5), part(5, 5), part(0, 5), part(15, 1)};
    case RenderKit::PixelFormat::C555:
        return {part(10, 5), part(5, 5), part(0, 5), 1.0f};
    case RenderKit::PixelFormat::LUM8:
        return {part(0, 8), part(0, 8), part(0, 8), 1.0f};
    default:
        return result;
    }
}
