#include "Vozeru/Neural/TransferFunctionMap.h"

#include <algorithm>
#include <cmath>

double TransferFunctionMap::Evaluate(double input)
{
    if (myPoints.empty())
        return 0.0;
    double value = input + myPhase;
    const double firstX = myPoints.front().first;
    const double lastX = myPoints.back().first;
    // fmod keeps the sign of its first operand, so a value below the first point stays
    // below it; a span of zero gives not a number, which the search sends to the first point.
    if (myWrap)
        value = std::fmod(value - firstX, lastX - firstX) + firstX;

    auto at = std::lower_bound(myPoints.begin(), myPoints.end(), value,
                               [](const Point& point, double v) { return point.first < v; });
    if (at == myPoints.begin())
        return at->second;
    if (at == myPoints.end())
        return myPoints.back().second;
    const Point& p = *(at - 1);
    const Point& q = *at;
    return (q.second - p.second) * (value - p.first) / (q.first - p.first) + p.second;
}

void TransferFunctionMap::SetPoints(const std::vector<Point>& points)
{
    myPoints = points;
    std::stable_sort(myPoints.begin(), myPoints.end(),
                     [](const Point& a, const Point& b) { return a.first < b.first; });
}
