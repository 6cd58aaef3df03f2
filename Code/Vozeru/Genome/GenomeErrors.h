// Mistakes in a genome, named the way the user finds them: the document (the user's own file
// when the content was staged), the line of the element's start tag, the element and, in the
// message, the value at fault.
#pragma once

#include "Core/Foundation/Exception.h"

#include <string>

class GenomeNode;

// An exception whose text begins with where the element stands: "Genome FILE, line N: ELEMENT:
// message". Morphogenesis throws it for an element it cannot grow and wraps every other failure
// of an element in it, so that the script error names the element.
class GenomeElementError : public Exception
{
public:
    GenomeElementError(const GenomeNode* element, const std::string& message);
};

[[noreturn]] void ThrowGenomeError(const GenomeNode* element, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The element's name with its "name" attribute when it has one: bodysolid "tail".
std::string DescribeElement(const GenomeNode* element);
// "Genome FILE, line N: ELEMENT: name="value"": where an attribute's value stands, as much of the
// place as the element knows.
std::string DescribeAttribute(const GenomeNode* element, const std::string& name, const std::string& value);
// " (Genome FILE, line N: ELEMENT)": what a trace about the element appends to its own text.
std::string WhereIs(const GenomeNode* element);
// "Genome FILE, line N" ("Genome, line N" for a tree read from text, without the line for a tree
// made from a table).
std::string DescribeLocation(const GenomeNode* element);
