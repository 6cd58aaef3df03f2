#include "Vozeru/Neural/Dendrite.h"

#include "Vozeru/Neural/Neuron.h"

Dendrite::Dendrite(Neuron* source, Neuron* destination) : myDestination(destination), mySource(source)
{
    if (myDestination)
        myDestination->AddDendrite(this);
    if (mySource)
        mySource->AddDendrite(this);
}

Dendrite::~Dendrite()
{
    if (myDestination)
        myDestination->RemoveDendrite(this);
    if (mySource)
        mySource->RemoveDendrite(this);
}

void Dendrite::SetSource(Neuron* source)
{
    if (mySource)
        mySource->RemoveDendrite(this);
    mySource = source;
    if (mySource)
        mySource->AddDendrite(this);
}

void Dendrite::SetDestination(Neuron* destination)
{
    if (myDestination)
        myDestination->RemoveDendrite(this);
    myDestination = destination;
    if (myDestination)
        myDestination->AddDendrite(this);
}

double Dendrite::GetSignal() const
{
    // A dendrite whose source has gone carries nothing rather than reading freed memory.
    return mySource ? mySource->GetOutput() * myWeight : 0.0;
}
