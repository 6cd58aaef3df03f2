// The main effect with stencil shadow volumes: single visuals lit from their light group, ambient
// first, then directional with a bump from the normal map and specular highlights, added
// where no shadow volume left stencil. Transparent visuals are drawn lit in one pass, blended
// by their alpha over what is behind them. Linear fog by the distance from the eye (taken at
// each pixel, as the kit takes it) draws colours towards the fog's: the ambient and
// transparent passes mix it in, the added light fades in it.
technique RenderScene_Ambient
    pass AMBIENT ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_Ambient_S
    pass KEY ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=0
technique RenderScene_S
    pass KEY ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 StencilEnable=1 StencilFunc=Equal StencilRef=0 StencilWriteMask=0
technique RenderScene_DIR
    pass LIT ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=One DestBlend=One StencilEnable=1 StencilFunc=Equal StencilRef=0 StencilWriteMask=0
technique RenderScene_DIR_NOBUMP
    pass FLAT ZEnable=1 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=One DestBlend=One StencilEnable=1 StencilFunc=Equal StencilRef=0 StencilWriteMask=0
technique RenderScene_Transparent
    pass TRANSPARENT ZEnable=1 ZWriteEnable=0 ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=SrcAlpha DestBlend=InvSrcAlpha StencilEnable=0
---
uniform mat4 g_mWorldViewProjection;
uniform vec4 g_MaterialDiffuseColor;
uniform vec4 g_Eye;
uniform vec4 g_LightDir;
uniform float g_Ambient;
uniform float g_Diffuse;
uniform float g_Shinyness;
uniform float g_Shinyness2;
uniform vec4 g_FogRange;
uniform vec4 g_FogColour;
uniform sampler2D g_MeshTexture;
uniform sampler2D g_NormalTexture;

#ifdef VERTEX_SHADER
in vec3 in_Position;
in vec3 in_Normal;
in vec2 in_TexCoord;
in vec3 in_Tangent;
out vec2 vTexCoord;
out vec3 vNormal;
out vec3 vTangent;
out vec3 vEye;
out vec3 vFogEye;
void main()
{
    gl_Position = gpu_ClipPosition(g_mWorldViewProjection * vec4(in_Position, 1.0));
    vTexCoord = in_TexCoord;
    vNormal = in_Normal;
    vTangent = in_Tangent;
    vEye = g_Eye.xyz - in_Position;
    vFogEye = vEye;
}
#endif

#ifdef FRAGMENT_SHADER
in vec2 vTexCoord;
in vec3 vNormal;
in vec3 vTangent;
in vec3 vEye;
in vec3 vFogEye;
out vec4 outColour;

// The directional light's diffuse and specular share at the point.
vec3 Directional(vec3 surface)
{
    vec3 n = normalize(vNormal);
#ifndef PASS_FLAT
    vec3 t = vTangent - n * dot(vTangent, n);
    if (dot(t, t) > 1e-8)
    {
        t = normalize(t);
        vec3 bump = texture(g_NormalTexture, vTexCoord).rgb * 2.0 - 1.0;
        n = normalize(t * bump.x + cross(n, t) * bump.y + n * bump.z);
    }
#endif
    vec3 l = normalize(g_LightDir.xyz);
    float lambert = max(dot(n, l), 0.0);
    vec3 h = normalize(l + normalize(vEye));
    float specular = lambert > 0.0 ? pow(max(dot(n, h), 0.0), 25.0) * g_Shinyness2 * g_Shinyness : 0.0;
    return surface * g_Diffuse * lambert + vec3(specular);
}

void main()
{
    vec4 texel = texture(g_MeshTexture, vTexCoord);
    vec4 colour = g_MaterialDiffuseColor;
    vec3 surface = colour.rgb * texel.rgb;
    float clear = gpu_FogClear(length(vFogEye), g_FogRange);
#if defined(PASS_AMBIENT)
    outColour = vec4(mix(g_FogColour.rgb, surface * g_Ambient, clear), colour.a * texel.a);
#elif defined(PASS_KEY)
    outColour = colour;
#elif defined(PASS_TRANSPARENT)
    outColour = vec4(mix(g_FogColour.rgb, surface * g_Ambient + Directional(surface), clear), colour.a * texel.a);
#else
    outColour = vec4(Directional(surface) * clear, 0.0);
#endif
}
#endif
