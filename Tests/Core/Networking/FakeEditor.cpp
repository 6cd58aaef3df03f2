// A stand-in for the external script editor: "<token file>" connects to the IDE server on the
// port that the file names after the token, sends the token as a real editor does, and stays
// until the session closes; "exit <code>" ends at once with the code; "linger <ms>" ends after
// that long without connecting.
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
    if (argc != 2)
        return 2;
    std::ifstream file(argv[1]);
    std::string token;
    std::string port;
    if (!std::getline(file, token) || !std::getline(file, port))
        return 1;
    token += "\n";
    Net::TcpStream stream;
    std::string error;
    if (!stream.Connect("127.0.0.1", std::atoi(port.c_str()), error) ||
        !stream.SendAll(token.data(), token.size(), error))
        return 1;
    char buffer[256];
    while (stream.Receive(buffer, sizeof(buffer), -1) > 0)
    {
    }
    return 0;
}
