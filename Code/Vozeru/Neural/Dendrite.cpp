#include "Vozeru/Neural/Dendrite.h"

#include "Vozeru/Neural/Neuron.h"

Dendrite::Dendrite(Neuron* source, Neuron* destination) : myDestination(destination), mySource(source)
{
    if (myDestination)
        myDestination->AttachDendrite(this, true);
    if (mySource)
        mySource->AttachDendrite(this, false);
}

Dendrite::~Dendrite()
{
    if (myDestination)
        myDestination->DetachDendrite(this, true);
    if (mySource)
        mySource->DetachDendrite(this, false);
}

void Dendrite::SetSource(Neuron* source)
{
    if (mySource)
        mySource->DetachDendrite(this, false);
    mySource = source;
    if (mySource)
        mySource->AttachDendrite(this, false);
}

void Dendrite::SetDestination(Neuron* destination)
{
    if (myDestination)
        myDestination->DetachDendrite(this, true);
    myDestination = destination;
    if (myDestination)
        myDestination->AttachDendrite(this, true);
}
