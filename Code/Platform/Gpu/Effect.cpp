/*
 * Loads an effect, a header of techniques and passes followed by shader source, and feeds its
 * parameters to OpenGL. Each pass gets its own program from the same source, while all passes
 * share one parameter table found by asking the linked programs for their uniforms. A caller picks
 * a technique, then calls Begin, BeginPass and End around its draws. Setters just store values;
 * the device calls Apply at each draw, which sends a pass what has changed since it was last used.
 * Technique and parameter handles are positions plus one, so 0 means none.
 */
#include "Platform/Gpu/Effect.h"

#include "Platform/Gpu/EffectHeader.h"
#include "Platform/Gpu/GpuInternal.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace Gpu
{
namespace
{
// Zero marks a type with no float storage. Build leaves such uniforms out unless they are
// samplers.
int FloatsOf(GLenum type)
{
    switch (type)
    {
    case GL_FLOAT:
        return 1;
    case GL_FLOAT_VEC2:
        return 2;
    case GL_FLOAT_VEC3:
        return 3;
    case GL_FLOAT_VEC4:
        return 4;
    case GL_FLOAT_MAT4:
        return 16;
    default:
        return 0;
    }
}

bool IsSampler(GLenum type)
{
    return type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE;
}
} // namespace

std::unique_ptr<Effect> Effect::FromFile(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "Cannot open the effect file " + path;
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    return FromText(text.str(), path, error);
}

std::unique_ptr<Effect> Effect::FromText(const std::string& text, const std::string& name, std::string& error)
{
    std::unique_ptr<Effect> effect(new Effect);
    if (!effect->Build(text, name, error))
        return nullptr;
    return effect;
}

// With no device left, the programs went with its context and there is nothing to delete.
// Otherwise the device must first drop its pointer to this effect, or its next draw would call
// Apply on a destroyed object.
Effect::~Effect()
{
    if (!GetDevice())
        return;
    if (GetDevice()->GetActiveEffect() == this)
        GetDevice()->SetActiveEffect(nullptr);
    for (Technique& technique : myTechniques)
        for (Pass& pass : technique.passes)
            glDeleteProgram(pass.program);
}

bool Effect::ParseHeader(const std::string& header, const std::string& name, std::string& error)
{
    std::vector<EffectTechniqueHeader> techniques;
    if (!ParseEffectHeader(header, name, techniques, error))
        return false;
    for (EffectTechniqueHeader& technique : techniques)
    {
        myTechniques.push_back({technique.name, {}});
        for (EffectPassHeader& pass : technique.passes)
        {
            Pass made;
            made.name = pass.name;
            made.states = std::move(pass.states);
            myTechniques.back().passes.push_back(std::move(made));
        }
    }
    return true;
}

// Compiles every pass before looking up locations, because a later pass can still add parameters
// and the location lists are indexed by the full table. The first pass that reports a name fixes
// its type and size.
bool Effect::Build(const std::string& text, const std::string& name, std::string& error)
{
    // The separator needs a line before it, as the search includes the newline. Anything after the
    // dashes on that line is skipped: in "a\n---x\nb" the header is "a" and the program is "b".
    const std::size_t split = text.find("\n---");
    if (split == std::string::npos)
    {
        error = name + ": no line \"---\" between the techniques and the program";
        return false;
    }
    if (!ParseHeader(text.substr(0, split), name, error))
        return false;
    const std::size_t programStart = text.find('\n', split + 1);
    const std::string source = programStart == std::string::npos ? "" : text.substr(programStart + 1);
    int samplers = 0;
    for (Technique& technique : myTechniques)
        for (Pass& pass : technique.passes)
        {
            // The define is what tells the passes apart within the shared source, so a pass name
            // has to be usable as the end of a macro name.
            pass.program =
                Internal::BuildProgram(source, "#define PASS_" + pass.name + " 1\n",
                                       name + " (" + technique.name + ", pass " + pass.name + ")", error);
            if (!pass.program)
                return false;
            GLint count = 0;
            glGetProgramiv(pass.program, GL_ACTIVE_UNIFORMS, &count);
            for (GLint u = 0; u < count; u++)
            {
                char buffer[256] = {};
                GLint size = 0;
                GLenum type = 0;
                glGetActiveUniform(pass.program, static_cast<GLuint>(u), sizeof buffer, nullptr, &size, &type,
                                   buffer);
                std::string uniform = buffer;
                // OpenGL reports an array as "name[0]"; cutting the bracket lets callers ask for
                // the plain name.
                const std::size_t bracket = uniform.find('[');
                if (bracket != std::string::npos)
                    uniform.resize(bracket);
                if (FloatsOf(type) == 0 && !IsSampler(type))
                    continue;
                auto found = myParameterIndex.find(uniform);
                if (found == myParameterIndex.end())
                {
                    Parameter parameter;
                    parameter.name = uniform;
                    parameter.glType = type;
                    parameter.elements = size;
                    // An array of three vec4 gets 12 floats. For a sampler the factor is 1, since
                    // FloatsOf gives 0.
                    parameter.values.assign(static_cast<std::size_t>(size * std::max(FloatsOf(type), 1)),
                                            0.0f);
                    // A sampler reuses elements for its texture unit. Units are handed out across
                    // the whole effect, so a sampler keeps the same unit in all passes.
                    if (IsSampler(type))
                        parameter.elements = samplers++;
                    found = myParameterIndex.emplace(uniform, static_cast<int>(myParameters.size())).first;
                    myParameters.push_back(std::move(parameter));
                }
            }
            pass.locations.assign(myParameters.size(), -1);
        }
    // Locations once every parameter is known.
    for (Technique& technique : myTechniques)
        for (Pass& pass : technique.passes)
        {
            pass.locations.assign(myParameters.size(), -1);
            // A value of -1 stands for nothing sent yet. A location of -1 means this pass does not
            // use the parameter.
            pass.sent.assign(myParameters.size(), -1);
            for (std::size_t p = 0; p < myParameters.size(); p++)
                pass.locations[p] = glGetUniformLocation(pass.program, myParameters[p].name.c_str());
        }
    return true;
}

Handle Effect::GetTechniqueByName(const std::string& name) const
{
    for (std::size_t t = 0; t < myTechniques.size(); t++)
        if (myTechniques[t].name == name)
            return static_cast<Handle>(t + 1);
    return 0;
}

std::string Effect::GetTechniqueName(Handle technique) const
{
    return technique > 0 && technique <= static_cast<Handle>(myTechniques.size())
               ? myTechniques[technique - 1].name
               : "";
}

Handle Effect::GetParameterByName(const std::string& name) const
{
    auto found = myParameterIndex.find(name);
    return found == myParameterIndex.end() ? 0 : found->second + 1;
}

bool Effect::SetTechnique(Handle technique)
{
    if (technique <= 0 || technique > static_cast<Handle>(myTechniques.size()))
        return false;
    myTechnique = technique;
    return true;
}

// Saves the device's states for End to restore, and fails without a device or a chosen technique,
// leaving passes unset.
bool Effect::Begin(int& passes)
{
    Device* device = GetDevice();
    if (!device || myTechnique == 0)
        return false;
    passes = static_cast<int>(myTechniques[myTechnique - 1].passes.size());
    mySavedStates = device->GetRenderStates();
    myBegun = true;
    return true;
}

// Writes the pass's states over the device's and makes this the active effect; the program itself
// is bound by Apply at the draw. States of an earlier pass are not undone in between, so one that
// pass 0 sets still holds in pass 1 unless pass 1 sets it too.
bool Effect::BeginPass(int pass)
{
    Device* device = GetDevice();
    if (!device || !myBegun || pass < 0 ||
        pass >= static_cast<int>(myTechniques[myTechnique - 1].passes.size()))
        return false;
    myPass = pass;
    for (const auto& [state, value] : myTechniques[myTechnique - 1].passes[pass].states)
        device->SetRenderState(state, value);
    device->SetActiveEffect(this);
    return true;
}

// Puts back all states as they were at Begin, which also undoes changes the caller made in
// between. Another effect that has become active since then is left active.
void Effect::End()
{
    Device* device = GetDevice();
    if (!myBegun || !device)
        return;
    device->SetRenderStates(mySavedStates);
    if (device->GetActiveEffect() == this)
        device->SetActiveEffect(nullptr);
    myBegun = false;
    myPass = -1;
}

// Nothing to do: Apply runs at each draw and picks up parameters set after BeginPass.
void Effect::CommitChanges() {}

// Returns null for a handle out of range and also when the kind differs, so float setters refuse
// samplers and SetTexture refuses the rest.
Effect::Parameter* Effect::Find(Handle parameter, bool sampler)
{
    if (parameter <= 0 || parameter > static_cast<Handle>(myParameters.size()))
        return nullptr;
    Parameter& p = myParameters[parameter - 1];
    return IsSampler(p.glType) == sampler ? &p : nullptr;
}

// On a vector just the first component changes; the others keep their stored values.
bool Effect::SetFloat(Handle parameter, float value)
{
    Parameter* p = Find(parameter, false);
    if (!p)
        return false;
    p->values[0] = value;
    p->writes++;
    p->written = 1;
    return true;
}

bool Effect::SetVector(Handle parameter, const Float4& value)
{
    return SetVectorArray(parameter, &value, 1);
}

bool Effect::SetMatrix(Handle parameter, const Matrix4& value)
{
    return SetMatrixArray(parameter, &value, 1);
}

// Values beyond the parameter's size are dropped and the call still succeeds. Components the type
// lacks are dropped too: for a vec3 array, element 2 fills floats 6 to 8 and its w is ignored.
bool Effect::SetVectorArray(Handle parameter, const Float4* values, int count)
{
    Parameter* p = Find(parameter, false);
    if (!p || count < 0)
        return false;
    const int width = FloatsOf(p->glType);
    const int taken = std::min(count, p->elements);
    for (int e = 0; e < taken; e++)
        for (int c = 0; c < std::min(width, 4); c++)
            p->values[static_cast<std::size_t>(e * width + c)] = values[e][c];
    p->writes++;
    // Keeps the highest element count set so far, so a shorter update does not stop the rest of
    // the array from being sent.
    p->written = std::max(p->written, taken);
    return true;
}

bool Effect::SetMatrixArray(Handle parameter, const Matrix4* values, int count)
{
    Parameter* p = Find(parameter, false);
    if (!p || p->glType != GL_FLOAT_MAT4 || count < 0)
        return false;
    const int taken = std::min(count, p->elements);
    for (int e = 0; e < taken; e++)
        std::copy(values[e].begin(), values[e].end(), p->values.begin() + e * 16);
    p->writes++;
    p->written = std::max(p->written, taken);
    return true;
}

// Whether the texture is 2D or cube is not compared with the sampler here; Apply does that when it
// binds.
bool Effect::SetTexture(Handle parameter, BaseTexture* texture)
{
    Parameter* p = Find(parameter, true);
    if (!p)
        return false;
    p->texture = texture;
    p->writes++;
    return true;
}

std::vector<float> Effect::GetFloats(Handle parameter) const
{
    if (parameter <= 0 || parameter > static_cast<Handle>(myParameters.size()))
        return {};
    return myParameters[parameter - 1].values;
}

BaseTexture* Effect::GetTexture(Handle parameter) const
{
    if (parameter <= 0 || parameter > static_cast<Handle>(myParameters.size()))
        return nullptr;
    return myParameters[parameter - 1].texture;
}

int Effect::GetWriteCount(const std::string& name) const
{
    const Handle handle = GetParameterByName(name);
    return handle ? myParameters[handle - 1].writes : 0;
}

// Called by the device's draw functions. Outside a pass it returns without changing the program.
// Uniform values live in each program, so each pass remembers the write count it last sent: with
// writes at 5, a pass that sent 5 skips the parameter and one that sent 3 uploads it.
void Effect::Apply()
{
    if (myTechnique == 0 || myPass < 0)
        return;
    Pass& pass = myTechniques[myTechnique - 1].passes[myPass];
    glUseProgram(pass.program);
    for (std::size_t index = 0; index < myParameters.size(); index++)
    {
        const GLint location = pass.locations[index];
        if (location < 0)
            continue;
        const Parameter& p = myParameters[index];
        // Textures are bound every time: other drawing binds its own to the same units.
        const bool sampler = IsSampler(p.glType);
        // A parameter that was never set is left alone, so the program keeps its own initial
        // value.
        if (!sampler && (pass.sent[index] == p.writes || p.written == 0))
            continue;
        pass.sent[index] = p.writes;
        const GLsizei count = sampler ? 1 : p.written;
        switch (p.glType)
        {
        case GL_FLOAT:
            glUniform1fv(location, count, p.values.data());
            break;
        case GL_FLOAT_VEC2:
            glUniform2fv(location, count, p.values.data());
            break;
        case GL_FLOAT_VEC3:
            glUniform3fv(location, count, p.values.data());
            break;
        case GL_FLOAT_VEC4:
            glUniform4fv(location, count, p.values.data());
            break;
        case GL_FLOAT_MAT4:
            glUniformMatrix4fv(location, count, GL_FALSE, p.values.data());
            break;
        default:
        {
            // Samplers: elements holds the texture unit.
            const GLenum target = p.glType == GL_SAMPLER_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p.elements));
            // A texture of the wrong kind is treated as none, as binding its name to the other
            // target is an OpenGL error.
            const bool fits = p.texture && p.texture->IsCube() == (target == GL_TEXTURE_CUBE_MAP);
            glBindTexture(target, fits ? p.texture->GetGLName() : 0);
            glUniform1i(location, p.elements);
            break;
        }
        }
    }
    // Leaves unit 0 active, so that later texture calls that do not choose a unit act on that one.
    glActiveTexture(GL_TEXTURE0);
}
} // namespace Gpu
