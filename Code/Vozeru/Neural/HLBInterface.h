// The high-level brain of a net: the channel through which an agent's script steers its
// creature. Named neuron groups, of which the current action runs besides "General"; the
// placement the target accumulators steer towards; named numbers the steppers integrate.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Geometry/Spot.h"

#include <map>
#include <string>

class HLBInterface : public GCObject
{
public:
    // Only "General" (id 0), which is also the action; default placement; no variables.
    HLBInterface();
    HLBInterface(const HLBInterface&) = delete;
    HLBInterface& operator=(const HLBInterface&) = delete;
    ~HLBInterface() override = default;

    // The group's id; a new name (names are case-sensitive) gets the next id from 1 up.
    int GetGroupId(const std::string& name);
    // The empty string when no group has the id.
    std::string GetGroupName(int id) const;

    // A name that is not a group changes nothing and creates none.
    void SetAction(const std::string& name);
    int GetAction() const { return myAction; }

    // Ignored when no component of the position is finite.
    void SetTargetPosition(const Spot& target);
    const Spot& GetTarget() const { return myTarget; }

    // Creates or overwrites the variable.
    void SetVariable(const std::string& name, double value) { myVariables[name] = value; }
    // False, leaving the value alone, when there is no variable of that name.
    bool GetVariable(const std::string& name, double& value) const;
    const std::map<std::string, double>& GetVariables() const { return myVariables; }

private:
    Spot myTarget;
    int myAction = 0;
    std::map<std::string, double> myVariables;
    int myLastGroupId = 0;
    std::map<std::string, int> myGroups;
};
