// The widgets of the on-screen tree, for code that makes several kinds of them.
#pragma once

#include "Core/RWVisual/UIButton.h"
#include "Core/RWVisual/UICombo.h"
#include "Core/RWVisual/UIList.h"
#include "Core/RWVisual/UIPicture.h"
#include "Core/RWVisual/UISlider.h"
#include "Core/RWVisual/UIText.h"
#include "Core/RWVisual/UITextEdit.h"
#include "Core/RWVisual/UITexture.h"
