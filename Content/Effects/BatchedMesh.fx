// Batched meshes: up to 32 visuals merged into one mesh, each vertex carrying its visual's
// slot. Per slot: world-view-projection, world, colour, and the eye and light direction in
// the visual's own space. Lighting is ambient, then directional with a bump from the normal
// map and a specular lookup; the lit pass adds where no shadow volume left stencil and where
// the shadow map sees the point. Transparent visuals are drawn lit in one pass, blended by
// their alpha. Linear fog by the distance from the eye (taken at the vertices, as the kit
// takes it) draws colours towards the fog's.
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
---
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
uniform sampler2D g_SpecularMap;
uniform sampler2D g_ShadowMap;

#ifdef VERTEX_SHADER
in vec3 in_Position;
in vec3 in_Normal;
in vec2 in_TexCoord;
in vec3 in_Tangent;
in uvec4 in_BlendIndices;
out vec2 vTexCoord;
out vec4 vColour;
out vec3 vNormal;
out vec3 vTangent;
out vec3 vLight;
out vec3 vEye;
out float vDistance;
out vec4 vShadow;
void main()
{
    int slot = int(in_BlendIndices.x);
    gl_Position = gpu_ClipPosition(g_WorldViewProjection[slot] * vec4(in_Position, 1.0));
    vTexCoord = in_TexCoord;
    vColour = g_Colour[slot];
    vNormal = in_Normal;
    vTangent = in_Tangent;
    vLight = g_LightDir[slot].xyz;
    vEye = g_Eye[slot].xyz - in_Position;
    vDistance = length(vEye);
#if defined(PASS_LIT) || defined(PASS_TRANSPARENT)
    vShadow = g_mTexTransform * (g_World[slot] * vec4(in_Position, 1.0));
#else
    vShadow = vec4(0.0, 0.0, 0.0, 1.0);
#endif
}
#endif

#ifdef FRAGMENT_SHADER
in vec2 vTexCoord;
in vec4 vColour;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vLight;
in vec3 vEye;
in float vDistance;
in vec4 vShadow;
out vec4 outColour;

// 1 where the shadow map's light sees the point, 0 where something nearer hides it.
float ShadowMapLight()
{
    vec3 p = vShadow.xyz / vShadow.w;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z < 0.0 || p.z > 1.0)
        return 1.0;
    float nearest = texture(g_ShadowMap, vec2(p.x, 1.0 - p.y)).r;
    return p.z > nearest ? 0.0 : 1.0;
}

// The directional light's diffuse and specular share at the point, where the map sees it.
vec3 Directional(vec3 surface)
{
    vec3 n = normalize(vNormal);
    vec3 t = vTangent - n * dot(vTangent, n);
    if (dot(t, t) > 1e-8)
    {
        t = normalize(t);
        vec3 bump = texture(g_NormalTexture, vTexCoord).rgb * 2.0 - 1.0;
        n = normalize(t * bump.x + cross(n, t) * bump.y + n * bump.z);
    }
    vec3 l = normalize(vLight);
    float lambert = max(dot(n, l), 0.0);
    vec3 h = normalize(l + normalize(vEye));
    float specular = lambert > 0.0 ? texture(g_SpecularMap, vec2(max(dot(n, h), 0.0), 0.5)).r * g_Shinyness2 : 0.0;
    return (surface * g_Diffuse * lambert + vec3(specular)) * ShadowMapLight();
}

void main()
{
    vec4 texel = texture(g_MeshTexture, vTexCoord);
    vec3 surface = vColour.rgb * texel.rgb;
    float clear = gpu_FogClear(vDistance, g_FogRange);
#if defined(PASS_AMBIENT)
    outColour = vec4(mix(g_FogColour.rgb, surface * g_Ambient, clear), vColour.a * texel.a);
#elif defined(PASS_KEY)
    outColour = g_DiffuseColour;
#elif defined(PASS_TRANSPARENT)
    outColour = vec4(mix(g_FogColour.rgb, surface * g_Ambient + Directional(surface), clear), vColour.a * texel.a);
#else
    outColour = vec4(Directional(surface) * clear, 0.0);
#endif
}
#endif
