// A creature grown from the default content's four-legged genome in a world: its bodies and
// joints in the segments, its brain driving the joints, resting on the ground, grown again.
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/Connector.h"
#include "KarmaTestClasses.h"
#include "KarmaWorldTest.h"
#include "Support/TestSupport.h"
#include "Vozeru/Components/GenomePart.h"
#include "Vozeru/Components/KarmaCallbacks.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/Components/RWVisualComponent.h"
#include "Vozeru/ContainerAgent/Segment.h"

#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using KarmaTesting::KarmaWorldTest;

namespace
{
std::string QuadrupedGenome()
{
    std::ifstream file(WENDAX_SOURCE_DIR "/Content/Agents/World/Evo/quadruped.xml");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The angle in degrees between two unit rotations.
double AngleBetween(const Quatn& a, const Quatn& b)
{
    double dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / 3.14159265358979;
}

class GenomeExpression : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        Define("Ground", KarmaTesting::kGround);
        WritePlain("Agents/World/Test/quadruped.xml", QuadrupedGenome());
        StartWorld();
        myGround = Make("Ground");
        Run(myGround, "Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(40, 2, 40))");
        myCreature = Make("Tester");
        Run(myCreature, "Genome.Load(Agent.GetPath() .. 'quadruped.xml')\n"
                        "Genome.Express(V(0, 1.2, 0), Q(), V(1, 1, 1), 0, 'Textures')");
    }

    template <class P>
    GCPtr<P> SegmentPart(const std::string& name, int slot)
    {
        GCPtr<Segment> segment;
        GCPtr<P> part;
        if (GetSegmentByName(myCreature, name, segment))
            segment->GetPart(slot, part);
        return part;
    }

    GCPtr<Body> BodyIn(const std::string& name) { return SegmentPart<Body>(name, KarmaComponent::ourPartId); }

    GCPtr<ContainerAgent> myGround;
    GCPtr<ContainerAgent> myCreature;
};

TEST_F(GenomeExpression, EveryBodySolidBecomesABodyWithAVisualAndEveryJointACardan)
{
    ASSERT_EQ(myTraces.Errors(), "");
    const char* const bodies[] = {"root_segment", "genome_segment1", "genome_segment3", "genome_segment5",
                                  "genome_segment7"};
    const char* const joints[] = {"genome_segment2", "genome_segment4", "genome_segment6", "genome_segment8"};
    for (const char* name : bodies)
    {
        GCPtr<Body> body = BodyIn(name);
        ASSERT_TRUE(body.IsValid()) << name;
        EXPECT_TRUE(body->IsDynamic()) << name;
        EXPECT_TRUE(SegmentPart<Visual>(name, RWVisualComponent::ourPartId).IsValid()) << name;
    }
    for (const char* name : joints)
    {
        GCPtr<Cardan> cardan = SegmentPart<Cardan>(name, KarmaComponent::ourPartId);
        ASSERT_TRUE(cardan.IsValid()) << name;
        EXPECT_NE(cardan->myDriveConstraint, nullptr) << name;
        EXPECT_EQ(cardan->myParent.Get(), BodyIn("root_segment").Get()) << name;
    }
    EXPECT_EQ(BodyIn("genome_segment9").IsValid(), false);
    // The legs hang below the torso, the front pair toward its +z end, the left pair toward +x.
    Vector torso = BodyIn("root_segment")->GetPosition();
    Vector frontLeft = BodyIn("genome_segment1")->GetPosition();
    EXPECT_LT(frontLeft.y, torso.y - 0.2f);
    EXPECT_GT(frontLeft.z, torso.z + 0.3f);
    EXPECT_GT(frontLeft.x, torso.x + 0.2f);
    // Every leg keeps a pose relative to the torso through its cardan, which the script can ask.
    EXPECT_EQ(Number(myCreature, "Karma.GetConnectorBodies(Segment.GetId('genome_segment2'))"),
              Number(myCreature, "Segment.GetId('root_segment')"));
}

TEST_F(GenomeExpression, TheBrainSwingsTheLegsWhileTheCreatureStandsOnTheGround)
{
    GCPtr<Body> torso = BodyIn("root_segment");
    GCPtr<Body> leg = BodyIn("genome_segment1");
    Step(200);
    // Relative turn of the leg against the torso, sampled over two seconds.
    double least = 360.0;
    double most = 0.0;
    double lowest = 100.0;
    double highest = -100.0;
    for (int sample = 0; sample < 40; sample++)
    {
        Step(10);
        Quatn t = torso->GetRotation();
        Quatn l = leg->GetRotation();
        double angle = AngleBetween(t, l);
        least = std::min(least, angle);
        most = std::max(most, angle);
        lowest = std::min(lowest, static_cast<double>(torso->GetPosition().y));
        highest = std::max(highest, static_cast<double>(torso->GetPosition().y));
    }
    EXPECT_GT(most - least, 15.0) << "the joints move";
    EXPECT_GT(lowest, 0.2) << "the torso stays above the ground";
    EXPECT_LT(highest, 1.5) << "and does not fly off";
    // The legs carry the torso: it has come down from where it was grown and rests on them.
    EXPECT_LT(highest, 1.2);
    EXPECT_EQ(myTraces.Errors(), "");
}

TEST_F(GenomeExpression, ReExpressionGrowsASubtreeAgainInItsSegments)
{
    GCPtr<Body> oldLeg = BodyIn("genome_segment3");
    GCPtr<Cardan> oldJoint = SegmentPart<Cardan>("genome_segment4", KarmaComponent::ourPartId);
    GCPtr<Body> torso = BodyIn("root_segment");
    Step(20);
    Run(myCreature, "Genome.ReExpress(3, 0)");
    EXPECT_FALSE(oldLeg.IsValid()) << "the old leg is replaced";
    EXPECT_FALSE(oldJoint.IsValid());
    GCPtr<Body> newLeg = BodyIn("genome_segment3");
    GCPtr<Cardan> newJoint = SegmentPart<Cardan>("genome_segment4", KarmaComponent::ourPartId);
    ASSERT_TRUE(newLeg.IsValid());
    ASSERT_TRUE(newJoint.IsValid());
    EXPECT_EQ(newJoint->myParent.Get(), torso.Get());
    EXPECT_EQ(newJoint->myChild.Get(), newLeg.Get());
    EXPECT_TRUE(BodyIn("genome_segment1").IsValid()) << "the other legs stay";

    // Growing from the root again replaces every body.
    GCPtr<Body> frontLeft = BodyIn("genome_segment1");
    Run(myCreature, "Genome.ReExpress(0, 0)");
    EXPECT_FALSE(torso.IsValid());
    EXPECT_FALSE(frontLeft.IsValid());
    EXPECT_TRUE(BodyIn("root_segment").IsValid());
    EXPECT_TRUE(BodyIn("genome_segment7").IsValid());
    Step(100);
    EXPECT_EQ(myTraces.Errors(), "");
}
} // namespace

namespace
{
// A fixed base carrying an intrusion sensor below it, tagged to hear of the ground, and an arm
// on a hinge.
const char kSensorGenome[] =
    "<vibbet><bodysolid name='base' scalex='1' scaley='0.5' scalez='1' movable='false'>"
    "<intrusionsensor name='feeler' radius='0.3' theta='90'>"
    "<Attributes><Attribute name='Ground'/></Attributes></intrusionsensor>"
    "<bodysolid name='arm' scalex='0.2' scaley='0.2' scalez='1'>"
    "<hingeconnector y_minangle='-40' y_maxangle='40'/></bodysolid>"
    "</bodysolid></vibbet>";

class GenomeSensors : public KarmaWorldTest
{
protected:
    void SetUp() override
    {
        KarmaWorldTest::SetUp();
        Define("Tester", KarmaTesting::kTester);
        Define("Ground", KarmaTesting::kGround);
        StartWorld();
        myGround = Make("Ground");
        Run(myGround, "floor = Karma.CreateBody('floor', 1, false, V(0, -1, 0), Q(), V(40, 2, 40))");
        myCreature = Make("Tester");
        Run(myCreature, std::string("Genome.LoadString(\"") + kSensorGenome +
                            "\")\n"
                            "Genome.Express(V(0, 0.6, 0), Q(), "
                            "V(1, 1, 1), 0, 'Textures')");
    }

    template <class P>
    GCPtr<P> PartIn(const std::string& name)
    {
        GCPtr<Segment> segment;
        GCPtr<P> part;
        if (GetSegmentByName(myCreature, name, segment))
            segment->GetPart(KarmaComponent::ourPartId, part);
        return part;
    }

    GCPtr<ContainerAgent> myGround;
    GCPtr<ContainerAgent> myCreature;
};

// The sensor takes two segments (its body, then its rod) and the hinge the one after the arm;
// the sensor's neuron reads 1 while the sensor lies in the ground and 0 once it is clear.
TEST_F(GenomeSensors, AnIntrusionSensorFeedsItsNeuronAndAHingeJoinsItsArm)
{
    ASSERT_EQ(myTraces.Errors(), "");
    GCPtr<Body> sensor = PartIn<Body>("genome_segment1");
    ASSERT_TRUE(sensor.IsValid());
    EXPECT_FALSE(sensor->IsSolid());
    EXPECT_NEAR(sensor->GetMass(), 0.01f, 1e-6f);
    GCPtr<Rod> rod = PartIn<Rod>("genome_segment2");
    ASSERT_TRUE(rod.IsValid());
    EXPECT_EQ(rod->myParent.Get(), sensor.Get());
    EXPECT_EQ(rod->myChild.Get(), PartIn<Body>("root_segment").Get());
    Karma::ContactCallback* callback = Karma::ContactCallback::Find(*sensor);
    ASSERT_NE(callback, nullptr);
    EXPECT_TRUE(callback->myAttributes.Contains("Ground"));
    GCPtr<Hinge> hinge = PartIn<Hinge>("genome_segment4");
    ASSERT_TRUE(hinge.IsValid());
    EXPECT_EQ(hinge->myChild.Get(), PartIn<Body>("genome_segment3").Get());

    Step(20);
    EXPECT_EQ(Number(myCreature, "Neural.GetNeuronOutput('root_segment', 'feeler')"), 1.0);
    EXPECT_GT(Number(myCreature, "intrusions"), 0.0) << "the sensor's segment reports the intrusion";
    Run(myGround, "Karma.SetPosition(floor, V(0, -9, 0))");
    Step(20);
    EXPECT_EQ(Number(myCreature, "Neural.GetNeuronOutput('root_segment', 'feeler')"), 0.0);
    EXPECT_EQ(myTraces.Errors(), "");
}
} // namespace
