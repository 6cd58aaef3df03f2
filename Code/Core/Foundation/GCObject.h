// Base of every shared engine object. The reference count lives in a separately
// allocated block that outlives the object, so a pointer can tell that its object was
// destroyed by another path and refuse to touch it.
#pragma once

#include <cstdint>

struct GCRefBlock
{
    std::uint32_t myCount;   // GCPtr instances holding this block
    std::uint8_t myAlive;    // 1 while the object exists
    std::uint8_t myDeleting; // set once a pointer starts deleting the object; never cleared
};

class GCObject
{
public:
    GCObject() = default;
    // A copy is a new object: it never shares the original's block.
    GCObject(const GCObject&) : myRefBlock(nullptr) {}
    GCObject& operator=(const GCObject&) { return *this; }
    virtual ~GCObject();

    // The object's block, made {0, alive, not deleting} on the first call.
    GCRefBlock* GetRefBlock();

private:
    GCRefBlock* myRefBlock = nullptr;
};

// The one block shared by every null pointer. Its count starts at 1 and so never
// reaches 0; it is never alive and never freed.
GCRefBlock* GetNullRefBlock();

// Frees a block whose count has reached 0.
void FreeRefBlock(GCRefBlock* block);
