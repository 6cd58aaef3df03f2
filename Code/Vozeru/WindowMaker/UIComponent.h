// The "UI" component: the main window's script functions, under "UI.SingleFrame".
#pragma once

#include "Core/Foundation/GCPtr.h"
#include "Core/VM/ScriptHandlerBase.h"
#include "Vozeru/Agents/Agent.h"

#include <string>

class UIComponent : public ScriptHandlerBase
{
public:
    // Takes the component's fixed agent part id.
    UIComponent();

    void Register() override;
    const std::string& GetName() override;

    static int Create(lua_State* L);
    static int Destroy(lua_State* L);
    static int ExitMainLoop(lua_State* L);
    static int CallOnExit(lua_State* L);
    static int SetAsDefault(lua_State* L);
    static int SetTitle(lua_State* L);

    // The close callback that CallOnExit installs: the agent's function of the stored name, called
    // without arguments when it takes none (else traced); it decides whether the loop ends.
    static void OnClose();

    static inline GCPtr<Agent> ourExitAgent;
    static inline std::string ourExitMessage;
    static inline int ourPartId = -1;
};
