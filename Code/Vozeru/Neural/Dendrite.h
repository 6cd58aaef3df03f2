// A weighted connection that carries a source neuron's output to a destination neuron.
// A dendrite is listed by both of its neurons and is deleted by whichever of them goes
// first; one without neurons belongs to whoever made it.
#pragma once

class Neuron;

class Dendrite
{
public:
    // Weight 1.0. Joins the destination's list first, then the source's, so a dendrite from
    // a neuron to itself is listed twice by that neuron.
    Dendrite(Neuron* source, Neuron* destination);
    Dendrite(const Dendrite&) = delete;
    Dendrite& operator=(const Dendrite&) = delete;
    ~Dendrite();

    void SetWeight(double weight);
    double GetWeight() const { return myWeight; }

    // Leaves the old neuron's list and joins the new one's; either may be null.
    void SetSource(Neuron* source);
    void SetDestination(Neuron* destination);
    Neuron* GetSource() const { return mySource; }
    Neuron* GetDestination() const { return myDestination; }
    bool IsConnected() const { return mySource && myDestination; }

    // The source's output times the weight; 0.0 without a source. Defined in Neuron.h.
    inline double GetSignal() const;

private:
    Neuron* myDestination = nullptr;
    Neuron* mySource = nullptr;
    double myWeight = 1.0;
};
