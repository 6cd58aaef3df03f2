/*
 * Turns prepared atomics into GL draws, sending a program just the uniforms that differ from its
 * record of what it last got. Send draws the materials of one atomic one by one, with matrices and
 * looks as uniforms; SendAlike draws many alike by one instanced draw, with those values as
 * attributes, and falls back on single draws where it cannot. In both, UseMaterial comes first,
 * since it sets the render states and makes current the program that the uniform calls then reach.
 */
#include "Platform/RenderKit/AtomicPreparation.h"

#include "Platform/RenderKit/Internal.h"
#include "Platform/RenderKit/KitTexture.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace RenderKit::Internal
{
namespace
{
// Records the value whenever it returns true, so the caller has to send it then. Bits are
// compared: 0 and -0 count as different, which costs a call but no wrong pixel.
template <class T>
bool Changed(const SentUniforms& uniforms, T& sent, const T& value)
{
    if (uniforms.valid && std::memcmp(&sent, &value, sizeof(T)) == 0)
        return false;
    std::memcpy(&sent, &value, sizeof(T));
    return true;
}

bool SameLightingAsSent(const SentUniforms& sent, const LightingSource& source)
{
    // An index names a set of lights only within its own sending: index 0 of sending 5 and index 0
    // of sending 6 may differ, and then the values decide.
    if (source.sending != 0 && sent.lightingSending == source.sending && sent.lightingIndex == source.index)
        return true;
    return SameLighting(sent.lighting, source.lighting);
}

// The uniforms every atomic of a sending shares: the lights, the eye and the fog.
void SendSharedUniforms(Variant& variant, unsigned int features, const AtomicUniforms& atomic,
                        const LightingSource& source)
{
    const Program& p = variant.program;
    SentUniforms& sent = variant.sent;
    if ((features & kLit) && (!sent.valid || !SameLightingAsSent(sent, source)))
    {
        sent.lighting = Cleared(source.lighting);
        const Lighting& l = sent.lighting;
        glUniform3fv(p.ambient, 1, l.ambient);
        if (p.directionalLights > 0)
        {
            glUniform3fv(p.towards, p.directionalLights, l.towards);
            glUniform3fv(p.directionalColour, p.directionalLights, l.directionalColour);
        }
        glUniform1i(p.pointCount, l.pointCount);
        glUniform3fv(p.pointPosition, kMaxLights, l.pointPosition);
        glUniform3fv(p.pointColour, kMaxLights, l.pointColour);
        glUniform1fv(p.pointRadius, kMaxLights, l.pointRadius);
        if (features & kSpotLights)
        {
            glUniform1i(p.spotCount, l.spotCount);
            glUniform3fv(p.spotPosition, kMaxLights, l.spotPosition);
            glUniform3fv(p.spotAxis, kMaxLights, l.spotAxis);
            glUniform3fv(p.spotColour, kMaxLights, l.spotColour);
            glUniform1fv(p.spotRadius, kMaxLights, l.spotRadius);
            glUniform2fv(p.spotCone, kMaxLights, l.spotCone);
        }
    }
    if ((features & kFogged) && Changed(sent, sent.eye, atomic.eye))
        glUniform3fv(p.eye, 1, atomic.eye);
    if ((features & kFogged) && Changed(sent, sent.fog, atomic.fog))
    {
        glUniform2f(p.fogRange, atomic.fog.start, atomic.fog.end);
        glUniform3fv(p.fogColour, 1, atomic.fog.colour);
    }
    // Noted even when the lights were found equal by value, so the next atomic of this sending
    // with the same index skips that comparison.
    if (features & kLit)
    {
        sent.lightingSending = source.sending;
        sent.lightingIndex = source.index;
    }
}

// Used for the uniform and for the instances, so that both ways give the same colour; a channel of
// 51 becomes 0.2.
void ColourOf(const PreparedMaterial& material, float (&out)[4])
{
    const RGBA& rgba = material.colour;
    out[0] = rgba.red / 255.0f;
    out[1] = rgba.green / 255.0f;
    out[2] = rgba.blue / 255.0f;
    out[3] = rgba.alpha / 255.0f;
}

// The colour and surface of a material, where they have changed since the program's last.
void SendLooks(Variant& variant, const PreparedMaterial& material)
{
    const Program& p = variant.program;
    SentUniforms& sent = variant.sent;
    float colour[4];
    ColourOf(material, colour);
    if (Changed(sent, sent.colour, colour))
        glUniform4fv(p.colour, 1, colour);
    if (Changed(sent, sent.surface, material.surface))
        glUniform2fv(p.surface, 1, material.surface);
}

bool SameLooks(const PreparedMaterial& a, const PreparedMaterial& b)
{
    return a.colour.red == b.colour.red && a.colour.green == b.colour.green &&
           a.colour.blue == b.colour.blue && a.colour.alpha == b.colour.alpha &&
           std::memcmp(a.surface, b.surface, sizeof(a.surface)) == 0;
}

// The normal matrix of an atomic that is only moved.
bool IsIdentity(const float (&normalMatrix)[9])
{
    // An exact match is enough, since PrepareUniforms leaves the identity untouched for atomics
    // that are only moved. A near miss merely sends the matrices.
    static constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    return std::memcmp(normalMatrix, kIdentity, sizeof(kIdentity)) == 0;
}

// And those of one atomic's material (an instanced draw takes them from its instances, or
// as SendLooks does where all its instances have them alike).
void SendOwnUniforms(Variant& variant, unsigned int features, const AtomicUniforms& atomic,
                     const PreparedMaterial& material)
{
    const Program& p = variant.program;
    SentUniforms& sent = variant.sent;
    glUniformMatrix4fv(p.modelViewProjection, 1, GL_FALSE, atomic.modelViewProjection);
    if (features & (kFogged | kPointLights | kSpotLights))
        glUniformMatrix4fv(p.model, 1, GL_FALSE, atomic.model);
    // Atomics that are only moved all have the identity here.
    if ((features & kLit) && Changed(sent, sent.normalMatrix, atomic.normalMatrix))
        glUniformMatrix3fv(p.normalMatrix, 1, GL_FALSE, atomic.normalMatrix);
    SendLooks(variant, material);
}

// Applies the render states for the material and makes the program of its features current;
// null when there is none.
Variant* UseMaterial(const PreparedAtomic& prepared, const PreparedMaterial& material,
                     const LightingSource& lights, unsigned int more, unsigned int& features)
{
    Texture* texture = material.texture;
    // See-through materials and textures blend whatever the vertex alpha state says.
    const bool blend = VertexAlphaEnabled() || material.colour.alpha < 255 || TextureHasAlpha(texture);
    // Whether the draw is textured is known from this call's result, so it comes before the
    // features and the program are chosen.
    const bool textured = ApplyRenderStates(texture ? TextureGetRaster(texture) : nullptr,
                                            TextureGetFilterMode(texture), blend);
    features = prepared.shared | (textured ? kTextured : 0u) | more;
    // Unlit draws ask for 0 directional lights, so the number of lights in the world does not
    // split them over several variants.
    return UseVariant(VariantKey(features, prepared.uniforms.lit ? lights.lighting.directionalCount : 0));
}

// Where the material's indices start in the index buffer, as the draw calls take it.
const void* FirstIndex(const PreparedAtomic& prepared, const PreparedMaterial& material)
{
    // The material's start counts from its geometry's first index, so the geometry's start in the
    // pool is added: 300 and 12 give index 312, at byte 624.
    const std::uintptr_t first =
        prepared.source.firstIndex + static_cast<std::uintptr_t>(material.range.first);
    return reinterpret_cast<const void*>(first * sizeof(std::uint16_t));
}

// An instanced draw takes the eye and fog from its first atomic, so they must match. Distances and
// colour are compared even while the fog is off, which can split a run but not spoil it.
bool SameEyeAndFog(const AtomicUniforms& a, const AtomicUniforms& b)
{
    const FogSettings& f = a.fog;
    const FogSettings& g = b.fog;
    return std::equal(std::begin(a.eye), std::end(a.eye), std::begin(b.eye)) && f.enabled == g.enabled &&
           f.start == g.start && f.end == g.end &&
           std::equal(std::begin(f.colour), std::end(f.colour), g.colour);
}
} // namespace

// Draws from the vertex array that is bound, so the one Prepare bound for this atomic must still
// be in place. False means that its features have no program.
bool SendMaterial(const PreparedAtomic& prepared, const PreparedMaterial& material,
                  const LightingSource& lights)
{
    unsigned int features = 0;
    Variant* variant = UseMaterial(prepared, material, lights, 0, features);
    if (!variant)
        return false;
    SendSharedUniforms(*variant, features, prepared.uniforms, lights);
    SendOwnUniforms(*variant, features, prepared.uniforms, material);
    // Set after both senders, which read it to learn whether the record's values were ever given
    // to the program.
    variant->sent.valid = true;
    // The range of vertices spares the driver a search of the indices for it (triangles that
    // name a vertex past the geometry's were left out of the indices).
    glDrawRangeElementsBaseVertex(GL_TRIANGLES, 0, prepared.lastVertex, material.range.count,
                                  GL_UNSIGNED_SHORT, FirstIndex(prepared, material),
                                  prepared.source.baseVertex);
    return true;
}

bool Send(const PreparedAtomic& prepared, const PreparedMaterial* materials, const LightingSource& lights)
{
    bool drawn = false;
    // The call stands before the || so that one material drawn does not keep the later ones from
    // being sent.
    for (std::size_t m = 0; m < prepared.materialCount; m++)
        drawn = SendMaterial(prepared, materials[m], lights) || drawn;
    return drawn;
}

// Placement, colour and surface may differ, as the instances carry them; comparing the lights is
// left to the caller. Alphas 10 and 200 are alike because both blend, while 254 and 255 are not.
bool DrawnAlike(const MaterialDraw& a, const MaterialDraw& b)
{
    const PreparedAtomic& x = *a.atomic;
    const PreparedAtomic& y = *b.atomic;
    const PreparedMaterial& m = *a.material;
    const PreparedMaterial& n = *b.material;
    return x.source.pooled && y.source.pooled && x.source.baseVertex == y.source.baseVertex &&
           x.source.firstIndex == y.source.firstIndex && x.lastVertex == y.lastVertex &&
           x.shared == y.shared && m.range.first == n.range.first && m.range.count == n.range.count &&
           m.texture == n.texture && (m.colour.alpha < 255) == (n.colour.alpha < 255) &&
           SameEyeAndFog(x.uniforms, y.uniforms);
}

// Takes at least one draw, all alike by DrawnAlike and under the same lights, because the program,
// render states and shared uniforms come from the first.
void SendAlike(const MaterialDraw* draws, std::size_t count, const LightingSource& lights,
               std::vector<float>& values)
{
    const PreparedAtomic& first = *draws[0].atomic;
    const PreparedMaterial& material = *draws[0].material;
    unsigned int features = 0;
    // What the instances have alike is left out of them (InstanceLayout).
    const bool lit = first.uniforms.lit;
    // Normals matter just for lit draws, so unlit instances leave the matrix out however they are
    // turned.
    bool turned = false;
    bool sameLooks = true;
    for (std::size_t i = 0; i < count; i++)
    {
        turned = turned || (lit && !IsIdentity(draws[i].atomic->uniforms.normalMatrix));
        sameLooks = sameLooks && SameLooks(*draws[i].material, material);
    }
    // Lit boxes that are only moved and look the same give 32 + 64 + 128 = 224, and without fog or
    // point lights each instance is then the 16 floats of one matrix.
    const unsigned int more = kInstanced | (turned ? 0u : kUnturnedNormals) | (sameLooks ? kSharedLooks : 0u);
    Variant* variant = count > 1 && !(first.shared & kSpotLights)
                           ? UseMaterial(first, material, lights, more, features)
                           : nullptr;
    // A single draw, spot lights or an instanced program that cannot be had end here: the draws go
    // out one by one in the same order, each choosing its own program.
    if (!variant)
    {
        for (std::size_t i = 0; i < count; i++)
            SendMaterial(*draws[i].atomic, *draws[i].material, lights);
        return;
    }
    SendSharedUniforms(*variant, features, first.uniforms, lights);
    if (sameLooks)
        SendLooks(*variant, material);
    variant->sent.valid = true;
    // Has to agree with the features the program was chosen by, or it would read attributes that
    // were not written. The fullest instance is 16 + 16 + 9 + 6 = 47 floats.
    const InstanceLayout layout{(features & (kFogged | kPointLights)) != 0, turned, !sameLooks};
    values.clear();
    values.reserve(count * InstanceFloats(layout));
    // The values the programs that draw one atomic take as uniforms, so that both draw the same
    // pixels.
    for (std::size_t i = 0; i < count; i++)
    {
        // The values go in the order of InstanceAttribute's locations, with those the layout
        // leaves out skipped and no gap in their place.
        const AtomicUniforms& uniforms = draws[i].atomic->uniforms;
        values.insert(values.end(), std::begin(uniforms.modelViewProjection),
                      std::end(uniforms.modelViewProjection));
        if (layout.withModel)
            values.insert(values.end(), std::begin(uniforms.model), std::end(uniforms.model));
        if (layout.withNormalMatrix)
            values.insert(values.end(), std::begin(uniforms.normalMatrix), std::end(uniforms.normalMatrix));
        if (layout.withLooks)
        {
            float colour[4];
            ColourOf(*draws[i].material, colour);
            values.insert(values.end(), std::begin(colour), std::end(colour));
            values.insert(values.end(), std::begin(draws[i].material->surface),
                          std::end(draws[i].material->surface));
        }
    }
    WritePoolInstances(values, layout);
    glDrawElementsInstancedBaseVertex(GL_TRIANGLES, material.range.count, GL_UNSIGNED_SHORT,
                                      FirstIndex(first, material), static_cast<GLsizei>(count),
                                      first.source.baseVertex);
}
} // namespace RenderKit::Internal
