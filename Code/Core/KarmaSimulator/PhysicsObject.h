// The root of every object that lives in a simulator. A physics object keeps a pointer to
// itself and its simulator's registry keeps another, so dropping references never destroys
// it: it goes when it is deleted explicitly or when its simulator goes.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"

#include <cstddef>
#include <new>

class KarmaSimulator;

// Kind bits of the concrete classes.
inline constexpr int kPhysicsBody = 1;
inline constexpr int kPhysicsRod = 8;
inline constexpr int kPhysicsJoint = 16;
inline constexpr int kPhysicsCardan = 32;
inline constexpr int kPhysicsBallAndSocket = 64;
inline constexpr int kPhysicsHeightField = 128;
inline constexpr int kPhysicsPolysoup = 256;

// Base of every physics callback. Release: the watched object is being destroyed.
class CallbackInterface
{
public:
    virtual void Release() = 0;
    virtual ~CallbackInterface() = default;
};

class PhysicsObject : public virtual GCObject
{
public:
    PhysicsObject(KarmaSimulator* simulator, int type);
    ~PhysicsObject() override;
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;
    // Paired so that the memory of an object whose constructor failed is freed here, after
    // every base destructor has run.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory);

    // Once per world update, after the physics step.
    virtual void DoCallbacks() {}

    int GetType() const { return myType; }

    KarmaSimulator* mySimulator;
    // The owner's object (the Karma component keeps the segment here).
    GCPtr<GCObject> myUserData;
    int myType;
    GCPtr<PhysicsObject> mySelf;
};
