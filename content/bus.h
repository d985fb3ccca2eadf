#pragma once
// One drivable bus, complete: body, wheels, lamps, glass, cab, doors, wipers, seats, camera
// points, rain, driver, destination signs and its own control overlay, wired to the game's bus
// controller and sound set. Built inactive; the drive scene's setup switches on the chosen one.
//
// Object paths a script can rely on (N = bus number; the overlay is hidden until the bus is
// active, and shows either the wheel or the arrows):
//   BusN                     the bus: tag "Player", RigidBody, SimpleCarController, PlayerAudio
//   BusN/Canvas/Gaz          throttle pedal, slider 0..1
//   BusN/Canvas/Fren         brake pedal, slider brakeMin..brakeMax (N·m)
//   BusN/Canvas/Vites        gear lever, slider -1..1 in whole steps, starts at 1 (forward)
//   BusN/Canvas/Direksiyon   steering wheel widget, "Horizontal" axis, +-35 degrees
//   BusN/Canvas/SolOk, SagOk arrow buttons (arrow steering mode)
//   BusN/Canvas/Farlar, SolSinyal, Dortlu, SagSinyal, Silecek, Kapi, Korna   equipment row
//   BusN/Canvas/Kamera1..Kamera4, IcKamera                                   camera buttons
//   BusN/Canvas/Uyari, BusN/Canvas/Uyari/Text                                warning panel
//   BusN/Canvas/Hiz, BusN/Canvas/Hiz/Yazi    speed readout ("42 km/h"), shown in the chase view

#include <memory>
#include <string>

#include "content/sounds.h"
#include "content/tuning.h"
#include "platform/core/scene.h"
#include "platform/render/render.h"

class CameraFollow;
class SimpleCarController;

namespace content {

// What every bus of a scene shares: the paint and glass the setup recolours, the lamp
// materials, trim and the sound clips. Materials are shared, so one write recolours all buses.
struct BusKit {
  std::shared_ptr<engine::Material> paint;  // BusRenk
  std::shared_ptr<engine::Material> discam, discamSilecek, iccam, iccamSilecek;
  std::shared_ptr<engine::Material> brakelightOn, brakelightOff;
  std::shared_ptr<engine::Material> headlightOn, headlightOff;
  std::shared_ptr<engine::Material> lrsignalOn, lrsignalOff;
  std::shared_ptr<engine::Material> sideGlass, trim, tyre, interior, seat, signBoard, driver,
      needle;
  std::shared_ptr<engine::Material> lining, innerGlass;  // the shell seen from inside
  // The night glow the destination signs' halos follow; null: the signs have none.
  std::shared_ptr<engine::Material> signGlow;
  BusClips clips;

  // Fresh materials (their authored colours) and the clips; once per scene build.
  static BusKit make();
};

// Builds bus `number` as a root object named "Bus<number>" at `position` facing +z, inactive.
// `camera` is the scene's camera rig, which the camera buttons drive. The returned controller
// lives as long as the scene.
SimpleCarController& buildBus(engine::Scene& scene, int number, const BusTuning& tuning,
                              const BusKit& kit, CameraFollow& camera, engine::Vec3 position);

// Height of the bus floor above the road, metres (seats and the inside waypoint stand on it).
inline constexpr float kFloorHeight = 0.4f;

}  // namespace content
