/*
 * Advances a clock once per update, by a fixed interval or by the incoming sum less a rest level;
 * named parameters set, limit or pace it.
 */
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"

// The signal level at which an incoming signal holds the timer still.
static constexpr double kTimerSignalRest = 0.5;

double AccumulatorFunctionTimer::Update()
{
    double step = 0.0;
    if (myNeuron)
    {
        int count = 0;
        const double sum = SumOfSignals(count);
        // Signals summing to 0.75 advance the time by 0.25; a sum of 0.2 turns it back by 0.3.
        step = count > 0 ? sum - kTimerSignalRest : myTimeInterval;
    }
    myTime += step;
    return myTime;
}

void AccumulatorFunctionTimer::SetStartTime(double time)
{
    myTime = time;
    myStarted = true;
}

void AccumulatorFunctionTimer::SetParameter(const std::string& name, double value)
{
    if (name == "time")
    {
        SetStartTime(value);
    }
    else if (name == "time_min")
    {
        // The limit is applied once, to the present time; later updates may pass it.
        if (myTime < value)
            myTime = value;
        myStarted = true;
    }
    else if (name == "time_max")
    {
        if (myTime > value)
            myTime = value;
        myStarted = true;
    }
    else if (name == "time_interval")
    {
        myTimeInterval = value;
    }
}
