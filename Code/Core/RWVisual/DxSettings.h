// Settings as the Direct3D 9 renderer reads them, at the moment of use: a flag is a bool or a
// number other than 0, a number only a number; anything else gives the reader's default.
#pragma once

#include "Core/Foundation/Config.h"

#include <string>

inline bool DxFlag(const std::string& name, bool fallback)
{
    return GetConfigBool(name, fallback);
}

inline double DxNumber(const std::string& name, double fallback)
{
    return Config::GetValue<double>(name, fallback);
}

inline float DxFloat(const std::string& name, double fallback)
{
    return static_cast<float>(DxNumber(name, fallback));
}
