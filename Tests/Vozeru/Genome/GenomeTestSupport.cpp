/*
 * Points the error log at the test's own temporary folder and turns error dialogs off before each
 * genome test, undoes both afterwards, and gives the tests helpers that turn XML into a node tree
 * and a tree into comparable text.
 */
#include "Vozeru/Genome/GenomeTestSupport.h"

#include "Core/Foundation/ErrorLog.h"
#include "Core/Foundation/Random.h"
#include "Vozeru/Genome/GenomeLoader.h"

namespace
{
// LogFolder takes no argument and so cannot ask the fixture for its folder; SetUp leaves the path
// here for it.
std::string ourLogFolder;

std::string LogFolder()
{
    return ourLogFolder;
}
} // namespace

void GenomeTest::SetUp()
{
    myDialogs = BuiltinTrace::ErrorDialogsEnabled();
    BuiltinTrace::ErrorDialogsEnabled() = false;
    ourLogFolder = myFolder.Path();
    ErrorLog::SetHomeFolderSource(&LogFolder);
    ErrorLog::ResetForTesting();
    SeedRandom(1);
}

void GenomeTest::TearDown()
{
    ErrorLog::ResetForTesting();
    ErrorLog::SetHomeFolderSource(nullptr);
    BuiltinTrace::ErrorDialogsEnabled() = myDialogs;
}

std::string GenomeTest::Write(const std::string& name, const std::string& content) const
{
    std::string path = Path(name);
    FileTest::WriteFile(path, content);
    return path;
}

std::unique_ptr<GenomeNode> GenomeTest::Parse(const std::string& xml)
{
    GenomeLoader loader;
    EXPECT_TRUE(loader.LoadString(xml)) << xml;
    std::unique_ptr<GenomeNode> root = loader.TakeRoot();
    // A failed parse has already failed the test; the empty node lets the caller go on without a
    // null pointer.
    if (!root)
        root = std::make_unique<GenomeNode>();
    return root;
}

std::string GenomeTest::Shape(const GenomeNode* node)
{
    std::string text = node->GetName() + "(";
    for (const auto& [name, value] : node->GetAttributes())
        text += name + "=" + value + ";";
    for (const GenomeNode* child : node->GetChildren())
        text += " " + Shape(child);
    return text + ")";
}
