// Shadow volumes of single visuals, one world matrix at a time: faces away from the light
// pushed along it. The renderer loads it beside the batched form and draws with that one.
technique T1_DIR
    pass VOLUME ZEnable=1 ZWriteEnable=0 ZFunc=Less ColorWriteEnable=0 CullMode=None StencilEnable=1 TwoSidedStencilMode=1 StencilPass=Decr CcwStencilPass=Incr
---
uniform mat4 g_mViewProjection;
uniform mat4 g_mWorld;
uniform vec4 g_LightDir;

#ifdef VERTEX_SHADER
in vec3 in_Position;
in vec3 in_Normal;
void main()
{
    vec4 position = g_mWorld * vec4(in_Position, 1.0);
    if (dot(mat3(g_mWorld) * in_Normal, g_LightDir.xyz) > 0.0)
        position.xyz += normalize(g_LightDir.xyz) * 200.0;
    gl_Position = gpu_ClipPosition(g_mViewProjection * position);
}
#endif

#ifdef FRAGMENT_SHADER
out vec4 outColour;
void main()
{
    outColour = vec4(0.0);
}
#endif
