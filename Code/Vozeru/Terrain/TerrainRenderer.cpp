/*
 * Draws the terrain as one indexed triangle strip, lit per vertex and blended from four textures
 * per pixel. ourState holds the settings in memory, while ourDevice holds the program and shared
 * buffers built from them, made only when Generation is asked for and a device is open. Setup
 * comes first, because it discards the earlier textures, tiling and lights along with the device
 * objects. Each build gets a new generation number, so a caller that kept an older one can tell
 * that the buffers were remade.
 */
#include "Vozeru/Terrain/TerrainRenderer.h"

#include "Core/Foundation/Trace.h"
#include "Core/RWVisual/Scene.h"
#include "Platform/OpenGL/GLShaders.h"
#include "Platform/RenderKit/Atomic.h"
#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/Frame.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/Raster.h"
#include "Platform/RenderKit/RenderState.h"
#include "Vozeru/Terrain/RenderStateStack.h"
#include "Vozeru/Terrain/TerrainDevice.h"
#include "Vozeru/Terrain/TerrainGeometry.h"
#include "Vozeru/Terrain/TerrainRendererDevice.h"
#include "Vozeru/Terrain/TextureFromPath.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

namespace
{
// The grid input (x, z), the raw count, the packed normal and the blend weights; the lighting is
// computed per vertex and the layers are blended per pixel.
const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aGrid;
layout(location = 1) in float aCount;
layout(location = 3) in vec4 aNormal;
layout(location = 5) in vec4 aWeights;
uniform mat4 uViewProjection;
uniform vec3 uOrigin;
uniform vec3 uScale;
uniform vec3 uLightDirection[2];
uniform vec3 uLightColour[2];
uniform vec3 uAmbient;
uniform vec2 uTiling[4];
out vec3 vLighting;
out vec4 vWeights;
out vec2 vUV[4];
void main()
{
    vec3 world = vec3(aGrid.x * uScale.x, aCount * uScale.y, aGrid.y * uScale.z) + uOrigin;
    gl_Position = uViewProjection * vec4(world, 1.0);
    vec3 n = aNormal.zyx * 2.0 - 1.0;
    vLighting = max(dot(n, -uLightDirection[0]), 0.0) * uLightColour[0] +
                max(dot(n, -uLightDirection[1]), 0.0) * uLightColour[1] + uAmbient;
    vWeights = aWeights.zyxw;
    for (int i = 0; i < 4; i++)
        vUV[i] = aGrid * uTiling[i];
}
)";

// An empty layer slot draws as white.
const char* const kFragmentShader = R"(#version 330 core
in vec3 vLighting;
in vec4 vWeights;
in vec2 vUV[4];
uniform sampler2D uLayer[4];
uniform int uHasLayer[4];
out vec4 fragColour;
// Samplers are indexed by constants only.
#define LAYER(i) (uHasLayer[i] != 0 ? texture(uLayer[i], vUV[i]).rgb : vec3(1.0))
void main()
{
    vec3 colour = LAYER(0) * vWeights.r + LAYER(1) * vWeights.g + LAYER(2) * vWeights.b + LAYER(3) * vWeights.a;
    fragColour = vec4(colour * vLighting, 1.0);
}
)";

// The defaults mean nothing has been made: OpenGL ignores name 0 when deleting, and location -1
// when setting a uniform.
struct DeviceObjects
{
    GLuint program = 0;
    GLuint gridBuffer = 0;
    GLuint indexBuffer = 0;
    GLint viewProjection = -1;
    GLint origin = -1;
    GLint scale = -1;
    GLint lightDirection = -1;
    GLint lightColour = -1;
    GLint ambient = -1;
    GLint tiling = -1;
    GLint layer = -1;
    GLint hasLayer = -1;
};

TerrainRendererState ourState;
DeviceObjects ourDevice;
// 0 while no device objects exist. The counter is not reset on release, so after generation 3 is
// released the next build is 4 and cannot be mistaken for the old one.
unsigned int ourGeneration = 0;
unsigned int ourGenerationCounter = 0;
// A program that fails to build fails again on every frame; one trace says why the terrain is missing.
bool ourBuildFailureTraced = false;

// The OpenGL names are deleted only while the engine is open; otherwise they are just forgotten.
// Either way the generation falls to 0, so the next request builds again.
void ReleaseDeviceObjects()
{
    if (ourGeneration != 0 && RenderKit::EngineIsOpen())
    {
        glDeleteProgram(ourDevice.program);
        glDeleteBuffers(1, &ourDevice.gridBuffer);
        glDeleteBuffers(1, &ourDevice.indexBuffer);
    }
    ourDevice = DeviceObjects{};
    ourGeneration = 0;
}

bool MakeDeviceObjects()
{
    if (ourGeneration != 0)
        return true;
    // Neither case is remembered as a failure, so a later call succeeds once setup has run and the
    // engine is open.
    if (!ourState.ready || !RenderKit::EngineIsOpen())
        return false;
    GLShaders::Failure failure;
    const GLuint program = GLShaders::BuildProgram(kVertexShader, kFragmentShader, failure);
    if (!program)
    {
        if (!ourBuildFailureTraced)
            TraceError("Terrain: the terrain's shader does not build, so no terrain is drawn: %s",
                       failure.log.c_str());
        ourBuildFailureTraced = true;
        return false;
    }
    ourDevice.program = program;
    ourDevice.viewProjection = glGetUniformLocation(program, "uViewProjection");
    ourDevice.origin = glGetUniformLocation(program, "uOrigin");
    ourDevice.scale = glGetUniformLocation(program, "uScale");
    ourDevice.lightDirection = glGetUniformLocation(program, "uLightDirection");
    ourDevice.lightColour = glGetUniformLocation(program, "uLightColour");
    ourDevice.ambient = glGetUniformLocation(program, "uAmbient");
    ourDevice.tiling = glGetUniformLocation(program, "uTiling");
    ourDevice.layer = glGetUniformLocation(program, "uLayer");
    ourDevice.hasLayer = glGetUniformLocation(program, "uHasLayer");

    // Points are listed with x running fastest, so point (x, z) sits at x + z * width, the
    // numbering the strip indices use. A grid 3 wide starts (0,0), (1,0), (2,0), (0,1).
    std::vector<std::int16_t> grid;
    grid.reserve(2 * static_cast<std::size_t>(ourState.width) * ourState.height);
    for (std::uint32_t z = 0; z < ourState.height; ++z)
        for (std::uint32_t x = 0; x < ourState.width; ++x)
        {
            grid.push_back(static_cast<std::int16_t>(x));
            grid.push_back(static_cast<std::int16_t>(z));
        }
    glGenBuffers(1, &ourDevice.gridBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, ourDevice.gridBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(grid.size() * sizeof(std::int16_t)), grid.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenBuffers(1, &ourDevice.indexBuffer);
    // The index buffer is bound into each map's vertex array; it is filled once here.
    GLint previous = 0;
    // The index buffer binding belongs to the bound vertex array. Unbinding that array first keeps
    // this upload from replacing its index buffer, and it is bound again afterwards.
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ourDevice.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(ourState.indices.size() * sizeof(std::uint16_t)),
                 ourState.indices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindVertexArray(static_cast<GLuint>(previous));
    // Set last, so that the early returns above leave the generation at 0 and the next call tries
    // again.
    ourGeneration = ++ourGenerationCounter;
    return true;
}

// Slots are cleared as they are destroyed, so a second call finds nothing left to free.
void DestroyLayers()
{
    for (RenderKit::Texture*& texture : ourState.layers)
    {
        if (texture)
            RenderKit::TextureDestroy(texture);
        texture = nullptr;
    }
}

// Any filter other than point, kFilterNone included, becomes linear.
GLint GLFilter(std::uint32_t filter)
{
    return filter == TerrainDevice::kFilterPoint ? GL_NEAREST : GL_LINEAR;
}

GLint GLAddress(std::uint32_t address)
{
    return address == TerrainDevice::kAddressClamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
}

// Binds the layer's texture to its unit with the filters and addressing of its stage.
bool BindLayer(int stage)
{
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    RenderKit::Texture* texture = ourState.layers[static_cast<std::size_t>(stage)];
    RenderKit::Raster* raster = texture ? RenderKit::TextureGetRaster(texture) : nullptr;
    const GLuint name = raster ? RenderKit::RasterGetGLTexture(raster) : 0;
    // Binding happens even for name 0, which clears whatever the unit held. The false result then
    // reaches the shader as uHasLayer 0, and the layer counts as white.
    glBindTexture(GL_TEXTURE_2D, name);
    if (!name)
        return false;
    RenderStateDevice& device = RenderStateStack::GetDevice();
    using namespace TerrainDevice;
    // OpenGL folds the minifying and mip filters into one setting: linear with a point mip filter
    // gives GL_LINEAR_MIPMAP_NEAREST, and no mip filter leaves plain GL_LINEAR. These settings are
    // stored in the bound texture, so they must follow the bind.
    const std::uint32_t mip = device.GetTextureStageState(stage, kStageMipFilter);
    const GLint min = GLFilter(device.GetTextureStageState(stage, kStageMinFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mip == kFilterNone
                        ? min
                        : (min == GL_NEAREST ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    GLFilter(device.GetTextureStageState(stage, kStageMagFilter)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                    GLAddress(device.GetTextureStageState(stage, kStageAddressU)));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                    GLAddress(device.GetTextureStageState(stage, kStageAddressV)));
    return true;
}

// Computes projection * view with matrices stored column by column, element (row r, column c) at c
// * 4 + r. So out[12], row 0 of column 3, sums projection[k * 4] * view[12 + k].
void ViewProjection(RenderKit::Camera* camera, float (&out)[16])
{
    float view[16];
    float projection[16];
    RenderKit::CameraGetGLView(camera, view);
    RenderKit::CameraGetGLProjection(camera, projection);
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += projection[k * 4 + r] * view[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}
} // namespace

namespace TerrainRendererDevice
{
// Asking also builds the device objects if they are missing; 0 means they cannot be had at
// present.
unsigned int Generation()
{
    return MakeDeviceObjects() ? ourGeneration : 0;
}

// Records into whichever vertex array is bound, so the caller must bind its own first and have had
// a non-zero Generation. Only attribute 0 is set here; the shader's other inputs are left to the
// caller.
void BindSharedStreams()
{
    glBindBuffer(GL_ARRAY_BUFFER, ourDevice.gridBuffer);
    glEnableVertexAttribArray(0);
    // The shorts are not normalised, so the shader receives the grid steps as 0.0, 1.0, 2.0 and so
    // on.
    glVertexAttribPointer(0, 2, GL_SHORT, GL_FALSE, 2 * sizeof(std::int16_t), nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ourDevice.indexBuffer);
}
} // namespace TerrainRendererDevice

// Indices are 16 bits wide, so width * height must not exceed 65536; a 256 by 256 grid just fits,
// with 65535 as its last index.
std::vector<std::uint16_t> BuildTerrainStripIndices(std::uint32_t width, std::uint32_t height)
{
    std::vector<std::uint16_t> indices;
    // Such a grid has no cells, and the unsigned height - 2 below would wrap around for a height
    // under 2.
    if (width < 2 || height < 2)
        return indices;
    indices.reserve(2 * (height - 1) * width + 2 * (height - 2));
    for (std::uint32_t z = 0; z + 1 < height; ++z)
    {
        // Repeating the last index and the next row's first makes triangles without area, which
        // draw nothing while the strip jumps back. A 3 by 3 grid gives 0 3 1 4 2 5, then 5 3, then
        // 3 6 4 7 5 8: 14 indices.
        if (z > 0)
        {
            indices.push_back(indices.back());
            indices.push_back(static_cast<std::uint16_t>(z * width));
        }
        for (std::uint32_t x = 0; x < width; ++x)
        {
            indices.push_back(static_cast<std::uint16_t>(x + z * width));
            indices.push_back(static_cast<std::uint16_t>(x + (z + 1) * width));
        }
    }
    return indices;
}

int GetTerrainPrimitiveCount(std::uint32_t width, std::uint32_t height)
{
    // Equals the index count less two, as in any strip: a 3 by 3 grid gives 2 * (2 * 3 + 3) - 6 =
    // 12 from its 14 indices.
    return 2 * static_cast<int>((height - 1) * width + height) - 6;
}

// Width and height must be at least 2 and the texture sizes above 0, as these are divisors. With
// width 65, scale 30 and a texture 256 wide, 64 * 30 / 256 = 7.5 rounds up to 8 repeats, so u = 8
// / 64 = 0.125.
void ComputeTerrainTiling(std::uint32_t width, std::uint32_t height, float scale, int textureWidth,
                          int textureHeight, float& u, float& v)
{
    const float cellsX = static_cast<float>(width - 1);
    const float cellsZ = static_cast<float>(height - 1);
    const float repeatsU = std::ceil(cellsX * scale / static_cast<float>(textureWidth));
    const float repeatsV = std::ceil(cellsZ * scale / static_cast<float>(textureHeight));
    u = repeatsU / cellsX;
    v = repeatsV / cellsZ;
}

// Input order is red, green, blue, alpha: {1, 0, 0, 0.5} packs to 0x80FF0000. Not-a-number fails
// both comparisons and gives 0.
std::uint32_t PackTerrainColour(const float rgba[4])
{
    auto channel = [](float c) -> std::uint32_t
    {
        if (c >= 1.0f)
            return 255;
        if (c > 0.0f)
            return static_cast<std::uint32_t>(c * 255.0f + 0.5f);
        return 0;
    };
    return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

const TerrainRendererState& GetTerrainRendererState()
{
    return ourState;
}

bool TerrainRendererSetup(std::uint32_t width, std::uint32_t height, const Vector& scale)
{
    // Releasing comes first because the shared buffers fit the old grid size. Textures and lights
    // go too, so they must be set again after each setup.
    TerrainRendererRelease();
    ourState.width = width;
    ourState.height = height;
    ourState.scale = scale;
    ourState.indices = BuildTerrainStripIndices(width, height);
    ourState.tiling = {};
    ourState.lightDirections = {};
    ourState.lightColours = {};
    ourState.ambient = {};
    ourState.ready = true;
    return true;
}

void TerrainRendererRelease()
{
    // The textures must go before the state is replaced, as the state holds the pointers needed to
    // destroy them.
    DestroyLayers();
    ReleaseDeviceObjects();
    ourState = TerrainRendererState{};
}

bool TerrainRendererSetTexture(unsigned int layer, const std::string& name, float scale)
{
    if (layer >= kTerrainLayerCount)
        return false;
    RenderKit::Texture*& slot = ourState.layers[layer];
    // The old texture goes before the new one is read, so a failed read leaves the layer empty
    // rather than keeping its former texture.
    if (slot)
        RenderKit::TextureDestroy(slot);
    slot = ReadTextureFromPath(name, true);
    if (!slot)
        return false;
    RenderKit::Raster* raster = RenderKit::TextureGetRaster(slot);
    const int textureWidth = RenderKit::RasterGetWidth(raster);
    const int textureHeight = RenderKit::RasterGetHeight(raster);
    float u = 0.0f;
    float v = 0.0f;
    // Tiling depends on the grid size, so setup has to come before this. Where a size is unusable,
    // u and v stay 0 and every vertex gets texture coordinate (0, 0).
    if (textureWidth > 0 && textureHeight > 0 && ourState.width > 1 && ourState.height > 1)
        ComputeTerrainTiling(ourState.width, ourState.height, scale, textureWidth, textureHeight, u, v);
    ourState.tiling[layer] = {u, v, 0.0f, 0.0f};
    return true;
}

void TerrainRendererSetAmbient(const float rgba[4])
{
    std::memcpy(ourState.ambient.data(), rgba, sizeof(float) * 4);
}

// Direction is the way the light travels, as the shader negates it before comparing it with the
// normal. An index other than 0 or 1 is ignored.
void TerrainRendererSetDirectional(int index, const Vector& direction, const float rgba[4])
{
    if (index < 0 || index > 1)
        return;
    ourState.lightDirections[static_cast<std::size_t>(index)] = direction;
    std::memcpy(ourState.lightColours[static_cast<std::size_t>(index)].data(), rgba, sizeof(float) * 4);
}

void TerrainRendererTakeSceneLights(Scene& scene)
{
    float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::vector<const RenderKit::Light*> directionals;
    for (const RenderKit::Light* light : scene.GetWorld()->GetLights())
    {
        const RenderKit::ColourF& c = light->GetColour();
        // Ambient colours add up without a limit, so two of 0.6 make 1.2. A directional light
        // whose colour sums to 0 or less is passed over and does not use up one of the two places.
        if (light->GetType() == RenderKit::LightType::Ambient)
        {
            ambient[0] += c.red;
            ambient[1] += c.green;
            ambient[2] += c.blue;
            ambient[3] += c.alpha;
        }
        else if (light->GetType() == RenderKit::LightType::Directional && c.red + c.green + c.blue > 0.0f)
            directionals.push_back(light);
    }
    TerrainRendererSetAmbient(ambient);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int index = 0; index < 2; ++index)
    {
        // Places without a light are blanked, so that a light taken earlier does not linger.
        if (static_cast<int>(directionals.size()) <= index)
        {
            TerrainRendererSetDirectional(index, Vector(0, 0, 0), none);
            continue;
        }
        // Counts back from the end of the list: of A, B and C, index 0 takes C, index 1 takes B,
        // and A is left out.
        const RenderKit::Light* light =
            directionals[directionals.size() - 1 - static_cast<std::size_t>(index)];
        // A light without a frame shines along positive z.
        const RenderKit::V3d at = light->GetFrame() ? RenderKit::FrameGetLTM(light->GetFrame()).at
                                                    : RenderKit::V3d{0.0f, 0.0f, 1.0f};
        const RenderKit::ColourF& c = light->GetColour();
        const float colour[4] = {c.red, c.green, c.blue, c.alpha};
        TerrainRendererSetDirectional(index, Vector(at.x, at.y, at.z), colour);
    }
}

void TerrainRendererDraw(TerrainGeometry& geometry, RenderKit::Camera* camera)
{
    // This function does not build the program or the shared buffers itself, so they must exist
    // once Upload returns true. Leaving here, ahead of Push, keeps Push and Pop paired.
    if (!camera || !geometry.Upload())
        return;
    using namespace TerrainDevice;
    RenderStateStack::Push();
    RenderStateStack::SetRenderState(RenderKit::kStateVertexAlphaEnable, 0);
    RenderStateStack::SetRenderState(RenderKit::kStateZTestEnable, 1);
    RenderStateStack::SetRenderState(RenderKit::kStateZWriteEnable, 1);
    RenderStateStack::SetRenderState(RenderKit::kStateCullMode, RenderKit::kCullNone);
    // BindLayer reads these stage states back to set up each texture, so they must be in place
    // before the layers are bound.
    for (int stage = 0; stage < kStageCount; ++stage)
    {
        RenderStateStack::SetTextureStageState(stage, kStageTexCoordIndex, static_cast<std::uint32_t>(stage));
        RenderStateStack::SetTextureStageState(stage, kStageMagFilter, kFilterLinear);
        RenderStateStack::SetTextureStageState(stage, kStageMinFilter, kFilterLinear);
        RenderStateStack::SetTextureStageState(stage, kStageMipFilter, kFilterPoint);
        RenderStateStack::SetTextureStageState(stage, kStageAddressU, kAddressWrap);
        RenderStateStack::SetTextureStageState(stage, kStageAddressV, kAddressWrap);
    }

    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glUseProgram(ourDevice.program);
    float viewProjection[16];
    ViewProjection(camera, viewProjection);
    // No transpose is asked for, because ViewProjection already stores the matrix by columns.
    glUniformMatrix4fv(ourDevice.viewProjection, 1, GL_FALSE, viewProjection);
    const Vector& origin = geometry.GetOrigin();
    glUniform3f(ourDevice.origin, origin.x, origin.y, origin.z);
    glUniform3f(ourDevice.scale, ourState.scale.x, ourState.scale.y, ourState.scale.z);
    // The vec3 arrays are sent as tightly packed floats, so light 1 starts at index 3. Alpha is
    // dropped, as the shader takes only three components.
    float directions[6];
    float colours[6];
    for (int i = 0; i < 2; ++i)
    {
        directions[3 * i] = ourState.lightDirections[i].x;
        directions[3 * i + 1] = ourState.lightDirections[i].y;
        directions[3 * i + 2] = ourState.lightDirections[i].z;
        for (int c = 0; c < 3; ++c)
            colours[3 * i + c] = ourState.lightColours[i][c];
    }
    glUniform3fv(ourDevice.lightDirection, 2, directions);
    glUniform3fv(ourDevice.lightColour, 2, colours);
    glUniform3f(ourDevice.ambient, ourState.ambient[0], ourState.ambient[1], ourState.ambient[2]);
    float tiling[8];
    GLint units[kTerrainLayerCount];
    GLint has[kTerrainLayerCount];
    // Sampler i reads texture unit i, the unit BindLayer fills. An empty layer keeps its unit and
    // is marked 0 in has.
    for (int i = 0; i < kTerrainLayerCount; ++i)
    {
        tiling[2 * i] = ourState.tiling[i][0];
        tiling[2 * i + 1] = ourState.tiling[i][1];
        units[i] = i;
        has[i] = BindLayer(i) ? 1 : 0;
    }
    glUniform2fv(ourDevice.tiling, kTerrainLayerCount, tiling);
    glUniform1iv(ourDevice.layer, kTerrainLayerCount, units);
    glUniform1iv(ourDevice.hasLayer, kTerrainLayerCount, has);

    glBindVertexArray(geometry.GetVertexArray());
    // The null pointer is an offset of 0 into the index buffer held by the vertex array. The count
    // comes from the same vector that filled the buffer, joining triangles included.
    glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(ourState.indices.size()), GL_UNSIGNED_SHORT,
                   nullptr);
    glBindVertexArray(0);

    // Running downwards leaves unit 0 as the active one when the loop ends.
    for (int i = kTerrainLayerCount - 1; i >= 0; --i)
    {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glUseProgram(0);
    RenderStateStack::Pop();
}
