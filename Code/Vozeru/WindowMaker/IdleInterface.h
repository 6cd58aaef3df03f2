// What the main loop drives whenever its message queue is empty: one tick, and a clock restart
// before a loop starts.
#pragma once

class IdleInterface
{
public:
    virtual ~IdleInterface() = default;
    virtual void Tick() = 0;
    virtual void ResetClock() = 0;
    // How long the loop may sleep before the next tick has work to do (0 or less: tick now).
    // The loop sleeps that long unless a message comes first, instead of ticking for nothing.
    virtual double GetSecondsUntilDue() { return 0.0; }
};
