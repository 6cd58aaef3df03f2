/*
 * Runs the physics of a world: it wires contact handlers between material pairs, advances the kit
 * in sub-steps and keeps the registries of what takes part. Step updates the auto bodies, then the
 * fixed paths, then the kit, and finally gathers debug lines and averages the cost. During the
 * kit's sub-steps the pair handlers pass contacts to the contact objects, whose callbacks run when
 * ProcessCallbacks is called. The registries can change while objects are being updated or
 * deleted, which is why the loops that call into them work on copies or recheck their bounds.
 */
#include "Core/KarmaSimulator/KarmaSimulator.h"

#include "Core/Foundation/Clock.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/ErrorDialog.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/KarmaSimulator/Body.h"
#include "Core/KarmaSimulator/ContactObject.h"
#include "Core/KarmaSimulator/FixedPath.h"
#include "Core/KarmaSimulator/HeightField.h"

#include <algorithm>
#include <cmath>

KarmaSimulator* KarmaSimulator::ourCurrent = nullptr;

namespace
{
constexpr double kDefaultWorldStepSize = 0.01;
// Sub-steps of one world step at most, so that a huge step cannot hang the world.
constexpr double kMaxSubSteps = 100000.0;
// A remainder below this share of the sub-step is the rounding of the world's clock.
constexpr double kNegligibleStepFraction = 1e-6;
// Has to match the length of myStepRatios, and the factor 0.1 that turns their sum into an average
// in Step.
constexpr int kRatioCount = 10;

// The collection is never deleted, so the static references in the handlers below stay valid until
// the process ends. Each handler builds its own on its first message.
const AttributeCollection& Channels(std::initializer_list<const char*> names)
{
    auto* channels = new AttributeCollection;
    for (const char* name : names)
        channels->Add(name);
    return *channels;
}

void KitInfoHandler(const char* text)
{
    static const AttributeCollection& ourChannels = Channels({"engine", "karma"});
    // The kit's text is passed as an argument, not as the format, so a percent sign in it is
    // printed as it stands.
    Trace(ourChannels, "%s\n", text);
}

void KitWarningHandler(const char* text)
{
    static const AttributeCollection& ourChannels = Channels({"engine", "warning", "karma"});
    Trace(ourChannels, "%s\n", text);
}

void KitErrorHandler(const char* text)
{
    static const AttributeCollection& ourChannels = Channels({"engine", "error", "karma"});
    Trace(ourChannels, "%s\n", text);
}

void KitDebugHandler(const char* text)
{
    static const AttributeCollection& ourChannels = Channels({"engine", "debug", "karma"});
    Trace(ourChannels, "%s\n", text);
}

// The cast is unchecked: a model's user data has to be a ContactObject or null. The pair handlers
// test for null before using the result.
ContactObject* ObjectOf(const Physics::Model& model)
{
    return static_cast<ContactObject*>(model.GetUserData());
}

// Values are narrowed to float before printing, so the trace shows them in single precision.
void TraceBounds(const char* name, const Physics::Model& model)
{
    Physics::Vec3 low;
    Physics::Vec3 high;
    model.GetBounds(low, high);
    TraceRelease(
        "%s %f, %f, %f   %f, %f, %f\n", name, static_cast<double>(static_cast<float>(low.x)),
        static_cast<double>(static_cast<float>(low.y)), static_cast<double>(static_cast<float>(low.z)),
        static_cast<double>(static_cast<float>(high.x)), static_cast<double>(static_cast<float>(high.y)),
        static_cast<double>(static_cast<float>(high.z)));
}
} // namespace

// Both objects of a solid pair hear of it, and the kit resolves it.
class KarmaSimulator::ContactPair : public Physics::PairHandler
{
public:
    bool OnContact(Physics::Model& first, Physics::Model& second, const Physics::Contact* contacts,
                   int count) override
    {
        ContactObject* a = ObjectOf(first);
        ContactObject* b = ObjectOf(second);
        // A model without an object still collides; there is just nobody to tell.
        if (!a || !b)
            return true;
        // Most parts of a creature have nobody listening.
        if (!a->myContactCallbacks.empty())
            a->NotifyContact(GCPtr<ContactObject>(b), contacts, count);
        if (!b->myContactCallbacks.empty())
            b->NotifyContact(GCPtr<ContactObject>(a), contacts, count);
        return true;
    }
};

// Only the intrusion object hears of the other, and the two pass through each other.
class KarmaSimulator::IntrusionPair : public Physics::PairHandler
{
public:
    explicit IntrusionPair(KarmaSimulator& simulator) : mySimulator(simulator) {}

    bool OnContact(Physics::Model& first, Physics::Model& second, const Physics::Contact* contacts,
                   int count) override
    {
        int intrusion = mySimulator.myIntrusionMaterial;
        // Two intrusion objects neither notify each other nor collide.
        if (first.GetMaterial() == intrusion && second.GetMaterial() == intrusion)
            return false;
        ContactObject* a = ObjectOf(first);
        ContactObject* b = ObjectOf(second);
        if (!a || !b)
            return false;
        // This handler is installed only for pairs that include the intrusion material, so if the
        // first model lacks it, the second has it and b is the listener.
        if (first.GetMaterial() != intrusion)
            b->NotifyContact(GCPtr<ContactObject>(a), contacts, count);
        else
            a->NotifyContact(GCPtr<ContactObject>(b), contacts, count);
        return false;
    }

private:
    KarmaSimulator& mySimulator;
};

KarmaSimulator::KarmaSimulator()
{
    // Set before the universe is made, so that messages from its creation already reach the trace.
    Physics::Universe::SetMessageHandlers(&KitInfoHandler, &KitWarningHandler, &KitErrorHandler,
                                          &KitDebugHandler);
    myUniverse = std::make_unique<Physics::Universe>();
    myContactPair = std::make_unique<ContactPair>();
    myIntrusionPair = std::make_unique<IntrusionPair>(*this);

    // Created without RegisterMaterial and so absent from myMaterials; the loop that gives a new
    // material solid contacts with the earlier ones therefore passes it by.
    myIntrusionMaterial = myUniverse->CreateMaterial();
    myUniverse->SetPairHandler(myIntrusionMaterial, myIntrusionMaterial, nullptr);
    myStaticMaterial = myUniverse->CreateMaterial();
    RegisterMaterial(myStaticMaterial, true, true, nullptr);
    // Has to follow the registration, which installs the solid handler for a material against
    // itself. Static objects then ignore one another but still meet the other materials.
    myUniverse->SetPairHandler(myStaticMaterial, myStaticMaterial, nullptr);
    RegisterMaterial(0, true, true, nullptr);
    SetParameters(0, 0, nullptr);

    myUniverse->SetGravity(Physics::Vec3{0.0, -9.81, 0.0});
    // The kit has no length or mass scales of its own; the settings are read and kept at 1.
    Config::GetValue<double>("Physics_Sim_LengthScale", 1.0);
    Config::GetValue<double>("Physics_Sim_MassScale", 1.0);

    myLastStepRatio = 0.0;
    std::fill(std::begin(myStepRatios), std::end(myStepRatios), 0.0);
    // This first step counts towards the simulated time, which is therefore set back to zero
    // afterwards.
    Step(static_cast<double>(0.1f));
    mySimulatedTime = 0.0;
}

KarmaSimulator::~KarmaSimulator()
{
    if (ourCurrent == this)
        ourCurrent = nullptr;
    // Works on a copy, because deleting an object can take it out of myObjects and invalidate an
    // iterator there. The validity test covers objects that went along with one deleted earlier in
    // the loop.
    std::vector<GCPtr<PhysicsObject>> objects(myObjects.begin(), myObjects.end());
    for (GCPtr<PhysicsObject>& object : objects)
    {
        if (object.IsValid())
            object.DeleteObject();
    }
    myAutoBodies.clear();
    objects.clear();
    // Released by hand while the pair handlers it points to still exist. Left to the member order,
    // the handlers would be destroyed first, since they are declared after the universe.
    myUniverse.reset();
    myFixedPaths.clear();
    myObjects.clear();
    myMaterials.clear();
    myLines.clear();
}

// Failures in the auto bodies and in the kit are caught separately, so an exception is reported
// here and does not reach the caller. The step ratio is recorded in either case.
void KarmaSimulator::Step(double dt)
{
    mySimulatedTime += dt;
    myPhysicsLines = GetConfigBool("physics_lines", false);
    myLines.clear();

    try
    {
        // The count is taken once, so bodies added during an update wait for the next step; the
        // second bound keeps the index valid when an update removes bodies.
        std::size_t count = myAutoBodies.size();
        for (std::size_t i = 0; i < count && i < myAutoBodies.size(); i++)
        {
            // A copy of the pointer, not a reference: the update may add a body and move the
            // vector's storage.
            GCPtr<Body> body = myAutoBodies[i];
            body->AutoUpdate();
        }
    }
    catch (const std::exception& error)
    {
        ReportFatalError("Exception caught in physics auto boidies: \n%s", error.what());
    }
    catch (...)
    {
        ReportFatalError("Unknown Error: Updating physics auto bodies");
    }

    try
    {
        double t0 = GetHighResolutionTime();
        // Iterates over a copy, so that an update which changes myFixedPaths cannot invalidate the
        // iteration.
        std::vector<FixedPath*> paths(myFixedPaths.begin(), myFixedPaths.end());
        for (FixedPath* path : paths)
            path->Update(static_cast<float>(dt));
        myUniverse->StartFrame();
        double h = Config::GetValue<double>("worldStepSize", kDefaultWorldStepSize);
        // The test is negated so that NaN fails it too. Zero, negative or infinite settings also
        // fall back to the default, which keeps the division below meaningful.
        if (!(h > 0.0) || !std::isfinite(h))
            h = kDefaultWorldStepSize;
        // Whole sub-steps come first and the rest follows as one shorter step: a dt of 0.025 with
        // h 0.01 gives 2 sub-steps and a remainder of 0.005.
        double steps = std::trunc(dt / h);
        if (!std::isfinite(steps))
            steps = 0.0;
        // A negative dt gives no sub-steps, and its negative remainder fails the test below, so
        // the kit stands still. The upper bound also keeps the cast to int in range.
        steps = std::clamp(steps, 0.0, kMaxSubSteps);
        double done = 0.0;
        for (int i = 0; i < static_cast<int>(steps); i++)
        {
            myUniverse->Step(static_cast<float>(h));
            done += h;
        }
        // A world step that is a whole number of sub-steps but for the rounding of the world's
        // clock leaves a remainder of some 1e-17 s. Stepping the kit by it would cost a whole
        // step and, with the constraint corrections divided by it, fling the bodies.
        double remainder = dt - done;
        // With h at 0.01 the limit is 1e-8 s. The constructor's 0.1f is about 0.1000000015 as a
        // double, so after 10 sub-steps some 1.5e-9 s is left and dropped.
        if (remainder > h * kNegligibleStepFraction)
            myUniverse->Step(static_cast<float>(remainder));
        myUniverse->EndFrame();
        // Drawn after the frame ends, so the lines use the bounds that the bodies have after this
        // step.
        if (myPhysicsLines)
            AddHeightFieldLines();
        double t1 = GetHighResolutionTime();
        // Real seconds spent per simulated second: 2 ms of work for a dt of 0.01 gives 0.2. When
        // dt is zero the previous ratio stands and is recorded again.
        if (dt > 0.0)
            myLastStepRatio = (t1 - t0) / dt;
    }
    catch (...)
    {
        std::string message =
            GetConfigString("unknown_physics_error_message", "Unknown Error: Updating physics universe");
        ReportFatalError("%s", message.c_str());
    }

    // A ring of the last ten ratios; the index moves before the write, so it marks the newest
    // entry. Unfilled entries count as zero, so a lone ratio of 0.5 is published as 0.05.
    myStepRatioIndex++;
    if (myStepRatioIndex >= kRatioCount)
        myStepRatioIndex = 0;
    myStepRatios[myStepRatioIndex] = myLastStepRatio;
    double sum = 0.0;
    for (double ratio : myStepRatios)
        sum += ratio;
    if (Config::ourCurrentInterface)
        Config::SetValue<double>("PhysicsRatio", sum * 0.1);
}

// The library's height field asks for no triangles, so the lines its query would draw are
// worked out here from the bounds of every body whose bounds meet the field's.
void KarmaSimulator::AddHeightFieldLines()
{
    for (const GCPtr<PhysicsObject>& object : myObjects)
    {
        auto* field = dynamic_cast<HeightField*>(object.Get());
        // A field with a single row or column of vertices has no model and so no bounds to
        // compare.
        if (!field || !field->myModel)
            continue;
        Physics::Vec3 fieldLow;
        Physics::Vec3 fieldHigh;
        field->myModel->GetBounds(fieldLow, fieldHigh);
        for (const GCPtr<Body>& body : myAutoBodies)
        {
            if (!body.IsValid() || !body->myModel || !body->myModel->IsDynamic())
                continue;
            Physics::Vec3 low;
            Physics::Vec3 high;
            body->myModel->GetBounds(low, high);
            // The boxes are apart if they are separated along at least one axis; boxes that just
            // touch still count as meeting.
            if (low.x > fieldHigh.x || high.x < fieldLow.x || low.y > fieldHigh.y || high.y < fieldLow.y ||
                low.z > fieldHigh.z || high.z < fieldLow.z)
                continue;
            Vector centre(static_cast<float>(0.5 * (low.x + high.x)),
                          static_cast<float>(0.5 * (low.y + high.y)),
                          static_cast<float>(0.5 * (low.z + high.z)));
            double dx = high.x - low.x;
            double dy = high.y - low.y;
            double dz = high.z - low.z;
            // Half the box's diagonal is the radius of the sphere around it: a box of 2 by 3 by 6
            // has a diagonal of 7, so 3.5.
            field->AddQueryLines(centre, static_cast<float>(0.5 * std::sqrt(dx * dx + dy * dy + dz * dz)),
                                 myLines);
        }
    }
}

void KarmaSimulator::ProcessCallbacks()
{
    // A copy, since callbacks make and delete objects; those made now wait for the next round.
    // A round inside a callback's round takes a copy of its own.
    std::vector<GCPtr<PhysicsObject>> objects;
    // Takes over the storage kept from the last round and leaves the member empty, so a nested
    // round starts with its own vector and cannot overwrite this one.
    objects.swap(myCallbackRound);
    objects.assign(myCallbackObjects.begin(), myCallbackObjects.end());
    for (GCPtr<PhysicsObject>& object : objects)
    {
        // An object deleted by an earlier callback of this round is still in the copy and has to
        // be skipped.
        if (object.IsValid())
            object->DoCallbacks();
    }
    // Clearing drops the references but keeps the capacity; the larger buffer is then kept for the
    // next round, whichever round it came from.
    objects.clear();
    if (objects.capacity() > myCallbackRound.capacity())
        objects.swap(myCallbackRound);
}

double KarmaSimulator::GetProfileTime(const std::string& section) const
{
    // Scales the kit's milliseconds to seconds: 4 becomes 0.004.
    return myUniverse->GetSectionTime(section) * 0.001;
}

void KarmaSimulator::AddPhysicsObject(const GCPtr<PhysicsObject>& object)
{
    myObjects.push_back(object);
}

// Takes out the first matching entry and keeps the order of the rest. Adding does not check for
// duplicates, so an object added twice has to be removed twice; an unknown object is ignored.
void KarmaSimulator::RemovePhysicsObject(const GCPtr<PhysicsObject>& object)
{
    auto found = std::find_if(myObjects.begin(), myObjects.end(),
                              [&](const GCPtr<PhysicsObject>& entry) { return entry == object; });
    if (found != myObjects.end())
        myObjects.erase(found);
}

void KarmaSimulator::AddCallbackObject(const GCPtr<PhysicsObject>& object)
{
    myCallbackObjects.push_back(object);
}

void KarmaSimulator::RemoveCallbackObject(const GCPtr<PhysicsObject>& object)
{
    auto found = std::find(myCallbackObjects.begin(), myCallbackObjects.end(), object);
    if (found != myCallbackObjects.end())
        myCallbackObjects.erase(found);
}

void KarmaSimulator::AddAutoBody(const GCPtr<Body>& body)
{
    myAutoBodies.push_back(body);
}

void KarmaSimulator::RemoveAutoBody(const GCPtr<Body>& body)
{
    // May run from inside a body's AutoUpdate; the loop in Step rechecks the vector's size for
    // that reason.
    auto found = std::find_if(myAutoBodies.begin(), myAutoBodies.end(),
                              [&](const GCPtr<Body>& entry) { return entry == body; });
    if (found != myAutoBodies.end())
        myAutoBodies.erase(found);
}

// The simulator holds a bare pointer and does not own the path. It has to be removed before it is
// destroyed, since Step calls Update through it.
void KarmaSimulator::AddFixedPath(FixedPath* path)
{
    myFixedPaths.push_back(path);
}

void KarmaSimulator::RemoveFixedPath(FixedPath* path)
{
    myFixedPaths.remove(path);
}

void KarmaSimulator::SetGravity(const Vector& gravity)
{
    myUniverse->SetGravity(Physics::Vec3{gravity.x, gravity.y, gravity.z});
}

Vector KarmaSimulator::GetGravity() const
{
    Physics::Vec3 g = myUniverse->GetGravity();
    return Vector(static_cast<float>(g.x), static_cast<float>(g.y), static_cast<float>(g.z));
}

void KarmaSimulator::SetEpsilon(float epsilon)
{
    myUniverse->SetEpsilon(epsilon);
}

void KarmaSimulator::SetGamma(float gamma)
{
    myUniverse->SetGamma(gamma);
}

float KarmaSimulator::GetEpsilon() const
{
    return static_cast<float>(myUniverse->GetEpsilon());
}

float KarmaSimulator::GetGamma() const
{
    return static_cast<float>(myUniverse->GetGamma());
}

// A non-null array must hold at least six doubles. The softness comes from the configuration even
// when values are given.
Physics::ContactParameters KarmaSimulator::MakeParameters(const double* values)
{
    Physics::ContactParameters p;
    p.type = 2;
    p.model = Physics::FrictionModel::Normal;
    if (values)
    {
        p.friction = static_cast<float>(values[0]);
        p.frictionCoefficient = static_cast<float>(values[1]);
        p.primarySlip = static_cast<float>(values[2]);
        p.secondarySlip = static_cast<float>(values[3]);
        p.restitution = static_cast<float>(values[4]);
        p.maxAdhesiveForce = static_cast<float>(values[5]);
    }
    else
    {
        p.friction = Config::GetValue<float>("Friction", 200.0f);
        p.frictionCoefficient = Config::GetValue<float>("FrictionCoefficient", 0.5f);
        p.primarySlip = Config::GetValue<float>("PrimarySlip", 0.0f);
        p.secondarySlip = Config::GetValue<float>("SecondarySlip", 0.0f);
        p.restitution = Config::GetValue<float>("Restitution", 0.3f);
        p.maxAdhesiveForce = Config::GetValue<float>("MaxAdhesiveForce", 0.0f);
    }
    p.softness = Config::GetValue<float>("Softness", 0.0f);
    return p;
}

void KarmaSimulator::SetParameters(int a, int b, const double* values)
{
    myUniverse->SetContactParameters(a, b, MakeParameters(values));
}

// Without parameters the material gets at most the intrusion handlers: it is not added to
// myMaterials, so later registrations give it no solid contacts either.
void KarmaSimulator::RegisterMaterial(int material, bool withParameters, bool intrusive, const double* values)
{
    if (intrusive)
    {
        // The handler is set for both orders of the pair, as it is for the solid pairs below.
        myUniverse->SetPairHandler(myIntrusionMaterial, material, myIntrusionPair.get());
        myUniverse->SetPairHandler(material, myIntrusionMaterial, myIntrusionPair.get());
    }
    if (!withParameters)
        return;
    // One set for every pair of this registration: the configuration is read once.
    const Physics::ContactParameters parameters = MakeParameters(values);
    myUniverse->SetContactParameters(material, material, parameters);
    myUniverse->SetPairHandler(material, material, myContactPair.get());
    // Pairs with the materials registered earlier take the new material's parameters, so in a
    // mixed pair the later registration decides. The material joins the list only after the loop,
    // as its pair with itself is already set.
    for (int other : myMaterials)
    {
        myUniverse->SetContactParameters(material, other, parameters);
        myUniverse->SetPairHandler(other, material, myContactPair.get());
        myUniverse->SetPairHandler(material, other, myContactPair.get());
    }
    myMaterials.push_back(material);
}

int KarmaSimulator::CreateMaterial(bool withParameters, bool intrusive, const double* values)
{
    // Passes with up to 998 registered materials, so the 999th can still be made. Materials
    // created without parameters are not in the list and do not count.
    bool exceedMaxMaterials = static_cast<int>(myMaterials.size()) + 1 >= kMaxMaterials;
    RELEASE_ASSERT(!exceedMaxMaterials);
    int material = myUniverse->CreateMaterial();
    RegisterMaterial(material, withParameters, intrusive, values);
    return material;
}

// Holds against later registrations of other materials, since each of those sets only the pairs
// that include the new material.
void KarmaSimulator::DisableMaterialPair(int a, int b)
{
    myUniverse->SetPairHandler(a, b, nullptr);
    myUniverse->SetPairHandler(b, a, nullptr);
}

bool KarmaSimulator::IsTouchingAny(Physics::Model* model, bool ignoreIntrusion)
{
    if (!model)
        return false;
    if (ignoreIntrusion && model->GetMaterial() == myIntrusionMaterial)
        return false;
    // The kit first narrows the search to nearby models, and only those get the exact touch test.
    for (Physics::Model* other : myUniverse->GetNearModels(*model))
    {
        if (ignoreIntrusion && other->GetMaterial() == myIntrusionMaterial)
            continue;
        if (myUniverse->AreTouching(*model, *other))
            return true;
    }
    return false;
}

// Returns 0 for no touch, 1 for a solid one and -1 if either model is an intrusion. The first
// touching model found decides, so with several the sign depends on the order in which the kit
// lists them.
int KarmaSimulator::TestIntersect(Physics::Model* model, const std::vector<Physics::Model*>& only,
                                  const std::vector<Physics::Model*>& except, bool ignoreIntrusion)
{
    if (!model)
        return 0;
    if (ignoreIntrusion && model->GetMaterial() == myIntrusionMaterial)
        return 0;
    for (Physics::Model* other : myUniverse->GetNearModels(*model))
    {
        if (ignoreIntrusion && other->GetMaterial() == myIntrusionMaterial)
            continue;
        // Exclusion is tested first, so a model in both lists is skipped. An empty only list sets
        // no restriction.
        if (std::find(except.begin(), except.end(), other) != except.end())
            continue;
        if (!only.empty() && std::find(only.begin(), only.end(), other) == only.end())
            continue;
        TraceRelease("TESTING INTERSECTION\n");
        TraceBounds("AABB1", *model);
        TraceBounds("AABB2", *other);
        TraceRelease("NEARBY\n");
        if (myUniverse->AreTouching(*model, *other))
        {
            TraceRelease("TOUCHER");
            bool intrusion =
                model->GetMaterial() == myIntrusionMaterial || other->GetMaterial() == myIntrusionMaterial;
            return intrusion ? -1 : 1;
        }
    }
    return 0;
}

double KarmaSimulator::RayDistance(const Vector& from, const Vector& to)
{
    // The kit's result is handed on unchanged, including whatever it reports when the segment
    // meets nothing.
    return myUniverse->SegmentQuery(Physics::Vec3{from.x, from.y, from.z}, Physics::Vec3{to.x, to.y, to.z});
}
