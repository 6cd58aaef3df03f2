/*
 * Moves XML documents between files, strings, Lua tables and the one document each agent keeps.
 * Loading parses first and replaces the agent's document only on success, while the reason for a
 * failure goes into a second part slot, to be quoted when a later call finds no document. The
 * direct functions go between file or string and table without touching either slot. Trees and
 * tables are converted by recursive walks that rely on the Lua stack: a table to be read must be
 * on top, and a walk leaves the stack as it found it, or with one new table.
 */
#include "Vozeru/Components/XMLComponent.h"

#include "Core/File/ContentSource.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/RaisedAt.h"
#include "Core/Foundation/Trace.h"
#include "Core/VM/ScriptErrors.h"
#include "Core/VM/ScriptPaths.h"
#include "Core/VM/VM.h"
#include "Vozeru/Agents/Agent.h"
#include "Vozeru/Agents/AgentClass.h"
#include "Vozeru/ContainerAgent/PartContainer.h"
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeWriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* kElementTypeKey = "element_type";
constexpr const char* kChildrenKey = "children";
constexpr const char* kNoPartMessage = "Genome not found";

std::string TextAt(lua_State* L, int index)
{
    // A copy is converted, so that a number key being traversed stays a number.
    lua_pushvalue(L, index);
    // The length comes from the VM, so text with a zero byte inside is copied whole.
    std::string text(lua_tostring(L, -1), lua_strlen(L, -1));
    lua_pop(L, 1);
    return text;
}

std::string StringArgument(lua_State* L, int position)
{
    if (lua_type(L, position) != LUA_TSTRING)
        ScriptError(kInvalidArgument, position);
    return std::string(lua_tostring(L, position), lua_strlen(L, position));
}

// A path with a zero byte would be checked whole but opened only up to that byte.
std::string PathArgument(lua_State* L, int position)
{
    std::string path = StringArgument(L, position);
    if (path.find('\0') != std::string::npos)
        ScriptError(kInvalidArgument, position);
    return path;
}

constexpr const char* kXMLFile = "XML file";

// A document read from a file; false when it did not parse, traced once: the file (the user's own
// when the content was staged; the script's path after the folder given), what was wrong and
// where, and what became of the call.
bool LoadDocument(GenomeLoader& loader, lua_State* L, const std::string& path, const Files::Beneath& place,
                  bool withKey, const std::string& folder, const char* outcome,
                  std::string* failure = nullptr)
{
    // The loader's own trace is turned off because the one below also names the file and the
    // outcome.
    loader.SetTracesFailures(false);
    bool loaded =
        WithFileErrors(kXMLFile, path,
                       [&]
                       {
                           // Argument 2 is read only with a key; callers set that flag only after
                           // finding a string there, so the conversion has text to work on.
                           return withKey
                                      ? loader.Load(place, std::string(lua_tostring(L, 2), lua_strlen(L, 2)))
                                      : loader.LoadFile(place);
                       });
    if (!loaded)
    {
        std::string file = UserPathOf(folder + path);
        TraceError("Error: XMLComponent::Load - XML file could not be parsed: %s\nParse Error: %s; %s",
                   file.c_str(), loader.GetFailure().c_str(), outcome);
        // Filled only when parsing fails, so a caller that passed an empty string can take an
        // empty one as success.
        if (failure)
            *failure = "loading " + file + " failed (" + loader.GetFailure() + ")";
    }
    return loaded;
}

// Why the agent's last load failed; kept in a part slot of its own, so that it goes with the agent.
class LoadFailure : public GCObject
{
public:
    explicit LoadFailure(std::string text) : myText(std::move(text)) {}
    const std::string myText;
};

GCPtr<ContainerAgent> RunningAgent()
{
    return VM::GetCurrentAs<ContainerAgent>();
}

// The class folder of the running agent, "" for a script that runs in no agent.
std::string RunningClassFolder()
{
    // Asked for as an Agent rather than a ContainerAgent, because only the former is used here for
    // its class. Both the agent and its class may be absent.
    GCPtr<Agent> agent = VM::GetCurrentAs<Agent>();
    if (!agent.IsValid() || !agent->GetClass().IsValid())
        return std::string();
    return agent->GetClass()->GetDefinition().myDirectory;
}

void StorePart(const GCPtr<ContainerAgent>& agent, const GCPtr<XMLComponent::XMLPart>& part)
{
    // Without a reserved slot the part would land under a segment id.
    RELEASE_ASSERT(XMLComponent::ourPartId >= 0);
    agent->myContainer.AddPart(part, XMLComponent::ourPartId);
}

// Takes over the tree and wraps it in a new part, which is added under the library's fixed id.
void StoreNewPart(std::unique_ptr<GenomeNode> root)
{
    GCPtr<ContainerAgent> agent = RunningAgent();
    GCPtr<XMLComponent::XMLPart> part(new XMLComponent::XMLPart(std::move(root)));
    StorePart(agent, part);
}

// The callers use the result without a check, relying on the script error raised here when the
// agent has no document.
GCPtr<XMLComponent::XMLPart> RequirePart()
{
    GCPtr<ContainerAgent> agent = RunningAgent();
    GCPtr<XMLComponent::XMLPart> part = XMLComponent::FindXMLPart(agent, XMLComponent::ourPartId);
    if (!part.IsValid())
        XMLComponent::RaiseNoPart(agent);
    return part;
}

// Shared by reference through the whole recursion, so that the element limit holds for the tree
// and not for each children table.
struct TableFill
{
    lua_State* L;
    long myElements = 0;
};

// Declared ahead because the two functions call each other: a node's table leads to its children,
// and each child is again a node's table.
void FillFromTable(TableFill& fill, GenomeNode* node, std::size_t depth);

// The entries of a children table in the order of their number keys; entries under other
// keys follow in traversal order. Entries that are no tables make no element.
void FillChildren(TableFill& fill, GenomeNode* node, std::size_t depth)
{
    lua_State* L = fill.L;
    int children = lua_gettop(L);
    struct Entry
    {
        bool myNumbered;
        double myKey;
        int mySlot;
    };
    // Lua's traversal promises no order, so the child tables are first gathered in a holder table
    // and only their keys and slots are sorted. The holder keeps the tables within reach by slot
    // without leaving each one on the stack.
    std::vector<Entry> entries;
    lua_newtable(L);
    int holder = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, children))
    {
        if (lua_type(L, -1) == LUA_TTABLE)
        {
            int slot = static_cast<int>(entries.size()) + 1;
            bool numbered = lua_type(L, -2) == LUA_TNUMBER;
            entries.push_back({numbered, numbered ? lua_tonumber(L, -2) : 0.0, slot});
            // This takes the value off the stack and leaves the key for the next lua_next, as the
            // pop in the other branch does.
            lua_rawseti(L, holder, slot);
        }
        else
            lua_pop(L, 1);
    }
    // Keys 3, "x" and 1 come out as 1, 3, "x". The sort is stable, so entries without a number key
    // keep the order they were met in.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b)
                     { return a.myNumbered && (!b.myNumbered || a.myKey < b.myKey); });
    for (const Entry& entry : entries)
    {
        // Counted before the node is made. The root is never counted, so the limit applies to the
        // elements below it.
        if (++fill.myElements > kMaxGenomeElements)
            ThrowException("Error in genome table (more than %ld elements)", kMaxGenomeElements);
        // Puts the child's table on top of the stack, where FillFromTable looks for it.
        lua_rawgeti(L, holder, entry.mySlot);
        auto* child = new GenomeNode;
        child->SetParent(node);
        FillFromTable(fill, child, depth + 1);
        lua_pop(L, 1);
    }
    // Drops the holder; the children table stays, as the traversal in FillFromTable pops it.
    lua_pop(L, 1);
}

// Expects the node's table on top of the stack and leaves it there. Names and attributes go
// straight into the node; the children entry starts the next level.
void FillFromTable(TableFill& fill, GenomeNode* node, std::size_t depth)
{
    // The root is depth 0, so the deepest level accepted is the limit less one. A table that holds
    // itself among its children would otherwise recurse without end; this limit or the element
    // limit stops it.
    if (depth >= kMaxGenomeDepth)
        ThrowException("Error in genome table (nested deeper than %zu levels)", kMaxGenomeDepth);
    lua_State* L = fill.L;
    int table = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, table))
    {
        int keyType = lua_type(L, -2);
        if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER)
            ThrowRaisedAt(__FILE__, __LINE__, "Error in genome table (non-string key)");
        int valueType = lua_type(L, -1);
        if (valueType != LUA_TSTRING && valueType != LUA_TNUMBER)
        {
            // Any other value that is neither string nor number, such as a boolean or a nested
            // table under another key, is passed over without an error.
            if (valueType == LUA_TTABLE && keyType == LUA_TSTRING && TextAt(L, -2) == kChildrenKey)
                FillChildren(fill, node, depth);
        }
        else
        {
            // Numbers become text here: the entry [1] = 5 gives the attribute "1" with the value
            // "5". A children key that holds a string also lands here and becomes an ordinary
            // attribute.
            std::string key = TextAt(L, -2);
            std::string value = TextAt(L, -1);
            if (key == kElementTypeKey)
                node->SetName(value);
            else
                node->SetAttribute(key, value);
        }
        lua_pop(L, 1);
    }
}
} // namespace

// The old tree goes with this assignment, so a root pointer fetched earlier must not be used
// afterwards; fetch it again from the part.
void XMLComponent::XMLPart::Reset(const GCPtr<ContainerAgent>&)
{
    myRoot = std::make_unique<GenomeNode>();
}

void XMLComponent::XMLPart::PushAsTable(lua_State* L, GenomeNode* node)
{
    // With no numeric names every attribute reaches the script as a string.
    PushTreeAsTable(L, node, nullptr, 0);
}

XMLComponent::XMLComponent()
{
    // Has to happen before a document is stored, as StorePart asserts that the id is not negative.
    PartContainer<ContainerAgent>::ReserveId(ourPartId);
}

const std::string& XMLComponent::GetName()
{
    static const std::string ourName = "XML";
    return ourName;
}

void XMLComponent::Register()
{
    RegisterFunction("FromString", FromString);
    RegisterFunction("Load", Load);
    RegisterFunction("Save", Save);
    RegisterFunction("SaveArchived", SaveArchived);
    RegisterFunction("GetAsTable", GetAsTable);
    RegisterFunction("SetFromTable", SetFromTable);
    RegisterFunction("LoadDirectToTable", LoadDirectToTable);
    RegisterFunction("SaveDirectFromTable", SaveDirectFromTable);
    RegisterFunction("FromStringDirectToTable", FromStringDirectToTable);
}

// Must be told of successes too: an empty text removes the reason left by an earlier failure, so
// that a stale one is not quoted later. Without a reserved slot nothing is recorded.
void XMLComponent::NoteLoad(const std::string& failure)
{
    if (ourLoadFailureId < 0)
        return;
    GCPtr<ContainerAgent> agent = RunningAgent();
    if (failure.empty())
        agent->myContainer.RemovePart(ourLoadFailureId);
    else
        agent->myContainer.AddPart(GCPtr<GCObject>(new LoadFailure(failure)), ourLoadFailureId);
}

// With a recorded reason the script reads, for example, "Genome not found: the text loaded did not
// parse (...)"; otherwise just the first three words.
void XMLComponent::RaiseNoPart(const GCPtr<ContainerAgent>& agent)
{
    GCPtr<LoadFailure> failure;
    if (ourLoadFailureId >= 0 && agent->myContainer.GetPart(ourLoadFailureId, failure))
        ScriptError("%s: %s", kNoPartMessage, failure->myText.c_str());
    ScriptError("%s", kNoPartMessage);
}

std::unique_ptr<GenomeNode> XMLComponent::LoadTreeFromFileArguments(std::string* failure)
{
    lua_State* L = VM::ourState;
    static const int kCounts[] = {1, 2};
    int count = CheckArgCountOneOf(kCounts, 2);
    std::string path = PathArgument(L, 1);
    Files::Beneath place = RequireReadablePlace(path);
    GenomeLoader loader;
    // A second argument that is not a string is not refused: the file is then loaded without a
    // key. The empty folder makes the trace show the path just as the script gave it.
    if (!LoadDocument(loader, L, path, place, count == 2 && lua_type(L, 2) == LUA_TSTRING, "",
                      "nothing is stored: the agent keeps the document it had.", failure))
        return nullptr;
    // The loader is local, so the tree has to be taken out of it to outlive this call.
    return loader.TakeRoot();
}

std::unique_ptr<GenomeNode> XMLComponent::LoadTreeFromStringArgument(std::string* failure)
{
    lua_State* L = VM::ourState;
    CheckArgCount(1);
    std::string text = StringArgument(L, 1);
    GenomeLoader loader;
    if (!loader.LoadString(text))
    {
        TraceError("Error: XMLComponent::Load - XML string could not be parsed");
        if (failure)
            *failure = "the text loaded did not parse (" + loader.GetFailure() + ")";
        return nullptr;
    }
    return loader.TakeRoot();
}

// An agent without such a part gives an invalid pointer and no error, which lets SetFromTable
// create one where RequirePart raises.
GCPtr<XMLComponent::XMLPart> XMLComponent::FindXMLPart(const GCPtr<ContainerAgent>& agent, int id)
{
    GCPtr<XMLPart> part;
    agent->myContainer.GetPart(id, part);
    return part;
}

// Leaves exactly one new table on top of the stack, which the recursion below relies on when it
// files each child. The numeric names apply at every level of the tree.
void XMLComponent::PushTreeAsTable(lua_State* L, GenomeNode* node, const char* const* numericNames, int count)
{
    lua_newtable(L);
    int table = lua_gettop(L);
    lua_pushstring(L, kElementTypeKey);
    lua_pushlstring(L, node->GetName().data(), node->GetName().size());
    lua_settable(L, table);
    // The element type is already set and the children follow, so when keys clash the later entry
    // wins.
    for (const auto& attribute : node->GetAttributes())
    {
        const std::string& name = attribute.first;
        const std::string& value = attribute.second;
        lua_pushlstring(L, name.data(), name.size());
        bool numeric = std::any_of(numericNames, numericNames + count,
                                   [&](const char* numericName) { return name == numericName; });
        if (numeric)
            lua_pushnumber(L, node->GetNumber(name));
        else
            lua_pushlstring(L, value.data(), value.size());
        lua_settable(L, table);
    }
    // The key waits under the children table while that is filled; the last lua_settable takes
    // both off the stack.
    lua_pushstring(L, kChildrenKey);
    lua_newtable(L);
    int children = lua_gettop(L);
    for (std::size_t i = 0; i < node->GetChildCount(); i++)
    {
        PushTreeAsTable(L, node->GetChild(i), numericNames, count);
        // Children count from 0 in the node and from 1 in Lua, so child 0 is stored at index 1.
        lua_rawseti(L, children, static_cast<int>(i) + 1);
    }
    lua_settable(L, table);
}

void XMLComponent::SetTreeFromTable(lua_State* L, GenomeNode* node)
{
    // Each call starts a fresh element count.
    TableFill fill{L};
    FillFromTable(fill, node, 0);
}

int XMLComponent::FromString(lua_State*)
{
    std::string failure;
    std::unique_ptr<GenomeNode> root = LoadTreeFromStringArgument(&failure);
    // Comes before the storing and runs for either outcome. After a failed parse the agent keeps
    // its previous document, with the reason noted beside it.
    NoteLoad(failure);
    if (root)
        StoreNewPart(std::move(root));
    return 0;
}

int XMLComponent::Load(lua_State*)
{
    std::string failure;
    std::unique_ptr<GenomeNode> root = LoadTreeFromFileArguments(&failure);
    NoteLoad(failure);
    if (root)
        StoreNewPart(std::move(root));
    return 0;
}

int XMLComponent::Save(lua_State* L)
{
    CheckArgCount(1);
    std::string path = PathArgument(L, 1);
    Files::Beneath place = RequireWritablePlace(path);
    // The local pointer holds the part while the writer works on its bare root pointer.
    GCPtr<XMLPart> part = RequirePart();
    GenomeWriter writer;
    writer.SetRoot(part->GetRoot());
    WithFileErrors(kXMLFile, path, [&] { writer.SaveFile(place); });
    return 0;
}

int XMLComponent::SaveArchived(lua_State* L)
{
    CheckArgCount(3);
    std::string path = PathArgument(L, 1);
    std::string key = StringArgument(L, 2);
    std::string description = StringArgument(L, 3);
    Files::Beneath place = RequireWritablePlace(path);
    GCPtr<XMLPart> part = RequirePart();
    GenomeWriter writer;
    writer.SetRoot(part->GetRoot());
    WithFileErrors(kXMLFile, path, [&] { writer.SaveArchive(place, key, description); });
    return 0;
}

int XMLComponent::GetAsTable(lua_State* L)
{
    GCPtr<XMLPart> part = RequirePart();
    part->PushAsTable(L, part->GetRoot());
    return 1;
}

int XMLComponent::SetFromTable(lua_State* L)
{
    // The table is checked before the part is touched, so a wrong argument changes nothing.
    CheckArgCount(1);
    if (lua_type(L, 1) != LUA_TTABLE)
        ScriptError(kInvalidArgument, 1);
    GCPtr<ContainerAgent> agent = RunningAgent();
    GCPtr<XMLPart> part = FindXMLPart(agent, ourPartId);
    if (!part.IsValid())
    {
        part = GCPtr<XMLPart>(new XMLPart(std::make_unique<GenomeNode>()));
        StorePart(agent, part);
    }
    // Emptied first, so that attributes and children of the former document do not mix with those
    // of the table. The part itself stays the same object.
    part->Reset(agent);
    // Exactly one argument was required, so the table is on top of the stack as the walk expects.
    SetTreeFromTable(L, part->GetRoot());
    return 0;
}

int XMLComponent::LoadDirectToTable(lua_State* L)
{
    CheckArgCount(2);
    std::string path = PathArgument(L, 1);
    Files::Beneath place = RequireReadablePlace(path);
    GenomeLoader loader;
    // The class folder only completes the file name in the trace; the file opened is the place
    // checked above. After a failed parse the script receives no value.
    if (!LoadDocument(loader, L, path, place, lua_type(L, 2) == LUA_TSTRING, RunningClassFolder(),
                      "no table is returned."))
        return 0;
    PushTreeAsTable(L, loader.GetRoot(), nullptr, 0);
    return 1;
}

int XMLComponent::SaveDirectFromTable(lua_State* L)
{
    CheckArgCount(2);
    std::string path = PathArgument(L, 1);
    Files::Beneath place = RequireWritablePlace(path);
    if (lua_type(L, 2) != LUA_TTABLE)
        ScriptError(kInvalidArgument, 2);
    // Makes argument 2 the top of the stack, where the walk expects the table.
    lua_settop(L, 2);
    // A temporary tree on the C++ stack: the agent's stored document is neither read nor changed.
    GenomeNode root;
    SetTreeFromTable(L, &root);
    GenomeWriter writer;
    writer.SetRoot(&root);
    WithFileErrors(kXMLFile, path, [&] { writer.SaveFile(place); });
    return 0;
}

int XMLComponent::FromStringDirectToTable(lua_State* L)
{
    // No failure text is asked for, so a bad string is traced but leaves no reason for later
    // calls.
    std::unique_ptr<GenomeNode> root = LoadTreeFromStringArgument();
    if (!root)
        return 0;
    PushTreeAsTable(L, root.get(), nullptr, 0);
    return 1;
}
