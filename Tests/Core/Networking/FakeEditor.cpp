// A stand-in for the external script editor: "<port>" connects to the IDE server there and stays
// until the session closes; "exit <code>" ends at once with the code; "linger <ms>" ends after
// that long without connecting.
#include "Platform/Net/Net.h"
#include "Platform/Threads/Threads.h"

#include <cstdlib>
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
    Net::TcpStream stream;
    std::string error;
    if (!stream.Connect("127.0.0.1", std::atoi(argv[1]), error))
        return 1;
    char buffer[256];
    while (stream.Receive(buffer, sizeof(buffer), -1) > 0)
    {
    }
    return 0;
}
