// The creature morphogenesis that makes the bodies, joints, motors, sensors and visuals of a
// genome in the current physics simulator and scene. Physics bodies and scene visuals are not
// built yet, so constructing one throws "Physical morphogenesis is not available yet." and
// nothing is made.
#pragma once

#include "Vozeru/Genome/CreatureMorphogenesis.h"

#include <string>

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

private:
    int myPhysicsMode;
    std::string myTextureFolder;
};
