// The creature morphogenesis that makes the bodies, joints, motors, sensors and visuals of a
// genome in the current physics simulator and scene: body solids become bodies with visuals
// and neural bags, intrusion sensors non-solid spheres on rods read by a sensor neuron, and
// connector elements joints between a body solid and its parent with neurons driving them.
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Vozeru/Genome/CreatureMorphogenesis.h"

#include <string>

class Body;
class KarmaSimulator;
class Scene;

class KarmaMorphogenesis : public CreatureMorphogenesis
{
public:
    // physicsMode 0: collision shapes follow the elements' meshes; 1: meshed elements get boxes;
    // other values: meshed elements get none.
    KarmaMorphogenesis(GenomeNode* root, const std::string& genomeFolder, int physicsMode,
                       const std::string& textureFolder);

    bool MakeBodySolid(GenomeNode* node) override;
    bool MakeBodySolidPhysics(GenomeNode* node) override;
    bool MakeIntrusionSensor(GenomeNode* node) override;
    bool MakeIntrusionSensorPhysics(GenomeNode* node) override;
    bool MakeRodConnector(GenomeNode* node) override;
    bool MakeHingeConnector(GenomeNode* node) override;
    bool MakeCardanConnector(GenomeNode* node) override;
    bool MakeBendTwistConnector(GenomeNode* node) override;
    bool MakeBallAndSocketConnector(GenomeNode* node) override;

    int GetPhysicsMode() const { return myPhysicsMode; }
    const std::string& GetTextureFolder() const { return myTextureFolder; }

    // The element's world transform: the placement without its scale for a creature's first
    // body solid, else attached to its parent element.
    Matrix ComputeTransform(GenomeNode* element);
    // kind: the geometry code for an element without a mesh (a box hull for body solids, a
    // sphere of the element's "radius" for sensors).
    void MakeGeometry(GenomeNode* element, int kind);
    // A body from the element's geometry, kept from touching its parent's body.
    bool MakeBody(GenomeNode* element);
    // kind 0 for body solids, 1 for sensors.
    bool MakeVisual(GenomeNode* element, int kind);

private:
    struct Joint
    {
        GCPtr<Body> parent;
        GCPtr<Body> child;
        Vector anchor;
    };
    Joint JointOf(GenomeNode* element) const;

    KarmaSimulator* mySimulator;
    Scene* myScene;
    int myPhysicsMode;
    std::string myTextureFolder;
};
