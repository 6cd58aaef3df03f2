// A counted pointer to a GCObject. See GCObject.h for the shared reference block.
// Counts are plain integers: a block and its pointers belong to one thread at a time.
#pragma once

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/GCObject.h"

#include <cstddef>
#include <functional>
#include <utility>

template <class T>
class GCPtr
{
public:
    GCPtr() : myObject(nullptr), myRefBlock(GetNullRefBlock()) { ++myRefBlock->myCount; }

    // Only for objects made with new: the last release deletes them.
    explicit GCPtr(T* object) : myObject(object)
    {
        myRefBlock = object ? static_cast<GCObject*>(object)->GetRefBlock() : GetNullRefBlock();
        ++myRefBlock->myCount;
    }

    GCPtr(const GCPtr& other) : myObject(other.myObject), myRefBlock(other.myRefBlock)
    {
        ++myRefBlock->myCount;
    }

    // From a pointer to a derived type; a dead object arrives as a null object pointer
    // but keeps sharing the block.
    template <class U>
    GCPtr(const GCPtr<U>& other) : myObject(other.Get()), myRefBlock(other.GetRefBlock())
    {
        ++myRefBlock->myCount;
    }

    ~GCPtr() { Release(myObject, myRefBlock); }

    GCPtr& operator=(const GCPtr& other)
    {
        Assign(other.myObject, other.myRefBlock);
        return *this;
    }

    template <class U>
    GCPtr& operator=(const GCPtr<U>& other)
    {
        Assign(other.Get(), other.GetRefBlock());
        return *this;
    }

    // Becomes a pointer to the source's object when it is alive and of type T;
    // otherwise stays null. The old target is released first in either case.
    template <class U>
    bool DynamicCast(const GCPtr<U>& source)
    {
        Reset();
        U* candidate = source.Get();
        if (!candidate)
            return false;
        T* cast = dynamic_cast<T*>(candidate);
        if (!cast)
            return false;
        GCRefBlock* oldBlock = myRefBlock;
        myObject = cast;
        myRefBlock = source.GetRefBlock();
        ++myRefBlock->myCount;
        --oldBlock->myCount; // the null block: never reaches 0
        return true;
    }

    void Swap(GCPtr& other)
    {
        std::swap(myObject, other.myObject);
        std::swap(myRefBlock, other.myRefBlock);
    }

    void Reset()
    {
        T* oldObject = myObject;
        GCRefBlock* oldBlock = myRefBlock;
        myObject = nullptr;
        myRefBlock = GetNullRefBlock();
        ++myRefBlock->myCount;
        Release(oldObject, oldBlock);
    }

    // Deletes the object now, whatever the count; other holders keep a dead pointer.
    void DeleteObject()
    {
        if (myRefBlock->myAlive && !myRefBlock->myDeleting)
            Delete(myObject, myRefBlock);
    }

    bool IsValid() const { return myRefBlock->myAlive != 0; }
    T* Get() const { return myRefBlock->myAlive ? myObject : nullptr; }

    T* operator->() const { return Checked(); }
    T& operator*() const { return *Checked(); }

    GCRefBlock* GetRefBlock() const { return myRefBlock; }

    // Identity is the block: two pointers name the same object exactly when they share it.
    template <class U>
    bool operator==(const GCPtr<U>& other) const
    {
        return myRefBlock == other.GetRefBlock();
    }
    template <class U>
    bool operator<(const GCPtr<U>& other) const
    {
        return std::less<const GCRefBlock*>()(myRefBlock, other.GetRefBlock());
    }

private:
    T* Checked() const
    {
        if (!myRefBlock->myAlive)
            ThrowException("Bad GCPtr dereference");
        return myObject;
    }

    void Assign(T* object, GCRefBlock* block)
    {
        ++block->myCount; // first, so that assigning a pointer to itself is harmless
        T* oldObject = myObject;
        GCRefBlock* oldBlock = myRefBlock;
        myObject = object;
        myRefBlock = block;
        Release(oldObject, oldBlock);
    }

    static void Delete(T* object, GCRefBlock* block)
    {
        block->myDeleting = 1;
        if (object)
            delete static_cast<GCObject*>(object);
        block->myAlive = 0;
    }

    static void Release(T* object, GCRefBlock* block)
    {
        if (block->myCount == 1 && block->myAlive && !block->myDeleting)
            Delete(object, block);
        if (--block->myCount == 0)
            FreeRefBlock(block);
    }

    T* myObject;
    GCRefBlock* myRefBlock;
};

template <class T>
struct std::hash<GCPtr<T>>
{
    std::size_t operator()(const GCPtr<T>& pointer) const
    {
        return std::hash<const void*>()(pointer.GetRefBlock());
    }
};
