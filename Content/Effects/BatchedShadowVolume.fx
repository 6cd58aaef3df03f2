// Stencil shadow volumes of up to 32 casters merged into one mesh: every triangle carries its
// face normal, and the triangles that face away from the light are pushed far along it, so
// that the zero-area quads on the silhouette open into the volume's sides. Faces towards the
// camera count up where they lie in front of the scene, faces away count down: what stays
// above zero is in shadow. Nothing reaches the colour buffer.
technique T1_DIR
    pass VOLUME ZEnable=1 ZWriteEnable=0 ZFunc=Less ColorWriteEnable=0 AlphaBlendEnable=0 CullMode=None StencilEnable=1 TwoSidedStencilMode=1 StencilFunc=Always CcwStencilFunc=Always StencilPass=Decr CcwStencilPass=Incr StencilZFail=Keep CcwStencilZFail=Keep StencilFail=Keep CcwStencilFail=Keep StencilRef=0 StencilMask=255 StencilWriteMask=255
---
uniform mat4 g_mViewProjection;
uniform mat4 g_WorldMatrices[32];
uniform vec4 g_LightDir; // the direction the light travels, in the world

#ifdef VERTEX_SHADER
in vec3 in_Position;
in vec3 in_Normal;
in uvec4 in_BlendIndices;
void main()
{
    mat4 world = g_WorldMatrices[int(in_BlendIndices.x)];
    vec4 position = world * vec4(in_Position, 1.0);
    vec3 normal = mat3(world) * in_Normal;
    if (dot(normal, g_LightDir.xyz) > 0.0)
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
