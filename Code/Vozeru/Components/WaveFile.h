// Reading RIFF wave files of uncompressed PCM samples (8-bit unsigned or 16-bit signed, one or
// two channels).
#pragma once

#include "Platform/Files/Beneath.h"
#include "Platform/Sound/Sound.h"

#include <string>

// Bigger files are refused before they are read.
inline constexpr long kMaxWaveFileSize = 64L * 1024 * 1024;

// Throws an Exception naming the source and what is wrong with it.
Sound::PcmSound ParseWave(const std::string& bytes, const std::string& source);
Sound::PcmSound ReadWaveFile(const std::string& path);
// A place that a script's path was checked to reach, opened in one step.
Sound::PcmSound ReadWaveFile(const Files::Beneath& place);
