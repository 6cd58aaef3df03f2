// The scenes of the load tests written as a user of the physics library would write them with
// its plain calls, with the settings a world gives the engine: the quick step at 30 iterations,
// a world softness of 1e-9, an error correction of 0.5, gravity -150 and steps of 0.005. The
// tests hold the engine to at least what this peer holds.
#pragma once

#include <ode/ode.h>

#include <vector>

namespace PlainOde
{
class Scene
{
public:
    Scene()
    {
        static bool ourStarted = false;
        if (!ourStarted)
        {
            dInitODE2(0);
            dAllocateODEDataForThread(dAllocateMaskAll);
            ourStarted = true;
        }
        myWorld = dWorldCreate();
        mySpace = dSimpleSpaceCreate(nullptr);
        myContacts = dJointGroupCreate(0);
        dWorldSetGravity(myWorld, 0, -150, 0);
        dWorldSetCFM(myWorld, 1e-9);
        dWorldSetERP(myWorld, 0.5);
        dWorldSetQuickStepNumIterations(myWorld, 30);
        dWorldSetContactSurfaceLayer(myWorld, 0.001);
    }
    ~Scene()
    {
        dJointGroupDestroy(myContacts);
        dSpaceDestroy(mySpace);
        dWorldDestroy(myWorld);
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A unit box of the mass at the place; its geom collides with the others.
    dBodyID Box(double mass, double x, double y, double z)
    {
        dBodyID body = dBodyCreate(myWorld);
        dMass m;
        dMassSetBoxTotal(&m, mass, 1, 1, 1);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        dGeomSetBody(dCreateBox(mySpace, 1, 1, 1), body);
        return body;
    }
    // A box of the mass and edges at the place.
    dBodyID Block(double mass, double x, double y, double z, double sizeX, double sizeY, double sizeZ)
    {
        dBodyID body = dBodyCreate(myWorld);
        dMass m;
        dMassSetBoxTotal(&m, mass, sizeX, sizeY, sizeZ);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        dGeomSetBody(dCreateBox(mySpace, sizeX, sizeY, sizeZ), body);
        return body;
    }
    // A cylinder of the mass lying along z at the place.
    dBodyID Cylinder(double mass, double x, double y, double z, double radius, double length)
    {
        dBodyID body = dBodyCreate(myWorld);
        dMass m;
        dMassSetCylinderTotal(&m, mass, 3, radius, length);
        dBodySetMass(body, &m);
        dBodySetPosition(body, x, y, z);
        dGeomSetBody(dCreateCylinder(mySpace, radius, length), body);
        return body;
    }
    // The floor: the top of a fixed box at y = 0.
    void Floor()
    {
        dGeomID floor = dCreateBox(mySpace, 100, 2, 100);
        dGeomSetPosition(floor, 0, -1, 0);
    }
    // A ball joint at the first body's centre, to the second (or the world), as a rod holds.
    void Rod(dBodyID first, dBodyID second)
    {
        dJointID joint = dJointCreateBall(myWorld, nullptr);
        dJointAttach(joint, first, second);
        const dReal* at = first ? dBodyGetPosition(first) : dBodyGetPosition(second);
        dJointSetBallAnchor(joint, at[0], at[1], at[2]);
    }
    void Step()
    {
        dSpaceCollide(mySpace, this, &Scene::Near);
        dWorldQuickStep(myWorld, 0.005);
        dJointGroupEmpty(myContacts);
    }

private:
    static void Near(void* data, dGeomID a, dGeomID b)
    {
        auto* scene = static_cast<Scene*>(data);
        dContact contacts[8];
        int count = dCollide(a, b, 8, &contacts[0].geom, sizeof(dContact));
        for (int i = 0; i < count; i++)
        {
            contacts[i].surface.mode = dContactApprox1;
            contacts[i].surface.mu = 0.5;
            dJointID joint = dJointCreateContact(scene->myWorld, scene->myContacts, &contacts[i]);
            dJointAttach(joint, dGeomGetBody(a), dGeomGetBody(b));
        }
    }

    dWorldID myWorld;
    dSpaceID mySpace;
    dJointGroupID myContacts;
};
} // namespace PlainOde
