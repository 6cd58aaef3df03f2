/*
 * Checks the RSA enciphering of content, the separate block cipher for archives and the
 * command-line key tool. EncryptBuffer compresses a text with zlib and enciphers the result in RSA
 * blocks; DecryptBuffer undoes both steps and throws on input it cannot restore. The archive
 * functions instead work in place, with one key string for both directions. EncipherTest shares a
 * key pair that must exist before its first test runs, while the other suites make or load what
 * they need.
 */
#include "Core/File/Encipher.h"
#include "Core/File/KeyTool.h"
#include "Core/Foundation/Exception.h"
#include "TestSupport.h"

#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <sstream>

using FileTest::TempDir;
using Testing::MessageOf;

namespace
{
// The same count and seed give the same bytes on every run, so a failure can be repeated. Such
// bytes hardly compress, which makes the enciphered data span several blocks.
std::string RandomPlainBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

// Gives a bare zlib stream without the length limit of EncryptBuffer, for tests that feed
// EncipherBlocks directly.
std::string Compressed(const std::string& data)
{
    // The length goes in as the room available, which compressBound makes enough for the worst
    // case, and comes back as the bytes really written. The string is cut to that afterwards.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()),
             static_cast<uLong>(data.size()));
    out.resize(length);
    return out;
}
} // namespace

// One key pair for the whole program; 1024 bits keeps generation quick.
class EncipherTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ourDir = new TempDir;
        GenerateKeyPair(1024, *ourDir / "yt.eoo", *ourDir / "yt.pub");
        // The loaders return smart pointers; release hands the keys to the raw static members, and
        // TearDownTestSuite deletes them.
        ourDecryption = LoadDecryptionKey(*ourDir / "yt.eoo").release();
        ourEncryption = LoadEncryptionKey(*ourDir / "yt.pub").release();
    }
    static void TearDownTestSuite()
    {
        delete ourDecryption;
        delete ourEncryption;
        delete ourDir;
    }

    static TempDir* ourDir;
    static DecryptionKey* ourDecryption;
    static EncryptionKey* ourEncryption;
};

TempDir* EncipherTest::ourDir = nullptr;
DecryptionKey* EncipherTest::ourDecryption = nullptr;
EncryptionKey* EncipherTest::ourEncryption = nullptr;

TEST_F(EncipherTest, TextsComeBackUnchanged)
{
    // 1024 bits are 128 bytes, the size of each enciphered block.
    EXPECT_EQ(ourDecryption->GetBlockSize(), 128u);
    // The lengths run from a single byte to exactly the limit, which is still accepted. The 3000
    // random bytes need many blocks, as one holds at most 86 bytes of compressed data.
    for (const std::string& text :
         {std::string("a"), std::string("print(\"hello\")\n"), std::string(5000, 'x'),
          RandomPlainBytes(3000, 1), std::string(kMaxDecipheredSize, 'q')})
    {
        std::string data = ourEncryption->EncryptBuffer(text);
        ASSERT_FALSE(data.empty());
        // Even a short last piece becomes a full block, which lets the reader detect a truncated
        // file by its length.
        EXPECT_EQ(data.size() % 128, 0u);
        EXPECT_EQ(ourDecryption->DecryptBuffer(data), text);
    }
}

TEST_F(EncipherTest, EmptyIsEmptyButUndecompressableDataIsAnError)
{
    // Empty input bypasses compression; a zlib stream of nothing would still have a header and a
    // checksum.
    EXPECT_EQ(ourEncryption->EncryptBuffer(""), "");
    EXPECT_EQ(ourDecryption->DecryptBuffer(""), "");

    // EncipherBlocks does not compress, so the RSA step succeeds on this text and the error comes
    // from zlib.
    std::string garbage = ourEncryption->EncipherBlocks("this is no zlib stream");
    EXPECT_NE(MessageOf([&] { ourDecryption->DecryptBuffer(garbage); }).find("does not decompress"),
              std::string::npos);

    // A run of equal letters compresses to very little, so the excess length shows only while
    // decompressing.
    std::string tooLong = ourEncryption->EncipherBlocks(Compressed(std::string(kMaxDecipheredSize + 1, 'z')));
    EXPECT_NE(MessageOf([&] { ourDecryption->DecryptBuffer(tooLong); }).find("longer than 524288"),
              std::string::npos);
    // The writer applies the same limit as the reader, so it produces nothing that could not be
    // read back.
    EXPECT_THROW(ourEncryption->EncryptBuffer(std::string(kMaxDecipheredSize + 1, 'z')), Exception);
}

TEST_F(EncipherTest, PartialLastBlockIsRefused)
{
    std::string data = ourEncryption->EncryptBuffer(RandomPlainBytes(1000, 2));
    // Cutting 129 bytes drops a whole block and one byte more. A cut of 128 is not in the list
    // because the length would remain a whole number of blocks.
    for (std::size_t cut : {std::size_t(1), std::size_t(127), std::size_t(129)})
    {
        std::string shorter = data.substr(0, data.size() - cut);
        EXPECT_NE(MessageOf([&] { ourDecryption->DecryptBuffer(shorter); }).find("not a whole number"),
                  std::string::npos);
    }
}

TEST_F(EncipherTest, DamagedOrForeignBlocksThrow)
{
    std::string data = ourEncryption->EncryptBuffer("some script");
    // One flipped bit in the first block is enough, because the OAEP padding no longer checks out.
    data[5] = static_cast<char>(data[5] ^ 1);
    EXPECT_THROW(ourDecryption->DecryptBuffer(data), Exception);

    TempDir other;
    // The private key file is named first, the public one second.
    GenerateKeyPair(1024, other / "a", other / "b");
    auto foreign = LoadEncryptionKey(other / "b");
    // The data has the right block size and is intact; only the key pair differs.
    EXPECT_THROW(ourDecryption->DecryptBuffer(foreign->EncryptBuffer("some script")), Exception);
}

TEST_F(EncipherTest, BadKeyFilesNameTheFile)
{
    TempDir dir;
    FileTest::WriteFile(dir / "bad.eoo", "not a key");
    EXPECT_NE(MessageOf([&] { LoadDecryptionKey(dir / "bad.eoo"); }).find(dir / "bad.eoo"),
              std::string::npos);
    EXPECT_NE(MessageOf([&] { LoadDecryptionKey(dir / "missing.eoo"); }).find("Unable to open file"),
              std::string::npos);
    // A public key is no private key.
    EXPECT_THROW(LoadDecryptionKey(*ourDir / "yt.pub"), Exception);
    // A key of 100 bits is refused outright.
    EXPECT_THROW(GenerateKeyPair(100, dir / "x", dir / "y"), Exception);
}

TEST_F(EncipherTest, FileDecipheringNamesTheFile)
{
    TempDir dir;
    FileTest::WriteFile(dir / "script.ssx", ourEncryption->EncryptBuffer("return 1"));
    EXPECT_EQ(DecipherFile(*ourDecryption, dir / "script.ssx"), "return 1");
    // The plain text is 8 bytes long, not a multiple of 128, so deciphering fails and the error
    // has to carry the path.
    FileTest::WriteFile(dir / "plain.ssx", "return 1");
    EXPECT_NE(MessageOf([&] { DecipherFile(*ourDecryption, dir / "plain.ssx"); }).find(dir / "plain.ssx"),
              std::string::npos);
}

// Both directions against openssl's RSA-OAEP with SHA-1 and the DER key files.
TEST_F(EncipherTest, InteroperatesWithOpensslPkeyutl)
{
    if (!FileTest::HasTool("python3") || !FileTest::HasTool("openssl"))
        GTEST_SKIP() << "python3 or openssl is not installed";
    TempDir dir;
    // Mixes text that compresses well with 500 random bytes that do not, so the packed data takes
    // several blocks and the joins between them are tested too.
    std::string text = "Agent.Send(x, \"Hello\")\n" + std::string(2000, 'k') + RandomPlainBytes(500, 3);
    FileTest::WriteFile(dir / "text.bin", text);
    FileTest::WriteFile(dir / "ours.enc", ourEncryption->EncryptBuffer(text));
    // The script deciphers our file block by block and compares the decompressed result with the
    // text. It then compresses and enciphers the text itself for the way back. Its step is 128 - 2
    // * 20 - 2 = 86 bytes, the most that OAEP with a 20-byte SHA-1 digest leaves in a 128-byte
    // block.
    FileTest::WriteFile(
        dir / "peer.py",
        "import subprocess, sys, zlib\n"
        "private, public, ours, text, theirs = sys.argv[1:6]\n"
        "opts = ['-pkeyopt', 'rsa_padding_mode:oaep', '-pkeyopt', 'rsa_oaep_md:sha1', '-pkeyopt', "
        "'rsa_mgf1_md:sha1']\n"
        "def pkey(args, data):\n"
        "    return subprocess.run(['openssl', 'pkeyutl'] + args + opts, input=data, capture_output=True,"
        " check=True).stdout\n"
        "n = 128\n"
        "data = open(ours, 'rb').read()\n"
        "plain = b''.join(pkey(['-decrypt', '-keyform', 'DER', '-inkey', private], data[i:i + n])"
        " for i in range(0, len(data), n))\n"
        "if zlib.decompress(plain) != open(text, 'rb').read():\n"
        "    sys.exit(1)\n"
        "packed = zlib.compress(open(text, 'rb').read())\n"
        "step = n - 2 * 20 - 2\n"
        "out = b''.join(pkey(['-encrypt', '-pubin', '-keyform', 'DER', '-inkey', public], packed[i:i + step])"
        " for i in range(0, len(packed), step))\n"
        "open(theirs, 'wb').write(out)\n");
    // The arguments must follow the order in which the script unpacks them: private, public, ours,
    // text, theirs. A mismatch exits with 1, and a failing openssl call raises an exception, so
    // either gives a nonzero status.
    ASSERT_EQ(FileTest::Run("python3 " + dir / "peer.py" + " " + *ourDir / "yt.eoo" + " " +
                            *ourDir / "yt.pub" + " " + dir / "ours.enc" + " " + dir / "text.bin" + " " +
                            dir / "theirs.enc"),
              0);
    EXPECT_EQ(DecipherFile(*ourDecryption, dir / "theirs.enc"), text);
}

TEST_F(EncipherTest, KeyFileNameIsASettingWithTheDefault)
{
    EXPECT_EQ(GetKeyFileName(), "yt.eoo");
}

TEST(ArchiveCipherTest, ChunksRoundTripAndAreIndependent)
{
    // The cipher works on blocks of 8 bytes, on which the comparisons below depend.
    EXPECT_EQ(MakeArchiveCipher(), 8u);
    std::string chunk = RandomPlainBytes(4096, 4);
    std::string work = chunk;
    // Points into work, which is enciphered and deciphered in place and must not be resized
    // meanwhile.
    auto* bytes = reinterpret_cast<unsigned char*>(work.data());
    EncipherArchiveChunk(bytes, work.size(), "key string");
    EXPECT_NE(work, chunk);
    // ECB: equal blocks encipher alike wherever they stand.
    std::string twice = chunk.substr(0, 8) + chunk.substr(0, 8);
    EncipherArchiveChunk(reinterpret_cast<unsigned char*>(twice.data()), twice.size(), "key string");
    // The same 8 bytes give the same result in a chunk of 4096 bytes and in one of 16, so neither
    // length nor neighbours enter into it.
    EXPECT_EQ(twice.substr(0, 8), work.substr(0, 8));
    EXPECT_EQ(twice.substr(8), work.substr(0, 8));
    DecipherArchiveChunk(bytes, work.size(), "key string");
    EXPECT_EQ(work, chunk);

    // 7 bytes are no whole block, and an empty key is refused even for a whole one.
    EXPECT_THROW(EncipherArchiveChunk(bytes, 7, "key string"), Exception);
    EXPECT_THROW(EncipherArchiveChunk(bytes, 8, ""), Exception);
}

// Keys of the cipher's own 4 to 56 bytes key it unchanged, so archives written with them keep
// their bytes; a shorter key is repeated into that range and a longer one digested, and every
// character of a key of any length changes the cipher.
TEST(ArchiveCipherTest, KeysOfAnyNonEmptyLengthAreAccepted)
{
    for (std::size_t length : {4, 5, 13, 56})
    {
        std::string key(length, 'q');
        EXPECT_EQ(MakeArchiveCipherKey(key), key);
    }
    EXPECT_EQ(MakeArchiveCipherKey("a"), "aaaa");
    EXPECT_EQ(MakeArchiveCipherKey("ab"), "abab");
    // Whole repetitions are added until there are at least 4 bytes: one letter four times, two
    // letters twice, and three letters twice, giving 6.
    EXPECT_EQ(MakeArchiveCipherKey("abc"), "abcabc");
    // 57 is the first length above the range; the digest that replaces the key has 32 bytes.
    EXPECT_EQ(MakeArchiveCipherKey(std::string(57, 'k')).size(), 32u);

    const std::string chunk = RandomPlainBytes(64, 9);
    // Enciphers a fresh copy each time, so results for different keys start from the same bytes.
    auto encipher = [&chunk](const std::string& key)
    {
        std::string work = chunk;
        EncipherArchiveChunk(reinterpret_cast<unsigned char*>(work.data()), work.size(), key);
        return work;
    };
    // These lengths lie on both sides of the 4 to 56 range: the first three are repeated, the
    // others digested.
    for (std::size_t length : {1, 2, 3, 57, 100, 1000})
    {
        SCOPED_TRACE(length);
        std::string key(length, 'k');
        std::string other = key;
        // With 1000 characters the change lies far beyond byte 56, so it would be lost if a long
        // key were merely cut off.
        other.back() = 'j';
        std::string enciphered = encipher(key);
        EXPECT_NE(enciphered, chunk);
        EXPECT_NE(enciphered, encipher(other)) << "the last character counts";
        DecipherArchiveChunk(reinterpret_cast<unsigned char*>(enciphered.data()), enciphered.size(), key);
        EXPECT_EQ(enciphered, chunk);
    }
}

TEST(KeyToolTest, MakesKeysEnciphersAndDeciphers)
{
    TempDir dir;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(RunKeyTool({"genkey", "--bits", "1024", dir / "k.eoo", dir / "k.pub"}, out, err), 0)
        << err.str();
    FileTest::WriteFile(dir / "boot.lua", "print('boot')\n");
    ASSERT_EQ(RunKeyTool({"encipher", "--key", dir / "k.pub", dir / "boot.lua", dir / "boot.ssx"}, out, err),
              0)
        << err.str();
    EXPECT_NE(FileTest::ReadFile(dir / "boot.ssx"), FileTest::ReadFile(dir / "boot.lua"));
    ASSERT_EQ(RunKeyTool({"decipher", "--key", dir / "k.eoo", dir / "boot.ssx", dir / "back.lua"}, out, err),
              0)
        << err.str();
    EXPECT_EQ(FileTest::ReadFile(dir / "back.lua"), "print('boot')\n");

    // A plain file is given to decipher: the arguments are right but the work fails, hence 1
    // rather than 2.
    EXPECT_EQ(RunKeyTool({"decipher", "--key", dir / "k.eoo", dir / "boot.lua", dir / "x"}, out, err), 1);
    // Status 2 stands for a command line that cannot be used: no command, no key, an option
    // without its value or an unknown command.
    EXPECT_EQ(RunKeyTool({}, out, err), 2);
    EXPECT_EQ(RunKeyTool({"encipher", dir / "boot.lua"}, out, err), 2);
    EXPECT_EQ(RunKeyTool({"genkey", "--bits"}, out, err), 2);
    EXPECT_EQ(RunKeyTool({"frobnicate"}, out, err), 2);
    // Asking for help is a success, not a usage error.
    EXPECT_EQ(RunKeyTool({"--help"}, out, err), 0);
}

// The build made its own key pair; content enciphered with its public half deciphers.
TEST(KeyToolTest, BuildKeyPairWorks)
{
    // Both halves come from the build's files, so this fails if they do not belong together.
    auto decryption = LoadDecryptionKey(WENDAX_TEST_KEY_FILE);
    auto encryption = LoadEncryptionKey(WENDAX_TEST_PUBLIC_KEY_FILE);
    EXPECT_EQ(decryption->DecryptBuffer(encryption->EncryptBuffer("content")), "content");
}
