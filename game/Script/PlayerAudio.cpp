/*
 * Starts every source that has a clip looping, then stops the on-demand ones, so bus, engine and
 * any rain sound play on.
 */
#include "game/Script/PlayerAudio.h"

#include "game/keys.h"
#include "platform/core/engine.h"
#include "platform/prefs/prefs.h"

engine::AudioSource* PlayerAudio::Kurulum(const Clip& clip) {
  auto& source = object().addComponent<engine::AudioSource>();
  source.setClip(clip);
  source.setVolume(1.0f);
  source.setLoop(true);
  // Without a clip the source stays silent but is still returned, so onStart can use it unchecked.
  if (clip) source.play();
  return &source;
}

void PlayerAudio::onStart() {
  m_busSound = Kurulum(busSound);
  m_busEngine = Kurulum(busEngine);
  m_busHorn = Kurulum(busHorn);
  m_busSignal = Kurulum(busSignal);
  m_busWiper = Kurulum(busWiper);
  m_busTek = Kurulum(busDoor);
  m_checkSound = Kurulum(checkSound);
  m_successSound = Kurulum(successSound);
  m_ventil1 = Kurulum(busVentil1);
  m_ventil2 = Kurulum(busVentil2);
  // Unless the stored value is 1, m_rainSound stays null.
  if (engine().service<engine::Prefs>().getInt(keys::HavaSec) == 1) m_rainSound = Kurulum(rainSound);

  m_busSound->setVolume(1.0f);
  // Looping stays set, so a later play() repeats until paused or stopped.
  for (engine::AudioSource* s : {m_busSignal, m_busHorn, m_busWiper, m_busTek, m_checkSound,
                                 m_successSound, m_ventil1, m_ventil2})
    s->stop();
}
