/* The browser's OpenAL (over Web Audio) has no loopback device: it reports the extension absent,
   and these stand-ins, never reached then, keep the one audio source building. */
#pragma once
#include <AL/al.h>
#include <AL/alc.h>

#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_STEREO_SOFT 0x1501
#define ALC_FLOAT_SOFT 0x1406

static inline ALCdevice* alcLoopbackOpenDeviceSOFT(const ALCchar* name) {
  (void)name;
  return 0;
}
static inline ALCboolean alcIsRenderFormatSupportedSOFT(ALCdevice* d, ALCsizei rate,
                                                        ALCenum channels, ALCenum type) {
  (void)d; (void)rate; (void)channels; (void)type;
  return ALC_FALSE;
}
static inline void alcRenderSamplesSOFT(ALCdevice* d, ALCvoid* buffer, ALCsizei samples) {
  (void)d; (void)buffer; (void)samples;
}
