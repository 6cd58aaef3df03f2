// The render context's side of frame synchronisation: after a frame is presented the context
// tells the one interested party (the governor), which answers with a text that is discarded.
#pragma once

#include <string>

class UIContext
{
public:
    class SyncInterface
    {
    public:
        virtual ~SyncInterface() = default;
        virtual std::string Sync() = 0;
    };

    static SyncInterface* ourSyncInterface;
};
