#include "content/keyboard_controls.h"

#include <cmath>

#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace content {

using engine::Key;

void KeyboardControls::onStart() {
  if (SimpleCarController::player)
    bus_ = SimpleCarController::player->getComponent<SimpleCarController>();
  camera_ = scene().findFirst<CameraFollow>();
}

void KeyboardControls::onFrame() {
  if (!bus_) return;
  engine::UiSystem& ui = scene().system<engine::UiSystem>();
  SimpleCarController& c = *bus_;
  auto down = [&](Key a, Key b = Key::Unknown) {
    return ui.keyWentDown(a) || (b != Key::Unknown && ui.keyWentDown(b));
  };
  auto up = [&](Key a, Key b = Key::Unknown) {
    return ui.keyWentUp(a) || (b != Key::Unknown && ui.keyWentUp(b));
  };
  auto held = [&](Key a, Key b) { return ui.keyHeld(a) || ui.keyHeld(b); };
  // Buttons are tapped through the interface so that a locked button stays locked.
  auto tap = [&](engine::Button* b) {
    if (b && b->shown() && b->interactable()) ui.tap(b->object().path());
  };

  // Pedals: the same value the pedal would give, and the same release. A release comes first,
  // so letting go of one pedal while pressing the other leaves the new one pressed.
  if (up(Key::W, Key::Up) || up(Key::S, Key::Down)) c.PedalBirak();
  if (down(Key::W, Key::Up) && c.gaz) c.gaz->setValue(c.gaz->maxValue());
  if (down(Key::S, Key::Down) && c.fren) {
    c.fren->setValue(c.fren->maxValue());
    c.Fren();
  }

  if (c.vites) {
    if (down(Key::R)) c.vites->setValue(c.vites->value() + 1);
    if (down(Key::F)) c.vites->setValue(c.vites->value() - 1);
  }

  const bool left = held(Key::A, Key::Left), right = held(Key::D, Key::Right);
  if (c.oklar == 1) {
    if (down(Key::D, Key::Right)) c.SagBas();
    if (down(Key::A, Key::Left)) c.SolBas();
    if ((up(Key::A, Key::Left) || up(Key::D, Key::Right)) && !left && !right) c.Birak();
  } else if (left || right || steeringByKeys_) {
    const float dt = time().deltaTime;
    if (left != right) {
      steer_ += (right ? steerRate : -steerRate) * dt;
      steer_ = engine::clampf(steer_, -maxSteer, maxSteer);
    } else {
      const float back = returnRate * dt;
      steer_ = std::fabs(steer_) <= back ? 0.0f : steer_ - std::copysign(back, steer_);
    }
    steeringByKeys_ = steer_ != 0.0f || left || right;
    ui.setAxis("Horizontal", steer_);
    // Let go of the wheel once it is back at the centre, so a finger can take it again.
    if (!steeringByKeys_ && c.steerCanvas)
      if (auto* wheel = c.steerCanvas->getComponentInChildren<engine::SteeringWheel>())
        ui.release(wheel->object().path());
  }

  if (down(Key::O)) tap(c.KapiButton);
  if (down(Key::V)) tap(c.WiperButton);
  if (down(Key::L)) c.OnFarlar();
  if (down(Key::Q)) c.SolSinyal();
  if (down(Key::E)) c.SagSinyal();
  if (down(Key::X)) c.Dortluler();
  if (down(Key::H)) c.korna();
  if (up(Key::H)) c.kornabirak();

  if (camera_) {
    if (down(Key::C)) camera_->iccamera();
    if (down(Key::Num1)) camera_->buton1();
    if (down(Key::Num2)) camera_->buton2();
    if (down(Key::Num3)) camera_->buton3();
    if (down(Key::Num4)) camera_->buton4();
  }
}

}  // namespace content
