// The sender of the remote-visuals test, a program of its own: it serves a scene over the visual
// broadcast on a port of the system's choosing, writes that port (an int) to its standard output,
// and moves its visuals to each step whose number (an int) comes on its standard input, until
// that input closes. A fork of the test process would not do: the test process has threads (the
// sound's, the servers' of earlier tests), and a fork of a process with threads may use no lock
// nor start a thread of its own before it runs a new program.
#include "Core/Networking/SockServer.h"
#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"
#include "Platform/Threads/Threads.h"

#include "RemoteVisualsSteps.h"
#include "Support/TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>

int main()
{
    Testing::ScopedStore store;
    GCPtr<Scene> scene(new Scene);
    std::map<int, GCPtr<Visual>> visuals;
    VisualBroadcast broadcast(
        [&](const std::string& line, std::string* reply)
        {
            if (reply && line.rfind("Log", 0) == 0)
                scene->WriteVisualLog(*reply);
            else if (reply)
                scene->WriteBlueprintFromText(line, *reply);
            return true;
        });
    GCPtr<SockServer> server(new SockServer(&broadcast, 0, true));
    int port = server->GetPort();
    if (write(STDOUT_FILENO, &port, sizeof(port)) != sizeof(port))
        return 2;
    fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    for (;;)
    {
        int step = 0;
        ssize_t got = read(STDIN_FILENO, &step, sizeof(step));
        if (got == 0)
            break;
        if (got == sizeof(step))
        {
            std::vector<int> live = Testing::RemoteLiveAt(step);
            for (auto it = visuals.begin(); it != visuals.end();)
                it = std::count(live.begin(), live.end(), it->first) ? std::next(it) : visuals.erase(it);
            for (int visual : live)
            {
                if (!visuals.count(visual))
                {
                    VisualBlueprint blueprint;
                    blueprint.SetShape(kShapeBox);
                    blueprint.myColour[0] = Testing::RemoteTag(visual);
                    visuals[visual] = scene->CreateVisual(blueprint);
                }
                visuals[visual]->MoveTo(Testing::RemotePlace(visual, step));
            }
        }
        server->Update();
        Threads::Sleep(1);
    }
    server.Reset();
    visuals.clear();
    return 0;
}
