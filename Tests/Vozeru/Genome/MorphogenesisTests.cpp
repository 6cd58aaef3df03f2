// Creature and neural morphogenesis over a recording stand-in for the physical one: the order
// of the walk, the placement geometry, scales and anchors, and the brain built from the neural
// elements of a genome.
#include "Vozeru/Genome/GenomeTestSupport.h"

#include "Core/RWVisual/Scene.h"
#include "Support/TestSupport.h"
#include "Vozeru/Genome/CreatureMorphogenesis.h"
#include "Vozeru/Genome/KarmaMorphogenesis.h"
#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"
#include "Vozeru/Neural/AccumulatorFunctionSawTooth.h"
#include "Vozeru/Neural/AccumulatorFunctionStepper.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionSumMidPoint.h"
#include "Vozeru/Neural/AccumulatorFunctionTarget.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/AccumulatorFunctionVector.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/NeuralBag.h"
#include "Vozeru/Neural/NeuralManager.h"
#include "Vozeru/Neural/NeuralNet.h"
#include "Vozeru/Neural/Neuron.h"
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

#include <cmath>
#include <functional>
#include <gmock/gmock.h>
#include <optional>
#include <typeinfo>
#include <vector>

namespace
{
// What a body solid's physical part stands for here; the link gives a body for these only.
class FakeBody : public GCObject
{
};

// A physical part that LinkFakeBodies turns down. The accumulator test gives it to a body solid to
// tell "has a part that is no body" from "has no part at all".
class NotABody : public GCObject
{
};

// A living body in the default pose. Constant answers are enough here, because the tests check
// whether a body was found for a neuron and not what is computed from it.
class FakeNeuralBody : public NeuralBodyInterface
{
public:
    bool IsAlive() const override { return true; }
    Vector GetPosition() const override { return Vector(); }
    Quatn GetRotation() const override { return Quatn(); }
};

// Handed to the CreatureMorphogenesis constructor as the way from a node's physical part to a
// neural body. The class of the part decides: anything that is not a FakeBody gives null, which
// the accumulator functions then have to report.
std::unique_ptr<NeuralBodyInterface> LinkFakeBodies(const GCPtr<GCObject>& physical)
{
    GCPtr<FakeBody> body;
    if (!body.DynamicCast(physical))
        return nullptr;
    return std::make_unique<FakeNeuralBody>();
}

// Records every Make call as "operation name" (the element's "name"), gives body solids a
// FakeBody, and answers ray casts with the hit it is given.
class RecordingMorphogenesis : public CreatureMorphogenesis
{
public:
    explicit RecordingMorphogenesis(GenomeNode* root) : CreatureMorphogenesis(root, "Folder/", LinkFakeBodies)
    {
    }

    bool MakeBodySolid(GenomeNode* node) override { return Record("BodySolid", node); }
    bool MakeBodySolidPhysics(GenomeNode* node) override
    {
        // Target and vector accumulators reach their body through this part. A target accumulator
        // refuses to be made without one, so a genome that contains one could not be grown if this
        // were left out.
        node->myPhysical = GCPtr<GCObject>(new FakeBody);
        return Record("BodySolidPhysics", node);
    }
    bool MakeIntrusionSensor(GenomeNode* node) override { return Record("IntrusionSensor", node); }
    bool MakeIntrusionSensorPhysics(GenomeNode* node) override
    {
        return Record("IntrusionSensorPhysics", node);
    }
    bool MakeRodConnector(GenomeNode* node) override { return Record("Rod", node); }
    bool MakeHingeConnector(GenomeNode* node) override { return Record("Hinge", node); }
    bool MakeCardanConnector(GenomeNode* node) override { return Record("Cardan", node); }
    bool MakeBendTwistConnector(GenomeNode* node) override { return Record("BendTwist", node); }
    bool MakeBallAndSocketConnector(GenomeNode* node) override { return Record("BallAndSocket", node); }

    using CreatureMorphogenesis::CastRay;

    // Calls in the order they came. The list is not cleared between walks, so a second Build on
    // the same object appends to it.
    std::vector<std::string> myCalls;
    // What MakeBodySolid returns; the other Make calls return true whatever this says.
    bool myBodySolidResult = true;
    // While this is empty the ray misses: CastRay returns false and leaves the caller's hit point
    // as it was.
    std::optional<Vector> myHit;
    // The ends of the last ray, kept together with its preferred object so that a test can check
    // the geometry AttachToParent worked out before it used the hit.
    Vector myRayFrom;
    Vector myRayTo;
    GCPtr<GCObject> myPreferred;
    // Sends rays to the base class instead, which needs an active scene.
    bool myCastDefault = false;

protected:
    bool CastRay(const Vector& from, const Vector& to, Vector& hit, const GCPtr<GCObject>& preferred) override
    {
        // This path returns before anything is recorded, so the stored ray and preferred object
        // keep their earlier values.
        if (myCastDefault)
            return CreatureMorphogenesis::CastRay(from, to, hit, preferred);
        myRayFrom = from;
        myRayTo = to;
        myPreferred = preferred;
        if (myHit)
            hit = *myHit;
        return myHit.has_value();
    }

private:
    // Notes the call and gives its result in one step, so each override stays a single line. An
    // element without a "name" is recorded with "?". Only "BodySolid" can fail; "BodySolidPhysics"
    // is a different string and still succeeds.
    bool Record(const std::string& operation, GenomeNode* node)
    {
        myCalls.push_back(operation + " " + node->GetString("name", "?"));
        return operation != "BodySolid" || myBodySolidResult;
    }
};

// typeid of the object behind a pointer, without the warning that a call inside typeid draws.
template <class T>
const std::type_info& TypeOf(const T* object)
{
    // Dereferencing gives the class of the object itself rather than T, as long as T is
    // polymorphic. A null pointer would throw std::bad_typeid here.
    return typeid(*object);
}

// Finds an element by its "name" attribute, whatever its tag. When several share a name, the first
// in pre-order wins, which is the outermost one if they are nested. A name that is not there fails
// the test and gives null.
GenomeNode* Named(GenomeNode* root, const std::string& name)
{
    GenomeNode* found = nullptr;
    root->WalkPreOrder(
        [&](GenomeNode* node)
        {
            // The walk cannot be stopped from inside the callback, so the check on found keeps
            // later elements of the same name from replacing the first.
            if (!found && node->GetString("name", "") == name)
                found = node;
        });
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The node's bag as a NeuralBag. An element that was given no bag yields an invalid pointer, which
// the first test relies on to show that a refused body solid has none.
GCPtr<NeuralBag> BagOf(GenomeNode* node)
{
    GCPtr<NeuralBag> bag;
    bag.DynamicCast(node->myNeuralBag);
    return bag;
}

// Writes a neuron's incoming connections as "source*weight " in the order they were added, so that
// sources, weights and order are compared at once. Each entry ends in a space, the last one too:
// two sources of weight 2 read "inner*2 t*2 ".
std::string Connections(const Neuron* neuron)
{
    std::string text;
    for (const Dendrite* dendrite : neuron->GetIncomingDendrites())
    {
        char weight[32];
        // %g drops trailing zeros, so a weight of 1 is written "1" and a half "0.5", which is how
        // the expected texts spell them.
        std::snprintf(weight, sizeof(weight), "%g", dendrite->GetWeight());
        text += dendrite->GetSource()->GetName() + "*" + weight + " ";
    }
    return text;
}

// Compares with a tolerance, because a quarter turn computed in floating point leaves tiny
// remainders where the exact result is 0.
void ExpectVector(const Vector& actual, const Vector& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5) << what;
}

// The translation stands in the fourth row of the matrix. The first three rows are the turned
// axes, which is why the placement test reads a child's z axis from row 2.
Vector Translation(const Matrix& m)
{
    return Vector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Makes a neural manager current for the length of each test and keeps the grown tree beside the
// morphogenesis that walked it, so a test can look at both afterwards.
class MorphogenesisTest : public GenomeTest
{
protected:
    void SetUp() override
    {
        GenomeTest::SetUp();
        // Set before any genome is grown, so that nets, bags and neurons are made while a manager
        // is current.
        NeuralManager::SetCurrent(&myNeuralManager);
    }
    void TearDown() override
    {
        // The tree holds the net and the bags, so it is released while the manager is still the
        // current one.
        myGenome.reset();
        NeuralManager::SetCurrent(nullptr);
        GenomeTest::TearDown();
    }

    // Parses the genome and walks it with the recording morphogenesis.
    RecordingMorphogenesis& Grow(const std::string& xml)
    {
        // A second Grow in the same test frees the first tree, so node pointers taken from that
        // one must not be used afterwards.
        myGenome = Parse(xml);
        myMorphogenesis = std::make_unique<RecordingMorphogenesis>(myGenome.get());
        // The default matrix moves and stretches nothing, so sizes and anchors come out as the
        // genome's own scales give them.
        myMorphogenesis->Build(Matrix());
        return *myMorphogenesis;
    }

    // Gives null for an element that was refused a neuron. An element that is not in the tree at
    // all fails the test inside Named.
    Neuron* NeuronNamed(const std::string& name) { return Named(myGenome.get(), name)->myNeuron; }

    // Declared before the tree and the morphogenesis and therefore destroyed after both, since
    // members go in reverse order.
    NeuralManager myNeuralManager;
    std::unique_ptr<GenomeNode> myGenome;
    std::unique_ptr<RecordingMorphogenesis> myMorphogenesis;
};

// Covers the order of the calls, the net and bags the walk leaves on the nodes, and the two ways a
// body solid ends up without a bag: its first pass is refused, or no creature root lies above it.
TEST_F(MorphogenesisTest, TheWalkMakesEachKindInItsOwnPassInPreOrder)
{
    RecordingMorphogenesis& grown =
        Grow("<vibbet><bodysolid name='a'>"
             "<hingeconnector name='h'/><intrusionsensor name='s'/>"
             "<bodysolid name='b'><ballandsocketconnector name='ball'/>"
             "<bendtwistconnector name='t'/><cardanconnector name='c'/></bodysolid>"
             "<rodconnector name='r'/></bodysolid></vibbet>");
    // Passes count for more than places. The sensor s stands before b in the genome but comes
    // after it, because both body solids are made first. Among the joints r stands last and yet
    // comes first, as rods have the earliest joint pass. The ballandsocketconnector gets no call.
    EXPECT_EQ(grown.myCalls, (std::vector<std::string>{"BodySolid a", "BodySolid b", "IntrusionSensor s",
                                                       "BodySolidPhysics a", "BodySolidPhysics b",
                                                       "IntrusionSensorPhysics s", "Rod r", "Cardan c",
                                                       "Hinge h", "BendTwist t"}));

    // One net with a brain for the creature; a named bag in it for each body solid.
    GCPtr<NeuralNet> net = myGenome->myNeuralNet;
    ASSERT_TRUE(net.IsValid());
    EXPECT_TRUE(net->GetHighLevelBrain().IsValid());
    // An assertion rather than an expectation, so that a wrong number of bags ends the test before
    // the bags are read by name.
    ASSERT_EQ(net->GetBags().size(), 2u);
    EXPECT_EQ(BagOf(Named(myGenome.get(), "a"))->GetName(), "a");
    // The bag must point at the very net stored on the creature root, not at another one of its
    // own.
    EXPECT_EQ(BagOf(Named(myGenome.get(), "b"))->GetNet(), net);

    // A body solid whose first pass fails gets no bag.
    myGenome = Parse("<vibbet><bodysolid name='a'/></vibbet>");
    RecordingMorphogenesis refused(myGenome.get());
    // Only the first pass is refused; MakeBodySolidPhysics would still succeed, so the missing bag
    // comes from the first result alone.
    refused.myBodySolidResult = false;
    refused.Build(Matrix());
    EXPECT_FALSE(BagOf(Named(myGenome.get(), "a")).IsValid());

    // A body solid outside every creature root has no net for its bag.
    myGenome = Parse("<bodysolid name='loose'/>");
    RecordingMorphogenesis loose(myGenome.get());
    // Such messages open with the document, the line and the element's tag, followed by its name
    // in quotes if it has one.
    EXPECT_EQ(
        Testing::MessageOf([&] { loose.Build(Matrix()); }),
        "Genome, line 1: bodysolid \"loose\": Body solid loose lies in no creature root (\"vibbet\") with a "
        "neural net");
}

// A "scale" sets all three axes and a single-axis attribute then replaces its own: scale 1 with
// scaley 3 gives (1, 3, 1). Axes that nothing sets are 1. Each value given must be above 0, and a
// bad "scale" is refused even when all three axes replace it.
TEST_F(MorphogenesisTest, ScalesArePositiveAndMultiplyThePlacementScale)
{
    const struct
    {
        const char* myAttributes;
        Vector myScale;
        // Null where the scale is valid. Otherwise it is a piece of the expected message, and
        // myScale is left empty and not looked at.
        const char* myError;
    } cases[] = {
        {"", {1, 1, 1}, nullptr},
        {"scale='2'", {2, 2, 2}, nullptr},
        {"scale='1' scaley='3'", {1, 3, 1}, nullptr},
        {"scalex='0.5'", {0.5f, 1, 1}, nullptr},
        {"scale='0'", {}, "scale is 0 (scale=\"0\"): a scale must be greater than 0"},
        {"scale='-1' scalex='1' scaley='1' scalez='1'", {}, "scale is -1 (scale=\"-1\")"},
        {"scalex='-2'", {}, "bodysolid: scalex is -2 (scalex=\"-2\")"},
        {"scaley='0'", {}, "scaley is 0 (scaley=\"0\")"},
        {"scale='2' scalez='-0.1'", {}, "scalez is -0.1 (scalez=\"-0.1\")"},
    };
    for (const auto& test : cases)
    {
        myGenome = Parse(std::string("<bodysolid ") + test.myAttributes + "/>");
        RecordingMorphogenesis morphogenesis(myGenome.get());
        // The message is searched for a piece instead of being compared whole, so each row spells
        // out only what matters to it. One row includes the tag, to show that the element is
        // named.
        if (test.myError)
            EXPECT_NE(Testing::MessageOf([&] { morphogenesis.GetScale(myGenome.get()); }).find(test.myError),
                      std::string::npos)
                << test.myAttributes;
        else
            ExpectVector(morphogenesis.GetScale(myGenome.get()), test.myScale, test.myAttributes);
    }

    // The placement's scale is the length of each rotation column.
    myGenome = Parse("<vibbet/>");
    RecordingMorphogenesis scaled(myGenome.get());
    Matrix placement;
    // The values sit off the diagonal so that rows and columns give different answers. Column 1
    // holds only the 3 from row 2 and column 2 only the 4 from row 1, so the columns measure (2,
    // 3, 4); the rows would measure (2, 4, 3).
    placement.m[0][0] = 2.0f;
    placement.m[1][1] = 0.0f;
    placement.m[2][1] = 3.0f;
    placement.m[1][2] = 4.0f;
    placement.m[2][2] = 0.0f;
    // The placement scale is taken from the matrix given to Build, so it has to be read after this
    // call.
    scaled.Build(placement);
    ExpectVector(scaled.GetPlacementScale(), Vector(2, 3, 4), "placement scale");
}

// AttachToParent casts a ray from outside the parent towards its centre, starts from the hit or
// else from the centre, and moves the child out by half its depth along its own z axis. Build is
// not run here: the attributes and a parent matrix are enough.
TEST_F(MorphogenesisTest, AChildSitsOnItsParentWhereTheRayHitsShiftedByHalfItsDepth)
{
    // The angles are in degrees. The depths differ on purpose: c is 3 deep and moves by 1.5, while
    // the other two are 2 deep and move by 1.
    myGenome = Parse("<vibbet><bodysolid name='p' scale='2'><bodysolid name='c' scalez='3'/>"
                     "<bodysolid name='turned' theta='90' scalez='2'/>"
                     "<bodysolid name='rolled' pitch='90' scalez='2'/></bodysolid></vibbet>");
    RecordingMorphogenesis morphogenesis(myGenome.get());
    Matrix parent;
    parent.SetTranslation(Vector(1, 2, 3));
    GenomeNode* child = Named(myGenome.get(), "c");

    // No hit: the parent's centre plus half the child's depth along z.
    Matrix missed = morphogenesis.AttachToParent(child, parent);
    // The parent's centre is at z 3, and half of the child's depth of 3 is 1.5, which gives 4.5.
    ExpectVector(Translation(missed), Vector(1, 2, 4.5f), "missed");
    // The parent's scale is 2, so the ray starts 5 * 2 = 10 above its centre: 3 + 10 = 13.
    ExpectVector(morphogenesis.myRayFrom, Vector(1, 2, 13), "ray origin: five parent scales out along z");
    ExpectVector(morphogenesis.myRayTo, Vector(1, 2, 3), "ray target");
    // The parent has no visual yet, so there is no object for the ray to prefer.
    EXPECT_FALSE(morphogenesis.myPreferred.IsValid());

    // A hit on the parent's visual, which the ray tries first.
    GCPtr<GCObject> visual(new FakeBody);
    Named(myGenome.get(), "p")->myVisual = visual;
    // The hit replaces the parent's centre as the starting point, so the child ends at 5 + 1.5 =
    // 6.5.
    morphogenesis.myHit = Vector(1, 2, 5);
    ExpectVector(Translation(morphogenesis.AttachToParent(child, parent)), Vector(1, 2, 6.5f), "hit");
    EXPECT_EQ(morphogenesis.myPreferred, visual);

    // theta turns the direction from the centre (and the child with it) about x.
    morphogenesis.myHit.reset();
    // With the hit cleared, the offset is measured from the parent's centre again. A quarter turn
    // about x takes z to -y, so the ray starts at 2 - 10 = -8 in y and the child sits at 2 - 1 =
    // 1.
    Matrix turned = morphogenesis.AttachToParent(Named(myGenome.get(), "turned"), parent);
    ExpectVector(morphogenesis.myRayFrom, Vector(1, -8, 3), "turned ray origin");
    ExpectVector(Translation(turned), Vector(1, 1, 3), "turned centre");
    ExpectVector(Vector(turned.m[2][0], turned.m[2][1], turned.m[2][2]), Vector(0, -1, 0), "turned z axis");

    // pitch turns the child alone: the offset follows its own z axis.
    Matrix rolled = morphogenesis.AttachToParent(Named(myGenome.get(), "rolled"), parent);
    // The ray still comes straight down the parent's z axis, unlike the theta case. Only the last
    // shift differs: the child's own z now points along -y, so it moves from y 2 to y 1.
    ExpectVector(morphogenesis.myRayFrom, Vector(1, 2, 13), "rolled ray origin");
    ExpectVector(Translation(rolled), Vector(1, 1, 3), "rolled centre");

    // The parent's own turn carries everything with it.
    Matrix turnedParent = RotationY(std::acos(-1.0) / 2.0);
    // acos(-1) is pi, so this is a quarter turn about y. It takes z to x, and the child's 1.5 is
    // added to x: 1 + 1.5 = 2.5. The translation is set afterwards because the assignment has just
    // filled the whole matrix.
    turnedParent.SetTranslation(Vector(1, 2, 3));
    ExpectVector(Translation(morphogenesis.AttachToParent(child, turnedParent)), Vector(2.5f, 2, 3),
                 "child of a turned parent");

    // Without a body solid above there is nothing to attach to.
    EXPECT_EQ(
        Testing::MessageOf([&] { morphogenesis.AttachToParent(Named(myGenome.get(), "p"), parent); }),
        "Genome, line 1: bodysolid \"p\": Parent body solid not found while calculating local position");
}

// Runs the base class's ray cast instead of the recorded one. Having no scene is an error, while a
// scene with nothing in it is an ordinary miss.
TEST_F(MorphogenesisTest, PlacementNeedsAnActiveSceneToCastItsRay)
{
    myGenome = Parse("<vibbet><bodysolid name='p'><bodysolid name='c'/></bodysolid></vibbet>");
    RecordingMorphogenesis morphogenesis(myGenome.get());
    morphogenesis.myCastDefault = true;
    GenomeNode* child = Named(myGenome.get(), "c");
    EXPECT_THAT(Testing::MessageOf([&] { morphogenesis.AttachToParent(child, Matrix()); }),
                ::testing::HasSubstr("No active scene"));
    // An empty scene is searched and missed, which leaves the child placed without a hit.
    Scene scene;
    // SetActive is given the address of a local scene, so the test has to clear it again before
    // the scene goes out of scope.
    Scene::SetActive(&scene);
    EXPECT_NO_THROW(morphogenesis.AttachToParent(child, Matrix()));
    // Back to no active scene, which the first check on KarmaMorphogenesis needs.
    Scene::SetActive(nullptr);

    // The physical morphogenesis needs the scene and the simulator of an active world.
    EXPECT_THAT(Testing::MessageOf([&] { KarmaMorphogenesis(myGenome.get(), "Agents/World/Evo/", 0, ""); }),
                ::testing::HasSubstr("No active scene"));
    Scene::SetActive(&scene);
    // The scene is looked for before the simulator: with none set the message was about the scene,
    // and with one set the constructor gets as far as the simulator.
    EXPECT_EQ(Testing::MessageOf([&] { KarmaMorphogenesis(myGenome.get(), "Agents/World/Evo/", 0, ""); }),
              "No physics simulator is active.");
    // Cleared so that the next test does not find a pointer to a scene that is gone.
    Scene::SetActive(nullptr);
}

// Covers the anchor point of a joint, then the neurons made for joints and sensors, which go into
// the bag of the element's parent body solid.
TEST_F(MorphogenesisTest, JointsAnchorAtTheChildsBackFaceAndGetTheirNeuronsThere)
{
    Grow("<vibbet><bodysolid name='p'><bodysolid name='c' scalez='4'><hingeconnector name='h'/>"
         "<intrusionsensor name='eye'/><intrusionsensor/></bodysolid></bodysolid></vibbet>");
    GenomeNode* hinge = Named(myGenome.get(), "h");
    // The anchor is given in the child's own space, with its centre at 0. The child is 4 deep, so
    // its back face lies at z -2.
    ExpectVector(myMorphogenesis->GetJointAnchor(hinge), Vector(0, 0, -2), "anchor");
    Matrix placement;
    // This doubles the z column and leaves x and y at 1, so the anchor moves from -2 to -4 and
    // stays on the stretched back face.
    placement.m[2][2] = 2.0f;
    myMorphogenesis->Build(placement);
    ExpectVector(myMorphogenesis->GetJointAnchor(hinge), Vector(0, 0, -4),
                 "anchor under a stretched placement");

    // The neurons are made after the second Build, and the bag is fetched later still, so the
    // count below is of the bag that belongs to the last walk.
    myMorphogenesis->MakeHingeNeuron(hinge, std::make_unique<TransferFunctionInvert>());
    myMorphogenesis->MakeXRotationNeuron(hinge, std::make_unique<TransferFunctionInvert>());
    myMorphogenesis->MakeZRotationNeuron(hinge, std::make_unique<TransferFunctionInvert>());
    GenomeNode* eye = Named(myGenome.get(), "eye");
    myMorphogenesis->MakeSensorNeuron(eye, std::make_unique<AccumulatorFunctionMultiply>());
    // The second sensor has no name to find it by, so it is reached as the last child of c.
    myMorphogenesis->MakeSensorNeuron(eye->GetParent()->GetChildren().back(),
                                      std::make_unique<AccumulatorFunctionMultiply>());

    GCPtr<NeuralBag> bag = BagOf(Named(myGenome.get(), "c"));
    // Three joint neurons and two sensor neurons; all of them share the one bag of c.
    ASSERT_EQ(bag->GetNumNeurons(), 5);
    std::vector<std::string> names;
    for (const Neuron* neuron : bag->GetNeurons())
        names.push_back(neuron->GetName());
    // Joint neurons have fixed names, and the one for the hinge itself is "y_rotation". A sensor
    // neuron takes its element's name, or "sensor" when there is none.
    EXPECT_EQ(names, (std::vector<std::string>{"y_rotation", "x_rotation", "z_rotation", "eye", "sensor"}));
    // The caller chooses only the transfer function of a joint neuron; the mid-point sum comes
    // with it. For sensors it is the other way round: the caller gives the accumulator, and the
    // transfer function is a bound from 0 to 1.
    EXPECT_EQ(TypeOf(bag->GetNeurons()[0]->GetAccumulatorFunction()), typeid(AccumulatorFunctionSumMidPoint));
    EXPECT_EQ(TypeOf(bag->GetNeurons()[0]->GetTransferFunction()), typeid(TransferFunctionInvert));
    // Index 3 is the neuron of "eye", the first one after the three joint neurons.
    auto* bound = dynamic_cast<TransferFunctionBound*>(bag->GetNeurons()[3]->GetTransferFunction());
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetLower(), 0.0);
    EXPECT_EQ(bound->GetUpper(), 1.0);

    // A joint whose child has no bag keeps no neuron.
    myGenome = Parse("<vibbet><hingeconnector name='lost'/></vibbet>");
    RecordingMorphogenesis bare(myGenome.get());
    EXPECT_EQ(
        Testing::MessageOf(
            [&] { bare.MakeHingeNeuron(myGenome->GetChild(0), std::make_unique<TransferFunctionInvert>()); }),
        "Genome, line 1: hingeconnector \"lost\": its parent element has no neural bag for its neuron");
}

// One transfer function element, and what must be true of the function made from it.
struct TransferCase
{
    const char* myElement;
    // Called with a function that is known not to be null, because the test asserts that first.
    std::function<void(TransferFunctionInterface*)> myCheck;
};

// Casts to the class a check expects. If the function is of another class the test fails with the
// name of the class that came instead, and null is returned.
template <class T>
T* As(TransferFunctionInterface* function)
{
    auto* cast = dynamic_cast<T*>(function);
    EXPECT_NE(cast, nullptr) << typeid(*function).name();
    return cast;
}

// The tag has to match exactly, capitals included. "transferfunction_maxvel",
// "transferfunction_Bound" and "transferfunctionX" match nothing and give a plain bound from 0 to
// 1, without reading the element's own attributes: lower='-2' is ignored there.
TEST_F(MorphogenesisTest, TransferFunctionsComeFromTheirFullElementName)
{
    auto bounds = [](double lower, double upper)
    {
        // Captures by copy, because the check runs long after bounds has returned and its
        // parameters are gone.
        return [=](TransferFunctionInterface* f)
        {
            // Serves both real bound elements and unknown tags, since an unknown tag also produces
            // a TransferFunctionBound.
            if (auto* bound = As<TransferFunctionBound>(f))
            {
                EXPECT_EQ(bound->GetLower(), lower);
                EXPECT_EQ(bound->GetUpper(), upper);
            }
        };
    };
    // Numbers out of the ordinary are part of the table. A latch time is cut to a whole number, so
    // 2.9 gives 2 and -0.5 gives 0; 1e300, far beyond any integer type, must still come out
    // positive; a missing one is 1. A velocity step of -0.5 loses its sign, and a missing MaxVel
    // step is 0.
    const TransferCase cases[] = {
        {"<transferfunction_bound lower='-2' upper='3'/>", bounds(-2, 3)},
        {"<transferfunction_bound/>", bounds(0, 1)},
        {"<transferfunction_maxvel stepsize='2'/>", bounds(0, 1)},
        {"<transferfunction_Bound lower='-2'/>", bounds(0, 1)},
        {"<transferfunction_offset offset='0.25'/>",
         [](TransferFunctionInterface* f) { EXPECT_EQ(As<TransferFunctionOffset>(f)->GetOffset(), 0.25); }},
        {"<transferfunction_sine phase='1' amplitude='2' frequency='3'/>",
         [](TransferFunctionInterface* f)
         {
             // Three different values, so that two attributes read into each other's place would
             // show.
             auto* sine = As<TransferFunctionSine>(f);
             EXPECT_EQ(sine->GetPhase(), 1.0);
             EXPECT_EQ(sine->GetAmplitude(), 2.0);
             EXPECT_EQ(sine->GetFrequency(), 3.0);
         }},
        {"<transferfunction_sine/>",
         [](TransferFunctionInterface* f)
         {
             // Amplitude and frequency default to 1, not 0; with an amplitude of 0 the sine would
             // be flat.
             auto* sine = As<TransferFunctionSine>(f);
             EXPECT_EQ(sine->GetAmplitude(), 1.0);
             EXPECT_EQ(sine->GetFrequency(), 1.0);
         }},
        {"<transferfunction_invert/>", [](TransferFunctionInterface* f) { As<TransferFunctionInvert>(f); }},
        {"<transferfunction_MaxVel stepsize='0.5'/>",
         [](TransferFunctionInterface* f) { EXPECT_EQ(As<TransferFunctionMaxVel>(f)->GetStepSize(), 0.5); }},
        {"<transferfunction_MaxVel/>",
         [](TransferFunctionInterface* f) { EXPECT_EQ(As<TransferFunctionMaxVel>(f)->GetStepSize(), 0.0); }},
        {"<transferfunction_velocity stepsize='-0.5'/>", [](TransferFunctionInterface* f)
         { EXPECT_EQ(As<TransferFunctionVelocity>(f)->GetStepSize(), 0.5); }},
        {"<transferfunction_latch latchtime='2.9' always='yes'/>",
         [](TransferFunctionInterface* f) { EXPECT_EQ(As<TransferFunctionLatch>(f)->GetLatchTime(), 2); }},
        {"<transferfunction_latch latchtime='-0.5'/>",
         [](TransferFunctionInterface* f) { EXPECT_EQ(As<TransferFunctionLatch>(f)->GetLatchTime(), 0); }},
        {"<transferfunction_latch latchtime='1e300'/>",
         [](TransferFunctionInterface* f) { EXPECT_GT(As<TransferFunctionLatch>(f)->GetLatchTime(), 0); }},
        {"<transferfunction_latch/>",
         [](TransferFunctionInterface* f) { EXPECT_EQ(As<TransferFunctionLatch>(f)->GetLatchTime(), 1); }},
        {"<transferfunction_map><p x='1' y='5'/><q x='0' y='2'/></transferfunction_map>",
         [](TransferFunctionInterface* f)
         {
             // The points come out sorted by x although the genome lists x 1 first, and the tags p
             // and q play no part.
             EXPECT_EQ(As<TransferFunctionMap>(f)->GetPoints(),
                       (std::vector<TransferFunctionMap::Point>{{0.0, 2.0}, {1.0, 5.0}}));
             // Halfway between (0, 2) and (1, 5) the straight line gives 2 + 0.5 * 3 = 3.5.
             EXPECT_DOUBLE_EQ(f->Evaluate(0.5), 3.5);
         }},
        {"<transferfunction_scale scale='2' offsetin='0.5' offsetout='0.5' cutOff='true'/>",
         [](TransferFunctionInterface* f)
         {
             // The numbers fit (1 - 0.5) * 2 + 0.5 = 1.5.
             EXPECT_DOUBLE_EQ(As<TransferFunctionScale>(f)->Evaluate(1.0), 1.5);
             // The same sum would give -0.5 at an input of 0. With cutOff on, an input below
             // offsetin leaves only offsetout, which is 0.5.
             EXPECT_DOUBLE_EQ(f->Evaluate(0.0), 0.5);
         }},
        {"<transferfunction_spike/>", [](TransferFunctionInterface* f) { As<TransferFunctionSpike>(f); }},
        {"<transferfunctionX/>", bounds(0, 1)},
    };
    myGenome = Parse("<vibbet/>");
    RecordingMorphogenesis morphogenesis(myGenome.get());
    for (const TransferCase& test : cases)
    {
        // The checks are lambdas shared by several rows, so a failure line alone would not tell
        // which element it came from.
        SCOPED_TRACE(test.myElement);
        std::unique_ptr<GenomeNode> element = Parse(test.myElement);
        std::unique_ptr<TransferFunctionInterface> function =
            morphogenesis.MakeTransferFunction(element.get());
        // The check uses the function without looking for null, so the test has to stop here if
        // there is none.
        ASSERT_NE(function, nullptr);
        test.myCheck(function.get());
    }

    // A map point needs both coordinates.
    std::unique_ptr<GenomeNode> broken = Parse("<transferfunction_map><p x='1'/></transferfunction_map>");
    // The message names the point element p rather than the map around it, so the faulty point can
    // be found in a long map.
    EXPECT_EQ(Testing::MessageOf([&] { morphogenesis.MakeTransferFunction(broken.get()); }),
              "Genome, line 1: p: Compulsory attribute y doesn't exist");
}

// Two body solids are grown: b keeps its FakeBody throughout, while the physical part of "bare" is
// taken away and then replaced to reach the error paths.
TEST_F(MorphogenesisTest, AccumulatorFunctionsComeFromTheirFullElementName)
{
    Grow("<vibbet><bodysolid name='b'><n><neuron name='x'><transferfunction/>"
         "<accumulatorfunction_target type='Y_Angle' sensitivity='2' angle_deviance='0.5'/>"
         "</neuron></n></bodysolid><bodysolid name='bare'><n><neuron name='y'><transferfunction/>"
         "<accumulatorfunction_sum/></neuron></n></bodysolid></vibbet>");
    // Makes an accumulator function from a piece of XML as if it stood under the named neuron, so
    // that many elements can be tried on one grown tree.
    auto make = [&](const std::string& xml, const std::string& under)
    {
        GenomeNode* neuron = Named(myGenome.get(), under);
        auto* element = Parse(xml).release();
        // Target and vector functions look upwards for the body solid their neuron lies in, so the
        // element needs its parent before the function is made.
        element->SetParent(neuron);
        return myMorphogenesis->MakeAccumulatorFunction(element);
    };
    // "accumulatorfunction_sum" is the plain sum, never the joints' mid-point sum.
    EXPECT_EQ(TypeOf(make("<accumulatorfunction_sum/>", "x").get()), typeid(AccumulatorFunctionSum));
    EXPECT_EQ(TypeOf(make("<accumulatorfunction_multiply/>", "x").get()),
              typeid(AccumulatorFunctionMultiply));
    // A capital S still ends in the plain sum, whereas a transfer function tag with a wrong
    // capital ends in the default bound.
    EXPECT_EQ(TypeOf(make("<accumulatorfunction_Sum/>", "x").get()), typeid(AccumulatorFunctionSum));

    auto timer = make("<accumulatorfunction_timer/>", "x");
    auto* timed = dynamic_cast<AccumulatorFunctionTimer*>(timer.get());
    ASSERT_NE(timed, nullptr);
    // The element has no attributes, so this is the default interval; the start time is set
    // without being asked for as well.
    EXPECT_EQ(timed->GetTimeInterval(), 0.0005);
    EXPECT_TRUE(timed->HasStartTime());

    auto stepper = make("<accumulatorfunction_stepper starttime='3'/>", "x");
    auto* stepping = dynamic_cast<AccumulatorFunctionStepper*>(stepper.get());
    ASSERT_NE(stepping, nullptr);
    // The variable name has a placeholder when the genome gives none, and "starttime" becomes the
    // stepper's first value.
    EXPECT_EQ(stepping->GetVariableName(), "_Unset");
    EXPECT_EQ(stepping->GetValue(), 3.0);

    auto sawTooth = make("<accumulatorfunction_sawtooth/>", "x");
    ASSERT_NE(dynamic_cast<AccumulatorFunctionSawTooth*>(sawTooth.get()), nullptr);
    EXPECT_TRUE(dynamic_cast<AccumulatorFunctionSawTooth*>(sawTooth.get())->HasStartTime());

    // Target and vector accumulators read the body of their body solid.
    ASSERT_NE(NeuronNamed("x"), nullptr);
    // This one was made by the walk in Grow and not by the helper, which also shows that the
    // physical parts are in place before neurons are made.
    auto* target = dynamic_cast<AccumulatorFunctionTarget*>(NeuronNamed("x")->GetAccumulatorFunction());
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetType(), NeuralAngleType::Y_Angle);
    // directionz is given as 0 because z defaults to 1, as the untyped vector further down shows.
    // directiony is left out and stays 0.
    auto vector = make("<accumulatorfunction_vector type='X_Angle' directionx='1' directionz='0'/>", "x");
    auto* vectored = dynamic_cast<AccumulatorFunctionVector*>(vector.get());
    ASSERT_NE(vectored, nullptr);
    EXPECT_EQ(vectored->GetType(), NeuralAngleType::X_Angle);
    ExpectVector(vectored->GetDirection(), Vector(1, 0, 0), "direction");
    // Nothing so far may have traced an error, so the messages checked below come from the cases
    // that follow.
    EXPECT_EQ(myTraces.On("error"), "");
    // Angle type names depend on capitals too: "x_angle" is not X_Angle and gives None instead of
    // an error.
    auto untyped = make("<accumulatorfunction_vector type='x_angle'/>", "x");
    EXPECT_EQ(dynamic_cast<AccumulatorFunctionVector*>(untyped.get())->GetType(), NeuralAngleType::None);
    ExpectVector(dynamic_cast<AccumulatorFunctionVector*>(untyped.get())->GetDirection(), Vector(0, 0, 1),
                 "default direction");

    // Without a physical part a vector traces it and a target refuses; a part that is no body
    // is traced by both.
    Named(myGenome.get(), "bare")->myPhysical.Reset();
    make("<accumulatorfunction_vector/>", "y");
    EXPECT_TRUE(myTraces.Has("the bodypart that this neuron belongs to doesn't have a physical"));
    // The helper must throw here, where the vector function above only traced: a target has
    // nothing to aim without a body solid's physical part.
    EXPECT_NE(Testing::MessageOf([&] { make("<accumulatorfunction_target/>", "y"); })
                  .find("accumulatorfunction_target: it aims the body of the bodysolid its neuron lies in"),
              std::string::npos);
    Named(myGenome.get(), "bare")->myPhysical = GCPtr<GCObject>(new NotABody);
    make("<accumulatorfunction_target/>", "y");
    make("<accumulatorfunction_vector/>", "y");
    // One line from the target and one from the vector. The earlier trace for a missing part has a
    // different ending and is not counted.
    EXPECT_EQ(myTraces.Count("the bodypart that this neuron belongs to doesn't seem to exist"), 2);
}

// Five neuron elements give two neurons. Two lack one of their functions, and "too high" stands
// directly under the body solid, whereas neurons are taken from an element in between, here x.
TEST_F(MorphogenesisTest, NeuronsTakeTheirSettingsAndGoIntoTheirBodySolidsBag)
{
    Grow("<vibbet><bodysolid name='b'><x>"
         "<neuron><transferfunction/><accumulatorfunction_sum/></neuron>"
         "<neuron name='set' bound='no' monitor='yes' threshold='0.5' offset='0.25' group='legs'>"
         "<accumulatorfunction_sum/><transferfunction_invert/><transferfunction_bound/></neuron>"
         "<neuron name='no transfer'><accumulatorfunction_sum/></neuron>"
         "<neuron name='no accumulator'><transferfunction_bound/></neuron>"
         "</x><neuron name='too high'><transferfunction/><accumulatorfunction_sum/></neuron>"
         "</bodysolid></vibbet>");
    GCPtr<NeuralBag> bag = BagOf(Named(myGenome.get(), "b"));
    // The bag is the proof that the other three were dropped, since it would hold them if they had
    // been made.
    ASSERT_EQ(bag->GetNumNeurons(), 2);

    // The first neuron has no attributes at all, so the values checked here are the defaults.
    const Neuron* plain = bag->GetNeurons()[0];
    EXPECT_EQ(plain->GetName(), "unnamed");
    EXPECT_TRUE(plain->IsBound());
    EXPECT_FALSE(plain->IsMonitored());
    EXPECT_EQ(plain->GetThreshold(), 0.0);
    EXPECT_EQ(plain->GetOffset(), 0.0);
    EXPECT_EQ(plain->GetGroupName(), "General");
    // An empty transferfunction element counts as having one and gives the default bound, so this
    // neuron is kept.
    auto* bound = dynamic_cast<TransferFunctionBound*>(plain->GetTransferFunction());
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(bound->GetUpper(), 1.0);

    const Neuron* set = NeuronNamed("set");
    ASSERT_EQ(set, bag->GetNeurons()[1]);
    EXPECT_FALSE(set->IsBound());
    EXPECT_TRUE(set->IsMonitored());
    EXPECT_EQ(set->GetThreshold(), 0.5);
    EXPECT_EQ(set->GetOffset(), 0.25);
    EXPECT_EQ(set->GetGroupName(), "legs");
    // A group of its own gets an id other than 0.
    EXPECT_NE(set->GetGroupId(), 0);
    // The element lists an invert and then a bound; the first transfer function is the one used.
    EXPECT_EQ(TypeOf(set->GetTransferFunction()), typeid(TransferFunctionInvert));

    // A refused element stays in the tree with a null neuron, so later code that goes by elements
    // has to check for it.
    EXPECT_EQ(NeuronNamed("no transfer"), nullptr);
    EXPECT_EQ(NeuronNamed("too high"), nullptr);
    // The messages must reach both trace channels, so the same pieces are looked for in each.
    for (const char* channel : {"release", "error"})
    {
        std::string lines = myTraces.On(channel);
        // Each names where the neuron stands in the genome.
        EXPECT_NE(lines.find("NeuralMorphogenesis::MakeNeuron: On neuron no transfer you didn't specify a "
                             "TransferFunction! (Genome, line 1: neuron \"no transfer\")\n"),
                  std::string::npos)
            << channel;
        EXPECT_NE(
            lines.find("on Neuron no accumulator you didn't specify a AccumulatorFunction! (Genome, line 1: "
                       "neuron \"no accumulator\")\n"),
            std::string::npos)
            << channel;
    }
}

// Body solids are nested as top, mid, top and leaf. The inner "top" holds inner, d and a, and
// repeats the outer name so that a search by name has to go past the nearest match. Connections
// that cannot be made are traced and skipped, and the neuron itself stays.
TEST_F(MorphogenesisTest, AxonsAndDendritesWireNeuronsFoundInTheBagsTheyName)
{
    // A neuron needs both functions to be made at all, so each one built here carries this pair.
    const char* neuron = "<transferfunction_invert/><accumulatorfunction_sum/>";
    auto make = [&](const std::string& name, const std::string& connections)
    { return "<neuron name='" + name + "'>" + neuron + connections + "</neuron>"; };
    Grow("<vibbet><bodysolid name='top'><x>" + make("t", "") + "</x><bodysolid name='mid'><x>" +
         make("m", "") + "</x><bodysolid name='top'><x>" + make("inner", "") +
         make("d", "<dendrite weight='2'><source_explicit source_name='inner'/>"
                   "<ancestor source_body='top' source_name='t'/></dendrite>"
                   "<dendrite><ancestor source_body='mid' source_name='nobody'/></dendrite>"
                   "<dendrite><source_explicit source_name='absent'/></dendrite>") +
         make("a", "<axon destination='m' destination_body='mid'/><axon destination='inner'/>"
                   "<axon destination='inner' destination_body='nothing' weight='0.5'/>"
                   "<axon><ancestor destination_body='top' destination_name='t'/></axon>"
                   "<axon destination='absent'/><axon/>") +
         "</x><bodysolid name='leaf'><x>" + make("l", "") +
         "</x></bodysolid></bodysolid></bodysolid></bodysolid></vibbet>");

    // The dendrite element's two sources: the explicit one in its own bag, and "t" in the
    // nearest "top" ancestor that holds it (the own body solid is also named "top").
    EXPECT_EQ(Connections(NeuronNamed("d")), "inner*2 t*2 ");
    // "nobody" is looked for in the bag of mid and "absent" in the neuron's own. Neither adds a
    // connection, which is why d ends up with just two.
    EXPECT_TRUE(myTraces.Has("Dendrite from Neuron d didn't manage to find neuron nobody"));
    EXPECT_TRUE(myTraces.Has("Dendrite from Neuron d didn't manage to find neuron absent"));
    // Traced although d is connected to t in the end: the own body solid is named "top" as well
    // and is tried first, and the search then climbs on to the outer one.
    EXPECT_TRUE(myTraces.Has("Dendrite from Neuron d didn't manage to find neuron t"));
    // Each says where the connection stands and what the bag it looked in holds.
    EXPECT_TRUE(myTraces.Has("Dendrite from Neuron d didn't manage to find neuron absent (Genome, line 1: "
                             "dendrite); bodysolid \"top\" holds the neurons inner, d, a\n"));

    // Axons: "mid" is no child of the own body solid, so "m" is looked for in the own bag.
    EXPECT_EQ(Connections(NeuronNamed("inner")), "a*1 a*0.5 ");
    // Reached by climbing, with the default weight of 1. For inner, the second axon names a body
    // that does not exist, falls back to the own bag and so connects a second time with weight
    // 0.5.
    EXPECT_EQ(Connections(NeuronNamed("t")), "a*1 ");
    // There is a neuron m, but it lies in mid, above the own body solid. An axon's
    // destination_body looks only downwards, and the fallback to the own bag does not find m
    // either.
    EXPECT_EQ(Connections(NeuronNamed("m")), "");
    EXPECT_TRUE(myTraces.Has("Axon from a didn't manage to find neuron m"));
    EXPECT_TRUE(myTraces.Has("Axon from a didn't manage to find neuron absent"));
    // The axon without attributes searches for this default text as a neuron name, so it ends in
    // the ordinary message for a neuron that is not found.
    EXPECT_TRUE(myTraces.Has("Axon from a didn't manage to find neuron Oops no destination"));
    // As with the dendrite, the own "top" is tried and reported before the outer one gives the
    // connection.
    EXPECT_TRUE(myTraces.Has("Axon from Neuron a didn't manage to find neuron t"));
    // A destination_body that names no element is told of, with the body solids there are.
    EXPECT_TRUE(
        myTraces.Has("Axon of neuron a: destination_body \"mid\" names no element in bodysolid \"top\" "
                     "(its bodysolids: leaf); it looks in its own bodysolid"));

    // An axon to a child body solid's bag, named by that child's "name".
    Grow("<vibbet><bodysolid name='p'><x>" + make("from", "<axon destination='to' destination_body='c'/>") +
         "</x><bodysolid name='c'><x>" + make("to", "") + "</x></bodysolid></bodysolid></vibbet>");
    // The target stands after the axon in the genome, so it must already exist by the time axons
    // are wired.
    EXPECT_EQ(Connections(NeuronNamed("to")), "from*1 ");

    // A climbed body solid must be named.
    EXPECT_EQ(Testing::MessageOf(
                  [&]
                  {
                      // The search compares names on its way up and starts at the own body solid.
                      // That one has no name, so the walk ends there, before it matters that no
                      // body solid is called b.
                      Grow("<vibbet><bodysolid><x>" +
                           make("n", "<dendrite><ancestor source_body='b' source_name='n'/></dendrite>") +
                           "</x></bodysolid></vibbet>");
                  }),
              "Genome, line 1: bodysolid: Compulsory attribute name doesn't exist");
}
} // namespace
