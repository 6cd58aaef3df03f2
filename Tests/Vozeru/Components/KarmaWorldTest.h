// What the Karma and genome-expression script tests share: one world with physics and a scene,
// the components as start-up builds them (Karma, Genome, Neural and the Visual slot), class
// files written by the test, and helpers that run script text in an agent while its world is
// active and step the world.
#pragma once

#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Atmosphere/Wendax/WendaxWorld/WorldOwnerInterface.h"
#include "Support/ContentTree.h"
#include "Support/DialogRecorder.h"
#include "Vozeru/Agents/AgentTestSupport.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace KarmaTesting
{
class KarmaWorldTest : public ::testing::Test
{
protected:
    // Settings are made with Config::SetValue while no world is active.
    void SetUp() override;
    void TearDown() override;

    // An enciphered class file "Agents/World/Test/<name>.sax"; classes are read when the world
    // starts.
    void Define(const std::string& name, const std::string& text);
    void WritePlain(const std::string& relative, const std::string& bytes);
    std::string ClassFolder() const { return myTree->Path("Agents/World/Test/"); }
    // The world, made after the classes are defined.
    void StartWorld();
    GCPtr<ContainerAgent> Make(const std::string& className);

    // The first line of the script error the text raised, or "(no error)".
    std::string ErrorOf(const GCPtr<ContainerAgent>& agent, const std::string& text);
    void Run(const GCPtr<ContainerAgent>& agent, const std::string& text);
    double Number(const GCPtr<ContainerAgent>& agent, const std::string& expression);
    std::string String(const GCPtr<ContainerAgent>& agent, const std::string& expression);
    // World updates; the world steps its physics, delivers the events and runs its agents.
    void Step(int updates);

    std::unique_ptr<Testing::ContentTree> myTree;
    Testing::DialogRecorder myDialogs;
    TraceRecorder myTraces;
    std::unique_ptr<WorldOwnerInterface> myOwner;
    GCPtr<World> myWorld;
};
} // namespace KarmaTesting
