#include "Vozeru/Components/GenomeComponent.h"

#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"
#include "Core/Geometry/Matrix.h"
#include "Core/Geometry/Quatn.h"
#include "Core/Geometry/Vector.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/UserDataTypeHandler.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/Components/GenomePart.h"
#include "Vozeru/Components/KarmaComponent.h"
#include "Vozeru/ContainerAgent/CallingAgent.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeModifier.h"
#include "Vozeru/Genome/GenomeVocabulary.h"
#include "Vozeru/Genome/KarmaMorphogenesis.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace
{
constexpr const char* kGenomeFolder = "Agents/World/Evo/";

GCPtr<GenomePart> RequireGenome(const GCPtr<ContainerAgent>& agent)
{
    GCPtr<GenomePart> part;
    part.DynamicCast(XMLComponent::FindXMLPart(agent, GenomeComponent::ourPartId));
    if (!part.IsValid())
        XMLComponent::RaiseNoPart(agent);
    return part;
}

// The folder of the calling agent's class file, ending in "/" (what Agent.GetPath gives).
std::string ClassPath(const GCPtr<ContainerAgent>& agent)
{
    return agent->GetClass().IsValid() ? agent->GetClass()->GetDefinition().myDirectory : std::string();
}

void RequireNumber(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TNUMBER)
        ScriptError(kInvalidArgument, position);
}

std::string RequireString(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

// Truncated toward zero; beyond the int range (and NaN) clamped rather than undefined.
int IntegerArgument(lua_State* L, int position)
{
    double value = lua_tonumber(L, position);
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}

// Files named by scripts next to their class are held to the readable roots like every other
// script-named file, and a zero byte would cut the checked path short when it is opened.
Files::Beneath CheckedClassFile(const GCPtr<ContainerAgent>& agent, const std::string& name, int position)
{
    if (name.find('\0') != std::string::npos)
        ScriptError(kInvalidArgument, position);
    return RequireReadablePlace(ClassPath(agent) + name);
}

void StoreGenome(std::unique_ptr<GenomeNode> root)
{
    if (!root)
        return;
    GCPtr<ContainerAgent> agent = CallingAgent();
    RELEASE_ASSERT(GenomeComponent::ourPartId >= 0);
    agent->myContainer.AddPart(GCPtr<GenomePart>(new GenomePart(std::move(root))),
                               GenomeComponent::ourPartId);
}

// Failures of morphogenesis, loading and mutation reach the script as its own errors.
template <class Body>
int WithScriptErrors(Body body)
{
    try
    {
        return body();
    }
    catch (const Exception& error)
    {
        ScriptError("%s", error.what());
    }
}

// A misspelt element or attribute is not grown and no error: the user hears of it once.
void TraceIgnoredParts(GenomePart& part, bool grown)
{
    if (part.myIgnoredPartsTraced)
        return;
    part.myIgnoredPartsTraced = grown;
    std::vector<IgnoredPart> ignored = FindIgnoredParts(*part.GetRoot());
    if (!grown)
        ignored.erase(std::remove_if(ignored.begin(), ignored.end(),
                                     [](const IgnoredPart& ignoredPart)
                                     { return !ignoredPart.myAttribute.empty(); }),
                      ignored.end());
    for (const std::string& line : DescribeIgnoredParts(ignored))
        TraceRelease("%s\n", line.c_str());
}

GenomeNode* RequireSegmentNode(const GenomePart& part, int number)
{
    GenomeNode* node = part.FindSegmentNode(number);
    if (!node)
        ScriptError("Genome segment %d was not expressed", number);
    return node;
}
} // namespace

GenomeComponent::GenomeComponent()
{
    PartContainer<ContainerAgent>::ReserveId(ourLoadFailureId);
}

const std::string& GenomeComponent::GetName()
{
    static const std::string ourName = "Genome";
    return ourName;
}

void GenomeComponent::Register()
{
    // One slot for both components: a genome is an XML part.
    ourPartId = XMLComponent::ourPartId;
    XMLComponent::Register();
    RegisterFunction("Load", Load);
    RegisterFunction("LoadString", LoadString);
    RegisterFunction("Express", Express);
    RegisterFunction("ReExpress", ReExpress);
    RegisterFunction("ModifyBodySolid", ModifyBodySolid);
    RegisterFunction("RandomCrossover", RandomCrossover);
    RegisterFunction("Mutate", Mutate);
}

int GenomeComponent::Load(lua_State*)
{
    std::string failure;
    std::unique_ptr<GenomeNode> root = LoadTreeFromFileArguments(&failure);
    NoteLoad(failure);
    StoreGenome(std::move(root));
    return 0;
}

bool GenomeComponent::BindAgentParts()
{
    KarmaComponent::InstallAgentCallbacks();
    return true;
}

int GenomeComponent::LoadString(lua_State*)
{
    std::string failure;
    std::unique_ptr<GenomeNode> root = LoadTreeFromStringArgument(&failure);
    NoteLoad(failure);
    StoreGenome(std::move(root));
    return 0;
}

int GenomeComponent::Express(lua_State* L)
{
    return WithScriptErrors(
        [&]
        {
            CheckArgCount(5);
            Vector* position = nullptr;
            UserDataTypeHandler<Vector>::GetArgument(L, 0, position);
            Quatn* rotation = nullptr;
            UserDataTypeHandler<Quatn>::GetArgument(L, 1, rotation);
            Vector* scale = nullptr;
            UserDataTypeHandler<Vector>::GetArgument(L, 2, scale);
            RequireNumber(L, 4);
            int physicsMode = IntegerArgument(L, 4);
            std::string textureFolder = RequireString(L, 5);
            // Every size of the creature is multiplied by the scale: one of zero or less (or NaN)
            // would make parts of no volume, or turned inside out.
            if (!(scale->x > 0.0f && scale->y > 0.0f && scale->z > 0.0f))
                ScriptError("Genome.Express: the scale needs three values greater than 0, got (%g, %g, %g)",
                            static_cast<double>(scale->x), static_cast<double>(scale->y),
                            static_cast<double>(scale->z));
            GCPtr<ContainerAgent> agent = CallingAgent();
            GCPtr<GenomePart> part = RequireGenome(agent);

            // Scaled, then rotated, then moved.
            Matrix scaling;
            scaling.m[0][0] = scale->x;
            scaling.m[1][1] = scale->y;
            scaling.m[2][2] = scale->z;
            Matrix turning;
            turning.SetRotation(*rotation);
            Matrix moving;
            moving.SetTranslation(*position);
            Matrix placement = scaling * turning * moving;

            KarmaMorphogenesis morphogenesis(part->GetRoot(), kGenomeFolder, physicsMode, textureFolder);
            ClearQueries(*part->GetRoot());
            try
            {
                morphogenesis.Build(placement);
                part->ExpressIntoSegments(agent);
            }
            catch (const Exception&)
            {
                // A misspelt element is the likely cause of what failed; its attributes were not
                // all read yet, so only the elements are told of.
                TraceIgnoredParts(*part, false);
                throw;
            }
            TraceIgnoredParts(*part, true);
            return 0;
        });
}

int GenomeComponent::ReExpress(lua_State* L)
{
    return WithScriptErrors(
        [&]
        {
            CheckArgCount(2);
            RequireNumber(L, 1);
            RequireNumber(L, 2);
            GCPtr<ContainerAgent> agent = CallingAgent();
            std::string classPath = ClassPath(agent);
            GCPtr<GenomePart> part = RequireGenome(agent);
            GenomeNode* start = RequireSegmentNode(*part, IntegerArgument(L, 1));

            // Made before anything is forgotten, so that a morphogenesis that cannot be made leaves
            // the record as it was.
            KarmaMorphogenesis morphogenesis(part->GetRoot(), classPath, IntegerArgument(L, 2),
                                             std::string());
            start->WalkPreOrder([&](GenomeNode* node) { part->Forget(node); });
            morphogenesis.Walk(start);
            part->ExpressIntoSegments(agent);
            return 0;
        });
}

int GenomeComponent::ModifyBodySolid(lua_State* L)
{
    CheckArgCount(3);
    RequireNumber(L, 1);
    std::string name = RequireString(L, 2);
    std::string value = RequireString(L, 3);
    GCPtr<GenomePart> part = RequireGenome(CallingAgent());
    RequireSegmentNode(*part, IntegerArgument(L, 1))->ReplaceAttribute(name, value);
    return 0;
}

int GenomeComponent::RandomCrossover(lua_State* L)
{
    return WithScriptErrors(
        [&]
        {
            CheckArgCount(2);
            std::string file = RequireString(L, 1);
            std::string key = RequireString(L, 2);
            GCPtr<ContainerAgent> agent = CallingAgent();
            RequireGenome(agent);
            GenomeLoader partner;
            partner.Load(CheckedClassFile(agent, file, 1), key);
            // Crossover is not performed: the genome stays as it is.
            RELEASE_ASSERT(false);
            return 0;
        });
}

int GenomeComponent::Mutate(lua_State* L)
{
    return WithScriptErrors(
        [&]
        {
            GCPtr<ContainerAgent> agent = CallingAgent();
            GCPtr<GenomePart> part = RequireGenome(agent);
            CheckArgCount(3);
            std::string file = RequireString(L, 1);
            std::string key = RequireString(L, 2);
            RequireNumber(L, 3);
            GenomeModifier modifier;
            modifier.SetGenome(part->GetRoot());
            modifier.LoadPopulation(CheckedClassFile(agent, file, 1), key);
            modifier.Mutate(IntegerArgument(L, 3));
            std::string log = modifier.GetLog();
            lua_pushlstring(L, log.data(), log.size());
            return 1;
        });
}
