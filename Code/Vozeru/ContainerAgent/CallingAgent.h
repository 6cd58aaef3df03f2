// The container agent whose script runs, as the script functions of the components and the
// segment library find it.
#pragma once

#include "Core/Foundation/GCPtr.h"

#include <string>

class ContainerAgent;

// The engine exception "Bad GCPtr dereference" when the running script is no live container
// agent.
GCPtr<ContainerAgent> CallingAgent();
// The folder of the agent's class file, ending in "/" (empty for a class without a folder).
std::string ClassFolder(const GCPtr<ContainerAgent>& agent);
