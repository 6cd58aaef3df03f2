// What the engine's token file tells a client of studio mode, read as the user's client reads
// it: the token on the first line, the IDE server's port on the second.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace Testing
{
struct StudioDoor
{
    std::string myToken;
    // -1 when the file names no port.
    int myPort = -1;
};

inline StudioDoor ReadStudioDoor(const std::filesystem::path& file)
{
    StudioDoor door;
    std::ifstream in(file);
    std::string port;
    if (!std::getline(in, door.myToken) || !std::getline(in, port))
        return door;
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos)
        door.myPort = std::stoi(port);
    return door;
}
} // namespace Testing
