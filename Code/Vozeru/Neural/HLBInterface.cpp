/*
 * Stores what steers a creature: group ids by name, the current action, a target and named
 * variables. Asking for a group's id creates the group, while setting an action does not, so a
 * group must be registered before it can become the action.
 */
#include "Vozeru/Neural/HLBInterface.h"

#include <cmath>

HLBInterface::HLBInterface()
{
    myGroups.emplace("General", 0);
}

int HLBInterface::GetGroupId(const std::string& name)
{
    auto found = myGroups.find(name);
    if (found != myGroups.end())
        return found->second;
    // Raised before use, so the first new name gets 1 and 0 stays with the default group.
    ++myLastGroupId;
    myGroups.emplace(name, myLastGroupId);
    return myLastGroupId;
}

std::string HLBInterface::GetGroupName(int id) const
{
    for (const auto& [name, groupId] : myGroups)
        if (groupId == id)
            return name;
    return std::string();
}

void HLBInterface::SetAction(const std::string& name)
{
    auto found = myGroups.find(name);
    if (found != myGroups.end())
        myAction = found->second;
}

void HLBInterface::SetTargetPosition(const Spot& target)
{
    const Vector& position = target.position;
    if (std::isfinite(position.x) || std::isfinite(position.y) || std::isfinite(position.z))
        myTarget = target;
}

bool HLBInterface::GetVariable(const std::string& name, double& value) const
{
    auto found = myVariables.find(name);
    if (found == myVariables.end())
        return false;
    value = found->second;
    return true;
}
