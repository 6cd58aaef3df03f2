/*
 * Builds a creature's neural bags, neurons and connections from genome elements, passing results
 * from step to step through the nodes' myNeuralNet, myNeuralBag, myNeuron and myPhysical. The
 * order of calls matters: the root's net must exist before MakeNeuralBag, a solid's bag before
 * MakeNeuron, and the neurons at both ends before MakeAxon or MakeDendrite. A target accumulator
 * also needs its body solid's physics object first. Wrong structure around a bag or target throws,
 * while a missing function or an unknown neuron name is traced and building goes on.
 */
#include "Vozeru/Genome/NeuralMorphogenesis.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Vozeru/Genome/GenomeErrors.h"
#include "Vozeru/Neural/AccumulatorFunctionMultiply.h"
#include "Vozeru/Neural/AccumulatorFunctionSawTooth.h"
#include "Vozeru/Neural/AccumulatorFunctionStepper.h"
#include "Vozeru/Neural/AccumulatorFunctionSum.h"
#include "Vozeru/Neural/AccumulatorFunctionTarget.h"
#include "Vozeru/Neural/AccumulatorFunctionTimer.h"
#include "Vozeru/Neural/AccumulatorFunctionVector.h"
#include "Vozeru/Neural/Dendrite.h"
#include "Vozeru/Neural/NeuralBag.h"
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

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kCreatureRoot = "vibbet";
constexpr const char* kBodySolid = "bodysolid";
constexpr const char* kUnnamed = "unnamed";

// A genome number truncated toward zero; values beyond the int range (and NaN) are clamped,
// where a plain conversion would be undefined.
int TruncateToInt(double value)
{
    // NaN has to be caught first: it fails both comparisons below and would reach the conversion.
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    // Here 2.9 becomes 2 and -2.9 becomes -2, while a value such as 1e12 has already returned
    // INT_MAX.
    return static_cast<int>(value);
}

// The caller passes the type its function already has, so a missing or unknown "type" leaves that
// default in place.
NeuralAngleType ReadAngleType(const GenomeNode* element, NeuralAngleType current)
{
    std::string type = element->GetString("type", "None");
    if (type == "X_Angle")
        return NeuralAngleType::X_Angle;
    if (type == "Y_Angle")
        return NeuralAngleType::Y_Angle;
    return current;
}

// The node holds its bag as a plain GCObject, hence the cast. A null element gives an empty
// pointer, so callers can pass the result of GetAncestorAt unchecked and test only IsValid.
GCPtr<NeuralBag> BagOf(const GenomeNode* element)
{
    GCPtr<NeuralBag> bag;
    if (element)
        bag.DynamicCast(element->myNeuralBag);
    return bag;
}

std::string OwnName(const Neuron* neuron)
{
    return neuron ? neuron->GetName() : std::string();
}

// Appended to a connection that found no neuron: where it stands in the genome and what the bag
// it looked in does hold, so that a misspelt name shows.
std::string NotFoundDetail(const GenomeNode* element, const NeuralBag& bag)
{
    std::string names;
    for (const Neuron* neuron : bag.GetNeurons())
        names += (names.empty() ? "" : ", ") + neuron->GetName();
    return WhereIs(element) + "; bodysolid \"" + bag.GetName() + "\" holds " +
           (names.empty() ? std::string("no neurons") : "the neurons " + names);
}

void Connect(Neuron* source, Neuron* destination, double weight)
{
    // The dendrite is not kept here: it is handed both neurons, and the neural classes own it from
    // then on.
    auto* dendrite = new Dendrite(source, destination);
    dendrite->SetWeight(weight);
}

// Read whether or not the connection is made, so that a connection that finds no neuron does
// not also report its weight as ignored.
double WeightOf(const GenomeNode* element)
{
    return element->GetNumber("weight", 1.0);
}

std::unique_ptr<TransferFunctionInterface> MakeMap(GenomeNode* element)
{
    auto map = std::make_unique<TransferFunctionMap>();
    std::vector<TransferFunctionMap::Point> points;
    // Each child counts as a point whatever its element name, and the points keep their document
    // order.
    for (GenomeNode* point : element->GetChildren())
        points.emplace_back(point->GetNumber("x"), point->GetNumber("y"));
    map->SetPoints(points);
    // The attribute is read as a number, so 1 or 0.5 turns wrapping on, and 0 or a negative value
    // leaves it off.
    map->SetWrap(element->GetNumber("wrap", 0.0) > 0.0);
    map->SetPhase(element->GetNumber("phase", 0.0));
    return map;
}

std::unique_ptr<TransferFunctionInterface> MakeSpike(GenomeNode* element)
{
    auto spike = std::make_unique<TransferFunctionSpike>();
    spike->SetNumSamples(element->GetInteger("num_samples", 5));
    spike->SetLevel(0, element->GetNumber("base", 0.0));
    spike->SetLevel(1, element->GetNumber("level1", 0.0));
    spike->SetLevel(2, element->GetNumber("level2", 0.0));
    // The last level takes "base" again, so the spike ends where it began: base 0, level1 1 and
    // level2 -0.5 give the levels 0, 1, -0.5, 0.
    spike->SetLevel(3, element->GetNumber("base", 0.0));
    return spike;
}
} // namespace

GenomeNode* GetAncestorAt(GenomeNode* node, int generations)
{
    // Zero generations give the node itself, and a null start gives null. A neuron stands two
    // levels below its body solid, with one element between them, so callers use 2 from a neuron
    // and 3 from its axon, dendrite or accumulator element.
    for (int i = 0; i < generations && node; i++)
        node = node->GetParent();
    return node;
}

NeuralMorphogenesis::NeuralMorphogenesis(GenomeNode* root, BodyLink bodyLink)
    : myGenomeRoot(root), myBodyLink(std::move(bodyLink))
{
}

GCPtr<HLBInterface> NeuralMorphogenesis::MakeHighLevelBrain(GenomeNode*)
{
    // The element is not consulted: whatever root is passed, the result is a new plain
    // HLBInterface.
    return GCPtr<HLBInterface>(new HLBInterface);
}

void NeuralMorphogenesis::MakeNeuralBag(GenomeNode* bodySolid)
{
    GenomeNode* creature = bodySolid->FindAncestor(kCreatureRoot);
    // The net is checked before the bag is made, because the bag is constructed into it.
    if (!creature || !creature->myNeuralNet.IsValid())
        ThrowGenomeError(bodySolid, "Body solid %s lies in no creature root (\"%s\") with a neural net",
                         bodySolid->GetString("name", kUnnamed).c_str(), kCreatureRoot);
    auto* bag = new NeuralBag(creature->myNeuralNet);
    // Stored in the node at once, so that BagOf can find it when the neurons and connections of
    // this solid are made.
    bodySolid->myNeuralBag = GCPtr<GCObject>(bag);
    bag->SetName(bodySolid->GetString("name", kUnnamed));
}

void NeuralMorphogenesis::MakeNeuron(GenomeNode* neuronElement)
{
    std::string name = neuronElement->GetString("name", kUnnamed);
    // Stays null when the element has no such child. The neuron is still built and its attributes
    // read, and HasFunctions then turns it away.
    std::unique_ptr<TransferFunctionInterface> transfer;
    if (GenomeNode* element = neuronElement->FindChildStartingWith("transferfunction"))
        transfer = MakeTransferFunction(element);
    else
    {
        std::string where = WhereIs(neuronElement);
        TraceRelease(
            "NeuralMorphogenesis::MakeNeuron: On neuron %s you didn't specify a TransferFunction!%s\n",
            name.c_str(), where.c_str());
        TraceError("NeuralMorphogenesis::MakeNeuron: On neuron %s you didn't specify a TransferFunction!%s\n",
                   name.c_str(), where.c_str());
    }
    std::unique_ptr<AccumulatorFunction> accumulator;
    if (GenomeNode* element = neuronElement->FindChildStartingWith("accumulatorfunction"))
        accumulator = MakeAccumulatorFunction(element);
    else
    {
        std::string where = WhereIs(neuronElement);
        TraceRelease("on Neuron %s you didn't specify a AccumulatorFunction!%s\n", name.c_str(),
                     where.c_str());
        TraceError("on Neuron %s you didn't specify a AccumulatorFunction!%s\n", name.c_str(), where.c_str());
    }

    // The neuron takes both functions over as raw pointers, either of which may be null here. It
    // stays in a unique_ptr until all checks have passed, so each early return below destroys it
    // together with its functions.
    auto neuron = std::make_unique<Neuron>(accumulator.release(), transfer.release(),
                                           neuronElement->GetBool("bound", true));
    neuron->SetMonitor(neuronElement->GetBool("monitor", false));
    neuron->SetName(name);
    neuron->SetThreshold(neuronElement->GetNumber("threshold", 0.0));
    neuron->SetOffset(neuronElement->GetNumber("offset", 0.0));
    if (!neuron->HasFunctions())
        return;

    // The element directly above the neuron is skipped without a look at its name, but the one
    // above that must be a "bodysolid".
    GenomeNode* bodySolid = GetAncestorAt(neuronElement, 2);
    if (!bodySolid || bodySolid->GetName() != kBodySolid)
        return;
    // A neuron that no bag takes would belong to nobody.
    GCPtr<NeuralBag> bag = BagOf(bodySolid);
    if (!bag.IsValid())
    {
        TraceRelease("NeuralMorphogenesis::MakeNeuron: neuron %s has no neural bag to go into%s\n",
                     name.c_str(), WhereIs(neuronElement).c_str());
        return;
    }
    // From here on the neuron belongs to its bag. The node keeps only a plain pointer, which
    // MakeAxon and MakeDendrite use as their own end of a connection, so a neuron that was turned
    // away gets none.
    Neuron* kept = neuron.release();
    kept->SetBag(bag);
    kept->SetGroup(neuronElement->GetString("group", "General"));
    neuronElement->myNeuron = kept;
}

std::unique_ptr<TransferFunctionInterface> NeuralMorphogenesis::MakeTransferFunction(GenomeNode* element)
{
    // The caller found the element by the start of its name, but the whole name is compared here.
    // A name with the right start and an unknown ending therefore passes every test and reaches
    // the fallback at the end.
    const std::string& type = element->GetName();
    if (type == TransferFunctionBound::ourTypeName)
        return std::make_unique<TransferFunctionBound>(element->GetNumber("lower", 0.0),
                                                       element->GetNumber("upper", 1.0));
    if (type == TransferFunctionOffset::ourTypeName)
    {
        auto offset = std::make_unique<TransferFunctionOffset>();
        offset->SetOffset(element->GetNumber("offset", 0.0));
        return offset;
    }
    if (type == TransferFunctionSine::ourTypeName)
    {
        auto sine = std::make_unique<TransferFunctionSine>();
        sine->SetPhase(element->GetNumber("phase", 0.0));
        sine->SetAmplitude(element->GetNumber("amplitude", 1.0));
        sine->SetParameter("frequency", element->GetNumber("frequency", 1.0));
        return sine;
    }
    if (type == TransferFunctionInvert::ourTypeName)
        return std::make_unique<TransferFunctionInvert>();
    if (type == TransferFunctionMaxVel::ourTypeName)
    {
        auto maxVel = std::make_unique<TransferFunctionMaxVel>();
        maxVel->SetStepSize(element->GetNumber("stepsize", 0.0));
        return maxVel;
    }
    if (type == TransferFunctionVelocity::ourTypeName)
    {
        auto velocity = std::make_unique<TransferFunctionVelocity>();
        velocity->SetStepSize(element->GetNumber("stepsize", 0.0));
        return velocity;
    }
    if (type == TransferFunctionSpike::ourTypeName)
        return MakeSpike(element);
    if (type == TransferFunctionMap::ourTypeName)
        return MakeMap(element);
    if (type == TransferFunctionScale::ourTypeName)
    {
        auto scale = std::make_unique<TransferFunctionScale>();
        scale->SetScale(element->GetNumber("scale", 1.0));
        scale->SetOffsetIn(element->GetNumber("offsetin", 0.0));
        scale->SetOffsetOut(element->GetNumber("offsetout", 0.0));
        scale->SetCutOff(element->GetBool("cutOff", false));
        return scale;
    }
    if (type == TransferFunctionLatch::ourTypeName)
    {
        auto latch = std::make_unique<TransferFunctionLatch>(element->GetBool("always", false));
        // The time is a whole number: a "latchtime" of 2.9 is cut to 2.
        latch->SetLatchTime(TruncateToInt(element->GetNumber("latchtime", 1.0)));
        return latch;
    }
    // An unknown name acts like a bound element without attributes, limiting to 0 and 1, so the
    // neuron still has a transfer function and can be kept.
    return std::make_unique<TransferFunctionBound>(0.0, 1.0);
}

std::unique_ptr<AccumulatorFunction> NeuralMorphogenesis::MakeAccumulatorFunction(GenomeNode* element)
{
    const std::string& type = element->GetName();
    if (type == AccumulatorFunctionSum::ourTypeName)
        return std::make_unique<AccumulatorFunctionSum>();
    if (type == AccumulatorFunctionMultiply::ourTypeName)
        return std::make_unique<AccumulatorFunctionMultiply>();
    if (type == AccumulatorFunctionTimer::ourTypeName)
    {
        auto timer = std::make_unique<AccumulatorFunctionTimer>();
        timer->SetTimeInterval(element->GetNumber("timeinterval", 0.0005));
        timer->SetStartTime(element->GetNumber("starttime", 0.0));
        return timer;
    }
    if (type == AccumulatorFunctionStepper::ourTypeName)
    {
        auto stepper = std::make_unique<AccumulatorFunctionStepper>();
        stepper->SetVariableName(element->GetString("variablename", "_Unset"));
        // For a stepper, "starttime" gives the value it starts with.
        stepper->SetValue(element->GetNumber("starttime", 0.0));
        return stepper;
    }
    if (type == AccumulatorFunctionSawTooth::ourTypeName)
    {
        auto sawTooth = std::make_unique<AccumulatorFunctionSawTooth>();
        sawTooth->SetStartTime(element->GetNumber("starttime", 0.0));
        sawTooth->SetStepSize(element->GetNumber("stepsize", 0.0));
        sawTooth->SetPeak(element->GetNumber("peak", 1.0));
        return sawTooth;
    }
    // The body solid of an accumulator is the neuron's grandparent.
    GenomeNode* bodySolid = GetAncestorAt(element, 3);
    if (type == AccumulatorFunctionTarget::ourTypeName)
    {
        auto target = std::make_unique<AccumulatorFunctionTarget>();
        target->SetType(ReadAngleType(element, target->GetType()));
        target->SetSensitivity(element->GetNumber("sensitivity", 1.0));
        target->SetAngleDeviance(element->GetNumber("angle_deviance", 0.0));
        // A target cannot do without a physics object, so this stops the build with an exception,
        // whereas the vector accumulator below only traces the same case. The bodies therefore
        // have to be made before the neurons.
        if (!bodySolid || !bodySolid->myPhysical.IsValid())
            ThrowGenomeError(element,
                             "it aims the body of the bodysolid its neuron lies in (the element two levels "
                             "above the neuron), and %s",
                             bodySolid ? (DescribeElement(bodySolid) + " has no body").c_str()
                                       : "there is none");
        // A physics object that the link does not recognise as a body is only traced, and the
        // target is returned with no body set.
        if (std::unique_ptr<NeuralBodyInterface> body = LinkBody(bodySolid->myPhysical))
            target->SetBody(std::move(body));
        else
            TraceError("the bodypart that this neuron belongs to doesn't seem to exist%s",
                       WhereIs(element).c_str());
        return target;
    }
    if (type == AccumulatorFunctionVector::ourTypeName)
    {
        auto vector = std::make_unique<AccumulatorFunctionVector>();
        vector->SetType(ReadAngleType(element, vector->GetType()));
        vector->SetDirection(element->GetVector("direction", Vector(0.0f, 0.0f, 1.0f)));
        // The solid and its physics object are tested first because the next branch dereferences
        // the solid. In both failing cases the vector is still returned, with its type and
        // direction but no body.
        if (!bodySolid || !bodySolid->myPhysical.IsValid())
            TraceError("the bodypart that this neuron belongs to doesn't have a physical%s",
                       WhereIs(element).c_str());
        else if (std::unique_ptr<NeuralBodyInterface> body = LinkBody(bodySolid->myPhysical))
            vector->SetBody(std::move(body));
        else
            TraceError("the bodypart that this neuron belongs to doesn't seem to exist%s",
                       WhereIs(element).c_str());
        return vector;
    }
    // An unknown name falls back to a plain sum, so the result is never null.
    return std::make_unique<AccumulatorFunctionSum>();
}

std::unique_ptr<NeuralBodyInterface> NeuralMorphogenesis::LinkBody(const GCPtr<GCObject>& physical) const
{
    // Calling an empty std::function would throw, so a missing link gives the same null as an
    // object that is no body, and the callers handle both alike.
    return myBodyLink ? myBodyLink(physical) : nullptr;
}

Neuron* NeuralMorphogenesis::FindInAncestorBags(GenomeNode* start, const std::string& bodyName,
                                                const std::string& neuronName, const std::string& ownName,
                                                const char* connection)
{
    // The search begins at the nearest enclosing body solid, so a connection may also name the
    // solid it lies in.
    for (GenomeNode* body = start->FindAncestor(kBodySolid); body; body = body->FindAncestor(kBodySolid))
    {
        if (body->GetString("name") != bodyName)
            continue;
        GCPtr<NeuralBag> bag = BagOf(body);
        if (!bag.IsValid())
            continue;
        if (Neuron* found = bag->FindNeuron(neuronName))
            return found;
        // The climb goes on after a miss: if an inner "arm" lacks the neuron and an outer "arm"
        // has it, the miss is traced and the outer one is used. When no ancestor bears the name,
        // null comes back without a trace.
        TraceRelease("%s from Neuron %s didn't manage to find neuron %s%s\n", connection, ownName.c_str(),
                     neuronName.c_str(), NotFoundDetail(start, *bag).c_str());
    }
    return nullptr;
}

void NeuralMorphogenesis::MakeDendrite(GenomeNode* dendriteElement)
{
    // A neuron element whose neuron was not kept has no end for the connection.
    Neuron* own = dendriteElement->GetParent() ? dendriteElement->GetParent()->myNeuron : nullptr;
    double weight = WeightOf(dendriteElement);
    // The neuron that holds the dendrite is the receiving end. An explicit source is looked up in
    // its own body solid's bag, an "ancestor" source in the enclosing solids. The two are handled
    // one after the other, so an element with both children can make two connections.
    if (GenomeNode* explicitSource = dendriteElement->FindChildStartingWith("source_explicit"))
    {
        std::string wanted = explicitSource->GetString("source_name");
        GCPtr<NeuralBag> bag = BagOf(GetAncestorAt(dendriteElement, 3));
        if (own && bag.IsValid())
        {
            if (Neuron* source = bag->FindNeuron(wanted))
                Connect(source, own, weight);
            else
                TraceRelease("Dendrite from Neuron %s didn't manage to find neuron %s%s\n",
                             OwnName(own).c_str(), wanted.c_str(),
                             NotFoundDetail(dendriteElement, *bag).c_str());
        }
    }
    if (GenomeNode* ancestor = dendriteElement->FindChildStartingWith("ancestor"))
    {
        std::string body = ancestor->GetString("source_body");
        std::string wanted = ancestor->GetString("source_name");
        // Tested only after the attributes have been read, so a neuron that was not kept does not
        // change what is read of the element.
        if (!own)
            return;
        if (Neuron* source = FindInAncestorBags(dendriteElement, body, wanted, OwnName(own), "Dendrite"))
            Connect(source, own, weight);
    }
}

void NeuralMorphogenesis::MakeAxon(GenomeNode* axonElement)
{
    // An axon runs the other way from a dendrite: the neuron that holds it is the source.
    Neuron* own = axonElement->GetParent() ? axonElement->GetParent()->myNeuron : nullptr;
    double weight = WeightOf(axonElement);
    std::string destination = axonElement->GetString("destination", "Oops no destination");
    GenomeNode* ownBody = GetAncestorAt(axonElement, 3);
    GCPtr<NeuralBag> bag = BagOf(ownBody);
    // An "ancestor" child decides alone: whether or not its neuron is found, "destination" and
    // "destination_body" are not used to search further.
    if (GenomeNode* ancestor = axonElement->FindChildStartingWith("ancestor"))
    {
        std::string body = ancestor->GetString("destination_body");
        std::string wanted = ancestor->GetString("destination_name");
        if (!own)
            return;
        if (Neuron* found = FindInAncestorBags(axonElement, body, wanted, OwnName(own), "Axon"))
            Connect(own, found, weight);
        return;
    }
    if (ownBody && axonElement->HasAttribute("destination_body"))
    {
        std::string body = axonElement->GetString("destination_body");
        bool matched = false;
        std::string names;
        // Only direct children of the own body solid are compared. The loop does not stop at a
        // match, since it also gathers the names for the trace, so of two children with the same
        // name the last one counts.
        for (GenomeNode* child : ownBody->GetChildren())
        {
            std::string name = child->GetString("name", "No name found!");
            if (name == body)
            {
                // This replaces the own bag even when the named child has none; the check below
                // then ends without a connection.
                bag = BagOf(child);
                matched = true;
            }
            if (child->GetName() == kBodySolid)
                names += (names.empty() ? "" : ", ") + name;
        }
        // Not an error: the axon then looks in its own body solid. A misspelt name shows here.
        if (!matched)
            TraceRelease(
                "Axon of neuron %s: destination_body \"%s\" names no element in %s (its bodysolids: %s); "
                "it looks in its own bodysolid%s\n",
                OwnName(own).c_str(), body.c_str(), DescribeElement(ownBody).c_str(),
                names.empty() ? "none" : names.c_str(), WhereIs(axonElement).c_str());
    }
    if (!own || !bag.IsValid())
        return;
    // The bag is by now that of the named child, or the own one if no child was named or matched.
    if (Neuron* found = bag->FindNeuron(destination))
        Connect(own, found, weight);
    else
        TraceRelease("Axon from %s didn't manage to find neuron %s%s\n", OwnName(own).c_str(),
                     destination.c_str(), NotFoundDetail(axonElement, *bag).c_str());
}
