// What the tests of the Bin, Config and System libraries share: a VM with those libraries,
// the value types and the basic Agent library, run in a test folder that is the current
// folder and holds three folders: "read" (a readable root), "write" (readable and writable)
// and "outside" (neither), so that path refusals have short, exact texts.
#pragma once

#include "ValueTypesTestSupport.h"

#include <string>

class LibraryTest : public VMTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Evaluates the case in a new VM after running the helpers: the result text, or the
    // error text as a script error report, an engine exception's trace or the report of an
    // unknown error.
    void CheckCase(const ScriptCase& c, const char* helpers = nullptr);
    bool Reported(const std::string& message) const;
    std::string AllTraces() const;

    static GCPtr<PublicVM> LibrariesVM();
    // A file of the test folder, by its path relative to it.
    std::string Read(const std::string& relative) const;
    void Write(const std::string& relative, const std::string& bytes) const;

private:
    std::string myFormerFolder;
};

class LibraryCaseTest : public LibraryTest, public ::testing::WithParamInterface<ScriptCase>
{
};
