/*
 * Grows a creature from its genome tree and supplies the geometry and neuron helpers that the
 * growing steps share. Build stores the placement, then Walk runs one pass after another over the
 * tree and hands matching elements to their maker. Results stay on the nodes, such as myVisual and
 * myNeuralBag, where later steps look them up. Points are row vectors here: in a matrix product
 * the left factor acts first, and the translation sits in row 3.
 */
#include "Vozeru/Genome/CreatureMorphogenesis.h"

#include "Core/Foundation/Exception.h"
#include "Core/RWVisual/Scene.h"
#include "Core/RWVisual/Visual.h"
#include "Vozeru/Genome/GenomeErrors.h"
#include "Vozeru/Neural/AccumulatorFunctionSumMidPoint.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"
#include "Vozeru/Neural/TransferFunctionBound.h"

#include <cmath>
#include <functional>
#include <utility>

namespace
{
constexpr const char* kBodySolid = "bodysolid";

// Uses the upper 3x3 block only, so an offset is turned without picking up the matrix's
// translation.
Vector RowTimesRotation(const Vector& v, const Matrix& m)
{
    return Vector(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                  v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                  v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

Vector ComponentProduct(const Vector& a, const Vector& b)
{
    return Vector(a.x * b.x, a.y * b.y, a.z * b.z);
}

// The rotation functions take radians; a missing attribute counts as 0, which means no turn.
double Degrees(const GenomeNode* node, const char* name)
{
    return node->GetNumber(name, 0.0) / kGenomeDegreesPerRadian;
}

// A size of zero or less has no body to make; NaN is refused as well.
void RequirePositiveScale(const GenomeNode* node, const char* name, float value)
{
    if (value > 0.0f)
        return;
    // The attribute that gave the value: the axis's own, else the uniform one it fell back on.
    const char* given = node->HasAttribute(name) ? name : "scale";
    ThrowGenomeError(node, "%s is %g (%s=\"%s\"): a scale must be greater than 0", name,
                     static_cast<double>(value), given, node->GetString(given, "").c_str());
}

// Fills the upper 3x3 block row by row; the remaining cells keep what the default constructor
// gives them.
Matrix Rows(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    Matrix m;
    m.m[0][0] = a;
    m.m[0][1] = b;
    m.m[0][2] = c;
    m.m[1][0] = d;
    m.m[1][1] = e;
    m.m[1][2] = f;
    m.m[2][0] = g;
    m.m[2][1] = h;
    m.m[2][2] = i;
    return m;
}
} // namespace

// For row vectors, a quarter turn takes (0, 1, 0) to (0, 0, 1).
Matrix RotationX(double angle)
{
    auto c = static_cast<float>(std::cos(angle));
    auto s = static_cast<float>(std::sin(angle));
    return Rows(1.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, -s, c);
}

// A quarter turn takes (0, 0, 1) to (1, 0, 0).
Matrix RotationY(double angle)
{
    auto c = static_cast<float>(std::cos(angle));
    auto s = static_cast<float>(std::sin(angle));
    return Rows(c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c);
}

// A quarter turn takes (1, 0, 0) to (0, 1, 0).
Matrix RotationZ(double angle)
{
    auto c = static_cast<float>(std::cos(angle));
    auto s = static_cast<float>(std::sin(angle));
    return Rows(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

CreatureMorphogenesis::CreatureMorphogenesis(GenomeNode* root, const std::string& genomeFolder,
                                             BodyLink bodyLink)
    : NeuralMorphogenesis(root, std::move(bodyLink)), myGenomeFolder(genomeFolder)
{
}

void CreatureMorphogenesis::Build(const Matrix& placement)
{
    // Has to be set before the walk, because the steps read it through GetPlacementScale.
    myPlacement = placement;
    Walk(myGenomeRoot);
}

// Each pass pairs an element name with a step, and a name may occur twice: "bodysolid" has one
// pass for its shape and bag and a later one for its physics. Elements that match no pass are
// skipped, but their children are still visited. The first failure ends the whole walk.
void CreatureMorphogenesis::Walk(GenomeNode* root)
{
    // One pass per step, each over the whole subtree, so that every geometry, visual and bag
    // exists before any body, every body before any connector, every neuron before any wiring.
    const std::pair<const char*, std::function<void(GenomeNode*)>> passes[] = {
        {"vibbet",
         [this](GenomeNode* node)
         {
             GCPtr<NeuralNet> net(new NeuralNet);
             node->myNeuralNet = net;
             net->SetHighLevelBrain(MakeHighLevelBrain(node));
         }},
        {kBodySolid,
         [this](GenomeNode* node)
         {
             // A solid that MakeBodySolid turns down gets no bag here, and AddToParentBag refuses
             // a neuron whose parent has none.
             if (MakeBodySolid(node))
                 MakeNeuralBag(node);
         }},
        {"intrusionsensor", [this](GenomeNode* node) { MakeIntrusionSensor(node); }},
        {kBodySolid, [this](GenomeNode* node) { MakeBodySolidPhysics(node); }},
        {"intrusionsensor", [this](GenomeNode* node) { MakeIntrusionSensorPhysics(node); }},
        {"rodconnector", [this](GenomeNode* node) { MakeRodConnector(node); }},
        {"cardanconnector", [this](GenomeNode* node) { MakeCardanConnector(node); }},
        {"hingeconnector", [this](GenomeNode* node) { MakeHingeConnector(node); }},
        {"bendtwistconnector", [this](GenomeNode* node) { MakeBendTwistConnector(node); }},
        {"neuron", [this](GenomeNode* node) { MakeNeuron(node); }},
        {"axon", [this](GenomeNode* node) { MakeAxon(node); }},
        {"dendrite", [this](GenomeNode* node) { MakeDendrite(node); }},
    };
    for (const auto& pass : passes)
    {
        // Pre-order handles a parent before its children, so a parent's visual is there when a
        // child is attached to its surface.
        root->WalkPreOrder(
            [&](GenomeNode* node)
            {
                if (node->GetName() != pass.first)
                    return;
                // Whatever fails while an element grows names that element, unless it names a
                // more precise one already.
                try
                {
                    pass.second(node);
                }
                catch (const GenomeElementError&)
                {
                    throw;
                }
                catch (const Exception& failure)
                {
                    throw GenomeElementError(node, failure.what());
                }
            });
    }
}

// The uniform scale fills in for each axis that is not given: scale="2" with scaley="3" gives (2,
// 3, 2). It is checked by itself first, so scale="0" is refused even when all three axes have
// values of their own.
Vector CreatureMorphogenesis::GetScale(GenomeNode* node) const
{
    auto uniformScale = static_cast<float>(node->GetNumber("scale", 1.0));
    RequirePositiveScale(node, "scale", uniformScale);
    Vector nonUniformScale = node->GetVector("scale", Vector(uniformScale, uniformScale, uniformScale));
    RequirePositiveScale(node, "scalex", nonUniformScale.x);
    RequirePositiveScale(node, "scaley", nonUniformScale.y);
    RequirePositiveScale(node, "scalez", nonUniformScale.z);
    return nonUniformScale;
}

// Takes the length of each column of the upper 3x3 block, leaving out the translation row. A
// placement that only turns gives (1, 1, 1); one that doubles every size gives (2, 2, 2).
Vector CreatureMorphogenesis::GetPlacementScale() const
{
    const auto& m = myPlacement.m;
    auto column = [&](int j)
    { return static_cast<float>(std::sqrt(m[0][j] * m[0][j] + m[1][j] * m[1][j] + m[2][j] * m[2][j])); };
    return Vector(column(0), column(1), column(2));
}

bool CreatureMorphogenesis::CastRay(const Vector& from, const Vector& to, Vector& hit,
                                    const GCPtr<GCObject>& preferred)
{
    Scene* scene = Scene::GetActive();
    // Get() is null once the preferred visual has gone, and then the whole scene is searched.
    Visual* preferredVisual = dynamic_cast<Visual*>(preferred.Get());
    return scene->CastRay(from, to, hit, preferredVisual) != nullptr;
}

// Works out the child's world transform. Theta and phi pick a direction from the parent's centre,
// and a ray cast back along it finds the parent's surface. The child's centre is then moved out
// from that point by half its depth, so that its -z end touches the surface. Roll, pitch and yaw
// turn the child itself.
Matrix CreatureMorphogenesis::AttachToParent(GenomeNode* node, const Matrix& parentTransform)
{
    Vector placementScale = GetPlacementScale();
    GenomeNode* parentBody = node->FindAncestor(kBodySolid);
    if (!parentBody)
        ThrowGenomeError(node, "Parent body solid not found while calculating local position");
    // Both sizes include the placement's scale: scalez 2 under a placement scaled by 3 gives a
    // depth of 6 and a half depth of 3.
    Vector parentScale = ComponentProduct(GetScale(parentBody), placementScale);
    Vector ownScale = ComponentProduct(GetScale(node), placementScale);
    Vector halfDepth(0.0f, 0.0f, 0.5f * ownScale.z);

    Matrix direction = RotationX(Degrees(node, "theta")) * RotationY(Degrees(node, "phi"));
    Matrix orientation = RotationZ(Degrees(node, "roll")) * RotationX(Degrees(node, "pitch")) *
                         RotationY(Degrees(node, "yaw"));

    // The ray starts 5 units out, stretched by the parent's scale so that the distance grows with
    // the body. Without theta or phi, a parent scale of (1, 1, 2) puts the start at (0, 0, 10) in
    // the parent's frame.
    Vector origin = ComponentProduct(RowTimesRotation(Vector(0.0f, 0.0f, 5.0f), direction), parentScale);
    origin *= parentTransform;
    Vector centre(parentTransform.m[3][0], parentTransform.m[3][1], parentTransform.m[3][2]);
    GCPtr<GCObject> preferred;
    if (parentBody->myVisual.IsValid())
        preferred = parentBody->myVisual;
    Vector hit;
    bool hitParent = CastRay(origin, centre, hit, preferred);

    Vector offset = RowTimesRotation(RowTimesRotation(halfDepth, orientation), direction);
    Vector attachment;
    if (hitParent)
    {
        // The hit is a world position, but the return value multiplies by parentTransform again,
        // so it must first go back into the parent's frame.
        Matrix inverse = parentTransform;
        inverse.FastInverse();
        attachment = hit;
        attachment *= inverse;
    }
    direction.SetTranslation(attachment + offset);
    // From left to right: the child's own turn, then the turn towards the direction and the shift
    // to the surface, then the parent's frame into the world.
    return orientation * direction * parentTransform;
}

// Gives the anchor in the child body's own frame, at the -z end that AttachToParent sets on the
// parent's surface. A depth of 6 gives (0, 0, -3). The connector's parent element is taken as the
// child body.
Vector CreatureMorphogenesis::GetJointAnchor(GenomeNode* connector) const
{
    GenomeNode* childBody = connector->GetParent();
    if (!childBody)
        ThrowGenomeError(connector, "the connector has no body solid to anchor it");
    float depth = GetPlacementScale().z * GetScale(childBody).z;
    return Vector(0.0f, 0.0f, -0.5f * depth);
}

// Looks for the bag on the element's direct parent only, not on ancestors further up.
void CreatureMorphogenesis::AddToParentBag(GenomeNode* element, std::unique_ptr<Neuron> neuron)
{
    GCPtr<NeuralBag> bag;
    if (element->GetParent())
        bag.DynamicCast(element->GetParent()->myNeuralBag);
    // A neuron outside every bag would belong to nobody.
    if (!bag.IsValid())
        ThrowGenomeError(element, "its parent element has no neural bag for its neuron");
    // Released only after the last check, so a refused neuron is still freed by its unique_ptr.
    neuron.release()->SetBag(bag);
}

// Shared by the joint makers below, which differ only in the name they give the neuron; the motor
// passes out of its unique_ptr into the neuron.
void CreatureMorphogenesis::MakeJointNeuron(GenomeNode* connector,
                                            std::unique_ptr<TransferFunctionInterface> motor,
                                            const char* name)
{
    auto neuron = std::make_unique<Neuron>(new AccumulatorFunctionSumMidPoint, motor.release(), true);
    neuron->SetName(name);
    AddToParentBag(connector, std::move(neuron));
}

// A hinge has a single axis and uses the same name as MakeYRotationNeuron.
void CreatureMorphogenesis::MakeHingeNeuron(GenomeNode* connector,
                                            std::unique_ptr<TransferFunctionInterface> motor)
{
    MakeJointNeuron(connector, std::move(motor), "y_rotation");
}

// The x, y and z makers give distinct names, so a joint's axes can be told apart within one bag.
void CreatureMorphogenesis::MakeXRotationNeuron(GenomeNode* connector,
                                                std::unique_ptr<TransferFunctionInterface> motor)
{
    MakeJointNeuron(connector, std::move(motor), "x_rotation");
}

void CreatureMorphogenesis::MakeYRotationNeuron(GenomeNode* connector,
                                                std::unique_ptr<TransferFunctionInterface> motor)
{
    MakeJointNeuron(connector, std::move(motor), "y_rotation");
}

void CreatureMorphogenesis::MakeZRotationNeuron(GenomeNode* connector,
                                                std::unique_ptr<TransferFunctionInterface> motor)
{
    MakeJointNeuron(connector, std::move(motor), "z_rotation");
}

// Here the caller chooses the accumulator and the transfer function is fixed, the reverse of
// MakeJointNeuron. Sensors without a "name" attribute under the same parent all get the name
// "sensor".
void CreatureMorphogenesis::MakeSensorNeuron(GenomeNode* sensor,
                                             std::unique_ptr<AccumulatorFunction> accumulator)
{
    auto neuron = std::make_unique<Neuron>(accumulator.release(), new TransferFunctionBound(0.0, 1.0), true);
    neuron->SetName(sensor->GetString("name", "sensor"));
    AddToParentBag(sensor, std::move(neuron));
}
