// The "XML" component on a container agent: documents in and out of the agent's part, through
// files, archives, text and tables; the errors of every function; and the "Genome" prefix on the
// same part.
#include "DocumentComponentTest.h"

#include "Support/FullDisk.h"

#include <filesystem>

namespace
{
using XMLComponentTest = DocumentComponentTest;

const char kDocument[] = "<?xml version=\"1.0\"?><a b=\"2\" a=\"x\">text<c d=\"&amp;\"/><!-- note --></a>";
const char kDocumentTable[] =
    "{a=\"x\",b=\"2\",children={[1]={children={},d=\"&\",element_type=\"c\"}},element_type=\"a\"}";

TEST_F(XMLComponentTest, DocumentsComeBackAsTablesOfStrings)
{
    WriteDoc("doc.xml", kDocument);
    std::string literal = std::string("'") + kDocument + "'";
    Run("XML.FromString(" + literal + ")");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), kDocumentTable);
    EXPECT_EQ(Dumped("XML.FromStringDirectToTable(" + literal + ")"), kDocumentTable);
    EXPECT_EQ(Dumped("XML.LoadDirectToTable(" + Quoted("doc.xml") + ", nil)"), kDocumentTable);
    Run("XML.Load(" + Quoted("doc.xml") + ")");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), kDocumentTable);

    // An attribute named "element_type" overrides the element's name in the table; one named
    // "children" gives way to the children.
    Run("XML.FromString('<e element_type=\"z\" children=\"y\" p=\"rate\"/>')");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), "{children={},element_type=\"z\",p=\"rate\"}");
}

TEST_F(XMLComponentTest, ALoadReplacesThePartAndAFailedOneLeavesIt)
{
    WriteDoc("one.xml", "<one/>");
    WriteDoc("two.xml", "<two/>");
    WriteDoc("bad.xml", "<bad>");
    Run("XML.Load(" + Quoted("one.xml") + ")");
    Run("XML.Load(" + Quoted("two.xml") + ", 'unused key')");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), "{children={},element_type=\"two\"}");

    // One report says which file, what was wrong and where, and that the part is kept.
    myTraces.Clear();
    Run("XML.Load(" + Quoted("bad.xml") + ")");
    EXPECT_EQ(myTraces.On("error"),
              std::vector<std::string>{
                  "Error: XMLComponent::Load - XML file could not be parsed: " + Doc("bad.xml") +
                  "\nParse Error: no element found at line 1; nothing is stored: the agent "
                  "keeps the document it had."});
    Run("XML.FromString('<open>')");
    EXPECT_TRUE(myTraces.Has("Error: XMLComponent::Load - XML string could not be parsed"));
    EXPECT_EQ(Dumped("XML.GetAsTable()"), "{children={},element_type=\"two\"}");

    // Failures return no value at all.
    EXPECT_EQ(Dumped("XML.FromStringDirectToTable('<open>')"), "(nothing)");
    myTraces.Clear();
    EXPECT_EQ(Dumped("XML.LoadDirectToTable(" + Quoted("bad.xml") + ", nil)"), "(nothing)");
    EXPECT_EQ(myTraces.Count("could not be parsed"), 1) << myTraces.Errors();
    EXPECT_TRUE(myTraces.Has("Parse Error: no element found at line 1; no table is returned."))
        << myTraces.Errors();

    // A file that is not there is a script error that a protected call can catch.
    EXPECT_EQ(ErrorOf("XML.Load(" + Quoted("none.xml") + ")"), "Genome file not found " + Doc("none.xml"));
    EXPECT_EQ(Dumped("XML.GetAsTable()"), "{children={},element_type=\"two\"}");
}

TEST_F(XMLComponentTest, SavedFilesAndArchivesReadBackTheSameDocument)
{
    Run("XML.FromString('<r z=\"1\" a=\"&lt;\"><k/></r>')");
    Run("XML.Save(" + Quoted("plain.xml") + ")");
    EXPECT_EQ(ReadFile(Doc("plain.xml")), "<r a = \"&lt;\" z = \"1\" >\n\t<k >\n\t</k> \n</r> \n");

    Run("XML.SaveArchived(" + Quoted("packed.xml") + ", 'the key', 'a genome')");
    EXPECT_NE(ReadFile(Doc("packed.xml")).find("a genome"), std::string::npos);
    const std::string table =
        "{a=\"<\",children={[1]={children={},element_type=\"k\"}},element_type=\"r\",z=\"1\"}";
    EXPECT_EQ(Dumped("XML.LoadDirectToTable(" + Quoted("packed.xml") + ", 'the key')"), table);
    Run("XML.FromString('<other/>')");
    Run("XML.Load(" + Quoted("packed.xml") + ", 'the key')");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), table);

    // Without a key the archive is taken for plain XML, which it is not.
    EXPECT_EQ(Dumped("XML.LoadDirectToTable(" + Quoted("packed.xml") + ", nil)"), "(nothing)");
    EXPECT_EQ(Dumped("XML.LoadDirectToTable(" + Quoted("plain.xml") + ", 'any key')"), table);
}

TEST_F(XMLComponentTest, TablesBecomeDocumentsWithNumbersAsText)
{
    // A part is made when the agent has none.
    Run("XML.SetFromTable({element_type = 'r', n = 1.5, [7] = 'seven', flag = 1, skipped = {x = 1},"
        " children = {{element_type = 'c1'}, {element_type = 'c2', children = {{}}}, 'not a table'}})");
    EXPECT_EQ(Dumped("XML.GetAsTable()"),
              "{7=\"seven\",children={[1]={children={},element_type=\"c1\"},[2]={children={[1]={children={},"
              "element_type=\"\"}},element_type=\"c2\"}},element_type=\"r\",flag=\"1\",n=\"1.5\"}");

    // The old tree goes first; a table without a name gives an element without one.
    Run("XML.SetFromTable({q = 'v'})");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), "{children={},element_type=\"\",q=\"v\"}");

    Run("XML.SaveDirectFromTable(" + Quoted("direct.xml") +
        ", {element_type = 'top', v = 2, children = {{element_type = 'in'}}})");
    EXPECT_EQ(ReadFile(Doc("direct.xml")), "<top v = \"2\" >\n\t<in >\n\t</in> \n</top> \n");

    std::string error = ExceptionOf("t = {element_type = 'r'}\nt[{}] = 1\nXML.SetFromTable(t)");
    EXPECT_EQ(error.rfind("Exception raised in file '", 0), 0u) << error;
    // Named by its place in the source tree, not the folder it was built in.
    EXPECT_EQ(error.find("Exception raised in file 'Code/Vozeru/Components/XMLComponent.cpp', line "), 0u)
        << error;
    EXPECT_TRUE(error.ends_with(": Error in genome table (non-string key)")) << error;
}

TEST_F(XMLComponentTest, DeepDocumentsAndTablesAreBoundedNotRecursedWithoutEnd)
{
    // As deep as a document may be: its table comes back whole, or the script's stack runs out
    // and the call fails as a script error.
    std::string deep;
    for (int i = 0; i < 255; i++)
        deep += "<e>";
    for (int i = 0; i < 255; i++)
        deep += "</e>";
    Run("XML.FromString('" + deep + "')");
    std::string error = ErrorOf("t = XML.GetAsTable()");
    EXPECT_TRUE(error == "(no error)" || error.find("stack") != std::string::npos) << error;

    const std::string chain = "t = {element_type = 'e'}\nc = t\n"
                              "for i = 1, 300 do\n  local n = {element_type = 'e'}\n  c.children = {n}\n"
                              "  c = n\nend\n";
    EXPECT_EQ(ExceptionOf(chain + "XML.SetFromTable(t)"),
              "Error in genome table (nested deeper than 256 levels)");
    EXPECT_EQ(ExceptionOf(chain + "XML.SaveDirectFromTable(" + Quoted("deep.xml") + ", t)"),
              "Error in genome table (nested deeper than 256 levels)");
    EXPECT_FALSE(std::filesystem::exists(Doc("deep.xml")));
}

TEST_F(XMLComponentTest, EveryFunctionChecksItsArgumentsAndThePart)
{
    std::string outside = "'/outside/x.xml'";
    std::string readRefusal;
    std::string writeRefusal;
    FileSystem::CheckReadPath("/outside/x.xml", readRefusal);
    FileSystem::CheckWritePath("/outside/x.xml", writeRefusal);
    const struct
    {
        std::string myScript;
        std::string myError;
    } cases[] = {
        {"XML.Save(" + Quoted("x.xml") + ")", "Genome not found"},
        {"XML.SaveArchived(" + Quoted("x.xml") + ", 'k', 'd')", "Genome not found"},
        {"XML.GetAsTable()", "Genome not found"},
        {"XML.FromString()", "Invalid number of arguments, 1 expected, 0 got."},
        {"XML.FromString(5)", "Invalid argument 1."},
        {"XML.Load()", "Invalid number of arguments, 1, 2,  expected, 0 got"},
        {"XML.Load('a', 'b', 'c')", "Invalid number of arguments, 1, 2,  expected, 3 got"},
        {"XML.Load(5)", "Invalid argument 1."},
        {"XML.Load(" + outside + ")", readRefusal},
        {"XML.Save(" + outside + ")", writeRefusal},
        {"XML.Save(1)", "Invalid argument 1."},
        {"XML.SaveArchived(" + Quoted("x.xml") + ", 'k')", "Invalid number of arguments, 3 expected, 2 got."},
        {"XML.SaveArchived(" + Quoted("x.xml") + ", 'k', 3)", "Invalid argument 3."},
        {"XML.SetFromTable('t')", "Invalid argument 1."},
        {"XML.LoadDirectToTable(" + Quoted("x.xml") + ")", "Invalid number of arguments, 2 expected, 1 got."},
        {"XML.LoadDirectToTable(" + outside + ", nil)", readRefusal},
        {"XML.SaveDirectFromTable(" + outside + ", {})", writeRefusal},
        {"XML.SaveDirectFromTable(" + Quoted("x.xml") + ", 'no table')", "Invalid argument 2."},
        {"XML.FromStringDirectToTable({})", "Invalid argument 1."},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ErrorOf(test.myScript), test.myError) << test.myScript;
    EXPECT_FALSE(std::filesystem::exists(Doc("x.xml")));
}

TEST_F(XMLComponentTest, TheGenomePrefixWorksOnTheSamePart)
{
    WriteDoc("doc.xml", "<g theta=\"5\"/>");
    Run("XML.Load(" + Quoted("doc.xml") + ")");
    Run("Genome.Save(" + Quoted("copy.xml") + ")");
    EXPECT_EQ(ReadFile(Doc("copy.xml")), "<g theta = \"5\" >\n</g> \n");
    Run("Genome.FromString('<h/>')");
    EXPECT_EQ(Dumped("XML.GetAsTable()"), "{children={},element_type=\"h\"}");
}
// The document savers on a disk that fills up: the old file stays whole and the script is told.
TEST_F(XMLComponentTest, ASaveThatDoesNotFitLeavesTheOldFile)
{
    Testing::FullDisk disk(64 * 1024);
    FileSystem::AddValidWritePath(disk.Folder());
    // Values that hardly compress, so that the archived form outgrows the disk too.
    Run("t = {element_type = 'big', children = {}} for i = 1, 6000 do local v = ''"
        " for k = 1, 24 do v = v .. String.strchar(Number.random(65, 90)) end"
        " t.children[i] = {element_type = 'e', a = v} end XML.SetFromTable(t)");
    const std::string old = "<old />";
    for (const char* call :
         {"XML.Save('@')", "XML.SaveArchived('@', 'a key', 'big')", "XML.SaveDirectFromTable('@', t)"})
    {
        SCOPED_TRACE(call);
        std::string target = disk.Path("doc.xml");
        Testing::FullDisk::Write(target, old);
        std::string script = call;
        script.replace(script.find('@'), 1, target);
        std::string error;
        disk.Fill([&] { error = ErrorOf(script); });
        EXPECT_TRUE(error == "Error writing to file '" + target + "': No space left on device" ||
                    error == "Error writing to file '" + target + "': File too large")
            << error;
        EXPECT_EQ(Testing::FullDisk::Read(target), old);
    }
    EXPECT_EQ(disk.Names(), std::vector<std::string>{"doc.xml"}) << "no temporary file stays behind";
}
} // namespace
