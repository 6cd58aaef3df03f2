// Where neurons and their functions live: slots of a few sizes carved in creation order
// from large blocks, and reused last freed first. A creature is built as its neurons, then
// its dendrites and their lists; from the heap, the neurons of each creature after the first
// would land wherever those lists left room, and a neural step would read them from all over
// memory. Here they and their functions lie side by side, each neuron from the start of a
// cache line. Main thread only, like the neurons.
#pragma once

#include <cstddef>

void* TakeNeuralSlot(std::size_t size);
void GiveNeuralSlot(void* slot, std::size_t size);

// A base whose objects come from the neural slots; a class with a virtual destructor gives
// back the size of what it really is.
struct NeuralAllocated
{
    static void* operator new(std::size_t size) { return TakeNeuralSlot(size); }
    static void operator delete(void* slot, std::size_t size) { GiveNeuralSlot(slot, size); }
};
