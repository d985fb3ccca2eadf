#pragma once
// The bus's sound clips, synthesised by code from fixed seeds: every run makes the same clips.

#include <memory>

#include "platform/audio/audio.h"

namespace content {

using Clip = std::shared_ptr<const engine::AudioClip>;

// One bus's clips, named as the bus's sound set names them. Loopable ones (marked) end where
// they begin, so a looping source plays them without a click.
struct BusClips {
  Clip busSound;      // rolling tyres and body rumble (loopable)
  Clip busEngine;     // diesel hum (loopable)
  Clip busHorn;       // two-tone horn (loopable: held as long as the button)
  Clip busDoor;       // pneumatic hiss with a closing thunk
  Clip busSignal;     // indicator relay tick-tock, one on-off period (loopable)
  Clip busWiper;      // one wiper sweep there and back (loopable)
  Clip busSwitch;     // dashboard switch click
  Clip busVentil1;    // air valve, short sharp hiss
  Clip busVentil2;    // air valve, longer falling hiss
  Clip rainSound;     // rain on the roof (loopable)
  Clip checkSound;    // passenger checked in: two-note chime
  Clip successSound;  // passengers dropped off: rising jingle
};

// Makes every clip. Costs a few milliseconds; build once per scene and share.
BusClips makeBusClips();

}  // namespace content
