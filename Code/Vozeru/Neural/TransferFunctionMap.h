// A piecewise linear curve through points sorted by x, flat beyond the first and last
// point; optionally wrapped over the span of the points and shifted by a phase.
#pragma once

#include "Vozeru/Neural/TransferFunctionInterface.h"

#include <utility>
#include <vector>

class TransferFunctionMap : public TransferFunctionInterface
{
public:
    static constexpr const char* ourTypeName = "transferfunction_map";

    // x then y.
    using Point = std::pair<double, double>;

    TransferFunctionMap() : myPoints{{0.0, 0.0}, {1.0, 1.0}} {}

    // Without points the result is 0.0.
    double Evaluate(double input) override;

    // Replaces the points and sorts them by x; points of equal x keep no particular order.
    void SetPoints(const std::vector<Point>& points);
    const std::vector<Point>& GetPoints() const { return myPoints; }
    void SetWrap(bool wrap) { myWrap = wrap; }
    void SetPhase(double phase) { myPhase = phase; }

private:
    std::vector<Point> myPoints;
    bool myWrap = false;
    double myPhase = 0.0;
};
