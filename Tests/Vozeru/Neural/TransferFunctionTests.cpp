// One table per transfer function: each row builds a function, feeds it a sequence of
// inputs and expects the sequence of outputs, state carried from one input to the next.
#include "Vozeru/Neural/TransferFunctionBound.h"
#include "Vozeru/Neural/TransferFunctionInvert.h"
#include "Vozeru/Neural/TransferFunctionLatch.h"
#include "Vozeru/Neural/TransferFunctionMap.h"
#include "Vozeru/Neural/TransferFunctionMaxVel.h"
#include "Vozeru/Neural/TransferFunctionOffset.h"
#include "Vozeru/Neural/TransferFunctionScale.h"
#include "Vozeru/Neural/TransferFunctionSine.h"
#include "Vozeru/Neural/TransferFunctionSpike.h"
#include "Vozeru/Neural/TransferFunctionVelocity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinite = std::numeric_limits<double>::infinity();

// One row of a table. It holds a factory and not a finished function, so each run of the row
// starts from fresh state; outputs[i] is the answer expected for inputs[i].
struct TransferSequenceCase
{
    std::string label;
    std::function<std::unique_ptr<TransferFunctionInterface>()> make;
    std::vector<double> inputs;
    std::vector<double> outputs;
};

// NaN equals nothing, so it is tested by kind, and infinities are compared exactly. Other values
// may differ by a few units in the last place, which allows for rounding in sums and sines.
void ExpectSame(double expected, double actual, const std::string& where)
{
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << where << ": got " << actual;
    else if (std::isinf(expected))
        EXPECT_EQ(expected, actual) << where;
    else
        EXPECT_DOUBLE_EQ(expected, actual) << where;
}

// Feeds one function object all inputs of a row in order. That is what lets a row describe a hold,
// a ramp or a pulse.
void RunTable(const std::vector<TransferSequenceCase>& table)
{
    for (const TransferSequenceCase& row : table)
    {
        // The loop below indexes both lists by the same i, so uneven lengths must stop the run.
        // ASSERT leaves RunTable at once, and the rows after the faulty one are not run.
        ASSERT_EQ(row.inputs.size(), row.outputs.size()) << row.label;
        std::unique_ptr<TransferFunctionInterface> function = row.make();
        for (std::size_t i = 0; i < row.inputs.size(); ++i)
            ExpectSame(row.outputs[i], function->Evaluate(row.inputs[i]),
                       row.label + ", input " + std::to_string(i) + " (" + std::to_string(row.inputs[i]) +
                           ")");
    }
}

// Builds a factory that makes a T and passes it to setup before handing it out. Setup receives the
// concrete type, so it can call setters that the common interface lacks. The factory keeps its own
// copy of setup, and so outlives the expression that made it.
template <class T, class Setup>
std::function<std::unique_ptr<TransferFunctionInterface>()> Make(Setup setup)
{
    return [setup]
    {
        auto function = std::make_unique<T>();
        setup(*function);
        return std::unique_ptr<TransferFunctionInterface>(std::move(function));
    };
}

// The factory for rows that test a function exactly as its default constructor leaves it.
template <class T>
std::function<std::unique_ptr<TransferFunctionInterface>()> MakeDefaultTransfer()
{
    return [] { return std::unique_ptr<TransferFunctionInterface>(std::make_unique<T>()); };
}
} // namespace

// Values on a bound pass unchanged and values beyond it give the bound; NaN gives the lower one.
// With lower 2 and upper 1, 1.5 is above the upper bound and gives 1, while 0.5 passes that test,
// is below the lower bound and gives 2.
TEST(TransferFunctionTest, Bound)
{
    RunTable({
        {"lower 0 upper 1",
         MakeDefaultTransfer<TransferFunctionBound>(),
         {1.0, 0.7, 0.0, -3.0, kNotANumber, 2.0, kInfinite, -kInfinite},
         {1.0, 0.7, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0}},
        {"lower -0.5 upper 0.5",
         [] { return std::make_unique<TransferFunctionBound>(-0.5, 0.5); },
         {0.5, 0.49, -0.5, -0.6},
         {0.5, 0.49, -0.5, -0.5}},
        // With the bounds crossed the upper test comes first.
        {"lower 2 upper 1",
         [] { return std::make_unique<TransferFunctionBound>(2.0, 1.0); },
         {1.5, 0.5, 3.0},
         {1.0, 2.0, 1.0}},
    });
}

TEST(TransferFunctionTest, Sine)
{
    // Pi as a double is not quite pi, so its sine is a tiny value and not 0. That is why the row
    // for the phase expects std::sin(pi).
    const double pi = std::numbers::pi;
    RunTable({
        {"defaults", MakeDefaultTransfer<TransferFunctionSine>(), {0.0, pi / 2, -pi / 2}, {0.0, 1.0, -1.0}},
        {"phase 0 frequency 2 amplitude 0.5",
         Make<TransferFunctionSine>(
             [](TransferFunctionSine& f)
             {
                 // With frequency 2 and amplitude 0.5 an input of pi / 4 gives 0.5 * sin(pi / 2) =
                 // 0.5.
                 f.SetParameter("frequency", 2.0);
                 f.SetAmplitude(0.5);
             }),
         {pi / 4, 0.0},
         {0.5, 0.0}},
        {"phase by name",
         Make<TransferFunctionSine>([=](TransferFunctionSine& f) { f.SetParameter("phase", pi / 2); }),
         {0.0, pi / 2},
         {1.0, std::sin(pi)}},
        // Only phase and frequency are parameters; the amplitude is not reachable by name.
        {"unknown names ignored",
         Make<TransferFunctionSine>(
             [](TransferFunctionSine& f)
             {
                 f.SetParameter("amplitude", 3.0);
                 // Parameter names are case-sensitive. Had this been taken as the phase, the input
                 // pi / 2 would no longer give 1.
                 f.SetParameter("Phase", 1.0);
             }),
         {pi / 2},
         {1.0}},
    });
}

TEST(TransferFunctionTest, Invert)
{
    // The result is not clamped: -1 gives 2. Keeping outputs within a range is left to the neuron.
    RunTable({{"1 - x",
               MakeDefaultTransfer<TransferFunctionInvert>(),
               {0.0, 0.25, 1.0, -1.0},
               {1.0, 0.75, 0.0, 2.0}}});
}

// Adds a constant to the input and keeps no limit, so 1.0 with an offset of 0.5 gives 1.5.
TEST(TransferFunctionTest, Offset)
{
    RunTable({
        {"default 0", MakeDefaultTransfer<TransferFunctionOffset>(), {0.3, -2.0}, {0.3, -2.0}},
        {"offset 0.5",
         Make<TransferFunctionOffset>([](TransferFunctionOffset& f) { f.SetOffset(0.5); }),
         {0.0, -0.5, 1.0},
         {0.5, 0.0, 1.5}},
    });
}

TEST(TransferFunctionTest, Latch)
{
    // The first argument chooses the mode and the second is the hold, counted in evaluations.
    auto latch = [](bool always, int time)
    { return [=] { return std::make_unique<TransferFunctionLatch>(always, time); }; };
    // A positive input gives 1 for as many evaluations as the latch time, its own included: with
    // time 3 a single trigger yields 1, 1, 1, 0. A second trigger at the third input starts the
    // count again, so 1 lasts through the fifth. In the always mode the output follows the sign of
    // the input at once and the time has no effect.
    RunTable({
        {"time 3, one trigger", latch(false, 3), {1, 0, 0, 0, 0}, {1, 1, 1, 0, 0}},
        {"time 3, trigger restarts the hold", latch(false, 3), {1, 0, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 0}},
        {"never triggered", latch(false, 3), {0, -1, 0}, {0, 0, 0}},
        {"time 0 holds nothing", latch(false, 0), {1, 1, 0}, {0, 0, 0}},
        {"negative time holds nothing", latch(false, -2), {1, 0}, {0, 0}},
        {"always: positive gives 1 at once, 0 gives 0", latch(true, 3), {0.2, 0, 5, -1}, {1, 0, 1, 0}},
        {"latch time set after construction",
         []
         {
             auto f = std::make_unique<TransferFunctionLatch>(false);
             // Overrides whatever time the constructor chose by default; a time of 2 covers the
             // trigger and one more evaluation.
             f->SetLatchTime(2);
             return f;
         },
         {1, 0, 0},
         {1, 1, 0}},
    });
}

// The rows fit y = (x - in) / (1 - in) * scale, followed by y * (1 - out) + out. With scale 2 and
// in 0.5, 0.75 gives 0.25 / 0.5 * 2 = 1.
TEST(TransferFunctionTest, Scale)
{
    auto scale = [](double factor, double in, double out, bool cutOff)
    {
        return Make<TransferFunctionScale>(
            [=](TransferFunctionScale& f)
            {
                f.SetScale(factor);
                f.SetOffsetIn(in);
                f.SetOffsetOut(out);
                // The cut-off raises a negative y to 0 before the output offset is applied. With
                // out 0.5 an input of -1 therefore ends at 0.5, where it would give 0 without the
                // cut-off.
                f.SetCutOff(cutOff);
            });
    };
    RunTable({
        {"defaults are the identity",
         MakeDefaultTransfer<TransferFunctionScale>(),
         {0.25, -3.0},
         {0.25, -3.0}},
        {"scale 2, in 0.5", scale(2.0, 0.5, 0.0, false), {0.25, 0.75, 0.5}, {-1.0, 1.0, 0.0}},
        {"scale 2, in 0.5, cut off", scale(2.0, 0.5, 0.0, true), {0.25, 0.75, 0.5}, {0.0, 1.0, 0.0}},
        {"offset out 0.5", scale(1.0, 0.0, 0.5, false), {0.0, 1.0, -1.0}, {0.5, 1.0, 0.0}},
        {"offset out 0.5, cut off", scale(1.0, 0.0, 0.5, true), {-1.0, 0.5}, {0.5, 0.75}},
        {"offset in exactly 1 divides by zero",
         scale(1.0, 1.0, 0.0, false),
         {2.0, 0.0, 1.0},
         {kInfinite, -kInfinite, kNotANumber}},
    });
}

// Interpolates linearly between points and holds the end values outside them. Between (1, 1) and
// (2, 4) an input of 1.5 gives 2.5.
TEST(TransferFunctionTest, Map)
{
    using Points = std::vector<TransferFunctionMap::Point>;
    auto map = [](Points points, bool wrap, double phase)
    {
        return Make<TransferFunctionMap>(
            [=](TransferFunctionMap& f)
            {
                f.SetPoints(points);
                f.SetWrap(wrap);
                // The phase is added to the input before the lookup: with 0.5, an input of 0.25
                // reads the map at 0.75, and 1.0 lands past the last point and gives its y.
                f.SetPhase(phase);
            });
    };
    // Wrapping folds the input into the span of the points, counted from the first x. For points
    // from 1 to 3 the span is 2, so 3.5 becomes 1 + fmod(2.5, 2) = 1.5 and gives 0.5. An input on
    // the far end of the span folds to its start, which is why 2.0 gives 0 on the default points.
    RunTable({
        {"default points",
         MakeDefaultTransfer<TransferFunctionMap>(),
         {0.25, 1.5, -1.0, 0.0, 1.0},
         {0.25, 1.0, 0.0, 0.0, 1.0}},
        // The negative remainder stays below the first point and gives its y.
        {"default points, wrap",
         map({{0, 0}, {1, 1}}, true, 0.0),
         {1.25, -0.25, 0.5, 2.0},
         {0.25, 0.0, 0.5, 0.0}},
        {"phase shifts the input", map({{0, 0}, {1, 1}}, false, 0.5), {0.0, 0.25, 1.0}, {0.5, 0.75, 1.0}},
        {"points are sorted by x",
         map({{2, 4}, {0, 0}, {1, 1}}, false, 0.0),
         {0.5, 1.5, 3.0, -1.0},
         {0.5, 2.5, 4.0, 0.0}},
        {"wrap over an offset span", map({{1, 0}, {3, 2}}, true, 0.0), {3.5, 4.0, 2.0}, {0.5, 1.0, 1.0}},
        // fmod by a span of zero is not a number; the search then ends at the first point.
        {"wrap over a span of zero", map({{1, 5}, {1, 7}}, true, 0.0), {0.0, 1.0, 9.0}, {5.0, 5.0, 5.0}},
        {"one point", map({{1, 3}}, false, 0.0), {0.0, 1.0, 2.0}, {3.0, 3.0, 3.0}},
        {"no points reads nothing", map({}, true, 0.0), {0.0, 1.0}, {0.0, 0.0}},
        {"not a number gives the first point", map({{0, 2}, {1, 3}}, false, 0.0), {kNotANumber}, {2.0}},
    });
}

// The function sums its inputs and fires once the sum reaches 1. The pulse then passes from level
// 0 to 1, 1 to 2 and 2 to 3, taking the given number of samples for each leg, and returns to level
// 0.
TEST(TransferFunctionTest, Spike)
{
    auto spike = [](int samples, double l0, double l1, double l2, double l3, double increment)
    {
        return [=]
        {
            auto f = std::make_unique<TransferFunctionSpike>(samples);
            f->SetLevel(0, l0);
            f->SetLevel(1, l1);
            f->SetLevel(2, l2);
            f->SetLevel(3, l3);
            f->SetLevel(4, 99.0); // ignored
            // The increment is added to the sum at each evaluation on top of the input, so a
            // nonzero one fires pulses even when the input stays 0.
            f->SetIncrement(increment);
            return f;
        };
    };
    // In the first row 0.6 + 0.6 passes 1 at the second input, whose output is still level 0. The
    // next six follow the legs: 0.5, 1, then 0.75, 0.5, then 0.25, 0. In the second row the pulse
    // takes three evaluations and the reset one more; their inputs are lost. The two after that
    // sum to 1, and the output rises at the last input.
    RunTable({
        {"2 samples, levels 0 1 0.5 0",
         spike(2, 0, 1, 0.5, 0, 0.0),
         {0.6, 0.6, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0.5, 1, 0.75, 0.5, 0.25, 0, 0, 0, 0}},
        // The sum restarts from 0 after the pulse, so a second pulse needs a full 1 again.
        {"input summed during the pulse is lost at the reset",
         spike(1, 0, 1, 1, 0, 0.0),
         {1.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5},
         {0, 1, 1, 0, 0, 0, 0, 1}},
        {"increment drives it alone",
         spike(1, 0.5, 1, 1, 0.5, 0.5),
         {0, 0, 0, 0, 0, 0},
         {0.5, 0.5, 1, 1, 0.5, 0.5}},
        {"not a number never fires", spike(2, 0.25, 1, 1, 1, 0.0), {kNotANumber, 5.0}, {0.25, 0.25}},
        {"zero samples", spike(0, 0, 1, 1, 0, 0.0), {1.0}, {kNotANumber}},
        {"default 5 samples",
         []
         {
             auto f = std::make_unique<TransferFunctionSpike>();
             // The other levels stay 0, so after the trigger the first leg climbs from 0 to 1 in
             // five steps of 0.2.
             f->SetLevel(1, 1.0);
             return f;
         },
         {1, 0, 0, 0, 0, 0},
         {0, 0.2, 0.4, 0.6, 0.8, 1.0}},
    });
}

// The output starts at 0 and moves towards the input by at most the step size in each evaluation,
// landing on the input if it is no farther away than that.
TEST(TransferFunctionTest, Velocity)
{
    auto velocity = [](double step)
    { return Make<TransferFunctionVelocity>([=](TransferFunctionVelocity& f) { f.SetStepSize(step); }); };
    // The third value is written as a sum because the function reaches it by adding 0.1 three
    // times. With a step of -0.25 the size counts and the direction comes from the input: -0.25,
    // -0.5, then back to -0.25 when the input turns to 0.
    RunTable({
        {"step 0.1 towards 1", velocity(0.1), {1.0, 1.0, 1.0}, {0.1, 0.2, 0.1 + 0.1 + 0.1}},
        {"within one step at once", velocity(0.1), {0.05, -0.05}, {0.05, -0.05}},
        {"negative step stored as its size", velocity(-0.25), {-1.0, -1.0, 0.0}, {-0.25, -0.5, -0.25}},
        {"default step 1", MakeDefaultTransfer<TransferFunctionVelocity>(), {3.0, 3.0, 3.0}, {1.0, 2.0, 3.0}},
    });
}

TEST(TransferFunctionTest, MaxVel)
{
    auto maxVel = [](double step)
    { return Make<TransferFunctionMaxVel>([=](TransferFunctionMaxVel& f) { f.SetStepSize(step); }); };
    // In the last row the output starts at 0, so the distance to 0.3 is 0.3 and the result lies
    // 0.5 - 0.3 = 0.2 past it, at 0.5. From there the distance is 0.2, and going 0.3 past the
    // input in the other direction ends at 0, so the two values alternate.
    RunTable({
        {"step 0.1 is no limit", maxVel(0.1), {1.0, -3.0, -3.0}, {1.0, -3.0, -3.0}},
        {"step 0", maxVel(0.0), {0.4, 0.1}, {0.4, 0.1}},
        // |s| below the distance: the input; at or above it: past the input by |s| - distance.
        {"negative step", maxVel(-0.1), {1.0}, {1.0}},
        {"negative step overshoots", maxVel(-0.5), {0.3, 0.3, 0.3, 0.3}, {0.5, 0.0, 0.5, 0.0}},
    });
}

// Pins the exact spelling of each type name. EXPECT_STREQ compares characters and not pointers,
// and it is case-sensitive, which matters for the one name that contains capitals.
TEST(TransferFunctionTest, TypeNames)
{
    EXPECT_STREQ("transferfunction_bound", TransferFunctionBound::ourTypeName);
    EXPECT_STREQ("transferfunction_sine", TransferFunctionSine::ourTypeName);
    EXPECT_STREQ("transferfunction_invert", TransferFunctionInvert::ourTypeName);
    EXPECT_STREQ("transferfunction_offset", TransferFunctionOffset::ourTypeName);
    EXPECT_STREQ("transferfunction_latch", TransferFunctionLatch::ourTypeName);
    EXPECT_STREQ("transferfunction_scale", TransferFunctionScale::ourTypeName);
    EXPECT_STREQ("transferfunction_map", TransferFunctionMap::ourTypeName);
    EXPECT_STREQ("transferfunction_spike", TransferFunctionSpike::ourTypeName);
    EXPECT_STREQ("transferfunction_velocity", TransferFunctionVelocity::ourTypeName);
    EXPECT_STREQ("transferfunction_MaxVel", TransferFunctionMaxVel::ourTypeName);
}
