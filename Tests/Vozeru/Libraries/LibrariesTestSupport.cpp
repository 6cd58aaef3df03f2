/*
 * Moves each library test into its own folder tree and checks script expressions against a VM
 * holding the libraries. Setup makes the test folder current and registers relative read and write
 * roots; teardown restores the former folder and resets FileSystem, so that state does not reach
 * the next test. A case is evaluated first, then compared with its result text, or its error is
 * searched for in the recorded traces.
 */
#include "LibrariesTestSupport.h"

#include "Core/File/FileSystem.h"
#include "Vozeru/Agents/AgentHandlers.h"
#include "Vozeru/Libraries/BinHandler.h"
#include "Vozeru/Libraries/ConfigLibrary.h"
#include "Vozeru/Libraries/GovernorSystemLibrary.h"

#include <filesystem>
#include <fstream>
#include <sstream>

void LibraryTest::SetUp()
{
    VMTest::SetUp();
    // Read before the change below, because a failed ASSERT_TRUE leaves SetUp at once and
    // GoogleTest still runs TearDown, which needs this value.
    FileSystem::GetCurrentDirectory(myFormerFolder);
    ASSERT_TRUE(FileSystem::SetCurrentDirectory(Folder().string()));
    for (const char* folder : {"read", "write", "outside"})
        std::filesystem::create_directories(Folder() / folder);
    FileSystem::AddValidReadPath("read");
    FileSystem::AddValidReadPath("write");
    FileSystem::AddValidWritePath("write");
}

void LibraryTest::TearDown()
{
    FileSystem::SetCurrentDirectory(myFormerFolder);
    FileSystem::ResetForTesting();
    VMTest::TearDown();
}

GCPtr<PublicVM> LibraryTest::LibrariesVM()
{
    GCPtr<PublicVM> vm = ValueTypesVM();
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new BinHandler));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new ConfigLibrary));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new GovernorSystemLibrary));
    vm->AddHandler(GCPtr<ScriptHandlerBase>(new BasicAgentHandler));
    return vm;
}

// A null result selects the error branch, where c.error must be non-null because it is converted
// to std::string. A failing helper script ends only this call, not the test that made it.
void LibraryTest::CheckCase(const ScriptCase& c, const char* helpers)
{
    GCPtr<PublicVM> vm = LibrariesVM();
    if (helpers)
    {
        ASSERT_TRUE(vm->ExecuteString(helpers)) << AllTraces();
    }
    std::string result = Eval(vm, c.expression);
    if (c.result)
    {
        EXPECT_EQ(result, c.result) << myTraces.Errors();
        return;
    }
    EXPECT_EQ(result, "<error>");
    EXPECT_TRUE(Reported(c.error)) << "expected: " << c.error << "\ntraced:\n" << AllTraces();
}

bool LibraryTest::Reported(const std::string& message) const
{
    if (myTraces.Has("Sprock script error\n" + message + "\n") || myTraces.Has(message + " Bailing"))
        return true;
    // An engine exception, whose text may begin with where it was raised.
    for (const TraceRecorder::Line& line : myTraces.myLines)
    {
        const std::string& text = line.myText;
        if (text.find("Error executing script: " + message) != std::string::npos)
            return true;
        // Accepts the message as a suffix: "Error executing script: f: bad" matches "bad". The
        // size test comes first because the unsigned subtraction would wrap for a text shorter
        // than the message.
        if (text.find("Error executing script: ") != std::string::npos && text.size() >= message.size() &&
            text.compare(text.size() - message.size(), message.size(), message) == 0)
            return true;
        // A file error: the script error names the file, then gives the failure's text.
        if (text.find("Sprock script error\n") != std::string::npos &&
            text.find(": " + message + "\n") != std::string::npos)
            return true;
    }
    return false;
}

std::string LibraryTest::AllTraces() const
{
    std::string text;
    for (const TraceRecorder::Line& line : myTraces.myLines)
        text += line.myText + "\n";
    return text;
}

// Binary mode keeps line endings as stored. A file that cannot be opened gives an empty string.
std::string LibraryTest::Read(const std::string& relative) const
{
    std::ifstream file(Folder() / relative, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void LibraryTest::Write(const std::string& relative, const std::string& bytes) const
{
    WritePlain(relative, bytes);
}
