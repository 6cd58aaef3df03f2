// Prints a GenomeNode tree as XML text, one tag per line, a tab per level of depth, attributes
// in name order, every element with its own closing tag and no XML declaration; saves it to a
// plain file or into an archive. Attribute values are written as character references where
// XML would not give them back as they are ("&", "<", ">", the double quote, tab, line feed and
// carriage return), so that reading the text gives the same tree; a name that is no XML name,
// or text that XML cannot carry (other control characters, broken UTF-8), is refused.
#pragma once

#include "Platform/Files/Beneath.h"
#include "Vozeru/Genome/GenomeNode.h"

#include <string>

class GenomeWriter
{
public:
    // The tree is borrowed until the save.
    bool SetRoot(GenomeNode* root)
    {
        myRoot = root;
        return true;
    }

    // Throws, leaving out as it was, when the subtree holds something XML cannot carry.
    static void WriteNode(std::string& out, const GenomeNode* node);

    // Nothing is written when the tree cannot be; the file is saved whole or not at all, and
    // a failure throws with the file and the reason.
    void SaveFile(const std::string& path) const;
    void SaveArchive(const std::string& path, const std::string& key, const std::string& description) const;
    // The same to places that a script's path was checked to reach.
    void SaveFile(const Files::Beneath& place) const;
    void SaveArchive(const Files::Beneath& place, const std::string& key,
                     const std::string& description) const;

    // A name the reader's parser takes for one, so that what is written reads back.
    static bool IsXmlName(const std::string& name);
    // Valid UTF-8 of characters that an XML document may hold.
    static bool IsXmlText(const std::string& text);

private:
    std::string BuildText() const;

    GenomeNode* myRoot = nullptr;
};
