// Genome documents: reading text, files and archives, the bounds on what is read, and the
// exact text the writer prints.
#include "Vozeru/Genome/GenomeTestSupport.h"

#include "Core/File/Archive.h"
#include "Support/TestSupport.h"
#include "Vozeru/Genome/GenomeLoader.h"
#include "Vozeru/Genome/GenomeWriter.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
using GenomeFileTest = GenomeTest;

// Starts from an empty string, so the result is exactly what WriteNode adds for the node and its
// subtree.
std::string Written(const GenomeNode* node)
{
    std::string text;
    GenomeWriter::WriteNode(text, node);
    return text;
}

// Elements nested depth deep, innermost one empty.
std::string Nested(std::size_t depth)
{
    // Opens all the tags before closing any, so Nested(2) gives <e><e></e></e>: one chain with a
    // single element on each level, all on one line.
    std::string text;
    for (std::size_t i = 0; i < depth; i++)
        text += "<e>";
    for (std::size_t i = 0; i < depth; i++)
        text += "</e>";
    return text;
}

TEST_F(GenomeFileTest, OnlyElementsAndAttributesAreKept)
{
    // Each kind of content that the tree has no place for appears once: a comment, text, a
    // processing instruction and a CDATA section with a tag-like word inside. The byte \xe9 is é
    // in ISO-8859-1 and becomes the two bytes \xc3\xa9 in UTF-8. Blanks around the equals sign
    // vanish, while those inside the quotes of scale stay part of the value.
    std::unique_ptr<GenomeNode> root = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                             "<!-- a creature -->\n"
                                             "<vibbet name=\"Tom &amp; &#74;erry\" note='a &lt; b'>\n"
                                             "  text that is dropped <?pi also dropped?>\n"
                                             "  <bodysolid  scale = \" 2 \"\tcolour=\"caf\xe9\"/>\n"
                                             "  <![CDATA[ <not> an element ]]>\n"
                                             "  <bodysolid/>\n"
                                             "</vibbet>\n");
    EXPECT_EQ(Shape(root.get()),
              "vibbet(name=Tom & Jerry;note=a < b; bodysolid(colour=caf\xc3\xa9;scale= 2 ;) "
              "bodysolid())")
        << "references decoded, the declared encoding turned into UTF-8";
    // Dropping text and instructions is normal reading, so it leaves no error trace.
    EXPECT_TRUE(myTraces.On("error").empty());
}

TEST_F(GenomeFileTest, TextThatDoesNotParseIsTracedWithItsLine)
{
    GenomeLoader empty;
    EXPECT_FALSE(empty.LoadString(""));
    EXPECT_EQ(empty.GetRoot(), nullptr);
    EXPECT_THAT(
        myTraces.On("error"),
        StartsWith("Error: GenomeLoader::LoadString - Genome buffer could not be parsed.\nParse Error: "));

    // The check below compares the whole error text, so the trace of the empty buffer has to go
    // first.
    myTraces.Clear();
    GenomeLoader broken;
    const std::string text = "<a>\n<b x=\"1\">\n<c/>\n</a>\n";
    EXPECT_FALSE(broken.LoadString(text));
    EXPECT_EQ(myTraces.On("error"), "Error: GenomeLoader::LoadString - Genome buffer could not be parsed.\n"
                                    "Parse Error: mismatched tag\nLine 4 of buffer: " +
                                        text + "\n");
    ASSERT_NE(broken.GetRoot(), nullptr) << "the part read before the error stays reachable";
    EXPECT_EQ(Shape(broken.GetRoot()), "a( b(x=1; c()))");
}

TEST_F(GenomeFileTest, TheWriterPrintsOneTagPerLineWithTabsAndAttributesInNameOrder)
{
    // zed is given before alpha but printed after it, since attributes come out in name order.
    // Each name or value is followed by a blank before the closing bracket, and each end tag by a
    // blank and a line feed; the comparison is exact, so these blanks count.
    std::unique_ptr<GenomeNode> root = Parse("<vibbet><bodysolid zed=\"1\" alpha=\"two words\">"
                                             "<neuron/></bodysolid><empty/></vibbet>");
    EXPECT_EQ(Written(root.get()), "<vibbet >\n"
                                   "\t<bodysolid alpha = \"two words\" zed = \"1\" >\n"
                                   "\t\t<neuron >\n"
                                   "\t\t</neuron> \n"
                                   "\t</bodysolid> \n"
                                   "\t<empty >\n"
                                   "\t</empty> \n"
                                   "</vibbet> \n");
    // The tabs follow from the distance to the root of the tree, not from the node at which
    // writing starts, so empty keeps its single tab.
    EXPECT_EQ(Written(root->GetChild(1)), "\t<empty >\n\t</empty> \n") << "a subtree keeps its depth";

    // Five nested elements put the innermost one four levels below the root, hence four tabs.
    std::unique_ptr<GenomeNode> deep = Parse(Nested(5));
    std::string text = Written(deep.get());
    EXPECT_THAT(text, HasSubstr("\n\t\t\t\t<e >\n\t\t\t\t</e> \n"));
    // The line feeds and tabs added by the writer are text between tags, which reading drops, so
    // the tree comes back with the same shape.
    EXPECT_EQ(Shape(Parse(text).get()), Shape(deep.get()));
}

TEST_F(GenomeFileTest, ValuesThatXmlWouldChangeSurviveAWriteAndARead)
{
    // An XML parser turns a literal tab, line feed or carriage return inside an attribute value
    // into a blank. The values can therefore come back unchanged only if the writer prints these
    // characters as references. The utf value holds a two-byte, a three-byte and a four-byte
    // character.
    GenomeNode root;
    root.SetName("root");
    root.SetAttribute("quote", "say \"hi\" & <bye> 'now'");
    root.SetAttribute("space", "tab\there\nline\r\nend  ");
    root.SetAttribute("utf", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x90\x9b");
    root.SetAttribute("empty", "");
    std::string text = Written(&root);
    // The single quote needs no escape because values are printed between double quotes.
    EXPECT_THAT(text, HasSubstr("quote = \"say &quot;hi&quot; &amp; &lt;bye&gt; 'now'\""));
    EXPECT_EQ(Shape(Parse(text).get()), Shape(&root));
}

TEST_F(GenomeFileTest, TreesThatXmlCannotHoldAreRefusedBeforeAnythingIsWritten)
{
    // One tree that must be refused: the names and value given to the child element, and the full
    // message expected for them.
    struct Case
    {
        const char* myElement;
        const char* myAttribute;
        const char* myValue;
        const char* myMessage;
    };
    // Each row has one fault and is otherwise valid, so the message can come from that fault
    // alone. The last three are broken UTF-8: \xc3 lacks its second byte, \xc0\xaf spells a slash
    // in two bytes instead of one, and \xed\xa0\x80 encodes the surrogate U+D800. Byte 7 is a
    // control character that XML 1.0 does not allow.
    const Case cases[] = {
        {"", "a", "1", "Genome element name '' is no XML name and cannot be written"},
        {"1st", "a", "1", "Genome element name '1st' is no XML name and cannot be written"},
        {"e", "two words", "1", "Genome attribute name 'two words' is no XML name and cannot be written"},
        {"e", "a", "bell\x07", "Genome attribute a holds characters that XML cannot carry"},
        {"e", "a", "cut \xc3", "Genome attribute a holds characters that XML cannot carry"},
        {"e", "a", "overlong \xc0\xaf", "Genome attribute a holds characters that XML cannot carry"},
        {"e", "a", "surrogate \xed\xa0\x80", "Genome attribute a holds characters that XML cannot carry"},
    };
    for (const Case& c : cases)
    {
        // The fault sits in the child while the root is fine. A writer that checked each node just
        // before printing it would already have put out the root's start tag.
        GenomeNode root;
        root.SetName("root");
        auto* child = new GenomeNode;
        child->SetName(c.myElement);
        child->SetAttribute(c.myAttribute, c.myValue);
        // From here the root owns the child and deletes it at the end of each round.
        child->SetParent(&root);
        // Text already in the string makes any partial output visible, because the string must
        // still be exactly this afterwards.
        std::string out = "kept";
        EXPECT_EQ(Testing::MessageOf([&] { GenomeWriter::WriteNode(out, &root); }), c.myMessage);
        EXPECT_EQ(out, "kept");
        // Saving has to check the tree before it creates the file, otherwise an empty or cut file
        // would be left behind.
        GenomeWriter writer;
        writer.SetRoot(&root);
        std::string path = Path("refused.xml");
        EXPECT_EQ(Testing::MessageOf([&] { writer.SaveFile(path); }), c.myMessage);
        EXPECT_FALSE(std::filesystem::exists(path)) << c.myMessage;
    }
    // A hyphen may stand inside a name but not begin it. A blank, an equals sign or a slash would
    // end the name early and change how the printed tag reads.
    EXPECT_TRUE(GenomeWriter::IsXmlName("a:b-c.d_\xc3\xa9"));
    EXPECT_FALSE(GenomeWriter::IsXmlName("-a"));
    EXPECT_FALSE(GenomeWriter::IsXmlName("a b"));
    EXPECT_FALSE(GenomeWriter::IsXmlName("a b='1'"));
    EXPECT_FALSE(GenomeWriter::IsXmlName("a/"));
}

// The parser takes some names in a Latin-1 document (the ordinal U+00BA) that it refuses in the
// UTF-8 text the writer makes: such a tree is refused whole, never written unreadable.
TEST_F(GenomeFileTest, NamesAreWrittenOnlyWhenTheyReadBack)
{
    // The bytes \xd4\xe7 and \xe9 are accented letters in Latin-1. They are accepted in element
    // and attribute names both there and in the UTF-8 text that is written.
    std::unique_ptr<GenomeNode> accented =
        Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><b\xd4\xe7 \xe9=\"1\"/>");
    std::string out;
    GenomeWriter::WriteNode(out, accented.get());
    EXPECT_EQ(Shape(Parse(out).get()), Shape(accented.get()));

    // Reading succeeds and gives the name in UTF-8, so the refusal happens only when the tree is
    // written.
    std::unique_ptr<GenomeNode> ordinal = Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><b\xba/>");
    EXPECT_EQ(ordinal->GetName(), "b\xc2\xba");
    std::string kept = "kept";
    EXPECT_EQ(Testing::MessageOf([&] { GenomeWriter::WriteNode(kept, ordinal.get()); }),
              "Genome element name 'b\xc2\xba' is no XML name and cannot be written");
    EXPECT_EQ(kept, "kept");
}

// The parameter is the exact size in bytes of the file to load.
class GenomeFileSizeTest : public GenomeTest, public ::testing::WithParamInterface<std::size_t>
{
};

// The last parse is the empty final one after the last full chunk.
TEST_P(GenomeFileSizeTest, FilesLoadWhateverTheirSizeInChunks)
{
    // The opening part has 14 characters and the tail 4, so a size of 100 takes 82 filler
    // characters and 4096 takes 4078. A size below 18 would make the unsigned subtraction wrap to
    // a huge count.
    std::string text = "<vibbet name=\"";
    const std::string tail = "\"/>\n";
    text.append(GetParam() - text.size() - tail.size(), 'x');
    text += tail;
    ASSERT_EQ(text.size(), GetParam());
    std::string path = Write("sized.xml", text);
    GenomeLoader loader;
    ASSERT_TRUE(loader.LoadFile(path)) << myTraces.On("error");
    // The length of the value shows that no byte was lost or doubled where two chunks meet.
    EXPECT_EQ(loader.GetRoot()->GetString("name").size(), GetParam() - 18);
}

// The sizes lie just below, at and just above 4096, and at and just above 65536. 135168 is 33
// times 4096, a longer file that also ends on such a boundary.
INSTANTIATE_TEST_SUITE_P(Sizes, GenomeFileSizeTest,
                         ::testing::Values(100, 4095, 4096, 4097, 65536, 65537, 135168));

TEST_F(GenomeFileTest, FilesThatDoNotParseAreTracedWithTheFileAndLine)
{
    std::string text = "<vibbet>\n";
    for (int i = 0; i < 300; i++)
        text += "  <bodysolid name=\"part\"/>\n";
    text += "  <bodysolid name=\"broken\"\n</vibbet>\n";
    std::string path = Write("broken.xml", text);
    GenomeLoader loader;
    EXPECT_FALSE(loader.LoadFile(path));
    std::string trace = myTraces.On("error");
    EXPECT_THAT(trace, StartsWith("Error: GenomeLoader::Load - Genome buffer could not be parsed: "));
    EXPECT_THAT(trace,
                HasSubstr("\nParse Error: not well-formed (invalid token)\nFile " + path + ", line 303"));
    ASSERT_NE(loader.GetRoot(), nullptr);
    EXPECT_EQ(loader.GetRoot()->GetChildCount(), 300u);

    myTraces.Clear();
    // The length of 8 is given because a string built from the bare literal would end at the zero
    // byte, after three characters.
    EXPECT_FALSE(loader.LoadFile(Write("binary.xml", std::string("<a>\0</a>", 8))));
    EXPECT_THAT(myTraces.On("error"), HasSubstr("could not be parsed: <a>\nParse Error:"))
        << "the quoted chunk ends at a zero byte";
}

TEST_F(GenomeFileTest, MissingFilesAndFoldersThrow)
{
    // A folder exists on disk but is no file, so it gets the same message as a path with nothing
    // behind it, from each of the three ways to load.
    std::filesystem::create_directory(Path("folder"));
    for (const std::string& path : {Path("none.xml"), Path("folder")})
    {
        GenomeLoader loader;
        for (auto load : std::vector<std::function<void()>>{[&] { loader.LoadFile(path); },
                                                            [&] { loader.LoadArchive(path, "key"); },
                                                            [&] { loader.Load(path, "key"); }})
            EXPECT_EQ(Testing::MessageOf(load), "Genome file not found " + path);
    }
}

TEST_F(GenomeFileTest, FilesAndArchivesSaveAndLoadTheSameTree)
{
    std::unique_ptr<GenomeNode> root = Parse("<vibbet name=\"a &amp; b\"><bodysolid scale=\"2\"/></vibbet>");
    GenomeWriter writer;
    EXPECT_TRUE(writer.SetRoot(root.get()));

    writer.SaveFile(Path("plain.xml"));
    EXPECT_EQ(FileTest::ReadFile(Path("plain.xml")), Written(root.get()));
    GenomeLoader plain;
    // Load accepts plain files as well as archives, and a key given for a plain file makes no
    // difference.
    ASSERT_TRUE(plain.Load(Path("plain.xml"), "ignored key"));
    EXPECT_EQ(Shape(plain.GetRoot()), Shape(root.get()));

    for (const std::string& key : {std::string(), std::string("secret")})
    {
        // The key is part of the file name, so the second archive does not replace the first and
        // can be opened again below with another key.
        std::string path = Path("archived" + key + ".gen");
        writer.SaveArchive(path, key, "a test genome");
        // The identification line and the description stand at the start of the file as readable
        // text, with or without a key.
        EXPECT_THAT(FileTest::ReadFile(path),
                    StartsWith(GetArchiveIdentificationLine() + "\na test genome\n"));
        GenomeLoader archived;
        ASSERT_TRUE(archived.Load(path, key)) << key;
        EXPECT_EQ(Shape(archived.GetRoot()), Shape(root.get()));
        GenomeLoader direct;
        ASSERT_TRUE(direct.LoadArchive(path, key));
        EXPECT_EQ(Shape(direct.GetRoot()), Shape(root.get()));
    }

    // A wrong key deciphers to noise, which fails, never crashes.
    GenomeLoader wrong;
    // Load may either return false, which the inner check sees, or throw, in which case MessageOf
    // hands back the text of the exception.
    std::string outcome =
        Testing::MessageOf([&] { EXPECT_FALSE(wrong.Load(Path("archivedsecret.gen"), "other")); });
    EXPECT_TRUE(outcome == "(no exception)" || !outcome.empty());

    // Saving does not create missing folders; both ways of saving report the path and the system's
    // reason.
    EXPECT_EQ(Testing::MessageOf([&] { writer.SaveFile(Path("no/such/folder/x.xml")); }),
              "Unable to save file '" + Path("no/such/folder/x.xml") + "': No such file or directory");
    EXPECT_EQ(Testing::MessageOf([&] { writer.SaveArchive(Path("no/such/folder/x.gen"), "", ""); }),
              "Unable to save file '" + Path("no/such/folder/x.gen") + "': No such file or directory");
}

TEST_F(GenomeFileTest, DocumentsBeyondTheBoundsFailLikeMalformedOnes)
{
    // The bound itself is still accepted and one level more is refused, so the limit is inclusive.
    GenomeLoader deepest;
    EXPECT_TRUE(deepest.LoadString(Nested(kMaxGenomeDepth)));
    GenomeLoader tooDeep;
    EXPECT_FALSE(tooDeep.LoadString(Nested(kMaxGenomeDepth + 1)));
    EXPECT_THAT(myTraces.On("error"),
                HasSubstr("Parse Error: elements nested deeper than 256 levels\nLine 1"));

    myTraces.Clear();
    // The root counts as an element too: with 100000 children the document holds 100001, one too
    // many.
    std::string many = "<r>";
    for (long i = 0; i < kMaxGenomeElements; i++)
        many += "<e/>";
    many += "</r>";
    std::string path = Write("many.xml", many);
    GenomeLoader tooMany;
    EXPECT_FALSE(tooMany.LoadFile(path));
    EXPECT_THAT(myTraces.On("error"), HasSubstr("Parse Error: more than 100000 elements\nFile " + path));

    myTraces.Clear();
    // The value alone has as many bytes as the bound allows, and the 9 characters of markup around
    // it take the document past it. The text and the file are held to the same limit.
    std::string large = "<r a=\"" + std::string(kMaxGenomeDocumentBytes, 'x') + "\"/>";
    GenomeLoader tooLargeText;
    EXPECT_FALSE(tooLargeText.LoadString(large));
    EXPECT_THAT(myTraces.On("error"), HasSubstr("Parse Error: document larger than 4194304 bytes"));
    myTraces.Clear();
    GenomeLoader tooLargeFile;
    EXPECT_FALSE(tooLargeFile.LoadFile(Write("large.xml", large)));
    EXPECT_THAT(myTraces.On("error"), HasSubstr("Parse Error: document larger than 4194304 bytes\nFile "));
}
} // namespace
