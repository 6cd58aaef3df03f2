// The engine's one real-time clock, in seconds from its first use, and the stoppage
// time: how long the engine was held (the script debugger adds its halts).
#pragma once

double GetHighResolutionTime();

double GetStoppageTime();
void AddStoppageTime(double seconds);
void ResetStoppageTime();
