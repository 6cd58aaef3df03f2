#include "Core/RWVisual/UIContext.h"

UIContext::SyncInterface* UIContext::ourSyncInterface = nullptr;
