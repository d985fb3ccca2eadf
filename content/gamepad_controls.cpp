#include "content/gamepad_controls.h"

#include <cmath>

#include "game/Script/CameraFollow.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/engine.h"
#include "platform/ui/ui.h"

namespace content {

using engine::Key;

void GamepadControls::onStart() {
  if (SimpleCarController::player)
    bus_ = SimpleCarController::player->getComponent<SimpleCarController>();
  camera_ = scene().findFirst<CameraFollow>();
  cameraStick_ = scene().findFirst<engine::Joystick>();
}

void GamepadControls::onFrame() {
  if (!bus_) return;
  engine::UiSystem& ui = scene().system<engine::UiSystem>();
  // A card over everything that took the keyboard takes the controller too.
  const engine::PadAxes pad = ui.keyboardTaken() ? engine::PadAxes{} : ui.input().padAxes();
  SimpleCarController& c = *bus_;
  auto down = [&](Key k) { return ui.keyWentDown(k); };
  // Buttons are tapped through the interface so that a locked button stays locked.
  auto tap = [&](engine::Button* b) {
    if (b && b->shown() && b->interactable()) ui.tap(b->object().path());
  };
  // Travel past the dead zone, rescaled to 0..1, so the pedal starts from nothing.
  auto past = [&](float v) {
    const float a = std::fabs(v);
    return a <= deadZone ? 0.0f : std::copysign((a - deadZone) / (1.0f - deadZone), v);
  };

  // Pedals follow the triggers; both at rest is the pedal release the keys and fingers give.
  const float gas = past(pad.rightTrigger), brake = past(pad.leftTrigger);
  if ((throttle_ && gas == 0.0f) || (brake_ && brake == 0.0f)) c.PedalBirak();
  if (gas > 0.0f && c.gaz)
    c.gaz->setValue(c.gaz->minValue() + gas * (c.gaz->maxValue() - c.gaz->minValue()));
  if (brake > 0.0f && c.fren) {
    c.fren->setValue(c.fren->minValue() + brake * (c.fren->maxValue() - c.fren->minValue()));
    if (!brake_) c.Fren();
  }
  throttle_ = gas > 0.0f;
  brake_ = brake > 0.0f;

  const float steer = past(pad.leftStick.x);
  if (c.oklar == 1) {
    const int arrow = steer > 0.5f ? 1 : steer < -0.5f ? -1 : 0;
    if (arrow != arrow_) {
      if (arrow_ != 0) c.Birak();
      if (arrow == 1) c.SagBas();
      if (arrow == -1) c.SolBas();
      arrow_ = arrow;
    }
  } else if (steer != 0.0f || steering_) {
    ui.setAxis("Horizontal", steer * maxSteer);
    steering_ = steer != 0.0f;
    // Let go of the wheel once the stick is back at the centre, so a finger can take it again.
    if (!steering_ && c.steerCanvas)
      if (auto* wheel = c.steerCanvas->getComponentInChildren<engine::SteeringWheel>())
        ui.release(wheel->object().path());
  }

  if (cameraStick_) {
    const engine::Vec2 look(past(pad.rightStick.x), past(pad.rightStick.y));
    if (look != engine::Vec2(0.0f)) {
      ui.setJoystick(cameraStick_->object().path(), look);
      looking_ = true;
    } else if (looking_) {
      ui.release(cameraStick_->object().path());
      looking_ = false;
    }
  }

  if (c.vites) {
    if (down(Key::PadUp)) c.vites->setValue(c.vites->value() + 1);
    if (down(Key::PadDown)) c.vites->setValue(c.vites->value() - 1);
  }
  if (down(Key::PadA)) tap(c.KapiButton);
  if (down(Key::PadLeftStick)) tap(c.WiperButton);
  if (down(Key::PadX)) c.OnFarlar();
  if (down(Key::PadLeftShoulder)) c.SolSinyal();
  if (down(Key::PadRightShoulder)) c.SagSinyal();
  if (down(Key::PadBack)) c.Dortluler();
  if (down(Key::PadB)) c.korna();
  if (ui.keyWentUp(Key::PadB)) c.kornabirak();

  if (camera_) {
    if (down(Key::PadY)) camera_->iccamera();
    if (down(Key::PadLeft)) camera_->buton1();
    if (down(Key::PadRight)) camera_->buton2();
    if (down(Key::PadRightStick)) camera_->buton3();
  }
}

}  // namespace content
