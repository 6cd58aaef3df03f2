// The physics' drives, readings and poses as the functions and bodies of neurons: each wrapper
// owns what it wraps and passes every call through.
#pragma once

#include "Core/KarmaSimulator/MotorInterfaces.h"
#include "Vozeru/Neural/AccumulatorFunction.h"
#include "Vozeru/Neural/NeuralBodyInterface.h"
#include "Vozeru/Neural/TransferFunctionInterface.h"

#include <memory>

// Lets neurons run on the physics: a MotorReading becomes the accumulator that supplies a value, a
// MotorDrive the transfer function that receives one, and a MotorBodyPose a body whose place and
// rotation can be read. The two inline functions move ownership into a new wrapper and return it
// as the neural interface. No wrapper tests its pointer, so none may be built from null.
class DriveTransferFunction : public TransferFunctionInterface
{
public:
    explicit DriveTransferFunction(std::unique_ptr<MotorDrive> drive) : myDrive(std::move(drive)) {}
    double Evaluate(double input) override { return myDrive->Evaluate(input); }

private:
    std::unique_ptr<MotorDrive> myDrive;
};

class ReadingAccumulatorFunction : public AccumulatorFunction
{
public:
    explicit ReadingAccumulatorFunction(std::unique_ptr<MotorReading> reading) : myReading(std::move(reading))
    {
    }
    double Update() override { return myReading->Update(); }

private:
    std::unique_ptr<MotorReading> myReading;
};

class PoseNeuralBody : public NeuralBodyInterface
{
public:
    explicit PoseNeuralBody(std::unique_ptr<MotorBodyPose> pose) : myPose(std::move(pose)) {}
    // Asked of the pose on each call and not remembered, so the answer follows the body's present
    // state.
    bool IsAlive() const override { return myPose->IsAlive(); }
    Vector GetPosition() const override { return myPose->GetPosition(); }
    Quatn GetRotation() const override { return myPose->GetRotation(); }

private:
    std::unique_ptr<MotorBodyPose> myPose;
};

inline std::unique_ptr<TransferFunctionInterface> AsTransferFunction(std::unique_ptr<MotorDrive> drive)
{
    // The wrapper itself is never null, so a caller has to test the drive before handing it over.
    return std::make_unique<DriveTransferFunction>(std::move(drive));
}

inline std::unique_ptr<AccumulatorFunction> AsAccumulatorFunction(std::unique_ptr<MotorReading> reading)
{
    return std::make_unique<ReadingAccumulatorFunction>(std::move(reading));
}
