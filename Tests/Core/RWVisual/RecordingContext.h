// A render context that records what is drawn, for tests of the tree and the cameras.
#pragma once

#include "Core/RWVisual/UIContext.h"

#include <string>
#include <vector>

class RecordingContext : public UIContext
{
public:
    RecordingContext()
    {
        UIClipStack::PushOffset(this, 0.0f, 0.0f);
        UIClipStack::PushArea(this, {0.0f, 0.0f, 800.0f, 600.0f});
    }
    void DrawQuad(const UIQuad& quad) override { myQuads.push_back(quad.myArea); }
    void DrawLine(const UIPoint& from, const UIPoint& to, const float (&)[4], float) override
    {
        myLines.push_back({from, to});
    }
    void RenderScene(UICamera*) override { myScenes++; }
    void BeginFrame() override {}
    void Present() override {}
    void Resize() override {}

    std::vector<UIRect> myQuads;
    std::vector<std::pair<UIPoint, UIPoint>> myLines;
    int myScenes = 0;
};
