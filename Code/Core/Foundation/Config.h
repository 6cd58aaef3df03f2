// Configuration variables: named, typed values in the store in force. Every reader
// passes its own default; defaults are stored nowhere.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VariantMap
{
template <class T>
class NonVariant;

// A cloneable configuration value of any of the engine's value types.
class Variant
{
public:
    virtual ~Variant() = default;
    // A new heap copy of the same dynamic type; the caller owns it.
    virtual Variant* Clone() const = 0;
    // Takes the other's value when it is of this one's dynamic type; otherwise false.
    virtual bool TakeValue(const Variant& other) = 0;

    // Copies the value out when the variant holds exactly a T; otherwise false and out
    // is left alone. Types are never converted, except that a bool read also accepts a
    // number (true when it is neither 0 nor NaN).
    template <class T>
    bool GetValue(T& out) const;
};

template <class T>
class NonVariant : public Variant
{
public:
    explicit NonVariant(const T& value) : myValue(value) {}
    Variant* Clone() const override { return new NonVariant<T>(myValue); }
    bool TakeValue(const Variant& other) override
    {
        auto same = dynamic_cast<const NonVariant<T>*>(&other);
        if (!same)
            return false;
        myValue = same->myValue;
        return true;
    }

    T myValue;
};

// Only the number case of a bool read: a double gives (neither 0 nor NaN) and true.
bool DoubleToBool(const Variant& variant, bool& out);

template <class T>
bool Variant::GetValue(T& out) const
{
    if (auto typed = dynamic_cast<const NonVariant<T>*>(this))
    {
        out = typed->myValue;
        return true;
    }
    return false;
}

template <>
bool Variant::GetValue<bool>(bool& out) const;
} // namespace VariantMap

namespace Config
{
class VariablesInterface
{
public:
    virtual ~VariablesInterface() = default;
    // The stored value, or null. The store keeps it; it stays valid until the name is
    // set again or the store goes.
    virtual VariantMap::Variant* GetVariable(const std::string& name) = 0;
    // Stores a clone, deleting whatever the name held before (of any type).
    virtual void SetVariable(const std::string& name, const VariantMap::Variant& value) = 0;
};

// The store in force, or null. Set only by the application shell.
extern VariablesInterface* ourCurrentInterface;

// The owned map of names to values that the stores are built on. Names compare as
// exact, case-sensitive strings.
class VariableStore
{
public:
    VariantMap::Variant* Get(const std::string& name) const;
    void Set(const std::string& name, const VariantMap::Variant& value);
    void Clear() { myVariables.clear(); }

private:
    std::map<std::string, std::unique_ptr<VariantMap::Variant>> myVariables;
};

// The reading pattern of every site: no store, no variable or another type gives the
// default.
template <class T>
T GetValue(const std::string& name, const T& fallback)
{
    if (!ourCurrentInterface)
        return fallback;
    const VariantMap::Variant* variant = ourCurrentInterface->GetVariable(name);
    T value = fallback;
    if (!variant || !variant->GetValue(value))
        return fallback;
    return value;
}

// Stores a NonVariant<T> through the current store; nothing happens without one.
template <class T>
void SetValue(const std::string& name, const T& value)
{
    if (ourCurrentInterface)
        ourCurrentInterface->SetVariable(name, VariantMap::NonVariant<T>(value));
}
} // namespace Config

namespace Config
{
// The settings that open the engine to other programs and machines, decide what it trusts, bound
// what an injected line may take, or name a file it writes without a script's path check:
// "network_servers_open", "injection_secure", "injection_listen_port", "injection_time_limit",
// "injection_token_time_limit", "studio_mode", "key_file" and "socket_log_file".
// They come from the settings files and the command line only; scripts may read them but never
// set them. ("rmt_server" stays open: it only points an outgoing connection, as a script's own
// socket client may.)
const std::vector<std::string>& GetClosedSettings();
bool IsClosedSetting(const std::string& name);
} // namespace Config

bool GetConfigBool(const std::string& name, const bool& fallback);
std::string GetConfigString(const std::string& name, const std::string& fallback);
std::string GetConfigString(const std::string& name, const char* fallback);
void SetConfigBool(const std::string& name, const bool& value);
void SetConfigDouble(const std::string& name, const double& value);
