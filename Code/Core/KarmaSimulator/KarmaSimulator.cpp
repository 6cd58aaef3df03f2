#include "Core/KarmaSimulator/KarmaSimulator.h"

KarmaSimulator* KarmaSimulator::ourCurrent = nullptr;

KarmaSimulator::~KarmaSimulator()
{
    if (ourCurrent == this)
        ourCurrent = nullptr;
}

void KarmaSimulator::Step(double dt)
{
    mySimulatedTime += dt;
}

double KarmaSimulator::GetProfileTime(const std::string&) const
{
    return 0.0;
}

void KarmaSimulator::ProcessCallbacks() {}
