// One offscreen desktop for a test suite: making the rendering context costs far more than
// a test does.
#pragma once

#include "Core/RWVisual/UIDesktop.h"

#include <gtest/gtest.h>

class DesktopSuite : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ourDesktop = new UIDesktop(nullptr);
        ourDesktop->SetArea({0.0f, 0.0f, 800.0f, 600.0f});
    }
    static void TearDownTestSuite()
    {
        UIDesktop::SetActive(nullptr);
        delete ourDesktop;
        ourDesktop = nullptr;
    }
    void SetUp() override { UIDesktop::SetActive(ourDesktop); }
    void TearDown() override
    {
        ourDesktop->DeleteChildren();
        ourDesktop->SetCapture(nullptr);
        ourDesktop->SetHover(nullptr);
        ourDesktop->SetFocus(nullptr);
        UIDesktop::SetActive(nullptr);
    }

    static inline UIDesktop* ourDesktop = nullptr;
};
