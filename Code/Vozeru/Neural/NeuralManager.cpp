#include "Vozeru/Neural/NeuralManager.h"

#include "Vozeru/Neural/NeuralNet.h"

#include <cstddef>

NeuralManager* NeuralManager::ourCurrent = nullptr;

NeuralManager::~NeuralManager()
{
    while (!myNets.empty())
    {
        GCPtr<NeuralNet> net = myNets.front();
        net.DeleteObject(); // the net takes itself out of the list
        if (!myNets.empty() && myNets.front() == net)
            myNets.erase(myNets.begin());
    }
    // Nets made after this would otherwise join a manager that is gone.
    if (ourCurrent == this)
        ourCurrent = nullptr;
}

void NeuralManager::Update()
{
    // By index with the count read before each net, each held while it runs: a net made or
    // deleted by a function's side effects cannot pull the list out from under the loop.
    // A dead entry raises "Bad GCPtr dereference".
    for (std::size_t i = 0; i < myNets.size(); ++i)
    {
        // Each net's memory is met cold after the others' steps: the net after next's count
        // and object, and the next net's first cores and signals, are asked for ahead.
        if (i + 3 < myNets.size())
            __builtin_prefetch(myNets[i + 3].GetRefBlock());
        if (i + 2 < myNets.size())
            __builtin_prefetch(myNets[i + 2].Get());
        if (i + 1 < myNets.size())
            if (const NeuralNet* next = myNets[i + 1].Get())
                next->PrefetchStep();
        GCPtr<NeuralNet> net = myNets[i];
        net->Update();
    }
}
