// Grows a creature from its genome tree: a walk in fixed passes calls, for each element kind,
// one of the Make operations that a concrete morphogenesis implements with physics objects and
// visuals, and the neural base makes the brain. This class owns the geometry of placement (how
// a body solid or sensor sits on its parent), the scale rule, the joint anchor and the neurons
// attached to joints and sensors.
//
// Matrices map row vectors (p x M), rotation in rows 0 to 2 and translation in row 3; a x b
// applies a first.
#pragma once

#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Vector.h"
#include "Vozeru/Genome/NeuralMorphogenesis.h"

#include <memory>
#include <string>

class AccumulatorFunction;
class TransferFunctionInterface;

// Genome angles are degrees, turned into radians with this divisor.
inline constexpr double kGenomeDegreesPerRadian = 57.29577951;

class CreatureMorphogenesis : public NeuralMorphogenesis
{
public:
    CreatureMorphogenesis(GenomeNode* root, const std::string& genomeFolder, BodyLink bodyLink = {});
    virtual ~CreatureMorphogenesis() = default;
    CreatureMorphogenesis(const CreatureMorphogenesis&) = delete;
    CreatureMorphogenesis& operator=(const CreatureMorphogenesis&) = delete;

    // The placement may carry scale; the walk starts at the genome root.
    void Build(const Matrix& placement);
    // The passes, in order, over the subtree of root: creature roots, body solids, sensors,
    // body-solid physics, sensor physics, rods, cardans, hinges, bend-twist joints, neurons,
    // axons, dendrites. Every element is left marked.
    void Walk(GenomeNode* root);

    // "scale" (default 1) and "scalex", "scaley", "scalez" (each defaulting to it); every
    // component must be positive.
    Vector GetScale(GenomeNode* node) const;
    // The lengths of the placement's three rotation columns.
    Vector GetPlacementScale() const;
    // The world transform of a body solid or sensor whose parent element is placed at
    // parentTransform (a rigid transform): its back end on the parent's surface where a ray
    // from outside toward the parent's centre meets it (the centre when the ray misses).
    Matrix AttachToParent(GenomeNode* node, const Matrix& parentTransform);
    // The centre of the back face of the joint's child body (the connector's parent element),
    // in that body's frame.
    Vector GetJointAnchor(GenomeNode* connector) const;

    // Neurons that read a joint's angle and drive its motor, and the sensor's neuron; each goes
    // into the bag of the element's parent. The neuron owns the functions.
    void MakeHingeNeuron(GenomeNode* connector, std::unique_ptr<TransferFunctionInterface> motor);
    void MakeXRotationNeuron(GenomeNode* connector, std::unique_ptr<TransferFunctionInterface> motor);
    void MakeYRotationNeuron(GenomeNode* connector, std::unique_ptr<TransferFunctionInterface> motor);
    void MakeZRotationNeuron(GenomeNode* connector, std::unique_ptr<TransferFunctionInterface> motor);
    void MakeSensorNeuron(GenomeNode* sensor, std::unique_ptr<AccumulatorFunction> accumulator);

    virtual bool MakeBodySolid(GenomeNode* node) = 0;
    virtual bool MakeBodySolidPhysics(GenomeNode* node) = 0;
    virtual bool MakeIntrusionSensor(GenomeNode* node) = 0;
    virtual bool MakeIntrusionSensorPhysics(GenomeNode* node) = 0;
    virtual bool MakeRodConnector(GenomeNode* node) = 0;
    virtual bool MakeHingeConnector(GenomeNode* node) = 0;
    virtual bool MakeCardanConnector(GenomeNode* node) = 0;
    virtual bool MakeBendTwistConnector(GenomeNode* node) = 0;
    virtual bool MakeBallAndSocketConnector(GenomeNode* node) = 0;

    const Matrix& GetPlacement() const { return myPlacement; }
    const std::string& GetGenomeFolder() const { return myGenomeFolder; }

protected:
    // Casts the placement ray in the active scene: true with the point hit, the preferred
    // visual tried first when it is live.
    virtual bool CastRay(const Vector& from, const Vector& to, Vector& hit, const GCPtr<GCObject>& preferred);

    Matrix myPlacement;
    std::string myGenomeFolder;

private:
    void MakeJointNeuron(GenomeNode* connector, std::unique_ptr<TransferFunctionInterface> motor,
                         const char* name);
    void AddToParentBag(GenomeNode* element, std::unique_ptr<Neuron> neuron);
};

// The elementary rotations by an angle in radians, as row-vector matrices.
Matrix RotationX(double angle);
Matrix RotationY(double angle);
Matrix RotationZ(double angle);
