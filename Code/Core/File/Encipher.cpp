/*
 * Enciphers and deciphers content with RSA key pairs, and archive chunks with Blowfish. Content is
 * compressed with zlib, cut into pieces that fit the key and enciphered piece by piece;
 * deciphering undoes these steps in reverse order. A key object is usable once its Load function
 * has filled it from a key file, and GenerateKeyPair writes such files. Archive chunks take a
 * separate path: they are changed in place under a key string that MakeArchiveCipherKey first
 * brings to a length Blowfish accepts. Crypto++ errors met while loading, deciphering or
 * generating are rethrown through ThrowException with their context.
 */
#include "Core/File/Encipher.h"

#include "Core/File/BinaryFile.h"
#include "Core/File/FileSaver.h"
#include "Core/Foundation/Config.h"
#include "Core/Foundation/Exception.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/queue.h>
#include <cryptopp/rsa.h>
#include <cryptopp/sha.h>
#include <zlib.h>

namespace
{
// Modulus sizes the key tool and the tests may ask for.
constexpr unsigned int kMinModulusBits = 512;
constexpr unsigned int kMaxModulusBits = 16384;

// The size is checked on an open file before the content is loaded, so an oversized file is
// refused without being read into memory.
std::string ReadKeyFile(const std::string& fileName)
{
    BinaryFile file(fileName, kFileModeRead);
    if (file.GetSize() > static_cast<int>(kMaxKeyFileSize))
        ThrowException("Key file '%s' is too large to be a key", fileName.c_str());
    file.Close();
    return BinaryFile::ReadWholeFile(fileName);
}

void WriteKeyFile(const std::string& fileName, const std::string& bytes)
{
    SaveWholeFile(fileName, bytes);
}

const char* ZlibErrorText(int result)
{
    switch (result)
    {
    case Z_BUF_ERROR:
        return "its content is longer than 524288 bytes or cut short";
    case Z_MEM_ERROR:
        return "out of memory";
    default:
        return "the compressed data is damaged";
    }
}

// Mode fixes the direction, so both directions share the same checks and key preparation. The
// length must be a multiple of Blowfish's 8-byte block: 16 passes, 12 throws. Both checks come
// before the buffer is touched, so a refused chunk is left as it was.
template <class Mode>
void ProcessChunk(unsigned char* buffer, std::size_t length, const std::string& key)
{
    if (length % CryptoPP::Blowfish::BLOCKSIZE != 0)
        ThrowException("An archive chunk of %zu bytes is not a whole number of cipher blocks", length);
    if (key.empty())
        ThrowException("An archive chunk cannot be enciphered under an empty key");
    try
    {
        const std::string cipherKey = MakeArchiveCipherKey(key);
        Mode cipher(reinterpret_cast<const CryptoPP::byte*>(cipherKey.data()), cipherKey.size());
        cipher.ProcessData(buffer, buffer, length);
    }
    catch (const CryptoPP::Exception& error)
    {
        ThrowException("The archive key is not accepted by the cipher: %s", error.what());
    }
}
} // namespace

std::string GetKeyFileName()
{
    return GetConfigString(kKeyFileSetting, kDefaultKeyFileName);
}

struct DecryptionKey::Impl
{
    CryptoPP::AutoSeededRandomPool myRandom;
    CryptoPP::RSAES_OAEP_SHA_Decryptor myDecryptor;
};

DecryptionKey::DecryptionKey() : myImpl(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
DecryptionKey::~DecryptionKey() = default;

// The length of one enciphered block, which is that of the modulus: 256 bytes for a 2048-bit key.
std::size_t DecryptionKey::GetBlockSize() const
{
    return myImpl->myDecryptor.FixedCiphertextLength();
}

// The returned reference is to myResult, which the next successful call on the same key replaces,
// so a caller that needs the text longer must copy it. Empty data gives an empty result, matching
// what EncryptBuffer produces for empty content.
const std::string& DecryptionKey::DecryptBuffer(const std::string& data)
{
    const std::size_t blockSize = GetBlockSize();
    // A last block shorter than the others would be read past the data's end.
    if (data.size() % blockSize != 0)
        ThrowException("Enciphered data of %zu bytes is not a whole number of %zu-byte blocks", data.size(),
                       blockSize);
    std::size_t blocks = data.size() / blockSize;
    if (blocks == 0)
    {
        myResult.clear();
        return myResult;
    }

    const std::size_t plainSize = myImpl->myDecryptor.FixedMaxPlaintextLength();
    myWork.clear();
    myWork.reserve(blocks * plainSize);
    std::string plain(plainSize, '\0');
    for (std::size_t block = 0; block < blocks; ++block)
    {
        CryptoPP::DecodingResult decoded;
        try
        {
            decoded = myImpl->myDecryptor.Decrypt(
                myImpl->myRandom, reinterpret_cast<const CryptoPP::byte*>(data.data() + block * blockSize),
                blockSize, reinterpret_cast<CryptoPP::byte*>(plain.data()));
        }
        catch (const CryptoPP::Exception& error)
        {
            ThrowException("Enciphered block %zu does not decipher: %s", block, error.what());
        }
        if (!decoded.isValidCoding)
            ThrowException("Enciphered block %zu does not decipher with this key", block);
        // The last block usually carries less than plainSize, so the decoded length decides how
        // much is kept.
        myWork.append(plain.data(), decoded.messageLength);
    }

    // The compressed data does not say how long it will become, so the buffer has the largest
    // permitted size. length goes in as that capacity and comes back as the real size; content
    // that does not fit ends in Z_BUF_ERROR.
    std::string result(kMaxDecipheredSize, '\0');
    uLongf length = static_cast<uLongf>(result.size());
    int status = uncompress(reinterpret_cast<Bytef*>(result.data()), &length,
                            reinterpret_cast<const Bytef*>(myWork.data()), static_cast<uLong>(myWork.size()));
    if (status != Z_OK)
        ThrowException("Deciphered data does not decompress: %s", ZlibErrorText(status));
    result.resize(length);
    // Swapped in only after everything succeeded, so a call that throws leaves the earlier result
    // in place.
    myResult.swap(result);
    return myResult;
}

std::unique_ptr<DecryptionKey> LoadDecryptionKey(const std::string& keyFileName)
{
    std::string bytes = ReadKeyFile(keyFileName);
    auto key = std::make_unique<DecryptionKey>();
    try
    {
        CryptoPP::ByteQueue queue;
        queue.Put(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
        queue.MessageEnd();
        key->myImpl->myDecryptor.AccessKey().Load(queue);
        // Data can decode as a key and still hold numbers that do not belong together, hence the
        // check after loading.
        if (!key->myImpl->myDecryptor.GetKey().Validate(key->myImpl->myRandom, 1))
            ThrowException("Key file '%s' holds no valid RSA private key", keyFileName.c_str());
    }
    catch (const CryptoPP::Exception& error)
    {
        ThrowException("Key file '%s' holds no RSA private key: %s", keyFileName.c_str(), error.what());
    }
    key->myResult.reserve(kMaxDecipheredSize);
    return key;
}

// Returns a copy, so the text outlives the key's next use. A failure is thrown again with the
// file's name in front, since DecryptBuffer knows only the bytes.
std::string DecipherFile(DecryptionKey& key, const std::string& fileName)
{
    std::string data = BinaryFile::ReadWholeFile(fileName);
    try
    {
        return key.DecryptBuffer(data);
    }
    catch (const Exception& error)
    {
        ThrowException("Enciphered file '%s': %s", fileName.c_str(), error.what());
    }
}

struct EncryptionKey::Impl
{
    CryptoPP::AutoSeededRandomPool myRandom;
    CryptoPP::RSAES_OAEP_SHA_Encryptor myEncryptor;
};

EncryptionKey::EncryptionKey() : myImpl(std::make_unique<Impl>()) {}
EncryptionKey::~EncryptionKey() = default;

std::size_t EncryptionKey::GetBlockSize() const
{
    return myImpl->myEncryptor.FixedCiphertextLength();
}

// Each piece of up to plainSize bytes becomes one full block. OAEP mixes in random bytes, so
// enciphering the same input twice gives different output.
std::string EncryptionKey::EncipherBlocks(const std::string& bytes)
{
    const std::size_t plainSize = myImpl->myEncryptor.FixedMaxPlaintextLength();
    const std::size_t blockSize = GetBlockSize();
    // A key whose modulus is shorter than OAEP's padding holds no plaintext at all.
    if (plainSize == 0)
        ThrowException("The public key of %zu-byte blocks is too short to encipher with", blockSize);
    std::string result;
    // Rounds the number of pieces up. With a 2048-bit key, plainSize is 214 and blockSize 256, so
    // 500 bytes make pieces of 214, 214 and 72 and a result of 768 bytes.
    result.reserve((bytes.size() + plainSize - 1) / plainSize * blockSize);
    std::string block(blockSize, '\0');
    for (std::size_t at = 0; at < bytes.size(); at += plainSize)
    {
        std::size_t take = std::min(plainSize, bytes.size() - at);
        myImpl->myEncryptor.Encrypt(myImpl->myRandom,
                                    reinterpret_cast<const CryptoPP::byte*>(bytes.data() + at), take,
                                    reinterpret_cast<CryptoPP::byte*>(block.data()));
        result += block;
    }
    return result;
}

// Compression has to come before enciphering, as enciphered bytes no longer compress. The size
// limit is the capacity that DecryptBuffer inflates into, so longer content could not be read
// back.
std::string EncryptionKey::EncryptBuffer(const std::string& data)
{
    if (data.empty())
        return std::string();
    if (data.size() > kMaxDecipheredSize)
        ThrowException("Content of %zu bytes is too long to encipher (at most %zu)", data.size(),
                       kMaxDecipheredSize);
    // Short or random content compresses to more than its own size; it is kept anyway.
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    std::string compressed(length, '\0');
    int status = compress(reinterpret_cast<Bytef*>(compressed.data()), &length,
                          reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    if (status != Z_OK)
        ThrowException("Content does not compress: zlib error %d", status);
    compressed.resize(length);
    return EncipherBlocks(compressed);
}

std::unique_ptr<EncryptionKey> LoadEncryptionKey(const std::string& keyFileName)
{
    std::string bytes = ReadKeyFile(keyFileName);
    auto key = std::make_unique<EncryptionKey>();
    try
    {
        CryptoPP::ByteQueue queue;
        queue.Put(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size());
        queue.MessageEnd();
        key->myImpl->myEncryptor.AccessKey().Load(queue);
        if (!key->myImpl->myEncryptor.GetKey().Validate(key->myImpl->myRandom, 1))
            ThrowException("Key file '%s' holds no valid RSA public key", keyFileName.c_str());
    }
    catch (const CryptoPP::Exception& error)
    {
        ThrowException("Key file '%s' holds no RSA public key: %s", keyFileName.c_str(), error.what());
    }
    return key;
}

void GenerateKeyPair(unsigned int modulusBits, const std::string& privateKeyFileName,
                     const std::string& publicKeyFileName)
{
    if (modulusBits < kMinModulusBits || modulusBits > kMaxModulusBits)
        ThrowException("A key of %u bits is not supported (%u to %u)", modulusBits, kMinModulusBits,
                       kMaxModulusBits);
    // Both keys are completed in memory before either file is written, so a failed generation
    // leaves existing key files untouched.
    std::string privateBytes;
    std::string publicBytes;
    try
    {
        // Seeded from the operating system's random source.
        CryptoPP::AutoSeededRandomPool random;
        CryptoPP::InvertibleRSAFunction parameters;
        parameters.Initialize(random, modulusBits, CryptoPP::Integer(kKeyPublicExponent));
        CryptoPP::RSA::PrivateKey privateKey(parameters);
        CryptoPP::RSA::PublicKey publicKey(parameters);
        CryptoPP::ByteQueue privateQueue;
        CryptoPP::ByteQueue publicQueue;
        privateKey.Save(privateQueue);
        publicKey.Save(publicQueue);
        privateBytes.resize(privateQueue.MaxRetrievable());
        privateQueue.Get(reinterpret_cast<CryptoPP::byte*>(privateBytes.data()), privateBytes.size());
        publicBytes.resize(publicQueue.MaxRetrievable());
        publicQueue.Get(reinterpret_cast<CryptoPP::byte*>(publicBytes.data()), publicBytes.size());
    }
    catch (const CryptoPP::Exception& error)
    {
        ThrowException("Key generation failed: %s", error.what());
    }
    WriteKeyFile(privateKeyFileName, privateBytes);
    WriteKeyFile(publicKeyFileName, publicBytes);
}

// Blowfish takes keys of 4 to 56 bytes. A 60-byte key is replaced by its 32-byte SHA-256 digest,
// "abc" becomes "abcabc", and a key already in range is returned unchanged. Archives depend on
// this mapping: changing it would make existing chunks undecipherable.
std::string MakeArchiveCipherKey(const std::string& key)
{
    if (key.size() > CryptoPP::Blowfish::MAX_KEYLENGTH)
    {
        std::string digest(CryptoPP::SHA256::DIGESTSIZE, '\0');
        CryptoPP::SHA256().CalculateDigest(reinterpret_cast<CryptoPP::byte*>(digest.data()),
                                           reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size());
        return digest;
    }
    // The key schedule takes the key's bytes round and round, so repeating a short key a whole
    // number of times changes nothing but its length.
    std::string repeated = key;
    // Without the test for an empty key this loop would never end, since appending nothing adds no
    // length.
    while (!key.empty() && repeated.size() < CryptoPP::Blowfish::MIN_KEYLENGTH)
        repeated += key;
    return repeated;
}

// Creates no cipher; it reports the block size that chunk lengths must be a multiple of.
unsigned int MakeArchiveCipher()
{
    return CryptoPP::Blowfish::BLOCKSIZE;
}

void EncipherArchiveChunk(unsigned char* buffer, std::size_t length, const std::string& key)
{
    ProcessChunk<CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Encryption>(buffer, length, key);
}

// Nothing carries over from one call to the next, so chunks can be deciphered in any order, each
// with the key it was enciphered under.
void DecipherArchiveChunk(unsigned char* buffer, std::size_t length, const std::string& key)
{
    ProcessChunk<CryptoPP::ECB_Mode<CryptoPP::Blowfish>::Decryption>(buffer, length, key);
}
