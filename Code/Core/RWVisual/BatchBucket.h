// The bookkeeping that batched meshes and batched shadow casters share: a bucket's pending
// additions and removals and its batches of up to a fixed number of entries, rebuilt lazily.
// Removing one entry dissolves its whole batch; its other entries are merged again with the
// pending additions at the same rebuild. The bucket owns every entry it holds.
#pragma once

#include "Core/RWVisual/Located.h"
#include "Platform/Gpu/Mesh.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class DXVisual;

template <class Entry>
struct BatchBucket
{
    struct Batch
    {
        std::set<Entry*> myEntries;
        std::vector<DXVisual*> myVisuals; // in slot order
        // Where each slot's triangles lie in the merged mesh's indices (first, count), in slot
        // order: the vertex-cache order moves vertices, never triangles.
        std::vector<std::pair<int, int>> myIndexRanges;
        std::unique_ptr<Gpu::Mesh> myMesh;
    };

    std::set<Entry*> myAdditions;
    std::set<Entry*> myRemovals;
    std::vector<std::unique_ptr<Batch>> myBatches;

    BatchBucket() = default;
    BatchBucket(BatchBucket&&) = default;
    BatchBucket& operator=(BatchBucket&&) = default;
    ~BatchBucket()
    {
        std::set<Entry*> owned = myAdditions;
        for (auto& batch : myBatches)
            owned.insert(batch->myEntries.begin(), batch->myEntries.end());
        for (Entry* entry : owned)
            delete entry;
    }

    // An entry not merged yet goes at once (a bucket that is never drawn keeps nothing of the
    // visuals that came and went); a merged one at the next rebuild, which dissolves its batch.
    void Remove(Entry* entry)
    {
        if (myAdditions.erase(entry) > 0)
            delete entry;
        else
            myRemovals.insert(entry);
    }

    // Throws notFound (leaving that removal and the later ones queued) for an entry that is
    // neither pending nor in a batch.
    void ApplyRemovals(const char* file, int line, const char* notFound)
    {
        while (!myRemovals.empty())
        {
            Entry* entry = *myRemovals.begin();
            if (myAdditions.erase(entry) == 0)
            {
                auto holder =
                    std::find_if(myBatches.begin(), myBatches.end(),
                                 [entry](const auto& batch) { return batch->myEntries.count(entry) > 0; });
                if (holder == myBatches.end())
                    ThrowLocated(file, line, notFound);
                (*holder)->myEntries.erase(entry);
                myAdditions.insert((*holder)->myEntries.begin(), (*holder)->myEntries.end());
                (*holder)->myEntries.clear();
                myBatches.erase(holder);
            }
            myRemovals.erase(myRemovals.begin());
            delete entry;
        }
    }

    // Takes pending entries greedily into batches that stay below the limits of vertices and
    // indices (a single entry above them goes alone). build(entries, vertices, indices) makes
    // the merged mesh or throws; the entries then stay pending.
    template <class Sizes, class Build>
    void ApplyAdditions(std::size_t maxEntries, std::size_t maxVertices, std::size_t maxIndices, Sizes sizes,
                        Build build)
    {
        while (!myAdditions.empty())
        {
            std::vector<Entry*> taken;
            std::size_t vertices = 0;
            std::size_t indices = 0;
            for (Entry* entry : myAdditions)
            {
                const auto [v, i] = sizes(*entry);
                if (!taken.empty() &&
                    (taken.size() >= maxEntries || vertices + v >= maxVertices || indices + i >= maxIndices))
                    break;
                taken.push_back(entry);
                vertices += v;
                indices += i;
            }
            auto batch = std::make_unique<Batch>();
            batch->myMesh = build(taken, vertices, indices);
            int firstIndex = 0;
            for (Entry* entry : taken)
            {
                batch->myEntries.insert(entry);
                batch->myVisuals.push_back(entry->myVisual);
                const int count = static_cast<int>(sizes(*entry).second);
                batch->myIndexRanges.emplace_back(firstIndex, count);
                firstIndex += count;
                myAdditions.erase(entry);
            }
            myBatches.push_back(std::move(batch));
        }
    }

    std::vector<int> GetBatchSizes() const
    {
        std::vector<int> sizes;
        for (const auto& batch : myBatches)
            sizes.push_back(static_cast<int>(batch->myEntries.size()));
        return sizes;
    }
};
