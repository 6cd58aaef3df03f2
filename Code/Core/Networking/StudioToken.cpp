/*
 * Makes the studio token, stores it with the port, and checks a received line against it. Make
 * only returns the token; Write puts it in the file that GetPath names, and Matches compares
 * strings without reading that file.
 */
#include "Core/Networking/StudioToken.h"

#include "Core/File/FileSystem.h"
#include "Core/File/Settings.h"
#include "Core/Foundation/Exception.h"
#include "Platform/Files/PrivateFile.h"
#include "Platform/Host/Random.h"

#include <array>

namespace StudioToken
{
std::string GetPath()
{
    std::string data;
    // Asking for the path also creates the product folder when it isn't there yet.
    if (!FileSystem::GetApplicationDataFolder(data))
        return std::string();
    std::string product = data + "/" + kProductFolderName;
    if (!FileSystem::IsDirectory(product))
        FileSystem::CreateDirectory(product);
    return product + "/" + kStudioTokenFileName;
}

std::string Make()
{
    std::array<unsigned char, kStudioTokenBytes> bytes{};
    if (!Host::FillRandomBytes(bytes.data(), bytes.size()))
        ThrowException("The studio token could not be made: the system gave no randomness.");
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char byte : bytes)
    {
        // High four bits first, so byte 0xA7 becomes "a7".
        token += kDigits[byte >> 4];
        token += kDigits[byte & 0x0F];
    }
    return token;
}

void Write(const std::string& token, int port)
{
    std::string path = GetPath();
    if (path.empty())
        ThrowException("Couldn't write the studio token: the user's data folder cannot be found.");
    std::string text = token + "\n";
    if (port >= 0)
        text += std::to_string(port) + "\n";
    std::string error;
    if (!Files::WritePrivateFile(path, text, error))
        ThrowException("Couldn't write the studio token %s\n%s", path.c_str(), error.c_str());
}

bool Matches(const std::string& line, const std::string& token)
{
    std::size_t length = line.size();
    if (length > 0 && line[length - 1] == '\r')
        length--;
    // An empty token matches nothing, not even an empty line.
    if (token.empty() || length != token.size())
        return false;
    // Differing bits pile up here and the loop never leaves early; one wrong character leaves a
    // nonzero value.
    unsigned char difference = 0;
    for (std::size_t i = 0; i < length; i++)
        difference |= static_cast<unsigned char>(line[i] ^ token[i]);
    return difference == 0;
}
} // namespace StudioToken
