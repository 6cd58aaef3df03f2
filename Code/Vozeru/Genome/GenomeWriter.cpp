/*
 * Turns a genome tree into XML text in memory and then hands the finished text to a plain file or
 * an archive. Every save goes through BuildText, which checks names and values while it prints, so
 * a tree that is refused throws before a saver is opened. Names pass by a quick ASCII test or,
 * failing that, by asking expat itself; values pass by decoding their UTF-8 character by
 * character. The checks come before the escaping, which only deals with characters that XML can
 * carry.
 */
#include "Vozeru/Genome/GenomeWriter.h"

#include "Core/File/Archive.h"
#include "Core/File/FileSaver.h"
#include "Core/Foundation/Exception.h"
#include "Vozeru/Genome/GenomeLoader.h"

#include <expat.h>

#include <climits>

namespace
{
// Reads the character at index and moves past it; false for bytes that are no UTF-8, overlong
// forms, surrogates and values above U+10FFFF.
bool DecodeUtf8(const std::string& text, std::size_t& index, char32_t& character)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char first = byte(index);
    int extra = 0;
    char32_t minimum = 0;
    if (first < 0x80)
        character = first;
    else if ((first & 0xE0) == 0xC0)
    {
        character = first & 0x1F;
        extra = 1;
        minimum = 0x80;
    }
    else if ((first & 0xF0) == 0xE0)
    {
        character = first & 0x0F;
        extra = 2;
        minimum = 0x800;
    }
    else if ((first & 0xF8) == 0xF0)
    {
        character = first & 0x07;
        extra = 3;
        minimum = 0x10000;
    }
    else
        return false;
    // The bytes left, the first included, must exceed extra: a three-byte lead with two bytes left
    // gives 2 <= 2 and is refused. This keeps the reads below inside the text.
    if (text.size() - index <= static_cast<std::size_t>(extra))
        return false;
    for (int i = 1; i <= extra; i++)
    {
        unsigned char next = byte(index + i);
        if ((next & 0xC0) != 0x80)
            return false;
        // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        character = (character << 6) | (next & 0x3F);
    }
    index += static_cast<std::size_t>(extra) + 1;
    // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80. The index has
    // already moved on by then, even when the answer is false.
    return character >= minimum && character <= 0x10FFFF && (character < 0xD800 || character > 0xDFFF);
}

// Surrogates and values above U+10FFFF were refused by DecodeUtf8, so only control characters and
// the two excluded values are left to test here.
bool IsDocumentCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

bool IsAsciiNameCharacter(char c, bool first)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' ||
           (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'));
}

struct NameProbe
{
    const std::string* myName;
    int myElements = 0;
    bool myMatches = false;
};

// Expat ends the attribute list with a null, so a null first entry means no attributes. A later
// element overwrites myMatches, which is why ParserTakesName also wants a count of one.
void XMLCALL ProbeStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto* probe = static_cast<NameProbe*>(data);
    probe->myElements++;
    probe->myMatches = *probe->myName == name && !attributes[0];
}

// Whatever the reader's parser takes for a name is one: the document "<name/>" must give one
// element of exactly that name and no attributes.
bool ParserTakesName(const std::string& name)
{
    XML_Parser parser = XML_ParserCreate("UTF-8");
    // Without a parser the name counts as refused, so the write fails rather than risk a name that
    // cannot be read back.
    if (!parser)
        return false;
    NameProbe probe{&name};
    XML_SetUserData(parser, &probe);
    XML_SetElementHandler(parser, ProbeStart, nullptr);
    std::string document = "<" + name + "/>";
    bool parsed =
        XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return parsed && probe.myElements == 1 && probe.myMatches;
}

void AppendEscaped(std::string& out, const std::string& value)
{
    for (char c : value)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Literal white space in an attribute value reads back as a space.
        case '\t':
            out += "&#9;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\r':
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

void CheckName(const std::string& name, const char* what)
{
    if (!GenomeWriter::IsXmlName(name))
        ThrowException("Genome %s name '%s' is no XML name and cannot be written", what, name.c_str());
}

// Appends as it recurses, so a throw deep in the tree leaves a partial text in out; WriteNode
// shields its caller from that. An element a with x of 1 prints as <a x = "1" > and closes on a
// line of its own, even when it has no children.
void AppendNode(std::string& out, const GenomeNode* node, std::size_t depth)
{
    CheckName(node->GetName(), "element");
    out.append(depth, '\t');
    out += "<" + node->GetName() + " ";
    for (const auto& [name, value] : node->GetAttributes())
    {
        CheckName(name, "attribute");
        if (!GenomeWriter::IsXmlText(value))
            ThrowException("Genome attribute %s holds characters that XML cannot carry", name.c_str());
        out += name + " = \"";
        AppendEscaped(out, value);
        out += "\" ";
    }
    out += ">\n";
    for (std::size_t i = 0; i < node->GetChildCount(); i++)
        AppendNode(out, node->GetChild(i), depth + 1);
    out.append(depth, '\t');
    out += "</" + node->GetName() + "> \n";
}
} // namespace

bool GenomeWriter::IsXmlText(const std::string& text)
{
    // The loop has no step of its own, because DecodeUtf8 moves i past each character. Empty text
    // passes.
    for (std::size_t i = 0; i < text.size();)
    {
        char32_t c = 0;
        if (!DecodeUtf8(text, i, c) || !IsDocumentCharacter(c))
            return false;
    }
    return true;
}

bool GenomeWriter::IsXmlName(const std::string& name)
{
    // The empty test is needed here: the loop below would not run and would leave ascii true. The
    // size limit also bounds the length that ParserTakesName casts to int.
    if (name.empty() || name.size() > kMaxGenomeDocumentBytes || !IsXmlText(name))
        return false;
    bool ascii = true;
    for (std::size_t i = 0; i < name.size() && ascii; i++)
        ascii = IsAsciiNameCharacter(name[i], i == 0);
    return ascii || ParserTakesName(name);
}

void GenomeWriter::WriteNode(std::string& out, const GenomeNode* node)
{
    std::size_t depth = 0;
    // Depth is counted from the real ancestors, so a subtree written alone keeps its indentation:
    // a grandchild of the root starts with two tabs.
    for (const GenomeNode* parent = node->GetParent(); parent; parent = parent->GetParent())
        depth++;
    std::string text;
    AppendNode(text, node, depth);
    out += text;
}

std::string GenomeWriter::BuildText() const
{
    if (!myRoot)
        ThrowException("GenomeWriter: no tree to write");
    std::string text;
    WriteNode(text, myRoot);
    // SaveArchiveTo passes the size to the archive as an int, so a longer text must be stopped
    // here.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        ThrowException("GenomeWriter: the document is too large to write");
    return text;
}

void GenomeWriter::SaveFile(const std::string& path) const
{
    SaveWholeFile(path, BuildText());
}

void GenomeWriter::SaveFile(const Files::Beneath& place) const
{
    SaveWholeFile(place, BuildText());
}

namespace
{
template <class Place>
void SaveArchiveTo(const Place& place, const std::string& text, const std::string& key,
                   const std::string& description)
{
    // The archive writes into the saver's stream, so it has to be finished before the saver
    // commits.
    FileSaver saver(place);
    Archive archive(saver.GetStream(), key, description);
    archive.Write(text.data(), static_cast<int>(text.size()));
    archive.Finish();
    saver.Commit();
}
} // namespace

void GenomeWriter::SaveArchive(const std::string& path, const std::string& key,
                               const std::string& description) const
{
    SaveArchiveTo(path, BuildText(), key, description);
}

void GenomeWriter::SaveArchive(const Files::Beneath& place, const std::string& key,
                               const std::string& description) const
{
    SaveArchiveTo(place, BuildText(), key, description);
}
