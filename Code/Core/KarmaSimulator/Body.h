// A rigid body: a contact object and a geometry at once. A dynamic body is moved by the
// dynamics; a fixed one only by hand, and never into a solid object. Before every step the
// body applies its constant velocities, forces and torques and steers towards its move and
// turn targets, reporting arrival and turning through its two callbacks after the step.
#pragma once

#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/Geometry.h"

class Body : public ContactObject, public Geometry
{
public:
    class BodyCallback : public CallbackInterface
    {
    public:
        void Release() override {}
        ~BodyCallback() override { myBody.Reset(); }
        virtual void Detach() { myBody.Reset(); }

        GCPtr<Body> myBody;
    };

    // Both leave their body when they go first, so that it never fires a callback that is no
    // more.
    class ArrivedCallback : public BodyCallback
    {
    public:
        ~ArrivedCallback() override { ArrivedCallback::Detach(); }
        // Unlinks from the body without deleting this callback.
        void Detach() override;
        virtual void Fire(const Vector& target) = 0;
        void SetBody(const GCPtr<Body>& body);
    };

    class TurnedCallback : public BodyCallback
    {
    public:
        ~TurnedCallback() override { TurnedCallback::Detach(); }
        void Detach() override;
        virtual void Fire(const Quatn& target) = 0;
        void SetBody(const GCPtr<Body>& body);
    };

    Body(KarmaSimulator* simulator, bool dynamic, GCPtr<Geometry> geometry, double& density,
         float angularDamping);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& dimensions, const Vector& position,
         const Quatn& rotation, int shape, double& density);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& dimensions, const Matrix& matrix, int shape,
         double& density);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Vector& position,
         const Quatn& rotation, const std::string& fileName, double& density);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Matrix& matrix,
         const std::string& fileName, double& density);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Vector& position,
         const Quatn& rotation, const std::vector<Vector>& points, double& density);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& scale, const Matrix& matrix,
         const std::vector<Vector>& points, double& density);
    Body(KarmaSimulator* simulator, bool dynamic, const Vector& position, const Quatn& rotation,
         const std::vector<GCPtr<Geometry>>& geometries, double& density);
    Body(KarmaSimulator* simulator, bool dynamic, Matrix matrix,
         const std::vector<GCPtr<Geometry>>& geometries, double& density);
    ~Body() override;

    void DoCallbacks() override;
    Vector GetPosition() override;
    Quatn GetRotation() override;

    bool SetPosition(const Vector& position);
    bool SetRotation(const Quatn& rotation);
    bool IsDynamic() const { return myDynamic; }

    Vector GetLinearVelocity();
    Vector GetAngularVelocity();
    void SetLinearVelocity(const Vector& velocity);
    void SetAngularVelocity(const Vector& velocity);
    float GetLinearVelocityDamping();
    void SetLinearVelocityDamping(float damping);
    float GetAngularVelocityDamping();
    void SetAngularVelocityDamping(float damping);
    void AddForce(const Vector& force);
    void AddTorque(const Vector& torque);
    void AddImpulse(const Vector& impulse, const Vector& position);
    void SetConstantLinearVelocity(const Vector& velocity);
    void CancelConstantLinearVelocity();
    void SetConstantAngularVelocity(const Vector& velocity);
    void CancelConstantAngularVelocity();
    void SetConstantForce(const Vector& force);
    void CancelConstantForce();
    void SetConstantTorque(const Vector& torque);
    void CancelConstantTorque();
    void MoveTo(const Vector& target, const Vector& gain, float threshold);
    void MoveBy(const Vector& offset, const Vector& gain, float threshold);
    void RotateTo(const Quatn& target, float gain, float threshold);
    void RotateTowards(const Vector& point, float gain, float threshold);
    void Freeze();
    // Wakes a body that the dynamics put to rest.
    void Wake();
    void ConstrainAxis(const Vector& axis, double angle);
    void RemoveAxisConstraint();

    void SetMass(float mass);
    float GetMass();
    // friction, friction coefficient, primary slip, secondary slip, restitution, maximum
    // adhesive force: a material of the body's own.
    void SetFriction(const double& friction, const double& coefficient, const double& primarySlip,
                     const double& secondarySlip, const double& restitution, const double& maxAdhesiveForce);

    void SetArrivedCallback(ArrivedCallback* callback);
    void ClearArrivedCallback();
    void SetTurnedCallback(TurnedCallback* callback);
    void ClearTurnedCallback();

    // Before every step (the simulator calls it).
    void AutoUpdate();

    Physics::Model* myKitBody = nullptr;
    Physics::Joint* myAxisConstraint = nullptr;
    bool myDynamic;
    bool myHoldLinearVelocity = false;
    Vector myConstantLinearVelocity;
    bool myHoldAngularVelocity = false;
    Vector myConstantAngularVelocity;
    bool myHoldForce = false;
    Vector myConstantForce;
    Vector myForceAxes;
    bool myHoldTorque = false;
    Vector myConstantTorque;
    Vector myTorqueAxes;
    bool myMoving = false;
    Vector myMoveTarget;
    Vector myMoveGain;
    float myMoveThreshold = 0.0f;
    bool myTurning = false;
    Quatn myTurnTarget;
    float myTurnGain = 0.0f;
    float myTurnThreshold = 0.0f;
    ArrivedCallback* myArrivedCallback = nullptr;
    TurnedCallback* myTurnedCallback = nullptr;
    bool myArrivalPending = false;
    bool myTurnPending = false;

private:
    void CreateKitBody(double density, float angularDamping);
    bool MoveFixed(const Matrix& placement);
    GCPtr<Body> Self();
};
