// Reads a fuzzed key file: the first byte picks the private half (PKCS #8) or the public half
// (X.509 SubjectPublicKeyInfo). A file that is no key of its kind is refused with the engine's
// Exception; a key that is read serves: its blocks have a size, and it works on a few bytes or
// refuses them with the Exception, never with a crash or another exception.
#include "../LargeBlocks.h"
#include "../ScratchFolder.h"
#include "Core/File/Encipher.h"
#include "Core/Foundation/Exception.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
std::string ourFolder;

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ourFolder = FuzzScratch::MakeFolder("key");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzLargeBlocks::BeginInput();
    if (size < 1)
        return 0;
    const std::string path = ourFolder + "/key-" + std::to_string(getpid());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    try
    {
        if (data[0] % 2 == 0)
        {
            auto key = LoadDecryptionKey(path);
            if (key->GetBlockSize() == 0)
                Fault("a private key was read with blocks of no size");
            key->DecryptBuffer(std::string(key->GetBlockSize(), '\x5a'));
        }
        else
        {
            auto key = LoadEncryptionKey(path);
            if (key->GetBlockSize() == 0)
                Fault("a public key was read with blocks of no size");
            key->EncryptBuffer("a few bytes");
        }
    }
    catch (const Exception&)
    {
    }
    return 0;
}
