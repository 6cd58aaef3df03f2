/*
 * Creates an object's reference block only when first asked for, and marks it dead, without
 * freeing it, on destruction.
 */
#include "Core/Foundation/GCObject.h"

GCObject::~GCObject()
{
    if (myRefBlock)
        myRefBlock->myAlive = 0;
}

GCRefBlock* GCObject::GetRefBlock()
{
    if (!myRefBlock)
        myRefBlock = new GCRefBlock{0, 1, 0};
    return myRefBlock;
}

GCRefBlock* GetNullRefBlock()
{
    static GCRefBlock* ourNullBlock = new GCRefBlock{1, 0, 0};
    return ourNullBlock;
}

void FreeRefBlock(GCRefBlock* block)
{
    delete block;
}
