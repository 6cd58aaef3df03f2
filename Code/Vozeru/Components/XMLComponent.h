// The "XML" script component: an agent loads an XML document from a file, an archive or a text
// into its XML part, saves that part, and converts documents to and from nested script tables,
// through the part or directly. A document's table holds its element name under
// "element_type", each attribute under its name and the child tables under "children" 1..n.
// The "Genome" component derives from it and offers the same functions under its own prefix,
// on the same part slot.
#pragma once

#include "Core/Foundation/GCObject.h"
#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Vozeru/ContainerAgent/ContainerAgent.h"
#include "Vozeru/Genome/GenomeNode.h"

#include <memory>
#include <string>

class XMLComponent : public ScriptHandlerBase
{
public:
    // An agent's document. The part owns its tree.
    class XMLPart : public GCObject
    {
    public:
        explicit XMLPart(std::unique_ptr<GenomeNode> root) : myRoot(std::move(root)) {}
        ~XMLPart() override = default;

        // Starts again from one empty element.
        virtual void Reset(const GCPtr<ContainerAgent>& agent);
        // Attribute values as strings.
        virtual void PushAsTable(lua_State* L, GenomeNode* node);

        GenomeNode* GetRoot() const { return myRoot.get(); }

    protected:
        std::unique_ptr<GenomeNode> myRoot;
    };

    // Reserves the agent part slot on the first construction (a derived component's too).
    XMLComponent();

    void Register() override;
    const std::string& GetName() override;

    // Each agent keeps at most one document, under this agent part id.
    static inline int ourPartId = -1;
    // Where an agent keeps why its last load into the part failed (-1: nowhere; the Genome
    // component gives it a slot), so that a call that then finds no part can say why.
    static inline int ourLoadFailureId = -1;

    // Notes the outcome of a load into the running agent's part: "" for one that stored a
    // document, else what went wrong.
    static void NoteLoad(const std::string& failure);
    // "Genome not found", with the reason the agent's last load failed when it did.
    [[noreturn]] static void RaiseNoPart(const GCPtr<ContainerAgent>& agent);

    // The arguments path [, key] of the running script function: the read-path check, then an
    // archive or plain file with a string key, a plain file otherwise. Null after a trace
    // when the document is malformed, with the file (the user's own) and the fault in failure.
    static std::unique_ptr<GenomeNode> LoadTreeFromFileArguments(std::string* failure = nullptr);
    // The one string argument parsed as a document; null after a trace when malformed.
    static std::unique_ptr<GenomeNode> LoadTreeFromStringArgument(std::string* failure = nullptr);
    static GCPtr<XMLPart> FindXMLPart(const GCPtr<ContainerAgent>& agent, int id);
    // Attributes named in the list are pushed as numbers (parameter names resolved).
    static void PushTreeAsTable(lua_State* L, GenomeNode* node, const char* const* numericNames, int count);
    // Adds to node what the table on top of the stack holds. Children come in the order of
    // their number keys. Keys other than strings and numbers, and tables nested too deeply or
    // holding too many elements, throw.
    static void SetTreeFromTable(lua_State* L, GenomeNode* node);

private:
    static int FromString(lua_State* L);
    static int Load(lua_State* L);
    static int Save(lua_State* L);
    static int SaveArchived(lua_State* L);
    static int GetAsTable(lua_State* L);
    static int SetFromTable(lua_State* L);
    static int LoadDirectToTable(lua_State* L);
    static int SaveDirectFromTable(lua_State* L);
    static int FromStringDirectToTable(lua_State* L);
};
