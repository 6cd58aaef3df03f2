// The terrain as the Direct3D 9 renderer draws it: each grid point's colour is the sum of the
// four layer textures weighted by its blend sample (an empty layer counts as white), lit by
// the ambient and the directional light of the scene's first light group, in the camera's
// linear fog. Drawn whole, before the visuals, with depth writes on.
technique RenderTerrain
    pass TERRAIN ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 CullMode=None StencilEnable=0
---
uniform mat4 g_mViewProjection;
uniform vec4 g_Eye;
uniform vec4 g_LightDir;
uniform float g_Ambient;
uniform float g_Diffuse;
uniform vec4 g_Tiling[4];
uniform vec4 g_HasLayer;
uniform vec4 g_FogRange;
uniform vec4 g_FogColour;
uniform sampler2D g_Layer0;
uniform sampler2D g_Layer1;
uniform sampler2D g_Layer2;
uniform sampler2D g_Layer3;

#ifdef VERTEX_SHADER
in vec3 in_Position;
in vec3 in_Normal;
in vec2 in_TexCoord;
in vec4 in_Colour;
out float vLight;
out vec4 vWeights;
out vec2 vGrid;
out vec3 vFogEye;
void main()
{
    gl_Position = gpu_ClipPosition(g_mViewProjection * vec4(in_Position, 1.0));
    vLight = g_Ambient + g_Diffuse * max(dot(normalize(in_Normal), normalize(g_LightDir.xyz)), 0.0);
    vWeights = in_Colour;
    vGrid = in_TexCoord;
    vFogEye = g_Eye.xyz - in_Position;
}
#endif

#ifdef FRAGMENT_SHADER
in float vLight;
in vec4 vWeights;
in vec2 vGrid;
in vec3 vFogEye;
out vec4 outColour;
vec3 Layer(sampler2D layer, int i)
{
    return g_HasLayer[i] != 0.0 ? texture(layer, vGrid * g_Tiling[i].xy).rgb : vec3(1.0);
}
void main()
{
    vec3 colour = Layer(g_Layer0, 0) * vWeights.r + Layer(g_Layer1, 1) * vWeights.g +
                  Layer(g_Layer2, 2) * vWeights.b + Layer(g_Layer3, 3) * vWeights.a;
    outColour = vec4(mix(g_FogColour.rgb, colour * vLight, gpu_FogClear(length(vFogEye), g_FogRange)), 1.0);
}
#endif
