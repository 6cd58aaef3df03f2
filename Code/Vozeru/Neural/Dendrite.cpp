#include "Vozeru/Neural/Dendrite.h"

#include "Vozeru/Neural/Neuron.h"

Dendrite::Dendrite(Neuron* source, Neuron* destination) : myDestination(destination), mySource(source)
{
    if (myDestination)
        myDestination->AttachDendrite(this);
    if (mySource)
        mySource->AttachDendrite(this);
}

Dendrite::~Dendrite()
{
    if (myDestination)
        myDestination->DetachDendrite(this);
    if (mySource)
        mySource->DetachDendrite(this);
}

void Dendrite::SetSource(Neuron* source)
{
    if (mySource)
        mySource->DetachDendrite(this);
    mySource = source;
    if (mySource)
        mySource->AttachDendrite(this);
    if (myDestination)
        myDestination->RefreshIncoming(); // its signal now comes from the new source
}

void Dendrite::SetDestination(Neuron* destination)
{
    Neuron* previous = myDestination;
    if (previous)
        previous->DetachDendrite(this);
    myDestination = destination;
    // A neuron that keeps the dendrite as its source end no longer receives its signal.
    if (previous)
        previous->RefreshIncoming();
    if (myDestination)
        myDestination->AttachDendrite(this);
}

void Dendrite::SetWeight(double weight)
{
    myWeight = weight;
    if (myDestination)
        myDestination->RefreshIncoming();
}
