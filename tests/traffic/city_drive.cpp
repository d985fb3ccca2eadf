/*
 * Boots a headless host on its own store, with the bus and time-of-day choices written before the
 * host starts, and moves the bus by setting its pose. putBusOnLine must come before driveBus,
 * which indexes the level's lines with the stored line number and advances the shared distance and
 * speed once per call.
 */
#include "city_drive.h"

#include <unistd.h>

#include "content/scenes.h"
#include "game/keys.h"

namespace traffic_fixture {

CityDrive::CityDrive(int zaman, uint64_t seed) {
  static int serial = 0;
  prefs_ = std::filesystem::temp_directory_path() /
           ("korvanta_traffic_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".db");
  app::Options o;
  o.headless = true;
  o.prefsPath = prefs_.string();
  o.scene = content::kDrive;
  o.seed = seed;
  host_ = std::make_unique<app::Host>(o);
  host_->prefs().setInt(keys::OtobusSec, 0);
  host_->prefs().setInt(keys::ZamanSec, zaman);
  host_->start();
  level_ = *content::loadLevel(content::defaultLevelPath());
}

CityDrive::~CityDrive() {
  // The host goes first, so its store is closed before the files are deleted.
  host_.reset();
  std::error_code ec;
  for (const char* tail : {"", "-wal", "-shm"})
    std::filesystem::remove(prefs_.string() + tail, ec);
}

TrafikAyar& CityDrive::ayar() {
  return *scene().find("Trafik")->getComponent<TrafikAyar>();
}

std::vector<engine::SceneObject*> CityDrive::vehicles() {
  std::vector<engine::SceneObject*> out;
  for (const auto& o : scene().objects())
    if (o->hasTag("Arac")) out.push_back(o.get());
  return out;
}

void CityDrive::putBusOnLine(int line, float metres) {
  line_ = line;
  along_ = metres;
  speed_ = 0.0f;
  bus().getComponent<engine::RigidBody>()->setKinematic(true);
  // Zero speed sets the pose without advancing and leaves the held flag false.
  driveBus(0.0f);
}

void CityDrive::driveBus(float speed) {
  const content::Line& l = level_.lines[static_cast<size_t>(line_)];
  const float dt = app::kHeadlessFrame;
  const float total = l.pathDistance.back();
  engine::Transform& t = bus().transform();
  // What stands ahead of the bus's nose: ease down to stop 3 m short of it.
  const engine::Vec3 nose = t.position() + t.forward() * 6.2f + engine::Vec3(0, 1.0f, 0);
  auto hit = scene().system<engine::PhysicsWorld>().raycast(nose, t.forward(), 14.0f);
  float limit = speed;
  // Braking at 3 m/s²: a hit at 9 m allows sqrt(2 * 3 * 6) = 6 m/s, one at 3 m or nearer allows 0.
  if (hit && !hit->collider->isTrigger())
    limit = std::min(limit, std::max(0.0f, std::sqrt(2.0f * 3.0f * std::max(hit->distance - 3.0f, 0.0f))));
  held_ = limit < 0.1f && speed > 0.0f;
  // Speed drops by at most 4 m/s² and gains at most 1.5, so a held bus may still be rolling.
  speed_ = std::clamp(limit, std::max(0.0f, speed_ - 4.0f * dt), speed_ + 1.5f * dt);
  along_ += speed_ * dt;
  if (along_ >= total) along_ -= total;
  const engine::Vec3 p = l.pathAt(along_);
  const engine::Vec3 ahead = l.pathAt(std::min(along_ + 4.0f, total));
  engine::Vec3 d = ahead - p;
  d.y = 0;
  // Near the path's end the clamped look-ahead point meets the bus, so the old heading stays
  // rather than normalizing a zero vector.
  t.setPositionAndRotation(p + engine::Vec3(0, 0.05f, 0),
                           glm::length(d) > 1e-3f ? engine::lookRotation(glm::normalize(d)) : t.rotation());
}

}  // namespace traffic_fixture
