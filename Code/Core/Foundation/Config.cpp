#include "Core/Foundation/Config.h"

#include <algorithm>

namespace VariantMap
{
bool DoubleToBool(const Variant& variant, bool& out)
{
    auto number = dynamic_cast<const NonVariant<double>*>(&variant);
    if (!number)
        return false;
    out = number->myValue != 0.0 && !std::isnan(number->myValue);
    return true;
}

template <>
bool Variant::GetValue<bool>(bool& out) const
{
    if (auto flag = dynamic_cast<const NonVariant<bool>*>(this))
    {
        out = flag->myValue;
        return true;
    }
    return DoubleToBool(*this, out);
}
} // namespace VariantMap

namespace Config
{
VariablesInterface* ourCurrentInterface = nullptr;

VariantMap::Variant* VariableStore::Get(const std::string& name) const
{
    auto entry = myVariables.find(name);
    return entry == myVariables.end() ? nullptr : entry->second.get();
}

void VariableStore::Set(const std::string& name, const VariantMap::Variant& value)
{
    // A value of the type the name holds already goes in its place: the worlds set their agents'
    // cost at every step, and a copy made and freed each time is two calls to the allocator.
    auto entry = myVariables.find(name);
    if (entry != myVariables.end() && entry->second && entry->second->TakeValue(value))
        return;
    // Cloned before the old value goes, so a value may be set from itself.
    std::unique_ptr<VariantMap::Variant> copy(value.Clone());
    myVariables[name] = std::move(copy);
}
} // namespace Config

namespace Config
{
const std::vector<std::string>& GetClosedSettings()
{
    static const std::vector<std::string> ourClosed = {"network_servers_open",
                                                       "injection_secure",
                                                       "injection_listen_port",
                                                       "injection_time_limit",
                                                       "injection_token_time_limit",
                                                       "studio_mode",
                                                       "key_file",
                                                       "socket_log_file"};
    return ourClosed;
}

bool IsClosedSetting(const std::string& name)
{
    const std::vector<std::string>& closed = GetClosedSettings();
    return std::find(closed.begin(), closed.end(), name) != closed.end();
}
} // namespace Config

bool GetConfigBool(const std::string& name, const bool& fallback)
{
    return Config::GetValue<bool>(name, fallback);
}

std::string GetConfigString(const std::string& name, const std::string& fallback)
{
    return Config::GetValue<std::string>(name, fallback);
}

std::string GetConfigString(const std::string& name, const char* fallback)
{
    return Config::GetValue<std::string>(name, std::string(fallback ? fallback : ""));
}

void SetConfigBool(const std::string& name, const bool& value)
{
    Config::SetValue<bool>(name, value);
}

void SetConfigDouble(const std::string& name, const double& value)
{
    Config::SetValue<double>(name, value);
}
