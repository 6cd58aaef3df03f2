// A stand-in for the external script editor: "<port> <token file>" connects to the IDE server
// there, sends the token as a real editor does, and stays until the session closes; "exit <code>"
// ends at once with the code; "linger <ms>" ends after that long without connecting.
#include "Platform/Net/Net.h"
#include "Platform/Threads/Threads.h"

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "exit")
        return std::atoi(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "linger")
    {
        Threads::Sleep(std::atoi(argv[2]));
        return 0;
    }
    if (argc != 3)
        return 2;
    std::string token;
    std::getline(std::ifstream(argv[2]), token);
    token += "\n";
    Net::TcpStream stream;
    std::string error;
    if (!stream.Connect("127.0.0.1", std::atoi(argv[1]), error) ||
        !stream.SendAll(token.data(), token.size(), error))
        return 1;
    char buffer[256];
    while (stream.Receive(buffer, sizeof(buffer), -1) > 0)
    {
    }
    return 0;
}
