/*
 * Builds a GenomeNode tree from Expat's start and end callbacks. LoadString parses its text in one
 * call; the other loads end in ParseChunks, which pulls bytes through a read function and so
 * treats plain files, archives and streams alike. The callbacks work on the loader's own state:
 * myStack holds the open elements, innermost last, and myRoot owns the tree. Start must reset that
 * state before a Parser is made, and myParser is set only while that Parser lives.
 */
#include "Vozeru/Genome/GenomeLoader.h"

#include "Core/File/Archive.h"
#include "Core/File/BinaryFile.h"
#include "Core/File/ContentSource.h"
#include "Core/File/FileSystem.h"
#include "Core/File/HandleStream.h"
#include "Core/Foundation/Exception.h"
#include "Core/Foundation/Trace.h"

#include <expat.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <vector>

namespace
{
// How much of a failing chunk the trace quotes; the line number says where the fault is.
constexpr std::size_t kChunkExcerptLength = 256;

// The chunk is no terminated text: the excerpt ends at its length or at a zero byte.
std::string Excerpt(const char* chunk, int length)
{
    // The length can be 0: a file of exactly 65536 bytes fills one block, and the end is then
    // found in a second, empty one. An error reported there, such as an element left open, quotes
    // nothing.
    std::size_t size = std::min(length > 0 ? static_cast<std::size_t>(length) : 0, kChunkExcerptLength);
    if (const void* zero = std::memchr(chunk, 0, size))
        size = static_cast<std::size_t>(static_cast<const char*>(zero) - chunk);
    return std::string(chunk, size);
}

// A folder opens as a stream on this system, but it is no genome file either.
void OpenInput(const std::string& path, std::ifstream& input)
{
    if (!FileSystem::IsDirectory(path))
        input.open(path, std::ios::binary);
    if (!input.is_open())
        ThrowException("Genome file not found %s", UserPathOf(path).c_str());
}
} // namespace

// Expat takes plain functions and hands back the user data pointer, so these turn it into the
// loader again. They are a friend of GenomeLoader because the methods they call are private.
struct GenomeLoaderHandlers
{
    static void XMLCALL Start(void* loader, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<GenomeLoader*>(loader)->StartElement(name, attributes);
    }
    static void XMLCALL End(void* loader, const XML_Char*)
    {
        static_cast<GenomeLoader*>(loader)->EndElement();
    }
};

// One Expat parser with the loader's handlers, freed on every way out.
class GenomeLoader::Parser
{
public:
    explicit Parser(GenomeLoader& loader) : myLoader(loader)
    {
        myParser = XML_ParserCreate(nullptr);
        if (!myParser)
            ThrowException("GenomeLoader: the XML parser could not be created");
        XML_SetUserData(myParser, &loader);
        XML_SetElementHandler(myParser, GenomeLoaderHandlers::Start, GenomeLoaderHandlers::End);
        // A borrowed pointer: the callbacks need it to stop the parser and read the line,
        // GetParseError to read the error code. The destructor clears it before freeing the
        // parser, so that the loader never keeps a dangling one.
        loader.myParser = myParser;
    }
    ~Parser()
    {
        myLoader.myParser = nullptr;
        XML_ParserFree(myParser);
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    XML_Parser Get() const { return myParser; }

private:
    GenomeLoader& myLoader;
    XML_Parser myParser;
};

GenomeLoader::~GenomeLoader() = default;

void GenomeLoader::Start()
{
    // The stack holds bare pointers into the tree that myRoot owns, so the two are dropped
    // together. myTracesFailures is left alone: it is the caller's setting and lasts over several
    // loads.
    myStack.clear();
    myRoot.reset();
    myElementCount = 0;
    myBoundError.clear();
    myFailure.clear();
}

void GenomeLoader::Fail(const std::string& failure, const char* format, ...)
{
    // Kept before the early return, so that GetFailure has the reason when tracing is off too.
    myFailure = failure;
    if (!myTracesFailures)
        return;
    va_list arguments;
    va_start(arguments, format);
    // LoadString passes the whole document as an argument; vsnprintf cuts the result to this
    // buffer and still terminates it.
    std::vector<char> text(kTraceBufferSize);
    std::vsnprintf(text.data(), text.size(), format, arguments);
    va_end(arguments);
    TraceError("%s", text.data());
}

void GenomeLoader::StartElement(const char* name, const char** attributes)
{
    if (myBoundError.empty())
    {
        // The stack holds the ancestors of the new element, so with 256 open the next level is
        // refused. The count is raised before it is compared: element 100000 is accepted and
        // 100001 is not.
        if (myStack.size() >= kMaxGenomeDepth)
            myBoundError = "elements nested deeper than " + std::to_string(kMaxGenomeDepth) + " levels";
        else if (++myElementCount > kMaxGenomeElements)
            myBoundError = "more than " + std::to_string(kMaxGenomeElements) + " elements";
    }
    if (!myBoundError.empty())
    {
        // XML_FALSE makes the stop final, and the parse call then returns an error. Expat may
        // still deliver a callback or two after this, which is why both handlers test
        // myBoundError.
        XML_StopParser(myParser, XML_FALSE);
        return;
    }

    auto node = std::make_unique<GenomeNode>();
    // Expat passes names and values alternately, ended by a null name.
    for (const char** pair = attributes; pair[0]; pair += 2)
        node->SetAttribute(pair[0], pair[1]);
    node->SetName(name);
    node->SetLine(static_cast<int>(XML_GetCurrentLineNumber(myParser)));
    // Taken before ownership moves on, since node is empty after either branch below.
    GenomeNode* added = node.get();
    if (!myStack.empty())
        node.release()->SetParent(myStack.back());
    else if (!myRoot)
        myRoot = std::move(node);
    else
        return; // the parser allows one document element only; nothing can get here
    myStack.push_back(added);
}

void GenomeLoader::EndElement()
{
    // An element refused by a bound was never pushed, so popping for its end tag would remove its
    // parent instead.
    if (myBoundError.empty() && !myStack.empty())
        myStack.pop_back();
}

std::string GenomeLoader::GetParseError() const
{
    // A bound comes first, because Expat itself would only report that parsing was aborted, or no
    // error at all when LoadString refused the text before parsing.
    if (!myBoundError.empty())
        return myBoundError;
    const XML_LChar* text = XML_ErrorString(XML_GetErrorCode(myParser));
    return text ? text : "unknown error";
}

bool GenomeLoader::LoadString(const std::string& text)
{
    Start();
    Parser parser(*this);
    bool parsed = false;
    // Tested before the casts to int below, which the bound of 4 MiB keeps in range.
    if (text.size() > kMaxGenomeDocumentBytes)
        myBoundError = "document larger than " + std::to_string(kMaxGenomeDocumentBytes) + " bytes";
    else if (void* buffer = XML_GetBuffer(parser.Get(), static_cast<int>(text.size())))
    {
        std::memcpy(buffer, text.data(), text.size());
        parsed = XML_ParseBuffer(parser.Get(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_OK;
    }
    if (!parsed)
    {
        int line = static_cast<int>(XML_GetCurrentLineNumber(parser.Get()));
        Fail(GetParseError() + " at line " + std::to_string(line),
             "Error: GenomeLoader::LoadString - Genome buffer could not be parsed.\nParse Error: %s\n"
             "Line %d of buffer: %s",
             GetParseError().c_str(), line, text.c_str());
    }
    return parsed;
}

void GenomeLoader::TraceChunkError(const std::string& path, const char* chunk, int length,
                                   const std::string& error)
{
    unsigned long line = static_cast<unsigned long>(XML_GetCurrentLineNumber(myParser));
    Fail(error + " at line " + std::to_string(line),
         "Error: GenomeLoader::Load - Genome buffer could not be parsed: %s\nParse Error: %s\nFile %s, line "
         "%lu",
         Excerpt(chunk, length).c_str(), error.c_str(), UserPathOf(path).c_str(), line);
}

bool GenomeLoader::ParseChunks(const std::string& path, const std::function<int(char*, int)>& read)
{
    Parser parser(*this);
    // Named as soon as it exists, so that even the part of a document read before a fault can
    // say where it came from.
    auto nameRoot = [&]
    {
        if (myRoot)
            myRoot->SetSourceName(path);
    };
    std::size_t total = 0;
    for (;;)
    {
        // The buffer belongs to Expat and must be requested anew before each XML_ParseBuffer call.
        auto* buffer = static_cast<char*>(XML_GetBuffer(parser.Get(), kGenomeParseBlockSize));
        if (!buffer)
        {
            Fail("no memory for the parser's buffer", "Error: GenomeLoader::Load - Could not access buffer");
            return false;
        }
        // A short read is no end: only a read of nothing is.
        int filled = 0;
        bool ended = false;
        // Given full reads, a file of 70000 bytes makes a first block of 65536 from sixteen
        // chunks, then one of 4464 from reads of 4096 and 368; the following read of 0 marks that
        // block as the last.
        while (filled < kGenomeParseBlockSize && !ended)
        {
            // After a short read the room left may be less than a chunk, so the smaller of the two
            // keeps the read inside the block.
            int got = read(buffer + filled, std::min(kGenomeChunkSize, kGenomeParseBlockSize - filled));
            if (got < 0)
            {
                Fail("the file could not be read",
                     "Error: GenomeLoader::Load - Error encountered reading file (negative bytes read)");
                return false;
            }
            filled += got;
            ended = got == 0;
        }
        total += static_cast<std::size_t>(filled);
        // Checked before parsing, so the block that crosses the bound is never parsed. What
        // earlier blocks built stays in myRoot.
        if (total > kMaxGenomeDocumentBytes)
        {
            TraceChunkError(path, buffer, filled,
                            "document larger than " + std::to_string(kMaxGenomeDocumentBytes) + " bytes");
            return false;
        }
        bool parsed = XML_ParseBuffer(parser.Get(), filled, ended ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
        nameRoot();
        if (!parsed)
        {
            TraceChunkError(path, buffer, filled, GetParseError());
            return false;
        }
        if (ended)
            return true;
    }
}

bool GenomeLoader::LoadFile(const std::string& path)
{
    Start();
    BinaryFile file;
    try
    {
        file.Open(path, kFileModeRead);
    }
    catch (const Exception&)
    {
        // Whatever Exception the open raises becomes the one message that callers are promised.
        ThrowException("Genome file not found %s", UserPathOf(path).c_str());
    }
    return ParseChunks(path,
                       [&](char* buffer, int count)
                       {
                           try
                           {
                               return file.Read(buffer, count);
                           }
                           catch (const Exception&)
                           {
                               // A failure while reading becomes a negative count, which
                               // ParseChunks reports as false; only a failure to open throws.
                               return -1;
                           }
                       });
}

bool GenomeLoader::LoadArchive(const std::string& path, const std::string& key)
{
    std::ifstream input;
    OpenInput(path, input);
    return ParseArchive(path, input, key);
}

bool GenomeLoader::ParseArchive(const std::string& path, std::istream& input, const std::string& key)
{
    Start();
    Archive archive(input, key);
    return ParseChunks(path,
                       [&](char* buffer, int count) { return archive.ReadExact(buffer, count, false); });
}

bool GenomeLoader::Load(const std::string& path, const std::string& key)
{
    bool isArchive = false;
    {
        // This scope closes the probing stream before the file is opened again, so the chosen
        // loader starts at the first byte.
        std::ifstream input;
        OpenInput(path, input);
        isArchive = Archive::IsArchive(input);
    }
    return isArchive ? LoadArchive(path, key) : LoadFile(path);
}

namespace
{
std::unique_ptr<HandleInputStream> OpenPlace(const Files::Beneath& place)
{
    auto input = std::make_unique<HandleInputStream>(FileSystem::OpenFile(place, Files::Access::Read));
    if (!input->IsOpen())
        ThrowException("Genome file not found %s", UserPathOf(place.GetFull()).c_str());
    return input;
}
} // namespace

bool GenomeLoader::ParseStream(const std::string& path, std::istream& input)
{
    Start();
    return ParseChunks(path,
                       [&](char* buffer, int count)
                       {
                           input.read(buffer, count);
                           // At the end of the input read sets the fail bit too, so only bad
                           // counts as an error. With 100 bytes left and 4096 asked for, gcount
                           // gives 100, and the next call gives 0, which ends the document.
                           return input.bad() ? -1 : static_cast<int>(input.gcount());
                       });
}

bool GenomeLoader::LoadFile(const Files::Beneath& place)
{
    // The temporary stream lives until the whole expression is done, so it stays open throughout
    // the parse.
    return ParseStream(place.GetFull(), *OpenPlace(place));
}

bool GenomeLoader::Load(const Files::Beneath& place, const std::string& key)
{
    // Opened once: what was looked at for the archive header is what is parsed.
    std::unique_ptr<HandleInputStream> input = OpenPlace(place);
    bool isArchive = Archive::IsArchive(*input);
    // Looking for the header in a very short file can leave the fail bit set, and seekg does
    // nothing while it is; hence clear comes first.
    input->clear();
    input->seekg(0);
    return isArchive ? ParseArchive(place.GetFull(), *input, key) : ParseStream(place.GetFull(), *input);
}
