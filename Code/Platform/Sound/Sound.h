// Sound output: one device, and sounds of 8- or 16-bit PCM samples played once each, many at
// a time. OpenAL Soft backend; the device named kNullDevice plays into nothing, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Sound
{
inline constexpr const char* kNullDevice = "No Output";
// At most this many sounds play at once; a further one is refused.
inline constexpr int kMaxPlaying = 32;

struct PcmSound
{
    int channels = 1;       // 1 or 2
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed, little-endian)
    int sampleRate = 22050;
    std::vector<std::uint8_t> samples;
};

// An empty name opens the system's default device. False with the reason in error; opening
// again while open changes nothing.
bool Open(const std::string& device, std::string& error);
void Close();
bool IsOpen();
// Starts the sound; false with the reason in error when it cannot be played.
bool Play(const PcmSound& sound, std::string& error);
// Sounds still playing.
int PlayingCount();
} // namespace Sound
