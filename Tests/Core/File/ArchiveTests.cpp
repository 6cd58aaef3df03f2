/*
 * Checks the archive format from both ends: bytes produced by an Archive over an output stream are
 * read back by a second Archive, compared with literal bytes, or handed to Python with zlib and
 * OpenSSL. An archive is a plain header followed by a zlib stream, which is padded to 8-byte
 * blocks and enciphered with Blowfish when a key is given. Most cases run in memory: WriteArchive
 * makes the bytes, a test cuts or patches them at an offset reckoned with HeaderSize, and
 * MessageOf turns the resulting exception into text to compare. The cases with outside tools pass
 * files through a temporary directory and are skipped where a tool is missing.
 */
#include "Core/File/Archive.h"
#include "Core/Foundation/Exception.h"
#include "TestSupport.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

using FileTest::TempDir;
using Testing::MessageOf;

namespace
{
// Sixteen bytes is the key length that openssl's -bf-ecb command works with, so the test that
// deciphers with that command can pass this key on unchanged.
const std::string kKey = "0123456789abcdef";

// Data that zlib can hardly shrink, so the stream's length stays close to count. The fixed seed
// makes each run repeat the same bytes, and a shorter result is a prefix of a longer one with the
// same seed.
std::string RandomBytes(std::size_t count, unsigned seed = 7)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Compressible data that still shows a shift or a swapped chunk: the step of 7 repeats every 256
// bytes, and i / 100 moves it on by one every hundred. Byte 1 is 7, and byte 100 is 701 & 0xFF =
// 189.
std::string Pattern(std::size_t count)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 100) & 0xFF);
    return bytes;
}

// Finish is called here, and not left to the destructor, so that a failed write reaches the test
// as an exception. The inner scope ends the archive before the stream's bytes are taken.
std::string WriteArchive(const std::string& data, const std::string& key,
                         const std::string& description = "test")
{
    std::ostringstream out;
    {
        Archive archive(out, key, description);
        archive.Write(data.data(), static_cast<int>(data.size()));
        archive.Finish();
    }
    return out.str();
}

// Offset of the compressed stream: 63 characters of identification line and a newline, the
// description and a newline, a zero byte, and a 4-byte version. For "test" that is 63 + 1 + 4 + 1
// + 1 + 4 = 74.
std::size_t HeaderSize(const std::string& description)
{
    return 63 + 1 + description.size() + 1 + 1 + 4;
}

// Takes a fixed number of bytes, then fails like a full disk.
class LimitedBuffer : public std::streambuf
{
public:
    explicit LimitedBuffer(std::size_t limit) : myLimit(limit) {}

protected:
    // The buffer sets up no put area, so each single character written comes here. An eof argument
    // carries no character: it is answered with success and not counted against the limit.
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        if (myTaken >= myLimit)
            return traits_type::eof();
        ++myTaken;
        return c;
    }
    // Returns a short count when the limit is reached, which makes std::ostream::write set badbit.
    // With a limit of 10, a first write of 64 bytes returns 10 and the next returns 0. The bytes
    // themselves are dropped.
    std::streamsize xsputn(const char*, std::streamsize count) override
    {
        // myTaken does not pass myLimit in either function, so this unsigned subtraction cannot
        // wrap.
        std::streamsize room = static_cast<std::streamsize>(myLimit - myTaken);
        std::streamsize taken = std::min(room, count);
        myTaken += static_cast<std::size_t>(taken);
        return taken;
    }

private:
    std::size_t myLimit;
    std::size_t myTaken = 0;
};
} // namespace

// Pins the header byte for byte, so a change to the layout shows here even if writer and reader
// change together and still agree with each other.
TEST(ArchiveTest, HeaderOfAnEmptyArchive)
{
    std::string bytes = WriteArchive("", "", "abc");
    std::string line = GetArchiveIdentificationLine();
    EXPECT_EQ(line, "Wendax Engine - Archived information file. Version: 000000001. ");
    // The explicit lengths are needed because a string built from a plain literal would stop at
    // its first zero byte. The version is stored with its low byte first.
    std::string header = line + "\nabc\n" + std::string(1, '\0') + std::string("\x01\x00\x00\x00", 4);
    ASSERT_GT(bytes.size(), header.size());
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // zlib's stream of no data.
    EXPECT_EQ(bytes.substr(header.size()), std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));

    std::istringstream in(bytes);
    Archive archive(in, "");
    EXPECT_EQ(archive.GetMode(), 1);
    EXPECT_EQ(archive.GetVersion(), 1);
    EXPECT_EQ(archive.GetDescription(), "abc");
    EXPECT_EQ(archive.Peek(), -1);
}

// The parameter is the key used for both writing and reading; the empty one gives an archive that
// is not enciphered.
class ArchiveRoundTrip : public ::testing::TestWithParam<std::string>
{
};

TEST_P(ArchiveRoundTrip, TenThousandBytesComeBack)
{
    const std::string& key = GetParam();
    std::string data = Pattern(10000);
    std::string bytes = WriteArchive(data, key);
    if (!key.empty())
    {
        // Blowfish works on 8-byte blocks, so a keyed stream is padded to a multiple of 8. The
        // header is not enciphered and is left out of the sum.
        EXPECT_EQ((bytes.size() - HeaderSize("test")) % 8, 0u);
    }

    std::istringstream in(bytes);
    Archive archive(in, key);
    std::uint32_t progress = 0;
    // The callback captures nothing, so its running total has to live in a static. That static
    // outlasts one parameter's run, hence the reset before each use.
    static std::uint32_t ourProgress;
    ourProgress = 0;
    archive.SetProgressCallback([](std::uint32_t count) { ourProgress += count; });
    std::string back(data.size(), '\0');
    EXPECT_EQ(archive.Read(back.data(), static_cast<int>(back.size())), static_cast<int>(back.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(archive.Peek(), -1);
    char extra = 0;
    // At the proper end of the data, Read throws while ReadExact with false returns the count it
    // got, here 0. The message has no "truncated" ending, because this stream is complete.
    EXPECT_EQ(MessageOf([&] { archive.Read(&extra, 1); }),
              "RQ0007: decompression stream ended before expected");
    EXPECT_EQ(archive.ReadExact(&extra, 1, false), 0);
    progress = ourProgress;
    // Progress counts the stored bytes after the header, padding included, and not the 10000
    // inflated ones.
    EXPECT_EQ(progress, bytes.size() - HeaderSize("test"));
}

// Keys of every length: none, shorter than the cipher's own 4 bytes, its own range and longer.
INSTANTIATE_TEST_SUITE_P(Keys, ArchiveRoundTrip,
                         ::testing::Values(std::string(), "k", "abc", kKey, std::string(56, 'x'),
                                           std::string(57, 'x'), std::string(1000, 'y')));

// The writer is not given a Finish call: leaving the inner scope must complete the stream, so the
// bytes may be taken only after it. Values have to be read in the order and with the types they
// were written in.
TEST(ArchiveTest, SerialisedValuesAndStrings)
{
    std::ostringstream out;
    {
        Archive archive(out, kKey, "values");
        archive << 42 << std::string("text") << 2.5;
    }
    std::istringstream in(out.str());
    Archive archive(in, kKey);
    int number = 0;
    std::string text;
    double real = 0;
    archive >> number >> text >> real;
    EXPECT_EQ(number, 42);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(real, 2.5);
}

// The number stands where a string's length is expected, so the reader is told of 4,294,967,280
// characters and finds one.
TEST(ArchiveTest, StringLengthBeyondTheDataIsTheArchivesOwnError)
{
    std::ostringstream out;
    {
        Archive archive(out, "", "");
        archive << 0xFFFFFFF0U << 'x';
    }
    std::istringstream in(out.str());
    Archive archive(in, "");
    std::string text;
    EXPECT_EQ(MessageOf([&] { archive >> text; }), "RQ0007: decompression stream ended before expected");
    // Shows that the string grows with the data that arrives and is not sized from the stated
    // length up front, which would ask for about 4 GB.
    EXPECT_LT(text.capacity(), 1u << 20);
}

// One pairing of the key written with and the key read with, the number of random bytes stored,
// and the reason that must close the message.
struct WrongKeyCase
{
    std::string myWritten;
    std::string myRead;
    std::size_t mySize;
    const char* myReason;
};

// The failure says that the key is wrong, and how, whatever the lengths of the data and keys.
TEST(ArchiveTest, WrongOrMissingKeyFailsInInflationAndSaysSo)
{
    // The two 60-character keys differ only in their last character, so a cipher that took just
    // the first 56 bytes would accept the wrong one. The sizes of 100 and 10000 give streams of
    // less than one chunk and of several.
    const WrongKeyCase cases[] = {
        {kKey, "another key!", 10000, "wrong key"},
        {kKey, "another key!", 100, "wrong key"},
        {"abc", "abd", 10000, "wrong key"},
        {std::string(60, 'a'), std::string(59, 'a') + "b", 10000, "wrong key"},
        {kKey, "", 10000, "wrong key: no key was given, and the data is enciphered or damaged"},
        {kKey, "", 100, "wrong key: no key was given, and the data is enciphered or damaged"},
        {"", kKey, 10000, "wrong key: the archive is not enciphered"},
        {"", kKey, 100, "wrong key: the archive is not enciphered"},
    };
    for (const WrongKeyCase& each : cases)
    {
        SCOPED_TRACE(each.myRead + " for " + each.myWritten + ", " + std::to_string(each.mySize) + " bytes");
        std::string data = RandomBytes(each.mySize);
        std::string bytes = WriteArchive(data, each.myWritten);
        std::istringstream in(bytes);
        Archive archive(in, each.myRead);
        std::string back(data.size(), '\0');
        std::string message = MessageOf([&] { archive.Read(back.data(), static_cast<int>(back.size())); });
        // Where the decoding breaks down depends on the bytes that the wrong key yields, so one of
        // three codes is accepted and only the reason after it is fixed.
        EXPECT_TRUE(message.rfind("RQ0005", 0) == 0 || message.rfind("RQ0006", 0) == 0 ||
                    message.rfind("RQ0008", 0) == 0)
            << message;
        // Searching from 7 passes over the colon that may follow the six-character code at index
        // 6. In "RQ0005: zlib inflate error reading compressed stream: wrong key" the next ": "
        // stands before the reason. Colons inside the reason itself are kept, since the first
        // match is used.
        EXPECT_EQ(message.substr(message.find(": ", 7) + 2), each.myReason) << message;
    }
}

// Each check gets a stream of its own because IsArchive moves the read position: after a good
// header line it stands at 64, past the 63 characters and the newline.
TEST(ArchiveTest, HeaderFaults)
{
    std::istringstream other("Some other file that is long enough to be read as a header");
    EXPECT_FALSE(Archive::IsArchive(other));
    std::istringstream again(other.str());
    EXPECT_EQ(MessageOf([&] { Archive archive(again, ""); }), "RQ0002: Not a Wendax archive");
    std::istringstream empty("x");
    EXPECT_EQ(MessageOf([&] { Archive archive(empty, ""); }), "RQ0002: Not a Wendax archive");

    std::string bytes = WriteArchive("abc", "", "");
    std::istringstream good(bytes);
    EXPECT_TRUE(Archive::IsArchive(good));
    EXPECT_EQ(good.tellg(), 64);

    std::string version2 = bytes;
    // The version is the last four bytes of the header. With an empty description the header is 70
    // bytes long, so index 66 is the version's low byte and the value becomes 2.
    version2[HeaderSize("") - 4] = 2;
    std::istringstream newer(version2);
    EXPECT_EQ(MessageOf([&] { Archive archive(newer, ""); }), "RQ0003: Incompatible version");
    std::istringstream ignored(version2);
    // The third argument lets the reader accept another version; the version found is still
    // reported and the data still inflates.
    Archive archive(ignored, "", true);
    EXPECT_EQ(archive.GetVersion(), 2);
    char back[3];
    archive.Read(back, 3);
    EXPECT_EQ(std::string(back, 3), "abc");
}

// Incompressible data makes the stream length predictable, so a size can be found whose
// padded stream fills the first chunk exactly.
TEST(ArchiveTest, KeyedStreamEndingOnAChunkBoundary)
{
    bool found = false;
    // When zlib stores the data as one block it adds 11 bytes: 2 of header, 5 for the block and 4
    // of checksum. Then 4078 bytes give 4089, padded to 4096, one full chunk. Searching a range
    // spares the test from relying on that exact sum.
    for (std::size_t size = 4000; size < 4096 && !found; ++size)
    {
        std::string data = RandomBytes(size);
        std::string bytes = WriteArchive(data, kKey, "");
        if (bytes.size() - HeaderSize("") != kArchiveChunkSize)
            continue;
        found = true;
        std::istringstream in(bytes);
        Archive archive(in, kKey);
        std::string back(size, '\0');
        archive.Read(back.data(), static_cast<int>(size));
        EXPECT_EQ(back, data);
        // With the last chunk exactly full, the reader must tell the end of the data from a chunk
        // still to come.
        EXPECT_EQ(archive.Peek(), -1);
        EXPECT_EQ(archive.ReadExact(back.data(), 1, false), 0);
    }
    // Without this the test would pass having checked nothing, if no size in the range fitted.
    EXPECT_TRUE(found);
}

TEST(ArchiveTest, TruncatedKeyedArchiveIsNotAligned)
{
    std::string data = RandomBytes(10000);
    std::string bytes = WriteArchive(data, kKey);
    // Taking 3 bytes off a length that is a multiple of 8 leaves an incomplete cipher block at the
    // end, which is reported as such before the missing end of the zlib stream is.
    bytes.resize(bytes.size() - 3);
    std::istringstream in(bytes);
    Archive archive(in, kKey);
    std::string back(data.size(), '\0');
    EXPECT_EQ(MessageOf([&] { archive.Read(back.data(), static_cast<int>(back.size())); }),
              "RQ0008 FIle is not encryption aligned: the archive is truncated");
}

// A file cut short is never read as the whole content, also by the reader that takes what there
// is: the compressed stream tells that its end is missing.
TEST(ArchiveTest, TruncatedArchivesSaySo)
{
    const std::string truncated = "the archive is truncated";
    for (const std::string& key : {std::string(), kKey})
    {
        std::string data = RandomBytes(10000);
        std::string whole = WriteArchive(data, key, "cut");
        // The cuts are multiples of 8 for the keyed archive too, so its blocks stay whole and the
        // error comes from the unfinished stream, not from the alignment check.
        for (std::size_t cut : {std::size_t(8), std::size_t(4096), whole.size() - HeaderSize("cut") - 8})
        {
            SCOPED_TRACE(key + " cut to " + std::to_string(cut));
            std::istringstream in(whole.substr(0, HeaderSize("cut") + cut));
            Archive archive(in, key);
            // Read as the table and file readers do, to the end of the data.
            std::string back(data.size() + 1, '\0');
            // Passing false allows a short count only where the stream has properly ended; here
            // the end is missing, so the call must throw and not return what it has.
            std::string message =
                MessageOf([&] { archive.ReadExact(back.data(), static_cast<int>(back.size()), false); });
            EXPECT_EQ(message, "RQ0007: decompression stream ended before expected: " + truncated);
        }
        // With the header alone there is no stream at all, and even Peek must throw: its -1 would
        // look like an archive that was empty from the start.
        std::istringstream empty(whole.substr(0, HeaderSize("cut")));
        Archive archive(empty, key);
        EXPECT_EQ(MessageOf([&] { archive.Peek(); }),
                  "RQ0007: decompression stream ended before expected: " + truncated);
    }
    // 64 bytes keep just the identification line and its newline; 73 - 2 = 71 cut the version in
    // half. In both the line is intact, so the message can speak of a truncated archive.
    for (std::size_t size : {std::size_t(64), HeaderSize("cut") - 2})
    {
        std::istringstream in(WriteArchive("abc", "", "cut").substr(0, size));
        EXPECT_EQ(MessageOf([&] { Archive archive(in, ""); }),
                  "RQ0002: Not a Wendax archive: " + truncated + " inside its header");
    }
}

TEST(ArchiveTest, FailedWritesAreErrors)
{
    std::string data = RandomBytes(20000);
    // The header with this description takes 79 bytes. So 10 fails inside the header, 200 inside
    // the first 4096-byte chunk and 5000 inside the second, which spans offsets 4175 to 8270.
    // Random data keeps the output longer than the largest limit.
    for (std::size_t limit : {std::size_t(10), std::size_t(200), std::size_t(5000)})
    {
        SCOPED_TRACE(limit);
        LimitedBuffer buffer(limit);
        std::ostream out(&buffer);
        std::string message = MessageOf(
            [&]
            {
                Archive archive(out, kKey, "full disk");
                archive.Write(data.data(), static_cast<int>(data.size()));
                archive.Finish();
            });
        EXPECT_EQ(message.rfind("RQ0009", 0), 0u) << message;
    }

    // An archive that is left to its destructor reports the failure on the error channel.
    FileTest::TraceCapture capture;
    // Room for the header and two bytes of the stream, so construction succeeds and the failure
    // comes later. The capture is made after the loop above, so its single error belongs to this
    // archive.
    LimitedBuffer buffer(HeaderSize("small") + 2);
    std::ostream out(&buffer);
    {
        Archive archive(out, "", "small");
        archive.Write("abc", 3);
    }
    ASSERT_EQ(capture.myErrors.size(), 1u);
    EXPECT_NE(capture.myErrors[0].find("RQ0009"), std::string::npos);
}

// The script looks for the zero byte from offset 64, past the identification line, then checks the
// four version bytes and inflates the rest. A failed assertion or a mismatch gives a non-zero exit
// status.
TEST(ArchiveTest, OutsideZlibInflatesOurData)
{
    if (!FileTest::HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    std::string data = Pattern(30000);
    FileTest::WriteFile(dir / "data.bin", data);
    FileTest::WriteFile(dir / "archive.bin", WriteArchive(data, "", "outside"));
    FileTest::WriteFile(dir / "check.py", "import sys, zlib\n"
                                          "raw = open(sys.argv[1], 'rb').read()\n"
                                          "want = open(sys.argv[2], 'rb').read()\n"
                                          "end = raw.index(b'\\x00', 64)\n"
                                          "assert raw[end + 1:end + 5] == b'\\x01\\x00\\x00\\x00'\n"
                                          "sys.exit(0 if zlib.decompress(raw[end + 5:]) == want else 1)\n");
    // The / binds tighter than +, so each path is joined before the command's pieces are put
    // together.
    EXPECT_EQ(
        FileTest::Run("python3 " + dir / "check.py" + " " + dir / "archive.bin" + " " + dir / "data.bin"), 0);
}

// Fixes the layout of serialised values without help from the C++ writer: a 4-byte int, a 4-byte
// length with the string's bytes, and an 8-byte double, little-endian and unpadded, 21 bytes in
// all. It also shows that a stream made at zlib's level 9 is accepted.
TEST(ArchiveTest, ArchiveWrittenByAnOutsideToolReadsBack)
{
    if (!FileTest::HasTool("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    FileTest::WriteFile(
        dir / "write.py",
        "import struct, sys, zlib\n"
        "line = ('Wendax Engine - Archived information file.' + ' Version: ' + '%.9d' % 1 + '.')\n"
        "line = line.ljust(63)[:63]\n"
        "body = struct.pack('<iI5sd', -7, 5, b'hello', 0.25)\n"
        "head = line.encode() + b'\\nfrom python\\n\\x00' + struct.pack('<i', 1)\n"
        "open(sys.argv[1], 'wb').write(head + zlib.compress(body, 9))\n");
    ASSERT_EQ(FileTest::Run("python3 " + dir / "write.py" + " " + dir / "archive.bin"), 0);
    std::istringstream in(FileTest::ReadFile(dir / "archive.bin"));
    Archive archive(in, "");
    EXPECT_EQ(archive.GetDescription(), "from python");
    int number = 0;
    std::string text;
    double real = 0;
    archive >> number >> text >> real;
    EXPECT_EQ(number, -7);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(real, 0.25);
    EXPECT_EQ(archive.Peek(), -1);
}

// Each 4096-byte chunk deciphers on its own with an outside Blowfish-ECB.
TEST(ArchiveTest, KeyedChunksDecipherWithOpensslBlowfish)
{
    if (!FileTest::HasTool("python3") || !FileTest::HasOpensslLegacyBlowfish())
        GTEST_SKIP() << "python3 or openssl with the legacy Blowfish cipher is not available";
    TempDir dir;
    // The random tail keeps the compressed stream above 4096 bytes, which the script asserts, so
    // more than one chunk is deciphered.
    std::string data = Pattern(40000) + RandomBytes(10000);
    FileTest::WriteFile(dir / "data.bin", data);
    FileTest::WriteFile(dir / "archive.bin", WriteArchive(data, kKey, "keyed"));
    FileTest::WriteFile(
        dir / "check.py",
        "import subprocess, sys, zlib\n"
        "raw = open(sys.argv[1], 'rb').read()\n"
        "want = open(sys.argv[2], 'rb').read()\n"
        "key = sys.argv[3].encode().hex()\n"
        "body = raw[raw.index(b'\\x00', 64) + 5:]\n"
        "assert len(body) % 8 == 0 and len(body) > 4096\n"
        "plain = b''\n"
        "for at in range(0, len(body), 4096):\n"
        "    plain += subprocess.run(['openssl', 'enc', '-d', '-provider', 'legacy', '-provider',"
        " 'default', '-bf-ecb', '-nopad', '-K', key], input=body[at:at + 4096],"
        " capture_output=True, check=True).stdout\n"
        "inflater = zlib.decompressobj()\n"
        "out = inflater.decompress(plain)\n"
        "assert inflater.eof and inflater.unused_data.strip(b'\\x00') == b''\n"
        "sys.exit(0 if out == want else 1)\n");
    EXPECT_EQ(FileTest::Run("python3 " + dir / "check.py" + " " + dir / "archive.bin" + " " +
                            dir / "data.bin" + " " + kKey),
              0);
}

// The reference Blowfish of OpenSSL's library takes keys of any length up to 72 bytes, so it is the
// peer for the short keys as for those of the cipher's own range; a key beyond 56 bytes is keyed
// by its SHA-256 digest. Archives of both writers read in the other.
class ArchiveKeyLength : public ::testing::TestWithParam<std::size_t>
{
};

// One run of the peer covers both directions: it deciphers and checks our archive first, and only
// then writes its own for the reader below.
TEST_P(ArchiveKeyLength, ReadsAndWritesAsTheReferenceBlowfishDoes)
{
    if (!FileTest::HasTool("python3") ||
        FileTest::Run("python3 -c \"import ctypes; ctypes.CDLL('libcrypto.so.3').BF_set_key\"") != 0)
        GTEST_SKIP() << "python3 or OpenSSL's libcrypto is not available";
    std::string key;
    // Gives printable characters from '!' (33) to 'z' (122), with no repeat within 90. Index 13
    // gives 91 % 90 = 1, a double quote.
    for (std::size_t i = 0; i < GetParam(); ++i)
        key += static_cast<char>('!' + (i * 7) % 90);
    TempDir dir;
    std::string data = Pattern(20000) + RandomBytes(6000);
    FileTest::WriteFile(dir / "data.bin", data);
    FileTest::WriteFile(dir / "ours.bin", WriteArchive(data, key, "ours"));
    FileTest::WriteFile(
        dir / "peer.py",
        "import ctypes, hashlib, sys, zlib\n"
        "crypto = ctypes.CDLL('libcrypto.so.3')\n"
        "key = bytes.fromhex(sys.argv[2])\n"
        "if len(key) > 56:\n"
        "    key = hashlib.sha256(key).digest()\n"
        "schedule = ctypes.create_string_buffer(4 * (18 + 4 * 256))\n"
        "crypto.BF_set_key(schedule, len(key), key)\n"
        "def cipher(data, encrypt):\n"
        "    out = b''\n"
        "    for at in range(0, len(data), 8):\n"
        "        block = ctypes.create_string_buffer(8)\n"
        "        crypto.BF_ecb_encrypt(data[at:at + 8], block, schedule, 1 if encrypt else 0)\n"
        "        out += block.raw\n"
        "    return out\n"
        "folder, want = sys.argv[1], open(sys.argv[1] + '/data.bin', 'rb').read()\n"
        "raw = open(folder + '/ours.bin', 'rb').read()\n"
        "body = raw[raw.index(b'\\x00', 64) + 5:]\n"
        "assert len(body) % 8 == 0 and len(body) > 4096\n"
        "inflater = zlib.decompressobj()\n"
        "assert inflater.decompress(cipher(body, False)) == want and inflater.eof\n"
        "line = ('Wendax Engine - Archived information file. Version: %.9d.' % 1).ljust(63)\n"
        "stream = zlib.compress(want, 9)\n"
        "stream += b'\\x00' * (-len(stream) % 8)\n"
        "head = line.encode() + b'\\npeer\\n\\x00\\x01\\x00\\x00\\x00'\n"
        "chunks = b''.join(cipher(stream[at:at + 4096], True) for at in range(0, len(stream), 4096))\n"
        "open(folder + '/peer.bin', 'wb').write(head + chunks)\n");
    // The key holds quotes and other characters that a shell would interpret, so it crosses the
    // command line as hex digits.
    std::string hex;
    for (unsigned char c : key)
    {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    // An assertion, because peer.bin is not written unless the peer has read our archive
    // correctly.
    ASSERT_EQ(FileTest::Run("python3 " + dir / "peer.py" + " " + dir.Path() + " " + hex), 0)
        << "the peer did not decipher our archive";
    std::istringstream in(FileTest::ReadFile(dir / "peer.bin"));
    Archive archive(in, key);
    EXPECT_EQ(archive.GetDescription(), "peer");
    std::string back(data.size(), '\0');
    archive.Read(back.data(), static_cast<int>(back.size()));
    EXPECT_EQ(back, data);
    EXPECT_EQ(archive.Peek(), -1);
}

// Lengths 1 to 3 lie below Blowfish's 4-byte minimum, 56 is the longest key used as it is and 57
// the shortest to be hashed, and 300 is far beyond what the peer's own key setup takes.
INSTANTIATE_TEST_SUITE_P(Lengths, ArchiveKeyLength,
                         ::testing::Values(1, 2, 3, 4, 5, 16, 55, 56, 57, 72, 300));
