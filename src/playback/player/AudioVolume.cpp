/*
 * Writes len bytes to device: silence, an unchanged copy, or a scaled mix. Volumes above
 * SDL_MIX_MAXVOLUME count as full.
 */
#include "playback/player/AudioVolume.h"

#include <SDL.h>

#include <cstring>

namespace player {

void ApplyVolume(uint8_t* device, const uint8_t* samples, int len, int volume, bool mute) {
    if (len <= 0) return;
    if (mute || volume <= 0) {
        std::memset(device, 0, len);
    } else if (volume >= SDL_MIX_MAXVOLUME) {
        std::memcpy(device, samples, len);
    } else {
        // The mix adds to device, so device is cleared first.
        std::memset(device, 0, len);
        SDL_MixAudioFormat(device, samples, AUDIO_S16SYS, Uint32(len), volume);
    }
}

}  // namespace player
