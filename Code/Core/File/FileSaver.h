// A file saved whole or not at all. Its bytes go to a temporary file beside the target; only
// Commit, once every byte is written and synced, renames that file over the target. Until then,
// and whenever anything fails (a full disk, a write error), the target keeps its old bytes and
// the failure is an Exception that names the file and the system's reason.
#pragma once

#include <memory>
#include <ostream>
#include <string>

namespace Files
{
struct Beneath;
struct Replacement;
} // namespace Files

class FileSaver
{
public:
    // Throws "Unable to save file '<path>': <reason>" when the file cannot be made.
    explicit FileSaver(const std::string& path);
    // A place that a script's path was checked to reach: the temporary file and the rename stay
    // in the place's folder, and a key file is never replaced.
    explicit FileSaver(const Files::Beneath& place);
    // Without a Commit the temporary file is removed and the target stays as it was.
    ~FileSaver();
    FileSaver(const FileSaver&) = delete;
    FileSaver& operator=(const FileSaver&) = delete;

    // Binary: bytes are written as given. A write that does not reach the disk throws
    // "Error writing to file '<path>': <reason>" through the stream.
    std::ostream& GetStream();
    // Throws the same text when the last bytes cannot be written or the file cannot be put in
    // place, and when an earlier write failed; the target is then unchanged.
    void Commit();

    const std::string& GetPath() const { return myPath; }

private:
    class Buffer;
    void Start(bool begun);

    std::string myPath;
    std::unique_ptr<Files::Replacement> myReplacement;
    std::unique_ptr<Buffer> myBuffer;
    std::unique_ptr<std::ostream> myStream;
    bool myCommitted = false;
};

// The whole text saved at once, as FileSaver does.
void SaveWholeFile(const std::string& path, const std::string& bytes);
void SaveWholeFile(const Files::Beneath& place, const std::string& bytes);
