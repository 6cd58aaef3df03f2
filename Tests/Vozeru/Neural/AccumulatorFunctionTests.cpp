// One table per accumulator function. Each row gives the function, the weights of the
// dendrites that come into its neuron and, per update, the outputs of their source
// neurons; the function's results must follow the expected sequence.
#include "NeuralTestSupport.h"

#include "Core/Geometry/Quatn.h"
#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"
#include "Vozeru/Neural/AccumulatorFunctionSawTooth.h"
#include "Vozeru/Neural/AccumulatorFunctionStepper.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionSumMidPoint.h"
#include "Vozeru/Neural/AccumulatorFunctionTarget.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/AccumulatorFunctionVector.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/HLBInterface.h"

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

namespace
{
// One row of a table. signals and results need one entry per update, and each inner list of
// signals needs one entry per weight; RunTable asserts both.
struct SignalCase
{
    std::string label;
    // A factory instead of an object, so that a row starts with a new function; a timer or saw
    // tooth keeps its value between updates and would carry it into the next row.
    std::function<AccumulatorFunction*()> make;
    std::vector<double> weights;
    std::vector<std::vector<double>> signals; // per update, one output per dendrite
    std::vector<double> results;
};

class AccumulatorFunctionTest : public NeuralWorldTest
{
protected:
    // Builds a net, a bag, the neuron under test and one source neuron per weight for each row,
    // then sets the source outputs and calls Update directly on the function. State builds up over
    // the steps of one row and starts afresh with the next. A failed ASSERT leaves just this
    // method, so the checks that follow RunTable in a test still run.
    void RunTable(const std::vector<SignalCase>& table)
    {
        for (const SignalCase& row : table)
        {
            // The step loop runs over results but also indexes signals, so a shorter signals list
            // would be read past its end.
            ASSERT_EQ(row.signals.size(), row.results.size()) << row.label;
            GCPtr<NeuralNet> net = MakeNet();
            GCPtr<NeuralBag> bag = MakeBag(net);
            AccumulatorFunction* function = row.make();
            Neuron* neuron = MakeNeuron(bag, function, nullptr, false);
            std::vector<Neuron*> sources;
            for (double weight : row.weights)
            {
                // Sources and dendrites are made in the order of the weights, so signals[step][i]
                // is the output that weights[i] scales.
                sources.push_back(MakeNeuron(bag, nullptr, nullptr, false));
                (new Dendrite(sources.back(), neuron))->SetWeight(weight);
            }
            // A dendrite leaving the neuron is no signal of it.
            new Dendrite(neuron, MakeNeuron(bag, nullptr, nullptr, false));
            for (std::size_t step = 0; step < row.results.size(); ++step)
            {
                ASSERT_EQ(sources.size(), row.signals[step].size()) << row.label;
                // Outputs are set by hand, which is why the sources are made without an
                // accumulator function. All of them must be set before Update reads them, or it
                // would mix in outputs of the step before.
                for (std::size_t i = 0; i < sources.size(); ++i)
                    sources[i]->OverrideOutput(row.signals[step][i]);
                // Allows a difference of four units in the last place, enough for sums such as
                // three times 0.0005 against 0.0015.
                EXPECT_DOUBLE_EQ(row.results[step], function->Update()) << row.label << ", update " << step;
            }
            net.DeleteObject();
        }
    }
};

// Repeat({}, 2) gives two updates without signals, not an empty list, so the number of updates
// still matches the number of results in rows without dendrites.
std::vector<std::vector<double>> Repeat(std::vector<double> signals, int times)
{
    return std::vector<std::vector<double>>(times, signals);
}

// Gives a factory for a T as its default constructor leaves it. The rows labelled "constructed"
// rely on this to test the starting values.
template <class T>
std::function<AccumulatorFunction*()> MakeDefault()
{
    return [] { return new T; };
}
} // namespace

TEST_F(AccumulatorFunctionTest, Sum)
{
    RunTable({
        {"no dendrites", MakeDefault<AccumulatorFunctionSum>(), {}, Repeat({}, 2), {0.0, 0.0}},
        {"two signals",
         MakeDefault<AccumulatorFunctionSum>(),
         {1.0, 1.0},
         {{0.25, 0.5}, {-1.0, 0.5}},
         {0.75, -0.5}},
        {"weighted", MakeDefault<AccumulatorFunctionSum>(), {0.5, 2.0}, {{1.0, 1.0}}, {2.5}},
    });
    // The function stands alone here, with no neuron to ask for dendrites, and must still return
    // 0.
    EXPECT_EQ(0.0, AccumulatorFunctionSum().Update()) << "without a neuron";
}

// Both rows expect what a plain weighted sum gives: 0.25 * 1.0 + 0.5 * 0.5 = 0.5.
TEST_F(AccumulatorFunctionTest, SumMidPoint)
{
    RunTable({
        {"no dendrites", MakeDefault<AccumulatorFunctionSumMidPoint>(), {}, Repeat({}, 1), {0.0}},
        {"two signals", MakeDefault<AccumulatorFunctionSumMidPoint>(), {1.0, 0.5}, {{0.25, 0.5}}, {0.5}},
    });
    EXPECT_EQ(0.0, AccumulatorFunctionSumMidPoint().Update()) << "without a neuron";
}

// The product starts from the first signal, weights included: 0.5 * 0.5 * (2.0 * 0.5) = 0.25. With
// no signals the result is 0, not the neutral 1 of a product, and a single 0 among the signals
// makes the result 0.
TEST_F(AccumulatorFunctionTest, Multiply)
{
    RunTable({
        {"no dendrites", MakeDefault<AccumulatorFunctionMultiply>(), {}, Repeat({}, 1), {0.0}},
        {"one signal", MakeDefault<AccumulatorFunctionMultiply>(), {1.0}, {{2.0}}, {2.0}},
        {"product from the first",
         MakeDefault<AccumulatorFunctionMultiply>(),
         {1.0, 1.0, 0.5},
         {{0.5, 0.5, 2.0}, {0.5, 0.0, 1.0}},
         {0.25, 0.0}},
    });
    EXPECT_EQ(0.0, AccumulatorFunctionMultiply().Update()) << "without a neuron";
}

TEST_F(AccumulatorFunctionTest, Timer)
{
    // Returns a factory, not a timer. The inner lambda must capture by copy, because interval and
    // start are gone by the time RunTable calls it.
    auto timer = [](double interval, double start)
    {
        return [=]
        {
            auto* f = new AccumulatorFunctionTimer;
            f->SetTimeInterval(interval);
            f->SetStartTime(start);
            return f;
        };
    };
    RunTable({
        {"interval 0.0005, free running", timer(0.0005, 0.0), {}, Repeat({}, 3), {0.0005, 0.001, 0.0015}},
        {"a signal of 0.5 holds it", timer(0.0005, 2.0), {1.0}, Repeat({0.5}, 2), {2.0, 2.0}},
        {"a signal of 1 adds 0.5", timer(0.0005, 0.0), {1.0}, Repeat({1.0}, 2), {0.5, 1.0}},
        {"0.5 comes off the sum once", timer(0.0005, 0.0), {1.0, 1.0}, Repeat({0.5, 0.5}, 2), {0.5, 1.0}},
        {"below 0.5 runs back", timer(0.0005, 1.0), {1.0}, Repeat({0.0}, 2), {0.5, 0.0}},
        {"constructed: interval 0", MakeDefault<AccumulatorFunctionTimer>(), {}, Repeat({}, 2), {0.0, 0.0}},
    });
    AccumulatorFunctionTimer alone;
    // An interval of 1 makes a step visible; with the constructed interval of 0 the check below
    // would pass either way.
    alone.SetTimeInterval(1.0);
    EXPECT_EQ(0.0, alone.Update()) << "without a neuron the time stays";
}

// time_min and time_max move the current time at once, with no Update between: from 1, a minimum
// of 2 raises it to 2, while a minimum of 0.5 leaves it. Names are case-sensitive, so "Time"
// changes nothing, just like the unknown "phase".
TEST_F(AccumulatorFunctionTest, TimerParameters)
{
    struct Row
    {
        const char* name;
        double value;
        double time;     // after the call, from a time of 1
        double interval; // after the call, from an interval of 0.5
    };
    const Row table[] = {
        {"time", 3.0, 3.0, 0.5},     {"time_min", 2.0, 2.0, 0.5}, {"time_min", 0.5, 1.0, 0.5},
        {"time_max", 0.5, 0.5, 0.5}, {"time_max", 2.0, 1.0, 0.5}, {"time_interval", 0.25, 1.0, 0.25},
        {"Time", 9.0, 1.0, 0.5},     {"phase", 9.0, 1.0, 0.5},
    };
    for (const Row& row : table)
    {
        // A new timer per row keeps the limits set by one row from acting on the next.
        AccumulatorFunctionTimer timer;
        timer.SetStartTime(1.0);
        timer.SetTimeInterval(0.5);
        timer.SetParameter(row.name, row.value);
        // Exact comparison works because the numbers in the table are stored exactly in binary.
        EXPECT_EQ(row.time, timer.GetTime()) << row.name << " " << row.value;
        EXPECT_EQ(row.interval, timer.GetTimeInterval()) << row.name << " " << row.value;
    }
}

TEST_F(AccumulatorFunctionTest, SawTooth)
{
    auto saw = [](double step, double peak, double start)
    {
        return [=]
        {
            auto* f = new AccumulatorFunctionSawTooth;
            f->SetStepSize(step);
            f->SetPeak(peak);
            f->SetStartTime(start);
            return f;
        };
    };
    RunTable({
        {"step 0.25 peak 1, free running",
         saw(0.25, 1.0, 0.0),
         {},
         Repeat({}, 7),
         {0.25, 0.5, 0.75, 1.0, 0.0, 0.25, 0.5}},
        {"steps while the signals sum above 0",
         saw(0.25, 1.0, 0.0),
         {1.0, 1.0},
         {{0.5, 0.0}, {0.0, 0.0}, {0.5, -0.5}, {-0.1, 0.2}},
         {0.25, 0.25, 0.25, 0.5}},
        {"falling below 0 jumps to the peak", saw(-0.5, 1.0, 0.0), {}, Repeat({}, 4), {1.0, 0.5, 0.0, 1.0}},
        {"start value", saw(0.25, 1.0, 0.5), {}, Repeat({}, 2), {0.75, 1.0}},
        {"constructed: step 0, peak 0",
         MakeDefault<AccumulatorFunctionSawTooth>(),
         {},
         Repeat({}, 2),
         {0.0, 0.0}},
    });
    AccumulatorFunctionSawTooth alone;
    // Step and peak are set so that a step would show as 0.25 instead of 0.
    alone.SetStepSize(0.25);
    alone.SetPeak(1.0);
    EXPECT_EQ(0.0, alone.Update()) << "without a neuron it does not step";
}

// Each update adds the brain's variable of the given name to the value. The brain is reached
// through the neuron, its bag and its net, so a break at any of these links must throw. The order
// matters: the first Update has to run before the net gets its brain.
TEST_F(AccumulatorFunctionTest, Stepper)
{
    GCPtr<NeuralNet> net = MakeNet();
    GCPtr<NeuralBag> bag = MakeBag(net);
    auto* stepper = new AccumulatorFunctionStepper;
    stepper->SetVariableName("speed");
    stepper->SetValue(1.0);
    MakeNeuron(bag, stepper, nullptr);

    EXPECT_THROW(stepper->Update(), Exception) << "a net without a brain";
    net->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
    // Getting exactly 1 here also shows that the update that threw left the value alone.
    EXPECT_EQ(1.0, stepper->Update()) << "an unset variable keeps the value";
    net->GetHighLevelBrain()->SetVariable("speed", 0.1);
    EXPECT_DOUBLE_EQ(1.1, stepper->Update());
    EXPECT_DOUBLE_EQ(1.2, stepper->Update());
    net->GetHighLevelBrain()->SetVariable("speed", -1.2);
    // Adding 0.1 twice and taking 1.2 off leaves a rounding rest of about 2e-16. EXPECT_DOUBLE_EQ
    // would refuse it, since its tolerance shrinks to almost nothing around 0.
    EXPECT_NEAR(0.0, stepper->Update(), 1e-15);

    AccumulatorFunctionStepper alone;
    EXPECT_THROW(alone.Update(), Exception) << "without a neuron";
    Neuron outside(new AccumulatorFunctionStepper, nullptr, true);
    // Goes through the neuron instead of the function, so Accumulate must let the exception pass.
    EXPECT_THROW(outside.Accumulate(), Exception) << "a neuron in no bag";
}

// Gives the tests a net, a bag and the state of a fake body. Functions get their own FakeBody
// objects built on the shared myBody, so a test can move, turn or remove the body after handing it
// over.
class BodyAccumulatorTest : public NeuralWorldTest
{
protected:
    BodyAccumulatorTest()
        : myNet(MakeNet()), myBag(MakeBag(myNet)), myBody(std::make_shared<FakeBody::State>())
    {
    }

    // The angle is in radians, as the quarter turn by half pi in the Target test shows.
    static Quatn Turn(float x, float y, float z, float angle)
    {
        Quatn q;
        q.FromAxisAngle(Vector(x, y, z), angle);
        return q;
    }

    // Must stay declared before myBag, because members are initialised in the order of declaration
    // and MakeBag needs the net.
    GCPtr<NeuralNet> myNet;
    GCPtr<NeuralBag> myBag;
    std::shared_ptr<FakeBody::State> myBody;
};

// The result is 0.5 plus or minus the angle, in radians, at which the body sees the direction,
// held between 0 and 1. The signs differ: towards +x lowers the result (0.5 - 0.3 = 0.2), towards
// +y raises it (0.8). A quarter turn of about 1.57 runs past either end and is clamped. Without a
// type or a living body the result is the middle, 0.5; those rows use a sideways direction, so
// that an angle taken by mistake would show.
TEST_F(BodyAccumulatorTest, Vector)
{
    struct Row
    {
        const char* label;
        NeuralAngleType type;
        Vector direction;
        Quatn rotation;
        bool alive;
        double result;
    };
    // Small enough that 0.5 plus or minus the angle stays between 0 and 1, where clamping would
    // hide an error.
    const float kAngle = 0.3f;
    const Row table[] = {
        {"X, identity", NeuralAngleType::X_Angle, Vector(0, 0, 1), Quatn(), true, 0.5},
        // Turned by -0.3 about y, the body sees the z direction 0.3 towards its +x.
        {"X, direction 0.3 towards +x", NeuralAngleType::X_Angle, Vector(0, 0, 1), Turn(0, 1, 0, -kAngle),
         true, 0.5 - kAngle},
        {"X, direction 0.3 towards -x", NeuralAngleType::X_Angle, Vector(0, 0, 1), Turn(0, 1, 0, kAngle),
         true, 0.5 + kAngle},
        {"X, clamped at 1", NeuralAngleType::X_Angle, Vector(-1, 0, 0), Quatn(), true, 1.0},
        {"X, clamped at 0", NeuralAngleType::X_Angle, Vector(1, 0, 0), Quatn(), true, 0.0},
        {"Y, direction 0.3 towards +y", NeuralAngleType::Y_Angle, Vector(0, 0, 1), Turn(1, 0, 0, kAngle),
         true, 0.5 + kAngle},
        {"Y, identity", NeuralAngleType::Y_Angle, Vector(0, 0, 1), Quatn(), true, 0.5},
        {"no type", NeuralAngleType::None, Vector(1, 0, 0), Quatn(), true, 0.5},
        {"body gone", NeuralAngleType::X_Angle, Vector(1, 0, 0), Quatn(), false, 0.5},
    };
    for (const Row& row : table)
    {
        auto* vector = new AccumulatorFunctionVector(row.direction);
        vector->SetType(row.type);
        vector->SetBody(std::make_unique<FakeBody>(myBody));
        myBody->rotation = row.rotation;
        myBody->alive = row.alive;
        Neuron* neuron = MakeNeuron(myBag, vector, nullptr);
        // The tolerance covers float rounding in the vectors and rotations.
        EXPECT_NEAR(row.result, vector->Update(), 1e-6) << row.label;
        delete neuron;
    }
    EXPECT_EQ(0.5, AccumulatorFunctionVector().Update()) << "without a body";
}

// The sink has to exist before the updates so that it receives their texts. The second function is
// as constructed: its text shows that the direction starts as (0, 0, 1), that the missing type
// prints as 2, and that an update without a body is traced too.
TEST_F(BodyAccumulatorTest, VectorTracesEveryUpdate)
{
    RecordingSink sink;
    AccumulatorFunctionVector vector(Vector(0, 0, 1));
    vector.SetType(NeuralAngleType::Y_Angle);
    vector.SetBody(std::make_unique<FakeBody>(myBody));
    vector.Update();
    AccumulatorFunctionVector().Update();
    // Stops the test on a wrong count, since the checks below index the recorded texts.
    ASSERT_EQ(2u, sink.myTexts.size());
    EXPECT_EQ("[ engine release ]", sink.myChannels[0]);
    EXPECT_EQ("AccumulatorFunctionVector::Update myVariableType 1 myDirection (0.000000,0.000000,1.000000) "
              "Returning 0.500000\n",
              sink.myTexts[0]);
    EXPECT_EQ("AccumulatorFunctionVector::Update myVariableType 2 myDirection (0.000000,0.000000,1.000000) "
              "Returning 0.500000\n",
              sink.myTexts[1]);
}

// Each update takes 5 % of the current angle and keeps 95 % of the last result, starting from 0.
// For a quarter turn that gives about 0.0785 first and 0.0785 + 0.0746 = 0.1531 next. The steps
// build on one another, so expected carries the filter's value through the whole test.
TEST_F(BodyAccumulatorTest, Target)
{
    myNet->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
    HLBInterface& brain = *myNet->GetHighLevelBrain();
    auto* target = new AccumulatorFunctionTarget;
    target->SetType(NeuralAngleType::X_Angle);
    target->SetBody(std::make_unique<FakeBody>(myBody));
    MakeNeuron(myBag, target, nullptr);
    const double halfPi = std::numbers::pi / 2;

    // Off to the body's +x side: a quarter turn, taken in 5 % at a time.
    myBody->position = Vector(1, 0, 5);
    // Less the body's position (1, 0, 5) this is (10, 0, 0), exactly sideways. Without that
    // subtraction the angle would be about 1.14 instead of 1.57.
    brain.SetTargetPosition(Spot(Vector(1, 1, 1), Vector(11, 0, 5), Quatn()));
    double expected = halfPi * 0.05;
    EXPECT_NEAR(expected, target->Update(), 1e-6);
    expected = halfPi * 0.05 + expected * 0.95;
    EXPECT_NEAR(expected, target->Update(), 1e-6);

    // Straight ahead: 5 % of the way back to 0 on every update.
    brain.SetTargetPosition(Spot(Vector(1, 1, 1), Vector(1, 0, 20), Quatn()));
    for (int i = 0; i < 3; ++i)
    {
        expected *= 0.95;
        EXPECT_NEAR(expected, target->Update(), 1e-6) << "update " << i;
    }

    // The same straight ahead for a body turned towards the target.
    myBody->position = Vector(0, 0, 0);
    // A quarter turn about y points the body's +z along +x, so a target at (10, 0, 0) lies ahead
    // and the angle is 0 again.
    myBody->rotation = Turn(0, 1, 0, static_cast<float>(halfPi));
    brain.SetTargetPosition(Spot(Vector(1, 1, 1), Vector(10, 0, 0), Quatn()));
    expected *= 0.95;
    EXPECT_NEAR(expected, target->Update(), 1e-6);

    // Body gone: 0, and the filtered value is kept for when it returns.
    myBody->alive = false;
    EXPECT_EQ(0.0, target->Update());
    myBody->alive = true;
    // One factor of 0.95, not two: the update without a body neither changed nor decayed the kept
    // value.
    expected *= 0.95;
    EXPECT_NEAR(expected, target->Update(), 1e-6);
}

// The deviance is added first, the sum is wrapped by whole turns into the range from -pi to pi,
// and the sensitivity scales it after that. A quarter turn plus pi is 3 pi / 2, which wraps to -pi
// / 2; 6 pi + 0.5 loses three turns and leaves 0.5.
TEST_F(BodyAccumulatorTest, TargetAngleWrapsAndScales)
{
    struct Row
    {
        const char* label;
        NeuralAngleType type;
        Vector target;
        double deviance;
        double sensitivity;
        double angle; // of the first update, before the 5 % share
    };
    const double pi = std::numbers::pi;
    const Row table[] = {
        {"X, quarter turn", NeuralAngleType::X_Angle, Vector(10, 0, 0), 0.0, 1.0, pi / 2},
        {"Y, quarter turn", NeuralAngleType::Y_Angle, Vector(0, 10, 0), 0.0, 1.0, pi / 2},
        {"deviance added", NeuralAngleType::X_Angle, Vector(0, 0, 10), 0.25, 1.0, 0.25},
        {"wrapped below pi", NeuralAngleType::X_Angle, Vector(10, 0, 0), pi, 1.0, -pi / 2},
        {"wrapped above -pi", NeuralAngleType::X_Angle, Vector(-10, 0, 0), -pi, 1.0, pi / 2},
        {"many turns", NeuralAngleType::X_Angle, Vector(0, 0, 10), 6 * pi + 0.5, 1.0, 0.5},
        {"sensitivity", NeuralAngleType::X_Angle, Vector(10, 0, 0), 0.0, 2.0, pi / 2},
    };
    for (const Row& row : table)
    {
        myNet->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
        myNet->GetHighLevelBrain()->SetTargetPosition(Spot(Vector(1, 1, 1), row.target, Quatn()));
        // A new function per row starts its filter at 0, which is why the first result is just the
        // 5 % share.
        auto* target = new AccumulatorFunctionTarget;
        target->SetType(row.type);
        target->SetAngleDeviance(row.deviance);
        target->SetSensitivity(row.sensitivity);
        target->SetBody(std::make_unique<FakeBody>(myBody));
        Neuron* neuron = MakeNeuron(myBag, target, nullptr);
        EXPECT_NEAR(row.angle * row.sensitivity * 0.05, target->Update(), 1e-6) << row.label;
        delete neuron;
    }
}

TEST_F(BodyAccumulatorTest, TargetEdgeCases)
{
    myNet->SetHighLevelBrain(GCPtr<HLBInterface>(new HLBInterface));
    myNet->GetHighLevelBrain()->SetTargetPosition(Spot(Vector(1, 1, 1), Vector(10, 0, 0), Quatn()));

    // A deviance so large that stepping by 2 pi could never reach the range must still end.
    auto* huge = new AccumulatorFunctionTarget;
    huge->SetType(NeuralAngleType::X_Angle);
    // Doubles around 1e300 lie so far apart that taking off 2 pi gives the same number again.
    huge->SetAngleDeviance(1e300);
    huge->SetBody(std::make_unique<FakeBody>(myBody));
    MakeNeuron(myBag, huge, nullptr);
    const double result = huge->Update();
    // Just the bound is checked, 5 % of an angle no larger than pi plus some slack, because the
    // rest left from so large a number has no useful expected value.
    EXPECT_LE(std::fabs(result), std::numbers::pi * 0.05 + 1e-9);

    auto* infinite = new AccumulatorFunctionTarget;
    infinite->SetType(NeuralAngleType::X_Angle);
    infinite->SetAngleDeviance(std::numeric_limits<double>::infinity());
    infinite->SetBody(std::make_unique<FakeBody>(myBody));
    MakeNeuron(myBag, infinite, nullptr);
    // Infinity has no remainder by 2 pi, so the result is NaN. It needs isnan, as NaN compares
    // unequal even to itself.
    EXPECT_TRUE(std::isnan(infinite->Update()));

    auto* untyped = new AccumulatorFunctionTarget;
    untyped->SetBody(std::make_unique<FakeBody>(myBody));
    MakeNeuron(myBag, untyped, nullptr);
    EXPECT_EQ(0.0, untyped->Update()) << "without a type the result holds";

    auto* noBody = new AccumulatorFunctionTarget;
    noBody->SetType(NeuralAngleType::X_Angle);
    MakeNeuron(myBag, noBody, nullptr);
    EXPECT_EQ(0.0, noBody->Update());

    // Comes last because it takes the brain away from the net that the functions above share; huge
    // worked before, so the exception is due to the brain alone.
    myNet->SetHighLevelBrain(GCPtr<HLBInterface>());
    EXPECT_THROW(huge->Update(), Exception) << "a net without a brain";
}

// Reads static members, so no fixture or net is needed. The names are compared by content, and
// SumMidPoint is expected to carry the same name as Sum, so the name alone can't tell the two
// apart.
TEST(AccumulatorFunctionNames, TypeNames)
{
    EXPECT_STREQ("accumulatorfunction_sum", AccumulatorFunctionSum::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_sum", AccumulatorFunctionSumMidPoint::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_timer", AccumulatorFunctionTimer::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_multiply", AccumulatorFunctionMultiply::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_sawtooth", AccumulatorFunctionSawTooth::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_stepper", AccumulatorFunctionStepper::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_vector", AccumulatorFunctionVector::ourTypeName);
    EXPECT_STREQ("accumulatorfunction_target", AccumulatorFunctionTarget::ourTypeName);
}
