/*
 * Turns ordinary stream output into one replacement of the target file. A constructor begins the
 * replacement and Start puts a buffer and a stream on it; callers write through GetStream and
 * finish with Commit, which drains the last bytes before the replacement is put in place. The
 * buffer refers to the saver's own replacement and path, so it must not outlive the saver. A saver
 * destroyed without reaching that last step abandons the replacement, and SaveWholeFile runs the
 * whole sequence in one call.
 */
#include "Core/File/FileSaver.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/Beneath.h"

#include <streambuf>
#include <vector>

namespace
{
constexpr std::size_t kSaveBufferSize = 65536;

// Falls back to the number when the system has no text, so code 5 would read "error 5".
std::string Reason(int code)
{
    std::string text = Files::GetErrorText(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

[[noreturn]] void ThrowWriteError(const std::string& path, int code)
{
    ThrowException("Error writing to file '%s': %s", path.c_str(), Reason(code).c_str());
}
} // namespace

// Writes through to the temporary file. A failed write throws at once, through the stream, so
// that every writer stops at the first byte that did not reach the disk and learns why.
class FileSaver::Buffer : public std::streambuf
{
public:
    Buffer(Files::Replacement& replacement, const std::string& path)
        : myReplacement(replacement), myPath(path), myBytes(kSaveBufferSize)
    {
        setp(myBytes.data(), myBytes.data() + myBytes.size());
    }

    // The count is taken before setp, which moves the put pointer back to the start. Resetting
    // before the write also means that bytes of a failed write are not sent again.
    void Drain()
    {
        std::int64_t count = pptr() - pbase();
        setp(myBytes.data(), myBytes.data() + myBytes.size());
        if (count > 0 && Files::Write(myReplacement.myHandle, myBytes.data(), count) != count)
            ThrowWriteError(myPath, Files::GetLastError());
    }

protected:
    // Called when the buffer is full: after 65536 single bytes, the next one drains them and lands
    // at index 0. An eof argument only drains, and not_eof keeps the result from being read as a
    // failure.
    int_type overflow(int_type c) override
    {
        Drain();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
        {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    // Lets a flush of the stream push the buffered bytes out early.
    int sync() override
    {
        Drain();
        return 0;
    }

private:
    Files::Replacement& myReplacement;
    const std::string& myPath;
    std::vector<char> myBytes;
};

FileSaver::FileSaver(const std::string& path) : myPath(path)
{
    myReplacement = std::make_unique<Files::Replacement>();
    Start(Files::BeginReplacement(path, *myReplacement));
}

FileSaver::FileSaver(const Files::Beneath& place) : myPath(place.GetFull())
{
    myReplacement = std::make_unique<Files::Replacement>();
    Start(Files::BeginReplacement(place, *myReplacement, FileSystem::GetKeyFileIds()));
}

void FileSaver::Start(bool begun)
{
    // The error code is read before further file calls can change it. Throwing here leaves the
    // constructor, so the destructor does not run.
    if (!begun)
        ThrowException("Unable to save file '%s': %s", myPath.c_str(), Reason(Files::GetLastError()).c_str());
    myBuffer = std::make_unique<Buffer>(*myReplacement, myPath);
    myStream = std::make_unique<std::ostream>(myBuffer.get());
    // The stream passes the buffer's exception on instead of only setting its state.
    myStream->exceptions(std::ios::badbit);
}

FileSaver::~FileSaver()
{
    if (!myCommitted && myReplacement)
        Files::AbandonReplacement(*myReplacement);
}

std::ostream& FileSaver::GetStream()
{
    return *myStream;
}

void FileSaver::Commit()
{
    if (myCommitted)
        return;
    // Also catches a write error whose exception the caller swallowed, as the stream's bad state
    // remains.
    if (!myStream->good())
        ThrowException("Error writing to file '%s': the writer stopped part way", myPath.c_str());
    myBuffer->Drain();
    // Set before the replacement is handed over, so the destructor does not abandon it afterwards,
    // even if that step throws.
    myCommitted = true;
    if (!Files::CommitReplacement(*myReplacement))
        ThrowWriteError(myPath, Files::GetLastError());
}

namespace
{
// If the write throws, Commit is skipped and the saver's destructor cleans up. Empty text is
// committed as an empty file.
void SaveWith(FileSaver& saver, const std::string& bytes)
{
    saver.GetStream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    saver.Commit();
}
} // namespace

void SaveWholeFile(const std::string& path, const std::string& bytes)
{
    FileSaver saver(path);
    SaveWith(saver, bytes);
}

void SaveWholeFile(const Files::Beneath& place, const std::string& bytes)
{
    FileSaver saver(place);
    SaveWith(saver, bytes);
}
