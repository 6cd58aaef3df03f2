/*
 * Builds error and trace texts that name a genome element and where it stands. The exception's
 * constructor and DescribeAttribute both go through Prefixed, which accepts a null element and
 * then returns the bare message. DescribeElement, DescribeLocation and WhereIs dereference their
 * argument at once, so their callers must pass a real element.
 */
#include "Vozeru/Genome/GenomeErrors.h"

#include "Core/File/ContentSource.h"
#include "Vozeru/Genome/GenomeNode.h"

#include <cstdarg>

namespace
{
// A node made in code rather than read from a document has no place to name, and one without an
// element name nothing to show.
std::string Prefixed(const GenomeNode* element, const std::string& message)
{
    if (!element)
        return message;
    std::string prefix;
    if (element->GetLine() > 0 || !element->GetSourceName().empty())
        prefix = DescribeLocation(element) + ": ";
    if (!element->GetName().empty())
        prefix += DescribeElement(element) + ": ";
    return prefix + message;
}
} // namespace

GenomeElementError::GenomeElementError(const GenomeNode* element, const std::string& message)
    : Exception(Prefixed(element, message))
{
}

void ThrowGenomeError(const GenomeNode* element, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string message = FormatV(kExceptionMessageSize, format, arguments);
    va_end(arguments);
    throw GenomeElementError(element, message);
}

std::string DescribeElement(const GenomeNode* element)
{
    std::string text = element->GetName();
    const auto& attributes = element->GetAttributes();
    auto name = attributes.find("name");
    if (name != attributes.end())
        text += " \"" + name->second + "\"";
    return text;
}

std::string DescribeLocation(const GenomeNode* element)
{
    std::string text = "Genome";
    const std::string& source = element->GetSourceName();
    if (!source.empty())
        text += " " + UserPathOf(source);
    if (element->GetLine() > 0)
        text += ", line " + std::to_string(element->GetLine());
    return text;
}

std::string DescribeAttribute(const GenomeNode* element, const std::string& name, const std::string& value)
{
    return Prefixed(element, name + "=\"" + value + "\"");
}

std::string WhereIs(const GenomeNode* element)
{
    return " (" + DescribeLocation(element) + ": " + DescribeElement(element) + ")";
}
