// Enciphered scripts and data files (RSA-OAEP with SHA-1 over one zlib stream) and
// the Blowfish cipher of archive chunks.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The configuration value that names the private key file, and its default.
inline constexpr const char* kKeyFileSetting = "key_file";
inline constexpr const char* kDefaultKeyFileName = "yt.eoo";
// Deciphered content is at most this long once uncompressed.
inline constexpr std::size_t kMaxDecipheredSize = 524288;
// New key pairs use this public exponent.
inline constexpr unsigned int kKeyPublicExponent = 17;
// Key files are small; anything larger is no key.
inline constexpr std::size_t kMaxKeyFileSize = 65536;

// The key file name in force: the "key_file" value, "yt.eoo" by default.
std::string GetKeyFileName();

// The private key and its buffers, built once and kept by its user.
class DecryptionKey
{
public:
    DecryptionKey();
    ~DecryptionKey();
    DecryptionKey(const DecryptionKey&) = delete;
    DecryptionKey& operator=(const DecryptionKey&) = delete;

    // Deciphers and uncompresses one buffer. Empty data gives the empty text. Data that
    // is not a whole number of ciphertext blocks, a block that does not decode and
    // content that does not uncompress (damaged, or longer than kMaxDecipheredSize)
    // throw Exception. The reference stays valid until the next call.
    const std::string& DecryptBuffer(const std::string& data);

    // The ciphertext block length in bytes.
    std::size_t GetBlockSize() const;

private:
    friend std::unique_ptr<DecryptionKey> LoadDecryptionKey(const std::string& keyFileName);
    struct Impl;
    std::unique_ptr<Impl> myImpl;
    std::string myWork;
    std::string myResult;
};

// Reads the private key from the key file (DER/BER, PKCS #8); throws Exception naming
// the file when it cannot be read or decoded.
std::unique_ptr<DecryptionKey> LoadDecryptionKey(const std::string& keyFileName);

// Reads the named file and deciphers it; errors name the file.
std::string DecipherFile(DecryptionKey& key, const std::string& fileName);

// The enciphering counterpart, over the public key.
class EncryptionKey
{
public:
    EncryptionKey();
    ~EncryptionKey();
    EncryptionKey(const EncryptionKey&) = delete;
    EncryptionKey& operator=(const EncryptionKey&) = delete;

    // Compresses with zlib and enciphers the result; the empty text gives empty data.
    // Content longer than kMaxDecipheredSize is refused with an Exception, since it
    // could never be deciphered.
    std::string EncryptBuffer(const std::string& data);
    // Enciphers the bytes as they are, in blocks of the key's longest plaintext.
    std::string EncipherBlocks(const std::string& bytes);

    std::size_t GetBlockSize() const;

private:
    friend std::unique_ptr<EncryptionKey> LoadEncryptionKey(const std::string& keyFileName);
    struct Impl;
    std::unique_ptr<Impl> myImpl;
};

// Reads a public key (DER/BER, X.509 SubjectPublicKeyInfo).
std::unique_ptr<EncryptionKey> LoadEncryptionKey(const std::string& keyFileName);

// Makes an RSA key pair with exponent 17 and writes both halves as DER key files.
void GenerateKeyPair(unsigned int modulusBits, const std::string& privateKeyFileName,
                     const std::string& publicKeyFileName);

// The archive cipher's block size in bytes (8).
unsigned int MakeArchiveCipher();
// The bytes that key the archive cipher for a key string of any non-empty length. Blowfish
// itself is keyed with 4 to 56 bytes: such a key is used as it is (so archives keep their
// bytes); a shorter one is repeated to 4 bytes or more, which gives the same key schedule, as
// the schedule runs round the key's bytes; a longer one is replaced by its SHA-256 digest, so
// that every character of it counts.
std::string MakeArchiveCipherKey(const std::string& key);
// Blowfish-ECB in place under the key's cipher bytes; length must be a multiple of 8, the
// key not empty.
void EncipherArchiveChunk(unsigned char* buffer, std::size_t length, const std::string& key);
void DecipherArchiveChunk(unsigned char* buffer, std::size_t length, const std::string& key);
