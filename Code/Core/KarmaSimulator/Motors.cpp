/*
 * Turns neuron values into joint angles and body contacts into a neuron value. The cardan drives
 * share CommonTransfer: Evaluate passes its input through WarmUp, maps it to the bounds, lets
 * Limit hold back the step and hands the angle to the cardan. The hinge drive has neither warm-up
 * nor step limit. What a drive returns follows from its input, not from the angle the joint has
 * reached.
 */
#include "Core/KarmaSimulator/Motors.h"

#include "Core/Foundation/Config.h"

namespace
{
double DefaultMaxStep()
{
    // The default of 360 gives a step of about 6.27. It is read when a drive is constructed, so a
    // later change of the setting leaves that drive as it was.
    return Config::GetValue<double>("MaxAngularVelocity", 360.0) * kMaxAngularVelocityFactor;
}

// The first evaluations drive to the middle of the bounds.
double WarmUp(int& warmUp, double input)
{
    if (warmUp > 0)
    {
        warmUp--;
        return 0.0;
    }
    return input;
}
} // namespace

CommonTransfer::CommonTransfer(double lower, double upper)
    : myLower(lower), myUpper(upper), myMaxStep(DefaultMaxStep())
{
}

double CommonTransfer::MapInput(double x) const
{
    return myLower + (myUpper - myLower) * ((x + 1.0) * 0.5);
}

double CommonTransfer::Span(double x) const
{
    return (myUpper - myLower) * ((x + 1.0) * 0.5);
}

double CommonTransfer::Limit(double x)
{
    // Each call moves on from the angle the last one gave, so call it once per evaluation. With
    // myCurrent 0.5 and a step of 0.1, a target of 0.9 gives 0.6, then 0.7.
    double t = MapInput(x);
    double result = t;
    if (t < myCurrent)
        result = t <= myCurrent - myMaxStep ? myCurrent - myMaxStep : t;
    else if (t > myCurrent)
        result = t >= myCurrent + myMaxStep ? myCurrent + myMaxStep : t;
    myCurrent = result;
    return result;
}

TransferFunctionPoweredCardanX::TransferFunctionPoweredCardanX(GCPtr<Cardan> cardan, double lower,
                                                               double upper)
    : CommonTransfer(lower, upper), myCardan(cardan)
{
}

double TransferFunctionPoweredCardanX::Evaluate(double input)
{
    double x = WarmUp(myWarmUp, input);
    // Without a cardan myCurrent stays put, but the neuron still gets its value. This class drives
    // the Y angle, its Y counterpart the X angle.
    if (myCardan.IsValid())
        myCardan->DriveYAngle(static_cast<float>(Limit(x)));
    // With bounds -1 and 1 and x = 0.5, Span gives 1.5 and the result is (1 - 1.5) / 1 = -0.5.
    return (myUpper - Span(x)) / myUpper;
}

TransferFunctionPoweredCardanY::TransferFunctionPoweredCardanY(GCPtr<Cardan> cardan, double lower,
                                                               double upper)
    : CommonTransfer(lower, upper), myCardan(cardan)
{
}

double TransferFunctionPoweredCardanY::Evaluate(double input)
{
    double x = WarmUp(myWarmUp, input);
    if (myCardan.IsValid())
        myCardan->DriveXAngle(static_cast<float>(Limit(x)));
    return (myUpper - Span(x)) / myUpper;
}

TransferFunctionPoweredCardanZ::TransferFunctionPoweredCardanZ(GCPtr<Cardan> cardan, double lower,
                                                               double upper)
    : CommonTransfer(lower, upper), myCardan(cardan)
{
}

double TransferFunctionPoweredCardanZ::Evaluate(double input)
{
    double x = WarmUp(myWarmUp, input);
    float angle = static_cast<float>(Limit(x));
    myCardan->SetZAngle(angle);
    return (myUpper - Span(x)) / myUpper;
}

TransferFunctionPoweredHinge::TransferFunctionPoweredHinge(GCPtr<Hinge> hinge, double lower, double upper)
    : myHinge(hinge), myLower(lower), myUpper(upper)
{
    if (myHinge.IsValid() && myHinge->myChild.IsValid())
        myHinge->EnsureDrive();
}

double TransferFunctionPoweredHinge::Evaluate(double input)
{
    double angle = myLower + (myUpper - myLower) * input;
    Hinge& hinge = *myHinge;
    hinge.EnsureDrive();
    Vector turned[2];
    TurnFrame(hinge.myDriveFrame, static_cast<float>(angle), 0.0f, turned);
    hinge.myDriveConstraint->SetSecondFrame(Physics::Vec3{turned[0].x, turned[0].y, turned[0].z},
                                            Physics::Vec3{turned[1].x, turned[1].y, turned[1].z});
    hinge.myParent->Wake();
    hinge.myChild->Wake();
    return (myUpper - (myUpper - myLower) * input) / myUpper;
}

AccumulatorFunctionIntrusionSensor::AccumulatorFunctionIntrusionSensor(GCPtr<Body> sensor) : mySensor(sensor)
{
}

double AccumulatorFunctionIntrusionSensor::Update()
{
    Body& sensor = *mySensor;
    for (ContactObject::ContactObjectCallback* callback : sensor.myContactCallbacks)
    {
        // Callbacks of another kind cast to null and are passed over.
        auto* contact = dynamic_cast<ContactObject::ContactCallback*>(callback);
        if (contact && contact->HasContacts())
            return 1.0;
    }
    return 0.0;
}
