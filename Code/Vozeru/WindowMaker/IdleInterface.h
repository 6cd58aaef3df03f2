// What the main loop drives whenever its message queue is empty: one tick, and a clock restart
// before a loop starts.
#pragma once

class IdleInterface
{
public:
    virtual ~IdleInterface() = default;
    virtual void Tick() = 0;
    virtual void ResetClock() = 0;
};
