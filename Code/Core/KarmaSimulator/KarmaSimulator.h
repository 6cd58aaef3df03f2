// The physics of one world: it owns the kit universe, the contact materials and their
// parameter sets, the registry of every physics object of the world, the bodies updated
// before each step, the fixed paths and the debug lines. The world steps it in fixed
// sub-steps and, after each step, lets every object deliver what the step reported.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Visual.h"
#include "Platform/Physics/Physics.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

class Body;
class ContactObject;
class FixedPath;
class PhysicsObject;

// A debug polyline with a colour.
using PhysicsLine = LineList;

// The colour of the lines that connectors and height fields draw.
inline constexpr float kPhysicsLineCyan[4] = {0.0f, 1.0f, 1.0f, 1.0f};

class KarmaSimulator
{
public:
    // The capacity of materials; the static material and material 0 count.
    static constexpr int kMaxMaterials = 1000;

    KarmaSimulator();
    ~KarmaSimulator();
    KarmaSimulator(const KarmaSimulator&) = delete;
    KarmaSimulator& operator=(const KarmaSimulator&) = delete;

    void Step(double dt);
    void ProcessCallbacks();
    // Seconds the named kit section ("Collision", "Dynamics") took in the last step.
    double GetProfileTime(const std::string& section) const;

    void AddPhysicsObject(const GCPtr<PhysicsObject>& object);
    void RemovePhysicsObject(const GCPtr<PhysicsObject>& object);
    // The objects that have callbacks to run (contact objects: bodies, soups, height fields);
    // the others' DoCallbacks does nothing, and a world has as many connectors as bodies.
    void AddCallbackObject(const GCPtr<PhysicsObject>& object);
    void RemoveCallbackObject(const GCPtr<PhysicsObject>& object);
    void AddAutoBody(const GCPtr<Body>& body);
    void RemoveAutoBody(const GCPtr<Body>& body);
    void AddFixedPath(FixedPath* path);
    void RemoveFixedPath(FixedPath* path);

    void SetGravity(const Vector& gravity);
    Vector GetGravity() const;
    // The kit world's constraint softness and error correction.
    void SetEpsilon(float epsilon);
    void SetGamma(float gamma);
    float GetEpsilon() const;
    float GetGamma() const;

    // values: friction, friction coefficient, primary slip, secondary slip, restitution and
    // maximum adhesive force; null takes them from the configuration.
    int CreateMaterial(bool withParameters, bool intrusive, const double* values);
    void RegisterMaterial(int material, bool withParameters, bool intrusive, const double* values);
    void DisableMaterialPair(int a, int b);

    bool IsTouchingAny(Physics::Model* model, bool ignoreIntrusion);
    int TestIntersect(Physics::Model* model, const std::vector<Physics::Model*>& only,
                      const std::vector<Physics::Model*>& except, bool ignoreIntrusion);
    double RayDistance(const Vector& from, const Vector& to);

    Physics::Universe& GetUniverse() { return *myUniverse; }
    const std::vector<PhysicsLine>& GetDebugLines() const { return myLines; }
    const std::list<GCPtr<PhysicsObject>>& GetObjects() const { return myObjects; }
    const std::vector<int>& GetMaterials() const { return myMaterials; }
    double GetLastStepRatio() const { return myLastStepRatio; }
    // The time stepped since construction (the simulator's own first step not counted).
    double GetSimulatedTime() const { return mySimulatedTime; }

    // The simulator of the active world; null when none is active.
    static KarmaSimulator* ourCurrent;

    double myStepRatios[10] = {};
    int myStepRatioIndex = 0;
    double myLastStepRatio = 0.0;
    bool myPhysicsLines = false;
    std::vector<PhysicsLine> myLines;
    int myIntrusionMaterial = 0;
    int myStaticMaterial = 0;

private:
    class ContactPair;
    class IntrusionPair;

    void AddHeightFieldLines();

    static Physics::ContactParameters MakeParameters(const double* values);
    void SetParameters(int a, int b, const double* values);

    std::unique_ptr<Physics::Universe> myUniverse;
    std::unique_ptr<Physics::PairHandler> myContactPair;
    std::unique_ptr<Physics::PairHandler> myIntrusionPair;
    std::vector<int> myMaterials;
    std::list<GCPtr<PhysicsObject>> myObjects;
    // In the order they were made, as myObjects; the round's copy is kept between rounds.
    std::vector<GCPtr<PhysicsObject>> myCallbackObjects;
    std::vector<GCPtr<PhysicsObject>> myCallbackRound;
    std::vector<GCPtr<Body>> myAutoBodies;
    std::list<FixedPath*> myFixedPaths;
    double mySimulatedTime = 0.0;
};
