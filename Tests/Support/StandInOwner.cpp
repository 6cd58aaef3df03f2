/*
 * Makes a world and then restores the owner's context, with its own settings store current and no
 * system manager set.
 */
#include "Support/StandInOwner.h"

#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Core/VM/VM.h"

namespace Testing
{
GCPtr<World> StandInOwner::CreateWorld(std::uint32_t flags)
{
    GCPtr<World> world = World::Create(flags);
    MakeCurrent();
    return world;
}

void StandInOwner::MakeCurrent()
{
    VM::ourSystemManager = nullptr;
    Config::ourCurrentInterface = this;
}
} // namespace Testing
