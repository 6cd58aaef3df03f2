// Where neurons keep their outputs: one array for the whole program, so that an incoming
// signal names its source's output by a 32-bit place instead of a pointer, and the outputs of
// neurons made one after another lie side by side. Places are handed out in order and reused
// last freed first. The array moves when it grows, which only making a neuron does: a step
// reads Outputs() again after anything it calls. Main thread only, like the neurons.
#pragma once

#include <cstdint>

class NeuronOutputStore
{
public:
    // Always 0.0 and never handed out: what a dendrite without a source reads.
    static constexpr std::uint32_t kNoSource = 0;

    // A place holding 0.0. Throws once there are no more places.
    static std::uint32_t Take();
    static void Give(std::uint32_t place);

    static double* Outputs() { return ourOutputs; }

private:
    static inline double* ourOutputs = nullptr;
};
