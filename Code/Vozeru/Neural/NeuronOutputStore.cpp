/*
 * Hands out places in one growing array of outputs and takes them back. Places given back wait on
 * a stack that Take empties before it lets the array grow, and Take publishes the array's address
 * again each time, because growing may have moved it.
 */
#include "Vozeru/Neural/NeuronOutputStore.h"

#include "Core/Foundation/Exception.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace
{
constexpr std::size_t kFirstCapacity = 4096;

struct Places
{
    std::vector<double> myOutputs{0.0}; // the place of no source
    std::vector<std::uint32_t> myFree;
};

// Never destroyed, so that a neuron that outlives the other statics can still give its place.
Places& GetPlaces()
{
    static Places* ourPlaces = new Places;
    return *ourPlaces;
}
} // namespace

std::uint32_t NeuronOutputStore::Take()
{
    Places& places = GetPlaces();
    std::uint32_t place;
    if (!places.myFree.empty())
    {
        place = places.myFree.back();
        places.myFree.pop_back();
        // The place still holds the last output of the neuron that gave it back.
        places.myOutputs[place] = 0.0;
    }
    else
    {
        if (places.myOutputs.size() > std::numeric_limits<std::uint32_t>::max())
            ThrowException("Neuron: no room for the output of another neuron (%zu neurons)",
                           places.myOutputs.size() - 1);
        // Doubling keeps moves of the array rare: the first growth reserves 4096 places, the next
        // 8192.
        if (places.myOutputs.size() == places.myOutputs.capacity())
            places.myOutputs.reserve(std::max(kFirstCapacity, places.myOutputs.capacity() * 2));
        place = static_cast<std::uint32_t>(places.myOutputs.size());
        places.myOutputs.push_back(0.0);
    }
    ourOutputs = places.myOutputs.data();
    return place;
}

void NeuronOutputStore::Give(std::uint32_t place)
{
    // The old output stays readable here until Take hands the place out again.
    GetPlaces().myFree.push_back(place);
}
