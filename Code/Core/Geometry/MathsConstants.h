// Angle constants shared by the maths types and the script libraries. Each is held as a
// float because scripts and saved data were built against these exact single-precision values.
#pragma once

inline constexpr float kPi = 3.1415927f;
inline constexpr float kHalfPi = kPi * 0.5f;
// 0.0055555557 is 1/180 rounded to a float; the product is rounded again.
inline constexpr float kDegreesToRadians = kPi * 0.0055555557f;
