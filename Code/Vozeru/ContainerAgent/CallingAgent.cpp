/*
 * Finds the container agent whose script is running and the folder that holds its class file.
 */
#include "Vozeru/ContainerAgent/CallingAgent.h"

#include "Core/Foundation/Exception.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

GCPtr<ContainerAgent> CallingAgent()
{
    GCPtr<ContainerAgent> agent = VM::GetCurrentAs<ContainerAgent>();
    if (!agent.IsValid())
        ThrowException("Bad GCPtr dereference");
    return agent;
}

std::string ClassFolder(const GCPtr<ContainerAgent>& agent)
{
    const std::string& path = agent->GetClass()->GetDefinition().myFilePath;
    std::string::size_type slash = path.find_last_of("/\\");
    // The slash is kept, so "a/b.x" gives "a/" and a file name can be appended directly.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
