// Reads an XML document into a GenomeNode tree through the Expat parser: from text in memory,
// from a plain file or from an archive. Only start and end tags
// are kept: character data, comments and processing instructions are dropped. Documents come
// from outside, so their size, element count and nesting depth are bounded; a document beyond
// a bound fails like a malformed one. Failures are traced on the error channel (unless the caller
// reports them itself) and reported as false; a missing file throws.
#pragma once

#include "Platform/Files/Beneath.h"
#include "Vozeru/Genome/GenomeNode.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

struct XML_ParserStruct;

// Files are read in chunks but parsed in blocks of several: the parser scans a token that is
// split over many calls again on every call, which makes one huge token cost its size squared.
inline constexpr int kGenomeChunkSize = 4096;
inline constexpr int kGenomeParseBlockSize = 16 * kGenomeChunkSize;
// Deeper trees are refused wherever a tree is built from outside input.
inline constexpr std::size_t kMaxGenomeDepth = 256;
inline constexpr long kMaxGenomeElements = 100000;
inline constexpr std::size_t kMaxGenomeDocumentBytes = 4 * 1024 * 1024;

class GenomeLoader
{
public:
    GenomeLoader() = default;
    // Deletes a tree that nobody took.
    ~GenomeLoader();
    GenomeLoader(const GenomeLoader&) = delete;
    GenomeLoader& operator=(const GenomeLoader&) = delete;

    // Each load starts afresh, dropping a tree left from an earlier one.
    bool LoadString(const std::string& text);
    // Throws "Genome file not found %s" when the file cannot be opened.
    bool LoadFile(const std::string& path);
    // The archive's own checks throw their own exceptions.
    bool LoadArchive(const std::string& path, const std::string& key);
    // An archive when the file begins with the archive header, else plain XML (key unused).
    bool Load(const std::string& path, const std::string& key);
    // The same of places that a script's path was checked to reach, each opened in one step.
    bool LoadFile(const Files::Beneath& place);
    bool Load(const Files::Beneath& place, const std::string& key);

    // The first element; after a failed parse, whatever was built before the error (maybe
    // null). The loader keeps owning it until it is taken.
    GenomeNode* GetRoot() const { return myRoot.get(); }
    std::unique_ptr<GenomeNode> TakeRoot() { return std::move(myRoot); }

    // A caller that reports a failure in a trace of its own turns the loader's off, and takes the
    // reason from GetFailure: what was wrong and on which line, "" after a load that succeeded.
    void SetTracesFailures(bool traces) { myTracesFailures = traces; }
    const std::string& GetFailure() const { return myFailure; }

private:
    friend struct GenomeLoaderHandlers;
    class Parser;

    void Start();
    void StartElement(const char* name, const char** attributes);
    void EndElement();
    // Feeds the parser chunks from read (bytes read, 0 at the end, negative on an error).
    bool ParseChunks(const std::string& path, const std::function<int(char*, int)>& read);
    bool ParseArchive(const std::string& path, std::istream& input, const std::string& key);
    bool ParseStream(const std::string& path, std::istream& input);
    void TraceChunkError(const std::string& path, const char* chunk, int length, const std::string& error);
    // Notes the failure and traces it unless the caller reports it.
    void Fail(const std::string& failure, const char* format, ...) __attribute__((format(printf, 3, 4)));
    std::string GetParseError() const;

    std::vector<GenomeNode*> myStack;
    std::unique_ptr<GenomeNode> myRoot;
    XML_ParserStruct* myParser = nullptr;
    long myElementCount = 0;
    // Set when a bound stopped the parser.
    std::string myBoundError;
    std::string myFailure;
    bool myTracesFailures = true;
};
