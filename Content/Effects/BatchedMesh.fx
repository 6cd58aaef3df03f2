// Batched meshes: up to 32 visuals merged into one mesh, each vertex carrying its visual's
// slot. Per slot: world-view-projection, world, colour, and the eye and light direction in
// the visual's own space. Lighting is ambient, then directional with a bump from the normal
// map and specular highlights; the lit pass adds where no shadow volume left stencil and
// where the shadow map sees the point. Transparent visuals are drawn lit in one pass, blended
// by their alpha. Linear fog by the distance from the eye (taken at each pixel, as the kit
// takes it) draws colours towards the fog's.
//
// When no shadow volume marks the stencil, the ambient and the lit pass come to the same as
// one pass of both (RenderScene_One): each variant leaves out what its visuals cannot use,
// the textures of untextured ones (_Plain) or the shadow map where there is none (no
// _Mapped, and _Unmapped for the transparent pass), since the rasteriser pays for every
// texture read. Without a map the white image stands in for it, which lights every point:
// leaving the read out draws the same pixels. Without fog (_Unfogged) every point is clear,
// and leaving the fog out draws the same pixels too.
technique RenderScene_Ambient
    pass AMBIENT ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_Ambient_S
    pass KEY ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_S
    pass KEY ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=1 StencilFunc=Equal StencilRef=0 StencilWriteMask=0
technique RenderScene_DIR
    pass LIT ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=One DestBlend=One StencilEnable=1 StencilFunc=Equal StencilRef=0 StencilMask=255 StencilWriteMask=0
technique RenderScene_Transparent
    pass TRANSPARENT ZEnable=1 ZWriteEnable=0 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=SrcAlpha DestBlend=InvSrcAlpha StencilEnable=0
technique RenderScene_Transparent_Unmapped
    pass TRANSPARENT_UNMAPPED ZEnable=1 ZWriteEnable=0 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=SrcAlpha DestBlend=InvSrcAlpha StencilEnable=0
technique RenderScene_One
    pass ONE ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Plain
    pass ONE_PLAIN ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Mapped
    pass ONE_MAPPED ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Plain_Mapped
    pass ONE_PLAIN_MAPPED ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Unfogged
    pass ONE_UNFOGGED ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Plain_Unfogged
    pass ONE_PLAIN_UNFOGGED ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Mapped_Unfogged
    pass ONE_MAPPED_UNFOGGED ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_One_Plain_Mapped_Unfogged
    pass ONE_PLAIN_MAPPED_UNFOGGED ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_Transparent_Unfogged
    pass TRANSPARENT_UNFOGGED ZEnable=1 ZWriteEnable=0 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=SrcAlpha DestBlend=InvSrcAlpha StencilEnable=0
technique RenderScene_Transparent_Unmapped_Unfogged
    pass TRANSPARENT_UNMAPPED_UNFOGGED ZEnable=1 ZWriteEnable=0 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=SrcAlpha DestBlend=InvSrcAlpha StencilEnable=0
---
// A pass _UNFOGGED is its pass without fog: every point is clear, so the distance to the eye
// is neither handed on nor taken at each pixel.
#if defined(PASS_ONE_UNFOGGED)
#define PASS_ONE 1
#define UNFOGGED 1
#elif defined(PASS_ONE_PLAIN_UNFOGGED)
#define PASS_ONE_PLAIN 1
#define UNFOGGED 1
#elif defined(PASS_ONE_MAPPED_UNFOGGED)
#define PASS_ONE_MAPPED 1
#define UNFOGGED 1
#elif defined(PASS_ONE_PLAIN_MAPPED_UNFOGGED)
#define PASS_ONE_PLAIN_MAPPED 1
#define UNFOGGED 1
#elif defined(PASS_TRANSPARENT_UNFOGGED)
#define PASS_TRANSPARENT 1
#define UNFOGGED 1
#elif defined(PASS_TRANSPARENT_UNMAPPED_UNFOGGED)
#define PASS_TRANSPARENT_UNMAPPED 1
#define UNFOGGED 1
#endif
#if defined(PASS_ONE) || defined(PASS_ONE_PLAIN) || defined(PASS_ONE_MAPPED) || defined(PASS_ONE_PLAIN_MAPPED)
#define ONE_PASS 1
#endif
#if defined(PASS_ONE_PLAIN) || defined(PASS_ONE_PLAIN_MAPPED)
#define PLAIN 1
#endif
#if defined(PASS_LIT) || defined(PASS_TRANSPARENT) || defined(PASS_ONE_MAPPED) || defined(PASS_ONE_PLAIN_MAPPED)
#define MAPPED 1
#endif
uniform mat4 g_WorldViewProjection[32];
uniform mat4 g_World[32];
uniform vec4 g_Colour[32];
uniform vec4 g_Eye[32];
uniform vec4 g_LightDir[32];
uniform float g_Ambient;
uniform float g_Diffuse;
uniform float g_Shinyness2;
uniform vec4 g_DiffuseColour;
uniform vec4 g_FogRange;
uniform vec4 g_FogColour;
uniform mat4 g_mTexTransform;
uniform sampler2D g_MeshTexture;
uniform sampler2D g_NormalTexture;
uniform sampler2D g_ShadowMap;

// The highlight's power 25, by multiplying.
float Highlight(float s1)
{
    float s8 = s1 * s1;
    s8 *= s8;
    s8 *= s8;
    return s8 * s8 * s8 * s1;
}

#ifdef VERTEX_SHADER
in vec3 in_Position;
in vec3 in_Normal;
in vec2 in_TexCoord;
in vec3 in_Tangent;
in uvec4 in_BlendIndices;
// What is the same over a visual (its slot's colour, its light) goes flat, unblended.
flat out vec4 vColour;
flat out vec3 vLight;
out vec3 vNormal;
out vec3 vHalf;
#ifndef UNFOGGED
out vec3 vFogEye;
#endif
#ifdef PLAIN
out float vDiffuse;
out float vSpecular;
#else
out vec2 vTexCoord;
out vec3 vTangent;
#endif
#ifdef MAPPED
out vec4 vShadow;
#endif
void main()
{
    int slot = int(in_BlendIndices.x);
    gl_Position = gpu_ClipPosition(g_WorldViewProjection[slot] * vec4(in_Position, 1.0));
    vColour = g_Colour[slot];
    vNormal = in_Normal;
    // The light's direction is the same at every vertex of a visual: made unit here, it stays
    // unit between them. The half vector between it and the eye's is made unit per pixel.
    vec3 eye = g_Eye[slot].xyz - in_Position;
    vLight = normalize(g_LightDir[slot].xyz);
    vHalf = vLight + normalize(eye);
#ifndef UNFOGGED
    vFogEye = eye;
#endif
#ifdef PLAIN
    // Without a texture or a bump the light is taken at the vertices, as the kit takes it.
    vec3 n = normalize(in_Normal);
    float lambert = max(dot(n, vLight), 0.0);
    vDiffuse = g_Diffuse * lambert;
    vSpecular = lambert > 0.0 ? Highlight(max(dot(n, normalize(vHalf)), 0.0)) * g_Shinyness2 : 0.0;
#else
    vTexCoord = in_TexCoord;
    vTangent = in_Tangent;
#endif
#ifdef MAPPED
    vShadow = g_mTexTransform * (g_World[slot] * vec4(in_Position, 1.0));
#endif
}
#endif

#ifdef FRAGMENT_SHADER
flat in vec4 vColour;
flat in vec3 vLight;
in vec3 vNormal;
in vec3 vHalf;
#ifndef UNFOGGED
in vec3 vFogEye;
#endif
#ifdef PLAIN
in float vDiffuse;
in float vSpecular;
#else
in vec2 vTexCoord;
in vec3 vTangent;
#endif
#ifdef MAPPED
in vec4 vShadow;
#endif
out vec4 outColour;

// 1 where the shadow map's light sees the point, 0 where something nearer hides it.
float ShadowMapLight()
{
#ifdef MAPPED
    vec3 p = vShadow.xyz / vShadow.w;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z < 0.0 || p.z > 1.0)
        return 1.0;
    float nearest = texture(g_ShadowMap, vec2(p.x, 1.0 - p.y)).r;
    return p.z > nearest ? 0.0 : 1.0;
#else
    return 1.0;
#endif
}

// The directional light's diffuse and specular share at the point, where the map sees it.
vec3 Directional(vec3 surface)
{
#ifdef PLAIN
    return (surface * vDiffuse + vec3(vSpecular)) * ShadowMapLight();
#else
    vec3 n = normalize(vNormal);
    vec3 t = vTangent - n * dot(vTangent, n);
    if (dot(t, t) > 1e-8)
    {
        t = normalize(t);
        vec3 bump = texture(g_NormalTexture, vTexCoord).rgb * 2.0 - 1.0;
        n = normalize(t * bump.x + cross(n, t) * bump.y + n * bump.z);
    }
    float lambert = max(dot(n, vLight), 0.0);
    float specular = lambert > 0.0 ? Highlight(max(dot(n, normalize(vHalf)), 0.0)) * g_Shinyness2 : 0.0;
    return (surface * g_Diffuse * lambert + vec3(specular)) * ShadowMapLight();
#endif
}

void main()
{
#ifdef PLAIN
    vec4 texel = vec4(1.0);
#else
    vec4 texel = texture(g_MeshTexture, vTexCoord);
#endif
    vec3 surface = vColour.rgb * texel.rgb;
#ifdef UNFOGGED
    // Every such pass is one of ambient and directional light, the fog leaving it as it is.
    outColour = vec4(surface * g_Ambient + Directional(surface), vColour.a * texel.a);
#else
    float clear = gpu_FogClear(length(vFogEye), g_FogRange);
#if defined(PASS_AMBIENT)
    outColour = vec4(mix(g_FogColour.rgb, surface * g_Ambient, clear), vColour.a * texel.a);
#elif defined(PASS_KEY)
    outColour = g_DiffuseColour;
#elif defined(PASS_TRANSPARENT) || defined(PASS_TRANSPARENT_UNMAPPED) || defined(ONE_PASS)
    outColour = vec4(mix(g_FogColour.rgb, surface * g_Ambient + Directional(surface), clear), vColour.a * texel.a);
#else
    outColour = vec4(Directional(surface) * clear, 0.0);
#endif
#endif
}
#endif
