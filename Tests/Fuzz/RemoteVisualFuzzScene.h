// The scene that the visual fuzz targets apply remote visuals to: a real one, made active while
// it lives, whose own log and blueprint readers run on what they read.
#pragma once

#include "Core/RWVisual/Scene.h"
#include "Crust/VisualBroadcast.h"

#include <cstdint>
#include <string>
#include <vector>

class FuzzScene : public RemoteVisualScene
{
public:
    FuzzScene() : myScene(new Scene) { Scene::SetActive(myScene.Get()); }
    ~FuzzScene() override
    {
        Scene::SetActive(nullptr);
        myScene.DeleteObject();
    }
    std::vector<std::int32_t> GetVisualIds() override { return {}; }
    void WriteBlueprint(std::int32_t id, std::string& out) override { myScene->WriteBlueprint(id, out); }
    void WriteVisualLog(std::string& out) override { myScene->WriteVisualLog(out); }
    void CreateRemoteVisuals(const std::string& blueprint) override
    {
        myScene->CreateRemoteVisuals(blueprint);
    }
    void ClearRemoteMarks() override {}
    void ReadVisualLog(const std::string& log, int version, std::vector<int>& missing) override
    {
        myScene->ReadVisualLog(log, version, missing);
    }
    void RemoveUnmarkedRemotes() override {}
    void EraseRemoteVisuals() override {}
    void SetVisualGroupOffset(int, const Vector&) override {}

private:
    GCPtr<Scene> myScene;
};
