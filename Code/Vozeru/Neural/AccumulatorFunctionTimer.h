// A clock counted in updates: grows by the time interval per update while nothing comes in;
// with incoming signals it grows by their sum minus 0.5 instead, so a signal of 0.5 stops it.
#pragma once

#include "Vozeru/Neural/AccumulatorFunction.h"

class AccumulatorFunctionTimer : public AccumulatorFunction
{
public:
    static constexpr const char* ourTypeName = "accumulatorfunction_timer";

    double Update() override;
    // "time", "time_min" (raise to), "time_max" (lower to), "time_interval"; the first
    // matching name ends the call, others are ignored.
    void SetParameter(const std::string& name, double value) override;

    void SetTimeInterval(double interval) { myTimeInterval = interval; }
    bool HasStartTime() const { return myStarted; }
    void SetStartTime(double time);
    double GetTime() const { return myTime; }
    double GetTimeInterval() const { return myTimeInterval; }

private:
    double myTimeInterval = 0.0;
    double myTime = 0.0;
    // Records that a start value was given; no result depends on it.
    bool myStarted = false;
};
