// The physics of one world. Until physics is built a simulator holds no objects (scripts are
// told that the Karma component is not available yet), so a step has nothing to move, the
// phase times are 0 and there are no callbacks and no debug lines.
#pragma once

#include "Core/Geometry/Vector.h"
#include "Core/RWVisual/Visual.h"

#include <string>
#include <vector>

class KarmaSimulator
{
public:
    KarmaSimulator() = default;
    ~KarmaSimulator();
    KarmaSimulator(const KarmaSimulator&) = delete;
    KarmaSimulator& operator=(const KarmaSimulator&) = delete;

    void SetGravity(const Vector& gravity) { myGravity = gravity; }
    const Vector& GetGravity() const { return myGravity; }
    void SetEpsilon(float epsilon) { myEpsilon = epsilon; }
    void SetGamma(float gamma) { myGamma = gamma; }
    float GetEpsilon() const { return myEpsilon; }
    float GetGamma() const { return myGamma; }

    void Step(double dt);
    // Seconds the named phase ("Collision", "Dynamics") took in the last step.
    double GetProfileTime(const std::string& phase) const;
    void ProcessCallbacks();

    const std::vector<LineList>& GetDebugLines() const { return myDebugLines; }
    double GetSimulatedTime() const { return mySimulatedTime; }

    // Physics objects made while it is set belong to this simulator; null when none is.
    static KarmaSimulator* ourCurrent;

private:
    Vector myGravity;
    float myEpsilon = 0.0f;
    float myGamma = 0.0f;
    double mySimulatedTime = 0.0;
    std::vector<LineList> myDebugLines;
};
