// Reads fuzzed replies the way a script's socket client hands them out: the text before each
// prompt, the prompt dropped, or all that is left when no prompt follows. Taken one by one, the
// replies are exactly the pieces between the prompts of what arrived.
#include "Core/Foundation/GCPtr.h"
#include "Core/Foundation/Trace.h"
#include "Core/Networking/SockClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    BuiltinTrace::EnsureExists();
    TraceInterface::GetSinks().clear();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string arrived(reinterpret_cast<const char*>(data), size);
    const std::string prompt = SockClient::kPrompt;
    // Never connected: what arrived is handed over without waiting.
    GCPtr<SockClient> client(new SockClient(1, "127.0.0.1"));
    client->PushFront(arrived);
    std::vector<std::string> expected;
    std::size_t from = 0;
    for (std::size_t at = arrived.find(prompt); at != std::string::npos; at = arrived.find(prompt, from))
    {
        expected.push_back(arrived.substr(from, at - from));
        from = at + prompt.size();
    }
    if (from < arrived.size())
        expected.push_back(arrived.substr(from));
    for (const std::string& piece : expected)
    {
        if (client->WaitForReply(0) != piece)
            std::abort();
    }
    if (!client->WaitForReply(0).empty())
        std::abort();
    client.DeleteObject();
    return 0;
}
