#include "Core/KarmaSimulator/PhysicsObject.h"

#include "Core/Foundation/Exception.h"
#include "Core/KarmaSimulator/KarmaSimulator.h"
#include "Platform/Physics/PhysicsFailure.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace
{
// The physics layer's failures reach scripts and their callers as the engine's exception, with
// the layer's text.
[[noreturn]] void ThrowPhysicsFailure(const std::string& text)
{
    ThrowException(text);
}

[[maybe_unused]] const bool ourPhysicsFailuresThrown =
    (Physics::SetFailureHandler(&ThrowPhysicsFailure), true);
} // namespace

PhysicsObject::PhysicsObject(KarmaSimulator* simulator, int type)
    : mySimulator(simulator), myType(type), mySelf(this)
{
    if (!mySimulator)
        ThrowException("No physics simulator is active");
    mySimulator->AddPhysicsObject(mySelf);
}

namespace
{
// Blocks of objects whose constructor failed, kept until the object's memory is freed.
std::vector<GCRefBlock*>& OrphanBlocks()
{
    static std::vector<GCRefBlock*> ourBlocks;
    return ourBlocks;
}
} // namespace

PhysicsObject::~PhysicsObject()
{
    // A constructor that failed further down reaches here without a deletion in progress.
    // Releasing the last pointer must not delete the object a second time, and the block
    // must outlive the base destructor that marks it dead: operator delete frees it.
    GCRefBlock* block = mySelf.GetRefBlock();
    if (!block->myDeleting)
    {
        block->myDeleting = 1;
        block->myCount++;
        OrphanBlocks().push_back(block);
    }
    mySimulator->RemovePhysicsObject(mySelf);
    mySelf.Reset();
    myUserData.Reset();
}

void* PhysicsObject::operator new(std::size_t size)
{
    return std::malloc(size > 0 ? size : 1) ?: throw std::bad_alloc();
}

void PhysicsObject::operator delete(void* memory)
{
    std::free(memory);
    for (GCRefBlock* block : OrphanBlocks())
    {
        if (--block->myCount == 0)
            FreeRefBlock(block);
    }
    OrphanBlocks().clear();
}
