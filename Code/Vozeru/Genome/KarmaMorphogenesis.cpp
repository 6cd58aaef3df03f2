#include "Vozeru/Genome/KarmaMorphogenesis.h"

#include "Core/Foundation/Exception.h"

namespace
{
[[noreturn]] void NotAvailable()
{
    ThrowException("Physical morphogenesis is not available yet.");
}
} // namespace

KarmaMorphogenesis::KarmaMorphogenesis(GenomeNode* root, const std::string& genomeFolder, int physicsMode,
                                       const std::string& textureFolder)
    : CreatureMorphogenesis(root, genomeFolder), myPhysicsMode(physicsMode), myTextureFolder(textureFolder)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeBodySolid(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeBodySolidPhysics(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeIntrusionSensor(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeIntrusionSensorPhysics(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeRodConnector(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeHingeConnector(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeCardanConnector(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeBendTwistConnector(GenomeNode*)
{
    NotAvailable();
}

bool KarmaMorphogenesis::MakeBallAndSocketConnector(GenomeNode*)
{
    NotAvailable();
}
