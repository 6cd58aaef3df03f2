// Effects: our own GLSL programs with named techniques, passes and parameters. An effect file
// starts with a header of techniques and passes, then a line "---", then GLSL that holds both
// stages: the vertex stage under VERTEX_SHADER, the fragment stage under FRAGMENT_SHADER.
//
//     technique RenderScene_DIR
//         pass LIT ZFunc=LessEqual AlphaBlendEnable=1 SrcBlend=One DestBlend=One
//     ---
//     #ifdef VERTEX_SHADER ... #endif
//
// Each pass compiles the GLSL with PASS_<name> defined and sets the render states it lists
// while it draws; Begin saves the device's states and End puts them back. The parameters
// are the program's uniforms by name ("g_Colour" for the array "g_Colour[0]"); values set
// are kept and sent before each draw of a pass that has not had them yet. The vertex stage's inputs are named
// by usage: in_Position, in_Normal, in_TexCoord, in_Tangent, in_BlendIndices, in_Colour. Shaders write
// gpu_ClipPosition(p) to gl_Position, turning depth 0..1 into OpenGL's, and may weigh their colour by
// gpu_FogClear(distance, range), linear fog by the eye distance (gpu_FogFactor gives it unclamped, for a
// vertex stage to hand on).
#pragma once

#include "Platform/Gpu/Gpu.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Gpu
{
using Handle = int; // 0: none

class Effect
{
public:
    // Null with the reason (file, line, compiler log) in error.
    static std::unique_ptr<Effect> FromFile(const std::string& path, std::string& error);
    static std::unique_ptr<Effect> FromText(const std::string& text, const std::string& name,
                                            std::string& error);
    ~Effect();

    Handle GetTechniqueByName(const std::string& name) const;
    Handle GetParameterByName(const std::string& name) const;
    std::string GetTechniqueName(Handle technique) const;

    bool SetTechnique(Handle technique);
    Handle GetTechnique() const { return myTechnique; }
    // False without a technique; the pass count goes to passes.
    bool Begin(int& passes);
    bool BeginPass(int pass);
    void EndPass() {}
    void End();
    // Sends the values set since the pass began (a draw does it by itself).
    void CommitChanges();

    // Each false when the handle is null or of another kind.
    bool SetFloat(Handle parameter, float value);
    bool SetVector(Handle parameter, const Float4& value);
    bool SetMatrix(Handle parameter, const Matrix4& value);
    bool SetVectorArray(Handle parameter, const Float4* values, int count);
    bool SetMatrixArray(Handle parameter, const Matrix4* values, int count);
    bool SetTexture(Handle parameter, BaseTexture* texture);
    // What was last set, for tests: floats of the parameter (every element), its texture.
    std::vector<float> GetFloats(Handle parameter) const;
    BaseTexture* GetTexture(Handle parameter) const;
    // Writes of values through the setters, counted per parameter name (tests).
    int GetWriteCount(const std::string& name) const;

    // Called by the device before drawing with the pass's program.
    void Apply();

private:
    struct Parameter
    {
        std::string name;
        unsigned int glType = 0;
        int elements = 1;
        std::vector<float> values;
        BaseTexture* texture = nullptr;
        int writes = 0;
        // The most elements any write has set: those past it still hold the zeros that a
        // program's uniforms start with, and need not be sent.
        int written = 0;
    };
    struct Pass
    {
        std::string name;
        std::vector<std::pair<State, std::uint32_t>> states;
        unsigned int program = 0;
        std::vector<int> locations; // per parameter, -1 when the pass does not use it
        // Per parameter, its write count when last sent to this pass's program (-1: never):
        // a program keeps its uniforms, so what it holds already is not sent again.
        std::vector<int> sent;
    };
    struct Technique
    {
        std::string name;
        std::vector<Pass> passes;
    };

    Effect() = default;
    bool Build(const std::string& text, const std::string& name, std::string& error);
    bool ParseHeader(const std::string& header, const std::string& name, std::string& error);
    Parameter* Find(Handle parameter, bool sampler);

    std::vector<Technique> myTechniques;
    std::vector<Parameter> myParameters;
    std::map<std::string, int> myParameterIndex;
    Handle myTechnique = 0;
    int myPass = -1;
    bool myBegun = false;
    std::array<std::uint32_t, static_cast<int>(State::Count)> mySavedStates{};
};
} // namespace Gpu
