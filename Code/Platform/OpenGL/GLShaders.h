// Builds an OpenGL program from a vertex and a fragment stage, as the backends of both
// renderers and the terrain's drawing do.
#pragma once

#include <string>
#include <vector>

namespace GLShaders
{
// The step a build failed at, with the driver's log.
struct Failure
{
    enum class Step
    {
        None,
        VertexStage,
        FragmentStage,
        Link,
    };
    Step step = Step::None;
    std::string log;
};

// The linked program (the stages are deleted), or 0 with the failure filled in; the fragment
// stage is only compiled when the vertex stage compiles. attributeNames[i] is bound to
// location i before linking.
unsigned int BuildProgram(const char* vertexSource, const char* fragmentSource, Failure& failure,
                          const std::vector<const char*>& attributeNames = {});
} // namespace GLShaders
