// Tokenizes fuzzed text files through every typed reader.
#include "../ScratchFolder.h"
#include "Core/File/TextFile.h"
#include "Core/Foundation/Exception.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Made on the first input only; later inputs truncate and refill the same file.
    static const std::string ourPath = FuzzScratch::MakeFolder("tokenizer") + "/tokens.txt";
    std::ofstream(ourPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // What the constructor or NextToken throws ends the input here, since no further token could
    // be relied on.
    try
    {
        TextFile file(ourPath, kFileModeRead);
        // Every token takes at least one character, so this bounds the loop.
        for (std::size_t count = 0; count <= size + 1; ++count)
        {
            TextFile::Token token = file.NextToken();
            if (token.IsEndOfFile())
                break;
            // A token that refuses its conversion costs only itself: the loop goes on to the next
            // one.
            try
            {
                // The reader follows from the token's position, not its content, so numbers also
                // meet GetBoolean and words GetInteger: token 0 goes to GetInteger, token 6 to
                // GetFloat and token 8 to GetNumber.
                switch (count % 7)
                {
                case 0:
                    token.GetInteger();
                    break;
                case 1:
                    token.GetNumber();
                    break;
                case 2:
                    token.GetBoolean();
                    break;
                case 3:
                    token.GetString();
                    break;
                case 4:
                    token.GetIdentifier();
                    break;
                case 5:
                    token.GetSymbol();
                    break;
                default:
                    token.GetFloat();
                    break;
                }
            }
            catch (const Exception&)
            {
            }
        }
        // Reached after the end of the file or the loop's bound, but not after an exception from
        // NextToken.
        file.GetLineNumber();
    }
    catch (const Exception&)
    {
    }
    return 0;
}
