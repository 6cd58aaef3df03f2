// The shadow map: casters drawn from the light, only their depth kept (the colour shows the
// depth as grey, for a person looking at the map).
technique RenderScene
    pass DEPTH ZEnable=1 ZWriteEnable=1 ZFunc=LessEqual AlphaBlendEnable=0 CullMode=None StencilEnable=0 ColorWriteEnable=15
---
uniform mat4 g_mWorldViewProjection;

#ifdef VERTEX_SHADER
in vec3 in_Position;
out float vDepth;
void main()
{
    vec4 clip = g_mWorldViewProjection * vec4(in_Position, 1.0);
    vDepth = clip.z / clip.w;
    gl_Position = gpu_ClipPosition(clip);
}
#endif

#ifdef FRAGMENT_SHADER
in float vDepth;
out vec4 outColour;
void main()
{
    outColour = vec4(vec3(vDepth), 1.0);
}
#endif
