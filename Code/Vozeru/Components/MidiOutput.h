// MIDI output to every output device of the machine (at most kMaxMidiOutputs).
#pragma once

#include <cstdint>

inline constexpr int kMaxMidiOutputs = 10;

// Opens the devices not opened yet; every registration of the Input library calls it, and
// a device stays open (and is not opened twice) until the process ends.
void OpenMidiOutputs();
// One short message to every opened device; nothing without one.
void SendMidiMessage(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
int GetMidiOutputCount();
// Test seam: forgets the opened devices (their handles are the test backend's).
void ForgetMidiOutputs();
