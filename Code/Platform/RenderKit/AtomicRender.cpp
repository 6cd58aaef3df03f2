#include "Platform/RenderKit/AtomicRender.h"

#include "Platform/RenderKit/Camera.h"
#include "Platform/RenderKit/Engine.h"
#include "Platform/RenderKit/GLBackend.h"
#include "Platform/RenderKit/Internal.h"
#include "Platform/RenderKit/KitTexture.h"
#include "Platform/RenderKit/RenderState.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

namespace RenderKit
{
struct GeometryGpu
{
    GLuint vertexArray = 0;
    GLuint vertices = 0;
    GLuint indices = 0;
    unsigned int generation = 0;
    std::uint32_t revision = 0;
    bool filled = false;
    // The index range of each material's triangles.
    struct Range
    {
        GLsizei first = 0;
        GLsizei count = 0;
    };
    std::vector<Range> ranges;

    ~GeometryGpu()
    {
        // Names made under an earlier context died with it.
        if (!Backend::HasContext() || generation != Backend::GetContextGeneration())
            return;
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(1, &vertices);
        glDeleteBuffers(1, &indices);
    }
};

namespace
{
constexpr int kMaxLights = 8;

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
uniform vec4 uColour;
uniform int uLit;
uniform vec3 uAmbient;
uniform vec2 uSurface;
uniform int uDirectionalCount;
uniform vec3 uTowards[8];
uniform vec3 uDirectionalColour[8];
uniform int uPointCount;
uniform vec3 uPointPosition[8];
uniform vec3 uPointColour[8];
uniform float uPointRadius[8];
uniform vec3 uEye;
out vec4 vColour;
out vec2 vUV;
out float vDistance;
void main()
{
    vec4 world = uModel * vec4(aPosition, 1.0);
    gl_Position = uViewProjection * world;
    vec3 shade = vec3(1.0);
    if (uLit != 0)
    {
        vec3 n = normalize(uNormalMatrix * aNormal);
        shade = uAmbient * uSurface.x;
        for (int i = 0; i < uDirectionalCount; i++)
            shade += max(dot(n, uTowards[i]), 0.0) * uDirectionalColour[i] * uSurface.y;
        for (int i = 0; i < uPointCount; i++)
        {
            vec3 d = uPointPosition[i] - world.xyz;
            float distance = length(d);
            float reach = uPointRadius[i] > 0.0 ? clamp(1.0 - distance / uPointRadius[i], 0.0, 1.0) : 0.0;
            if (distance > 0.0)
                shade += max(dot(n, d / distance), 0.0) * reach * uPointColour[i] * uSurface.y;
        }
    }
    vColour = vec4(clamp(uColour.rgb * shade, 0.0, 1.0), uColour.a);
    vUV = aUV;
    vDistance = length(world.xyz - uEye);
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec4 vColour;
in vec2 vUV;
in float vDistance;
uniform int uTextured;
uniform sampler2D uTexture;
uniform int uFog;
uniform vec2 uFogRange;
uniform vec3 uFogColour;
out vec4 fragColour;
void main()
{
    vec4 colour = uTextured != 0 ? texture(uTexture, vUV) * vColour : vColour;
    if (uFog != 0)
    {
        float span = uFogRange.y - uFogRange.x;
        float clear = span > 0.0 ? clamp((uFogRange.y - vDistance) / span, 0.0, 1.0)
                                 : (vDistance < uFogRange.y ? 1.0 : 0.0);
        colour.rgb = mix(uFogColour, colour.rgb, clear);
    }
    fragColour = colour;
}
)";

struct Program
{
    GLuint program = 0;
    GLint model = -1;
    GLint viewProjection = -1;
    GLint normalMatrix = -1;
    GLint colour = -1;
    GLint lit = -1;
    GLint ambient = -1;
    GLint surface = -1;
    GLint directionalCount = -1;
    GLint towards = -1;
    GLint directionalColour = -1;
    GLint pointCount = -1;
    GLint pointPosition = -1;
    GLint pointColour = -1;
    GLint pointRadius = -1;
    GLint eye = -1;
    GLint textured = -1;
    GLint texture = -1;
    GLint fog = -1;
    GLint fogRange = -1;
    GLint fogColour = -1;
};

Program ourProgram;

struct GpuVertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

struct Lighting
{
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    int directionalCount = 0;
    float towards[kMaxLights * 3] = {};
    float directionalColour[kMaxLights * 3] = {};
    int pointCount = 0;
    float pointPosition[kMaxLights * 3] = {};
    float pointColour[kMaxLights * 3] = {};
    float pointRadius[kMaxLights] = {};
    bool any = false;
};

void Put(float* out, int index, const V3d& v)
{
    out[index * 3 + 0] = v.x;
    out[index * 3 + 1] = v.y;
    out[index * 3 + 2] = v.z;
}

void Put(float* out, int index, const ColourF& c)
{
    out[index * 3 + 0] = c.red;
    out[index * 3 + 1] = c.green;
    out[index * 3 + 2] = c.blue;
}

Lighting GatherLights(const Atomic& atomic)
{
    Lighting lighting;
    const World* world = atomic.GetClump() ? atomic.GetClump()->GetWorld() : nullptr;
    if (!world)
        return lighting;
    for (const Light* light : world->GetLights())
    {
        const ColourF& c = light->GetColour();
        const Matrix placement = light->GetFrame() ? FrameGetLTM(light->GetFrame()) : Matrix();
        switch (light->GetType())
        {
        case LightType::Ambient:
            lighting.ambient[0] += c.red;
            lighting.ambient[1] += c.green;
            lighting.ambient[2] += c.blue;
            lighting.any = true;
            break;
        case LightType::Directional:
            // A directional light shines along its frame's at axis.
            if (lighting.directionalCount < kMaxLights)
            {
                Put(lighting.towards, lighting.directionalCount, Normalised(placement.at * -1.0f));
                Put(lighting.directionalColour, lighting.directionalCount++, c);
            }
            lighting.any = true;
            break;
        case LightType::Point:
        case LightType::Spot:
        case LightType::SoftSpot:
            // Spot lights shine as points: their cone is not drawn.
            if (lighting.pointCount < kMaxLights)
            {
                Put(lighting.pointPosition, lighting.pointCount, placement.pos);
                Put(lighting.pointColour, lighting.pointCount, c);
                lighting.pointRadius[lighting.pointCount++] = light->GetRadius();
            }
            lighting.any = true;
            break;
        default:
            break;
        }
    }
    return lighting;
}

GLuint Compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok)
    {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        SetLastError(std::string("The kit's atomic shader does not compile: ") + log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Column-major 4 x 4 of a kit matrix (rows right, up, at, position; points are row vectors).
void ToGL(const Matrix& m, float (&out)[16])
{
    const V3d* rows[4] = {&m.right, &m.up, &m.at, &m.pos};
    for (int column = 0; column < 4; column++)
    {
        out[column * 4 + 0] = rows[column]->x;
        out[column * 4 + 1] = rows[column]->y;
        out[column * 4 + 2] = rows[column]->z;
        out[column * 4 + 3] = column == 3 ? 1.0f : 0.0f;
    }
}

void MultiplyGL(const float (&a)[16], const float (&b)[16], float (&out)[16])
{
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; k++)
                sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

void FillVertices(const Atomic& atomic, const Geometry& geometry)
{
    std::vector<V3d> positions;
    std::vector<V3d> normals;
    atomic.GetMorphedVertices(positions, normals);
    std::vector<GpuVertex> vertices(positions.size());
    const bool hasNormals = normals.size() == positions.size();
    const bool hasUVs = geometry.myTexCoords.size() == positions.size();
    for (std::size_t i = 0; i < positions.size(); i++)
    {
        GpuVertex& v = vertices[i];
        v = GpuVertex{{positions[i].x, positions[i].y, positions[i].z}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f}};
        if (hasNormals)
        {
            v.normal[0] = normals[i].x;
            v.normal[1] = normals[i].y;
            v.normal[2] = normals[i].z;
        }
        if (hasUVs)
        {
            v.uv[0] = geometry.myTexCoords[i].u;
            v.uv[1] = geometry.myTexCoords[i].v;
        }
    }
    glBindBuffer(GL_ARRAY_BUFFER, geometry.myGpu->vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GpuVertex)),
                 vertices.data(), geometry.myInterpolators.empty() ? GL_STATIC_DRAW : GL_STREAM_DRAW);
}

void FillIndices(Geometry& geometry)
{
    GeometryGpu& gpu = *geometry.myGpu;
    const std::size_t count = geometry.myPositions.size();
    std::vector<std::uint16_t> indices;
    indices.reserve(geometry.myTriangles.size() * 3);
    gpu.ranges.assign(geometry.myMaterials.size(), GeometryGpu::Range{});
    for (std::size_t m = 0; m < geometry.myMaterials.size(); m++)
    {
        gpu.ranges[m].first = static_cast<GLsizei>(indices.size());
        for (const KitTriangle& triangle : geometry.myTriangles)
        {
            if (triangle.material != m || triangle.vertices[0] >= count || triangle.vertices[1] >= count ||
                triangle.vertices[2] >= count)
                continue;
            indices.insert(indices.end(), triangle.vertices.begin(), triangle.vertices.end());
        }
        gpu.ranges[m].count = static_cast<GLsizei>(indices.size()) - gpu.ranges[m].first;
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu.indices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
}

// Binds the geometry's vertex array, uploading what changed since its last drawing.
void PrepareBuffers(const Atomic& atomic, Geometry& geometry)
{
    const unsigned int generation = Backend::GetContextGeneration();
    if (!geometry.myGpu || geometry.myGpu->generation != generation)
    {
        auto gpu = std::make_shared<GeometryGpu>();
        gpu->generation = generation;
        glGenVertexArrays(1, &gpu->vertexArray);
        glGenBuffers(1, &gpu->vertices);
        glGenBuffers(1, &gpu->indices);
        glBindVertexArray(gpu->vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, gpu->vertices);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gpu->indices);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(offsetof(GpuVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(offsetof(GpuVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<void*>(offsetof(GpuVertex, uv)));
        geometry.myGpu = std::move(gpu);
    }
    GeometryGpu& gpu = *geometry.myGpu;
    glBindVertexArray(gpu.vertexArray);
    const bool stale = !gpu.filled || gpu.revision != geometry.GetRevision();
    if (stale || !geometry.myInterpolators.empty())
        FillVertices(atomic, geometry);
    if (stale || gpu.ranges.size() != geometry.myMaterials.size())
        FillIndices(geometry);
    gpu.filled = true;
    gpu.revision = geometry.GetRevision();
}

void SetCameraUniforms(const Camera& camera, const Matrix& model)
{
    float view[16];
    float projection[16];
    CameraGetGLView(&camera, view);
    CameraGetGLProjection(&camera, projection);
    float viewProjection[16];
    MultiplyGL(projection, view, viewProjection);
    glUniformMatrix4fv(ourProgram.viewProjection, 1, GL_FALSE, viewProjection);
    float glModel[16];
    ToGL(model, glModel);
    glUniformMatrix4fv(ourProgram.model, 1, GL_FALSE, glModel);
    // Normals go through the inverse transpose, so that scaled axes keep them upright.
    Matrix inverse;
    Invert(model, inverse);
    const V3d* rows[3] = {&inverse.right, &inverse.up, &inverse.at};
    float normalMatrix[9];
    for (int r = 0; r < 3; r++)
    {
        normalMatrix[r * 3 + 0] = rows[r]->x;
        normalMatrix[r * 3 + 1] = rows[r]->y;
        normalMatrix[r * 3 + 2] = rows[r]->z;
    }
    glUniformMatrix3fv(ourProgram.normalMatrix, 1, GL_TRUE, normalMatrix);
    const V3d eye = CameraGetMatrix(&camera).pos;
    glUniform3f(ourProgram.eye, eye.x, eye.y, eye.z);
    const FogSettings fog = GetFogSettings();
    glUniform1i(ourProgram.fog, fog.enabled ? 1 : 0);
    glUniform2f(ourProgram.fogRange, fog.start, fog.end);
    glUniform3fv(ourProgram.fogColour, 1, fog.colour);
}

void SetLightUniforms(const Lighting& lighting, bool lit)
{
    glUniform1i(ourProgram.lit, lit ? 1 : 0);
    if (!lit)
        return;
    glUniform3fv(ourProgram.ambient, 1, lighting.ambient);
    glUniform1i(ourProgram.directionalCount, lighting.directionalCount);
    glUniform3fv(ourProgram.towards, kMaxLights, lighting.towards);
    glUniform3fv(ourProgram.directionalColour, kMaxLights, lighting.directionalColour);
    glUniform1i(ourProgram.pointCount, lighting.pointCount);
    glUniform3fv(ourProgram.pointPosition, kMaxLights, lighting.pointPosition);
    glUniform3fv(ourProgram.pointColour, kMaxLights, lighting.pointColour);
    glUniform1fv(ourProgram.pointRadius, kMaxLights, lighting.pointRadius);
}
} // namespace

bool DrawAtomic(Atomic& atomic)
{
    const std::shared_ptr<Geometry>& geometry = atomic.GetGeometry();
    Camera* camera = CameraGetCurrent();
    if (!geometry || !camera || !ourProgram.program || geometry->myPositions.empty())
        return false;
    glUseProgram(ourProgram.program);
    PrepareBuffers(atomic, *geometry);
    SetCameraUniforms(*camera, atomic.GetFrame() ? FrameGetLTM(atomic.GetFrame()) : Matrix());
    const bool lightable =
        (geometry->myFlags & kGeometryLight) && geometry->myNormals.size() == geometry->myPositions.size();
    const Lighting lighting = lightable ? GatherLights(atomic) : Lighting();
    SetLightUniforms(lighting, lightable && lighting.any);
    glUniform1i(ourProgram.texture, 0);
    const bool hasUVs = geometry->myTexCoords.size() == geometry->myPositions.size();
    bool drawn = false;
    for (std::size_t m = 0; m < geometry->myMaterials.size(); m++)
    {
        const GeometryGpu::Range& range = geometry->myGpu->ranges[m];
        if (range.count == 0)
            continue;
        const Material& material = *geometry->myMaterials[m];
        const RGBA colour =
            (geometry->myFlags & kGeometryModulateColour) ? material.myColour : RGBA{255, 255, 255, 255};
        glUniform4f(ourProgram.colour, colour.red / 255.0f, colour.green / 255.0f, colour.blue / 255.0f,
                    colour.alpha / 255.0f);
        glUniform2f(ourProgram.surface, material.mySurface.ambient, material.mySurface.diffuse);
        Texture* texture = hasUVs ? material.GetTexture() : nullptr;
        // See-through materials and textures blend whatever the vertex alpha state says.
        const bool blend = Internal::VertexAlphaEnabled() || colour.alpha < 255 || TextureHasAlpha(texture);
        const bool textured = Internal::ApplyRenderStates(texture ? TextureGetRaster(texture) : nullptr,
                                                          TextureGetFilterMode(texture), blend);
        glUniform1i(ourProgram.textured, textured ? 1 : 0);
        glDrawElements(
            GL_TRIANGLES, range.count, GL_UNSIGNED_SHORT,
            reinterpret_cast<void*>(static_cast<std::uintptr_t>(range.first) * sizeof(std::uint16_t)));
        drawn = true;
    }
    glBindVertexArray(0);
    return drawn;
}

bool Internal::CreateAtomicProgram()
{
    if (ourProgram.program)
        return true;
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!vertex || !fragment)
    {
        if (vertex)
            glDeleteShader(vertex);
        if (fragment)
            glDeleteShader(fragment);
        return false;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok)
    {
        SetLastError("The kit's atomic shader program does not link");
        glDeleteProgram(program);
        return false;
    }
    Program p;
    p.program = program;
    auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    p.model = at("uModel");
    p.viewProjection = at("uViewProjection");
    p.normalMatrix = at("uNormalMatrix");
    p.colour = at("uColour");
    p.lit = at("uLit");
    p.ambient = at("uAmbient");
    p.surface = at("uSurface");
    p.directionalCount = at("uDirectionalCount");
    p.towards = at("uTowards");
    p.directionalColour = at("uDirectionalColour");
    p.pointCount = at("uPointCount");
    p.pointPosition = at("uPointPosition");
    p.pointColour = at("uPointColour");
    p.pointRadius = at("uPointRadius");
    p.eye = at("uEye");
    p.textured = at("uTextured");
    p.texture = at("uTexture");
    p.fog = at("uFog");
    p.fogRange = at("uFogRange");
    p.fogColour = at("uFogColour");
    ourProgram = p;
    return true;
}

void Internal::ReleaseAtomicProgram()
{
    if (ourProgram.program && Backend::HasContext())
        glDeleteProgram(ourProgram.program);
    ourProgram = Program{};
}
} // namespace RenderKit
