/*
 * Reads and writes tables of quoted keys with numbers, and applies such a table to the engine's
 * configuration. ReadVideoSettingsFile loads the text through ReadTextModeFile, parses it with
 * ReadSettings and passes the values on, with defaults for display settings whose key is absent.
 * The parser does not skip a carriage return as white space, so the folding of CR LF has to come
 * first.
 */
#include "Core/File/Settings.h"

#include "Core/File/FileSystem.h"
#include "Core/Foundation/Config.h"
#include "Platform/Files/Files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>

namespace
{
void SkipSpace(std::istream& input)
{
    for (;;)
    {
        int c = input.peek();
        if (c != ' ' && c != '\t' && c != '\n')
            return;
        input.get();
    }
}

// A listening port from the file: -1 (no server) up to the highest port.
constexpr double kLowestPortSetting = -1.0;
constexpr double kHighestPortSetting = 65535.0;

bool IsFlagSet(const SettingsTable& table, const char* key)
{
    return GetSetting(table, key, 0.0) != 0.0;
}
} // namespace

// A key must not contain a double quote, because it is written as it stands and ReadQuotedString
// ends at the first one.
void WriteSettings(std::ostream& output, const SettingsTable& table)
{
    for (const auto& [key, value] : table)
        output << '"' << key << "\" = " << value << '\n';
}

std::string ReadQuotedString(std::istream& input)
{
    // Drops the opening quote without looking at it; the caller has to have peeked at it, as
    // ReadSettings does.
    input.get();
    std::string text;
    for (int c = input.get(); c != std::char_traits<char>::eof() && c != '"'; c = input.get())
        text += static_cast<char>(c);
    return text;
}

bool ReadSettings(std::istream& input, SettingsTable& table)
{
    for (;;)
    {
        if (input.fail())
            return true;
        SkipSpace(input);
        int next = input.peek();
        if (next == std::char_traits<char>::eof())
            return true;
        if (next != '"')
            return false;
        std::string key = ReadQuotedString(input);
        SkipSpace(input);
        // The separator is one character of any kind: in "windowed" = 1 the = is dropped here and
        // the 1 is read below.
        input.get();
        SkipSpace(input);
        if (input.peek() == std::char_traits<char>::eof())
            return false;
        double value = 0.0;
        // Text that is not a number sets the stream's fail state, stores nothing and ends the loop
        // at its first check. A repeated key keeps its last value.
        if (input >> value)
            table[key] = value;
    }
}

double GetSetting(const SettingsTable& table, const std::string& key, double fallback)
{
    auto found = table.find(key);
    return found == table.end() ? fallback : found->second;
}

bool ReadTextModeFile(const std::string& path, std::size_t limit, std::string& out)
{
    out.clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(Files::OpenStream(path, "rb"), &std::fclose);
    if (!file)
        return false;
    for (int c = std::fgetc(file.get()); c != EOF && out.size() < limit; c = std::fgetc(file.get()))
    {
        // The CR is already in the text when its LF arrives, so it is overwritten and the pair
        // becomes one LF. A CR with no LF after it stays.
        if (c == '\n' && !out.empty() && out.back() == '\r')
            out.back() = '\n';
        else
            out += static_cast<char>(c);
    }
    return true;
}

void ReadVideoSettingsFile(const std::string& fileName)
{
    SettingsTable table;
    std::string folder;
    std::string text;
    if (FileSystem::GetApplicationDataFolder(folder) &&
        ReadTextModeFile(folder + "/" + kProductFolderName + "/" + fileName, kMaxSettingsFileSize, text))
    {
        std::istringstream input(text);
        // The result is not looked at: entries read before a malformed one are kept, and the rest
        // count as absent.
        ReadSettings(input, table);
    }

    if (Config::VariablesInterface* store = Config::ourCurrentInterface)
    {
        // The file states the opposite of the variable: windowed at 1 gives exclusive false, and
        // no entry gives true.
        store->SetVariable("exclusive", VariantMap::NonVariant<bool>(!IsFlagSet(table, "windowed")));
        store->SetVariable("resolution_x",
                           VariantMap::NonVariant<double>(GetSetting(table, "resolution_x", 800.0)));
        store->SetVariable("resolution_y",
                           VariantMap::NonVariant<double>(GetSetting(table, "resolution_y", 600.0)));
        // The file's bit_depth is a switch, not a number of bits, so 1 and 16 both give 32.
        store->SetVariable("bit_depth", VariantMap::NonVariant<int>(IsFlagSet(table, "bit_depth") ? 32 : 16));
        store->SetVariable("use_dx9", VariantMap::NonVariant<bool>(IsFlagSet(table, "use_dx9")));
        store->SetVariable("v_sync", VariantMap::NonVariant<bool>(IsFlagSet(table, "v_sync")));
    }
    // The settings that open the engine to others have no other source than this file and the
    // command line: scripts cannot set them.
    if (table.count("network_servers_open"))
        SetConfigBool("network_servers_open", IsFlagSet(table, "network_servers_open"));
    if (table.count("injection_secure"))
        SetConfigBool("injection_secure", IsFlagSet(table, "injection_secure"));
    double port = GetSetting(table, "injection_listen_port", 0.0);
    // Clamped while still a double, since converting one outside int's range is undefined; 70000
    // becomes 65535 and -5 becomes -1.
    if (table.count("injection_listen_port") && std::isfinite(port))
        Config::SetValue<int>("injection_listen_port",
                              static_cast<int>(std::clamp(port, kLowestPortSetting, kHighestPortSetting)));
    double limit = GetSetting(table, "injection_time_limit", 0.0);
    if (std::isfinite(limit) && limit > 0.0)
        SetConfigDouble("injection_time_limit", limit);
    double tokenLimit = GetSetting(table, "injection_token_time_limit", 0.0);
    if (std::isfinite(tokenLimit) && tokenLimit > 0.0)
        SetConfigDouble("injection_token_time_limit", tokenLimit);
    if (GetSetting(table, "shadow_quality", 0.0) == 1.0)
        SetConfigDouble("stencil_shadows", 1.0);
    else
        SetConfigBool("stencil_shadows", false);
    SetConfigDouble("mesh_resolution", GetSetting(table, "quality", 0.0) == 1.0 ? 3.0 : 2.0);
}
