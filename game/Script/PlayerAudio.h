#pragma once
// The bus's sound set: one audio source per clip on the bus object, made at start-up. The bus
// sound and the engine loop for the whole drive with their pitch driven by the drive loop; the
// others are started, paused or used for one-shots by the equipment, pedals and stop service.

#include <memory>

#include "platform/audio/audio.h"
#include "platform/core/behaviour.h"

class PlayerAudio : public engine::Behaviour {
 public:
  using Clip = std::shared_ptr<const engine::AudioClip>;

  // --- clips, set on the bus in the scene ---
  Clip busSound;      // looped while driving
  Clip busEngine;     // looped while driving
  Clip busHorn;       // looped while the horn button is held
  Clip busDoor;       // once per door press
  Clip busSignal;     // indicator ticking, looped while an indicator is on
  Clip busWiper;      // looped while the wipers run
  Clip busSwitch;     // used by nothing
  Clip busVentil1;    // air valve, first variant
  Clip busVentil2;    // air valve, second variant
  Clip rainSound;     // looped for the whole drive in rain
  Clip checkSound;    // a passenger boarded
  Clip successSound;  // passengers dropped off

  // --- sources, made at start-up; owned by the bus object, null before start-up ---
  engine::AudioSource* m_busSound = nullptr;
  engine::AudioSource* m_busEngine = nullptr;
  engine::AudioSource* m_busHorn = nullptr;
  engine::AudioSource* m_busSignal = nullptr;
  engine::AudioSource* m_busWiper = nullptr;
  engine::AudioSource* m_busTek = nullptr;    // carries busDoor for its one-shots
  engine::AudioSource* m_ventil1 = nullptr;
  engine::AudioSource* m_ventil2 = nullptr;
  engine::AudioSource* m_rainSound = nullptr;  // exists only in rain
  engine::AudioSource* m_checkSound = nullptr;
  engine::AudioSource* m_successSound = nullptr;

  void onStart() override;

  // Adds a source for `clip` to the bus object, at volume 1, looping and playing. The source
  // lives as long as the bus object.
  engine::AudioSource* Kurulum(const Clip& clip);
};
