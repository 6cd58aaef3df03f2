#include "Core/RWVisual/Visual.h"

std::int32_t Visual::ourCounter = 0;

Visual::Visual() : myId(++ourCounter) {}
