// Deciphers fuzzed data with a key made at start-up. The first byte picks what is
// fuzzed: 0 the ciphertext itself, 1 the compressed stream inside valid blocks, 2 the
// key file.
#include "../LargeBlocks.h"
#include "../ScratchFolder.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
// Set once at start-up, before the first input, and then shared by every input, so no input pays
// for making a key.
std::string ourFolder;
std::unique_ptr<DecryptionKey> ourDecryption;
std::unique_ptr<EncryptionKey> ourEncryption;
// Longer inputs are passed over in case 1, which bounds the enciphering and deciphering one input
// costs.
constexpr std::size_t kMaxEnciphered = 2048;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("cipher");
    // Both halves come from one pair, so ourDecryption can undo what ourEncryption enciphers; case
    // 1 relies on that.
    GenerateKeyPair(512, ourFolder + "/yt.eoo", ourFolder + "/yt.pub");
    ourDecryption = LoadDecryptionKey(ourFolder + "/yt.eoo");
    ourEncryption = LoadEncryptionKey(ourFolder + "/yt.pub");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzLargeBlocks::BeginInput();
    if (size < 1)
        return 0;
    std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    try
    {
        // A first byte of 7 gives 7 % 3 = 1, the compressed stream.
        switch (data[0] % 3)
        {
        case 0:
            ourDecryption->DecryptBuffer(rest);
            break;
        case 1:
            // Enciphering the bytes first gets them through the block deciphering, to the
            // expansion behind it.
            if (rest.size() <= kMaxEnciphered)
                ourDecryption->DecryptBuffer(ourEncryption->EncipherBlocks(rest));
            break;
        default:
        {
            std::string path = ourFolder + "/fuzz-" + std::to_string(getpid()) + ".eoo";
            // The unnamed stream is closed at the end of this statement, so the file is complete
            // before it is loaded.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << rest;
            LoadDecryptionKey(path);
            break;
        }
        }
    }
    catch (const Exception&)
    {
    }
    return 0;
}
