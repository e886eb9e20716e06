#pragma once

#include <cstdint>

namespace player {

// The output stage of the audio callback for signed 16-bit samples in the machine's order:
// mute or volume 0 give silence, 128 copies the samples unchanged, anything between scales
// them the way SDL mixes into a silent buffer.
void ApplyVolume(uint8_t* device, const uint8_t* samples, int len, int volume, bool mute);

}  // namespace player
