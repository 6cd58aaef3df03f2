/*
 * Numbers visuals and keeps each one's set of attached links free of duplicates.
 */
#include "Core/RWVisual/Visual.h"

#include <algorithm>

std::int32_t Visual::ourCounter = 0;

Visual::Visual() : myId(++ourCounter) {}

Visual::~Visual()
{
    std::vector<VisualLink*> links;
    // Emptying the member first lets a link call DetachLink from VisualGone without disturbing the
    // loop.
    links.swap(myLinks);
    for (VisualLink* link : links)
        link->VisualGone();
}

void Visual::AttachLink(VisualLink* link)
{
    if (std::find(myLinks.begin(), myLinks.end(), link) == myLinks.end())
        myLinks.push_back(link);
}

void Visual::DetachLink(VisualLink* link)
{
    myLinks.erase(std::remove(myLinks.begin(), myLinks.end(), link), myLinks.end());
}
