#include "app/autopilot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <ostream>
#include <sstream>

#include "content/traffic.h"
#include "game/Passenger/YolcuHareket.h"
#include "game/Script/BitirPanel.h"
#include "game/Script/DurakController.h"
#include "game/Script/SimpleCarController.h"
#include "platform/core/hash.h"
#include "platform/core/scene.h"
#include "platform/nav/nav.h"
#include "platform/physics/physics.h"
#include "platform/physics/wheel.h"
#include "platform/ui/ui.h"

namespace app {

using engine::Vec3;

namespace {

// How the autopilot drives: a careful city bus driver.
constexpr float kCruise = 13.9f;           // m/s on a clear street (50 km/h, the town limit)
constexpr float kLateralAccel = 1.3f;      // m/s² allowed in bends
constexpr float kComfortDecel = 1.0f;      // m/s² planned for bends
constexpr float kStopDecel = 1.3f;         // m/s² planned for a stop's bay: firm, not harsh
constexpr float kStopTolerance = 0.6f;     // metres short of a bay at which the bus may halt
constexpr float kStandStill = 0.05f;       // m/s
constexpr float kStuckAfter = 30.0f;       // game seconds without progress
// Standing in a queue (behind a car that itself waits for a light or for the car ahead) is not
// being stuck, up to this many game seconds more: a queue at a busy light takes a few cycles.
constexpr float kQueuePatience = 90.0f;
constexpr float kOffRoad = 6.0f;           // metres from the route
constexpr float kLookAheadScan = 45.0f;    // metres of route searched for vehicles and red lights
constexpr float kCorridor = 2.6f;          // half width of the bus's lane, metres
constexpr float kFollowGap = 4.0f;         // metres kept behind a vehicle or a stop line
constexpr float kQuietBoarding = 1.0f;     // seconds with nobody walking to the door

float groundLength(Vec3 v) { return std::hypot(v.x, v.z); }

std::string fixed(double v, int decimals = 1) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(decimals);
  s << v;
  return s.str();
}

const char* kindName(int kind) {
  static const char* names[] = {"pick-up", "pick-up and drop-off", "drop-off", "last stop",
                                "finish"};
  return names[kind];
}

}  // namespace

// FNV-1a over the exact bits of what the run has done so far.
void Autopilot::hashState() {
  auto mix = [this](const void* data, size_t n) { engine::hashBytes(hash_, data, n); };
  auto vec = [&](Vec3 v) { mix(&v, sizeof v); };
  const engine::Transform& t = SimpleCarController::player->transform();
  vec(t.position());
  const engine::Quat q = t.rotation();
  mix(&q, sizeof q);
  mix(&bus_->KoltukIndex, sizeof bus_->KoltukIndex);
  mix(&SimpleCarController::yolcugelir, sizeof(float));
  mix(&SimpleCarController::ceza, sizeof(float));
  mix(&SimpleCarController::hasar, sizeof(float));
  for (const auto& o : engine_->scene()->objects()) {
    if (!o->activeInHierarchy()) continue;
    if (o->hasTag("Arac") || o->getComponent<YolcuHareket>()) vec(o->transform().position());
  }
}

Autopilot::Autopilot(engine::Engine& engine, std::ostream& out, AutopilotPlan plan)
    : engine_(&engine),
      out_(&out),
      plan_(plan),
      trace_(std::getenv("KORVANTA_AUTOPILOT_TRACE") != nullptr) {
  if (plan_.line < 0) return;
  // The menu's own order: start, browse to the bus and take it, browse to the line and take
  // it, pick the options, go.
  const std::string panel = "Canvas/Icerik/";
  taps_.push_back("Canvas/Menu/OyunuBaslat");
  for (int i = 0; i < plan_.bus; ++i) taps_.push_back(panel + "OtobusPanel/Ileri");
  taps_.push_back(panel + "OtobusPanel/Sec");
  for (int i = 0; i < plan_.line; ++i) taps_.push_back(panel + "HatPanel/Ileri");
  taps_.push_back(panel + "HatPanel/Sec");
  static const char* paints[] = {"Kirmizi", "Mavi", "Sari", "Yesil"};
  taps_.push_back(panel + "SecenekPanel/" + (plan_.night ? "Gece" : "Gunduz"));
  taps_.push_back(panel + "SecenekPanel/" + (plan_.rain ? "Yagmur" : "Temiz"));
  taps_.push_back(panel + "SecenekPanel/" + paints[std::clamp(plan_.paint, 0, 3)]);
  taps_.push_back(panel + "SecenekPanel/" + (plan_.arrows ? "Oklar" : "Direksiyon"));
  taps_.push_back(panel + "SecenekPanel/Basla");
  phase_ = Phase::Menu;
}

// Presses the next of the menu's buttons once it is on screen, then waits for the drive.
void Autopilot::menu() {
  engine::Scene* scene = engine_->scene();
  if (findSince_ < 0.0f) findSince_ = now();
  if (tapped_ == taps_.size()) {
    // The loading screen takes five seconds.
    if (scene->buildIndex() == 1) {
      findSince_ = -1.0f;
      phase_ = Phase::Find;
    } else if (now() - findSince_ > 20.0f) {
      fail("the drive did not start within 20 s of pressing start in the menu");
    }
    return;
  }
  if (scene->buildIndex() != 0) {
    if (now() - findSince_ > 5.0f) fail("the main menu is not on screen (scene " +
                                        std::to_string(scene->buildIndex()) + ")");
    return;
  }
  engine::UiSystem& ui = scene->system<engine::UiSystem>();
  const std::string& path = taps_[tapped_];
  // Leaving the bus panel with a locked bus would go nowhere: say why instead.
  if (path.ends_with("OtobusPanel/Sec")) {
    engine::SceneObject* lock = scene->find("Canvas/Icerik/OtobusPanel/Kilit");
    if (lock && lock->activeInHierarchy()) {
      fail("bus " + std::to_string(plan_.bus) + " is not owned: the menu shows it locked");
      return;
    }
  }
  engine::Widget* w = ui.find(path);
  if (!w || !w->shown() || !w->interactable()) {
    if (now() - findSince_ > 5.0f) fail("the menu's '" + path + "' is not there to press");
    return;
  }
  ui.tap(path);
  ++tapped_;
  findSince_ = now();
}

float Autopilot::now() const { return static_cast<float>(engine_->clock().time); }

void Autopilot::fail(std::string why) {
  state_ = State::Failed;
  failure_ = "autopilot: " + std::move(why);
  phase_ = Phase::Done;
}

bool Autopilot::find() {
  engine::Scene* scene = engine_->scene();
  bus_ = SimpleCarController::player ? SimpleCarController::player->getComponent<SimpleCarController>()
                                     : nullptr;
  if (!scene || !bus_ || !SimpleCarController::rg) return false;
  line_ = nullptr;
  for (const auto& o : scene->objects())
    if (auto* dc = o->getComponent<DurakController>(); dc && o->activeInHierarchy()) line_ = dc;
  // The line lays itself out when it starts, one frame after the setup switched it on.
  if (!line_ || line_->durakcalisma < 2 || line_->HedefNoktalar.size() < 4) return false;
  engine::SceneObject* root = &line_->object();
  engine::SceneObject* route = scene->find(root->path() + "/Yol");
  if (!route || route->transform().childCount() < 2) return false;

  route_.clear();
  routeAlong_.clear();
  for (int i = 0; i < route->transform().childCount(); ++i) {
    const Vec3 p = route->transform().child(i).position();
    if (!route_.empty() && groundLength(p - route_.back()) < 0.01f) continue;
    routeAlong_.push_back(route_.empty() ? 0.0f
                                         : routeAlong_.back() + groundLength(p - route_.back()));
    route_.push_back(p);
  }

  watched_.clear();
  watchedScene_ = nullptr;
  canvas_ = SimpleCarController::player->path() + "/Canvas";
  if (auto* fren = scene->system<engine::UiSystem>().find<engine::Slider>(canvas_ + "/Fren"))
    brakeMax_ = fren->maxValue();
  panel_ = line_->finobj ? line_->finobj->getComponent<BitirPanel>() : nullptr;

  // Steering geometry from the wheels: the steering axle against the mean of the others.
  Vec3 front(0), rear(0);
  int nf = 0, nr = 0;
  for (const AxleInfo& a : bus_->axleInfos) {
    for (engine::Wheel* w : {a.leftWheel, a.rightWheel}) {
      // An articulated bus steers like its front section: wheels behind the hinge only follow.
      if (!w) continue;
      if (w->attachedBody() &&
          w->attachedBody() != bus_->object().getComponent<engine::RigidBody>()) {
        articulated_ = true;
        continue;
      }
      engine::Vec3 p;
      engine::Quat q;
      w->worldPose(p, q);
      if (a.steering) {
        steerRatio_ = a.steerRatio > 0.0f ? a.steerRatio : 1.0f;
        front += p;
        ++nf;
      } else {
        rear += p;
        ++nr;
      }
    }
  }
  const engine::Transform& t = SimpleCarController::player->transform();
  if (nf > 0 && nr > 0) {
    front /= static_cast<float>(nf);
    rear /= static_cast<float>(nr);
    wheelbase_ = std::max(2.0f, groundLength(front - rear));
    frontOverhang_ = glm::dot(front - t.position(), t.forward()) + 2.7f;
  }

  // The junctions where the route turns, for a bus long enough to need the whole box.
  boxes_.clear();
  if (articulated_) {
    for (const auto& [centre, half] : scene->system<engine::NavSystem>().junctionBoxes()) {
      auto inside = [&, c = centre, h = half](Vec3 p) {
        return std::fabs(p.x - c.x) <= h.x && std::fabs(p.z - c.z) <= h.y;
      };
      for (float s = 0.0f; s <= routeAlong_.back(); s += 1.0f) {
        if (!inside(pointAt(s))) continue;
        Box b{centre, half, s, s};
        while (b.leave + 1.0f <= routeAlong_.back() && inside(pointAt(b.leave + 1.0f)))
          b.leave += 1.0f;
        const float turn = std::remainder(headingAt(b.leave + 2.0f) - headingAt(b.enter - 2.0f),
                                          2.0f * glm::pi<float>());
        if (std::fabs(turn) > glm::radians(45.0f)) boxes_.push_back(b);
        s = b.leave + 1.0f;
      }
    }
    std::sort(boxes_.begin(), boxes_.end(),
              [](const Box& a, const Box& b) { return a.enter < b.enter; });
  }

  // The stops and the finish, where the bus should stand and how far along the route.
  const int L = static_cast<int>(line_->HedefNoktalar.size());
  const int yolcuAl = std::max(0, line_->yolcuAl);
  targets_.clear();
  size_t seg = 0;
  for (int k = 1; k < L; ++k) {
    Target tg;
    tg.point = k;
    tg.kind = k == L - 1   ? Kind::Finish
              : k == L - 2 ? Kind::Last
              : k == L - 3 ? Kind::DropOnly
              : k <= yolcuAl ? Kind::PickUp
                             : Kind::PickUpDrop;
    engine::SceneObject* bay = k < L - 1 ? scene->find(root->path() + "/Cepler/Cep" + std::to_string(k))
                                 : nullptr;
    tg.at = bay ? bay->transform().position() : line_->HedefNoktalar[static_cast<size_t>(k)]->position();
    float lateral = 0.0f;
    tg.along = project(tg.at, seg, route_.size() - 1, &seg, &lateral);
    targets_.push_back(tg);
  }
  float lateral = 0.0f;
  bestAlong_ = project(t.position(), 0, route_.size() - 1, &segment_, &lateral);
  // Stops already behind the bus (it may start mid-route) are not served again.
  next_ = 0;
  while (next_ + 1 < targets_.size() && targets_[next_].along < bestAlong_ - 5.0f) ++next_;
  progressAt_ = now();
  startedAt_ = now();
  return true;
}

// Metres along the route of the point closest to `p` among segments from..to-1.
float Autopilot::project(Vec3 p, size_t from, size_t to, size_t* segment, float* lateral) const {
  float best = 1e30f, along = 0.0f;
  size_t bestSeg = from;
  for (size_t i = from; i < to && i + 1 < route_.size(); ++i) {
    const Vec3 a = route_[i], b = route_[i + 1];
    Vec3 ab = b - a;
    ab.y = 0;
    Vec3 ap = p - a;
    ap.y = 0;
    const float len2 = glm::dot(ab, ab);
    const float u = len2 > 0.0f ? std::clamp(glm::dot(ap, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const float d = groundLength(ap - ab * u);
    if (d < best) {
      best = d;
      bestSeg = i;
      along = routeAlong_[i] + u * std::sqrt(len2);
    }
  }
  if (segment) *segment = bestSeg;
  if (lateral) *lateral = best;
  return along;
}

Vec3 Autopilot::pointAt(float along) const {
  if (along <= 0.0f) return route_.front();
  if (along >= routeAlong_.back()) {
    // Beyond the end: straight on along the last segment.
    const Vec3 dir = glm::normalize(route_.back() - route_[route_.size() - 2]);
    return route_.back() + dir * (along - routeAlong_.back());
  }
  const size_t i = static_cast<size_t>(
      std::upper_bound(routeAlong_.begin(), routeAlong_.end(), along) - routeAlong_.begin() - 1);
  const float span = routeAlong_[i + 1] - routeAlong_[i];
  const float u = span > 0.0f ? (along - routeAlong_[i]) / span : 0.0f;
  return route_[i] + (route_[i + 1] - route_[i]) * u;
}

float Autopilot::headingAt(float along) const {
  const Vec3 d = pointAt(along + 2.0f) - pointAt(along - 2.0f);
  return std::atan2(d.x, d.z);
}

// The fastest the bus may go now so that it can still slow for every bend ahead.
float Autopilot::speedLimit(float along, float speed) const {
  float limit = kCruise;
  const float reach = 10.0f + speed * speed / (2.0f * kComfortDecel);
  for (float x = 0.0f; x <= reach; x += 4.0f) {
    float turn = headingAt(along + x + 8.0f) - headingAt(along + x - 8.0f);
    turn = std::remainder(turn, 2.0f * glm::pi<float>());
    const float radius = 16.0f / std::max(1e-3f, std::fabs(turn));
    const float bend = std::sqrt(kLateralAccel * radius);
    limit = std::min(limit, std::sqrt(bend * bend + 2.0f * kComfortDecel * x));
  }
  return limit;
}

// The vehicles, radars and passengers of the scene, in creation order. Tags and passengers are
// given while a scene is built and copies come in as new objects, so the lists hold until an
// object is made; the last positions seen move along with their objects when they are rebuilt.
void Autopilot::refreshWatched() {
  engine::Scene* scene = engine_->scene();
  const auto all = scene->objects();
  if (scene == watchedScene_ && all.size() == watchedCount_) return;
  std::vector<Watched> old = std::move(watched_);
  const bool sameScene = scene == watchedScene_;
  watched_.clear();
  passengers_.clear();
  for (const auto& o : all) {
    if (auto* y = o->getComponent<YolcuHareket>()) passengers_.push_back(y);
    const bool car = o->hasTag("Arac");
    if (!car && !o->hasTag("Radar")) continue;
    Watched w;
    w.object = o.get();
    w.car = car;
    if (sameScene)
      for (const Watched& before : old)
        if (before.object == w.object) {
          w.seen = before.seen;
          w.last = before.last;
        }
    watched_.push_back(w);
  }
  watchedScene_ = scene;
  watchedCount_ = all.size();
}

// The fastest the bus may go so that it stops behind the nearest vehicle or red light ahead.
float Autopilot::obstacleLimit(float along) {
  float gap = 1e9f;
  blocker_.clear();
  hold_ = Hold::None;
  const engine::SceneObject* self = SimpleCarController::player;
  const Vec3 busAt = self->transform().position();
  const float reach = kLookAheadScan + frontOverhang_ + 10.0f;
  // The ground box of the route segments searched below: a point further than a distance from
  // it is further than that from every segment, so project() would only turn it away.
  const size_t last = std::min(route_.size() - 1, segment_ + 12);
  float minX = 1e30f, maxX = -1e30f, minZ = 1e30f, maxZ = -1e30f;
  for (size_t i = segment_; i <= last && i < route_.size(); ++i) {
    minX = std::min(minX, route_[i].x), maxX = std::max(maxX, route_[i].x);
    minZ = std::min(minZ, route_[i].z), maxZ = std::max(maxZ, route_[i].z);
  }
  constexpr float kSlack = 0.01f;  // metres, well past the rounding of project()'s distances
  auto outside = [&](Vec3 a, Vec3 b, float margin) {
    margin += kSlack;
    return std::max(a.x, b.x) < minX - margin || std::min(a.x, b.x) > maxX + margin ||
           std::max(a.z, b.z) < minZ - margin || std::min(a.z, b.z) > maxZ + margin;
  };
  for (const Watched& w : watched_) {
    const engine::SceneObject* o = w.object;
    if (!o->activeInHierarchy() || o == self) continue;
    const bool car = w.car;
    const bool radar = !car;
    const Vec3 p = o->transform().position();
    if (groundLength(p - busAt) > reach) continue;
    if (car) {
      // A car crossing ahead: where will it meet the route in the next few seconds?
      const Vec3 v = !w.seen || dt_ <= 0.0f ? Vec3(0) : (p - w.last) / dt_;
      const Vec3 sweep(v.x, 0, v.z);
      if (groundLength(v) > 0.5f && now() >= boldUntil_ &&
          !outside(p + sweep * 0.5f, p + sweep * 4.0f, kCorridor + 0.8f)) {
        for (float tt = 0.5f; tt <= 4.0f; tt += 0.5f) {
          const Vec3 q = p + Vec3(v.x, 0, v.z) * tt;
          size_t qs = 0;
          float ql = 0.0f;
          const float qa = project(q, segment_, std::min(route_.size() - 1, segment_ + 12), &qs, &ql);
          if (ql > kCorridor + 0.8f) continue;
          const float meet = qa - 2.5f - (along + frontOverhang_);
          // Beside or behind the nose it is the car's business to stop for the bus.
          if (meet > -1.0f && meet - kFollowGap < gap) {
            gap = meet - kFollowGap;
            blocker_ = o->path() + " (crossing)";
            hold_ = Hold::Crossing;
          }
          break;
        }
      }
    }
    if (outside(p, p, kCorridor)) continue;
    size_t seg = 0;
    float lateral = 0.0f;
    const float at = project(p, segment_, last, &seg, &lateral);
    if (lateral > kCorridor) continue;
    // Cars: their centre is a couple of metres behind their tail; radars stand across the lane.
    const float back = car ? 2.5f : 1.0f;
    const float ahead = at - back - (along + frontOverhang_);
    if (ahead < -0.5f) continue;  // beside or behind the bus's nose
    if (radar && ahead < 3.0f) continue;  // already on the stop line: go on through
    if (ahead - kFollowGap < gap) {
      blocker_ = o->path();
      hold_ = car ? Hold::Car : Hold::Light;
    }
    gap = std::min(gap, ahead - kFollowGap);
  }
  // Remember where every vehicle was, for the next frame's speeds.
  for (Watched& w : watched_) {
    w.seen = w.car && w.object->activeInHierarchy();
    if (w.seen) w.last = w.object->transform().position();
  }
  if (gap >= 1e8f) return 1e9f;
  return gap <= 0.0f ? 0.0f : std::sqrt(2.0f * 1.8f * gap);
}

// For the trace: the vehicles near the bus's nose, what each one's own look ahead meets and how
// fast it goes, the damage so far, and the bus's heading and nose.
std::string Autopilot::nearTrace() const {
  const engine::Transform& t = SimpleCarController::player->transform();
  const Vec3 nose = t.position() + t.forward() * frontOverhang_;
  std::string r;
  for (const auto& o : engine_->scene()->objects()) {
    if (!o->activeInHierarchy() || !o->hasTag("Arac")) continue;
    const Vec3 p = o->transform().position();
    if (groundLength(p - nose) > 12.0f) continue;
    const Vec3 f = o->transform().forward();
    r += " near " + o->path() + " " + fixed(p.x) + "," + fixed(p.z) + " fwd " + fixed(f.x, 2) +
         "," + fixed(f.z, 2) + " d " + fixed(groundLength(p - nose)) + " sees " +
         content::trafficVehicleSees(*o) + " v " + fixed(content::trafficVehicleSpeed(*o));
  }
  // The queue the blocker stands in, down to what its head waits for.
  const engine::SceneObject* b = blocker_.empty() ? nullptr : engine_->scene()->find(blocker_);
  for (int k = 0; b && k < 12; ++k) {
    const std::string sees = content::trafficVehicleSees(*b);
    if (sees.empty()) break;
    const Vec3 p = b->transform().position();
    r += " queue " + b->path() + "@" + fixed(p.x) + "," + fixed(p.z) + "->" + sees;
    b = sees == "nothing" ? nullptr : engine_->scene()->find(sees);
  }
  const Vec3 fw = t.forward();
  r += " damage " + fixed(SimpleCarController::hasar, 0) + " heading " + fixed(fw.x, 2) + "," +
       fixed(fw.z, 2) + " nose " + fixed(nose.x) + "," + fixed(nose.z);
  return r;
}

// A long bus turning at a junction sweeps most of its box: it waits at the box's edge until no
// vehicle is in there, other than those going its own way ahead of it. Once its nose is in, it
// drives on. Nobody waits for ever: after 10 s of waiting it goes anyway.
float Autopilot::boxLimit(float along) {
  const float nose = along + frontOverhang_;
  const Box* next = nullptr;
  for (const Box& b : boxes_)
    if (b.leave > nose) {
      next = &b;
      break;
    }
  if (!next || next->enter <= nose || next->enter > nose + kLookAheadScan) {
    boxWaitSince_ = -1.0f;
    return 1e9f;
  }
  bool busy = false;
  for (const auto& o : engine_->scene()->objects()) {
    if (!o->activeInHierarchy() || !o->hasTag("Arac")) continue;
    const Vec3 p = o->transform().position();
    if (std::fabs(p.x - next->centre.x) > next->half.x ||
        std::fabs(p.z - next->centre.z) > next->half.y)
      continue;
    size_t seg = 0;
    float lateral = 0.0f;
    const float at = project(p, 0, route_.size() - 1, &seg, &lateral);
    const Vec3 way = pointAt(at + 1.0f) - pointAt(at - 1.0f);
    const bool ourWay = lateral < kCorridor && at > nose &&
                        glm::dot(o->transform().forward(), way) > 0.7f * groundLength(way);
    if (!ourWay) busy = true;
  }
  if (!busy) {
    boxWaitSince_ = -1.0f;
    return 1e9f;
  }
  if (boxWaitSince_ < 0.0f) boxWaitSince_ = now();
  if (now() - boxWaitSince_ > 10.0f) return 1e9f;
  const float gap = next->enter - nose - 1.0f;
  return gap <= 0.0f ? 0.0f : std::sqrt(2.0f * 1.8f * gap);
}

// Metres from the bus's tail back to the nearest vehicle in its lane behind it.
float Autopilot::roomBehind() const {
  const engine::Transform& t = SimpleCarController::player->transform();
  const Vec3 fwd = t.forward(), right = t.right();
  const Vec3 tail = t.position() - fwd * frontOverhang_;
  float room = 1e9f;
  // The rigid buses back off as they always did: their runs of the long line 1 end close to
  // its ten minutes, and a shorter back-off there costs one of them the rest.
  if (!articulated_) return room;
  for (const auto& o : engine_->scene()->objects()) {
    if (!o->activeInHierarchy() || !o->hasTag("Arac")) continue;
    const Vec3 d = o->transform().position() - tail;
    const float behind = -glm::dot(d, fwd);
    if (behind < -2.0f || behind > 15.0f || std::fabs(glm::dot(d, right)) > kCorridor) continue;
    // A car's front is a couple of metres ahead of its centre.
    room = std::min(room, behind - 2.5f);
  }
  return room;
}

// True when the car backed off from, or the head of the queue it stands in, stands waiting for
// the bus: its forward ray meets the bus.
bool Autopilot::blockerWaitsForBus() const {
  engine::Scene* scene = engine_->scene();
  const engine::SceneObject* c = scene->find(blockerPath_);
  for (int k = 0; k < 16 && c && c->activeInHierarchy(); ++k) {
    if (content::trafficVehicleSpeed(*c) >= 0.3f) return false;
    const std::string sees = content::trafficVehicleSees(*c);
    const engine::SceneObject* next = !sees.empty() && sees != "nothing" ? scene->find(sees) : nullptr;
    if (!next) return false;
    if (next == SimpleCarController::player || next->hasTag("Player")) return true;
    if (!next->hasTag("Arac")) return false;
    c = next;
  }
  return false;
}

// The active vehicle nearest the bus's nose within `within` metres of it, or null.
const engine::SceneObject* Autopilot::nearestToNose(float within) const {
  const engine::Transform& t = SimpleCarController::player->transform();
  const Vec3 nose = t.position() + t.forward() * frontOverhang_;
  const engine::SceneObject* best = nullptr;
  for (const Watched& w : watched_) {
    if (!w.car || !w.object->activeInHierarchy()) continue;
    const float d = groundLength(w.object->transform().position() - nose);
    if (d < within) {
      within = d;
      best = w.object;
    }
  }
  return best;
}

// Metres from the bus's nose to the car that blocked it; far away when it is gone.
float Autopilot::blockerGap() const {
  engine::SceneObject* o = engine_->scene()->find(blockerPath_);
  if (!o || !o->activeInHierarchy()) return 1e9f;
  const engine::Transform& t = SimpleCarController::player->transform();
  const Vec3 nose = t.position() + t.forward() * frontOverhang_;
  return groundLength(o->transform().position() - nose);
}

// True when `car` stands in a queue that waits for the traffic: down the queue, what each car's
// forward ray meets (or else a vehicle or stop line standing just ahead of it on its way) ends
// at a stop line or a car that is not itself held. A queue that ends at the bus (a car turning
// across it that waits for it to move) waits for the bus, and backing off is what frees it.
bool Autopilot::queued(const engine::SceneObject& car) const {
  engine::Scene* scene = engine_->scene();
  const engine::SceneObject* bus = SimpleCarController::player;
  const auto isBus = [&](const engine::SceneObject* o) {
    return o && (o == bus || o->hasTag("Player"));
  };
  const engine::SceneObject* c = &car;
  for (int k = 0; k < 16 && c; ++k) {
    const std::string sees = content::trafficVehicleSees(*c);
    const engine::SceneObject* next = !sees.empty() && sees != "nothing" ? scene->find(sees) : nullptr;
    if (!next || (!next->hasTag("Arac") && !next->hasTag("Radar") && !isBus(next))) {
      // Nothing the ray met: the nearest vehicle, stop line or bus just ahead on its way.
      next = nullptr;
      const Vec3 p = c->transform().position(), fwd = c->transform().forward();
      float best = 10.0f;
      auto consider = [&](const engine::SceneObject* o) {
        const Vec3 d = o->transform().position() - p;
        const float ahead = glm::dot(Vec3(d.x, 0, d.z), Vec3(fwd.x, 0, fwd.z));
        if (ahead > 0.5f && ahead < best && groundLength(d - fwd * ahead) < 2.0f) {
          best = ahead;
          next = o;
        }
      };
      for (const Watched& w : watched_)
        if (w.object != c && w.object->activeInHierarchy()) consider(w.object);
      if (bus) consider(bus);
    }
    if (!next || isBus(next)) return false;
    if (next->hasTag("Radar")) return true;
    if (content::trafficVehicleSpeed(*next) >= 0.3f) return true;  // the queue moves
    c = next;
  }
  return true;  // a long queue
}

void Autopilot::steer(float along, float speed) {
  const engine::Transform& t = SimpleCarController::player->transform();
  const Vec3 fwd = t.forward();
  const Vec3 right = t.right();
  // Pure pursuit from the rear pivot towards a point further ahead the faster the bus goes.
  const Vec3 pivot = t.position() - fwd * std::max(0.0f, frontOverhang_ - 2.7f - wheelbase_);
  const float look = std::clamp(5.0f + 0.9f * speed, 6.0f, 18.0f);
  float pivotAlong = project(pivot, segment_ > 3 ? segment_ - 3 : 0,
                             std::min(route_.size() - 1, segment_ + 6), nullptr, nullptr);
  (void)along;
  const Vec3 aim = pointAt(pivotAlong + look) - pivot;
  const float alpha = std::atan2(glm::dot(aim, right), glm::dot(aim, fwd));
  const float dist = std::max(1.0f, groundLength(aim));
  float deg = glm::degrees(std::atan2(2.0f * wheelbase_ * std::sin(alpha), dist));
  // An articulated bus steers its front axle along the lane: steered from the middle axle its
  // nose, 9 m ahead, would swing across into the oncoming lane of the street it turns right
  // into, where cars stand at the stop line; this way the middle axle and the rear section cut
  // the corner instead. In a left bend the middle axle stays on the lane, so that the rear does
  // not cut across into the cars waiting at the near corner of the street it turns into.
  if (articulated_ && phase_ != Phase::Reverse) {
    float left = 0.0f;  // how sharp the tightest left bend about to be driven is, 0..1
    for (float x = 0.0f; x <= 16.0f; x += 2.0f) {
      const float turn =
          std::remainder(headingAt(pivotAlong + x + 6.0f) - headingAt(pivotAlong + x - 6.0f),
                         2.0f * glm::pi<float>());
      const float radius = 12.0f / std::max(1e-3f, -turn);
      left = std::max(left, std::clamp((20.0f - radius) / 3.0f, 0.0f, 1.0f));
    }
    const Vec3 axle = t.position() + fwd * (frontOverhang_ - 2.7f);
    const float axleAlong = project(axle, segment_ > 3 ? segment_ - 3 : 0,
                                    std::min(route_.size() - 1, segment_ + 8), nullptr, nullptr);
    // The wheels point at a spot a little ahead on the route.
    const Vec3 spot = pointAt(axleAlong + std::clamp(3.0f + 0.5f * speed, 3.0f, 12.0f)) - axle;
    const float axleDeg = glm::degrees(std::atan2(glm::dot(spot, right), glm::dot(spot, fwd)));
    deg += (axleDeg - deg) * (1.0f - left);
  }
  deg = std::clamp(deg / steerRatio_, -35.0f, 35.0f);  // in steering degrees from here on

  engine::UiSystem& ui = engine_->scene()->system<engine::UiSystem>();
  auto* wheel = ui.find(canvas_ + "/Direksiyon");
  if (wheel && wheel->shown()) {
    ui.setAxis("Horizontal", deg);
    return;
  }
  // Arrow buttons: hold one while the wheels are short of the wanted angle.
  const float error = deg - bus_->steering;
  const int want = error > 1.0f ? 1 : error < -1.0f ? -1 : 0;
  if (want == arrow_) return;
  if (arrow_ != 0) ui.release(canvas_ + (arrow_ < 0 ? "/SolOk" : "/SagOk"));
  if (want != 0) ui.press(canvas_ + (want < 0 ? "/SolOk" : "/SagOk"));
  arrow_ = want;
}

void Autopilot::drive(float targetSpeed, float speed) {
  engine::UiSystem& ui = engine_->scene()->system<engine::UiSystem>();
  const float error = targetSpeed - speed;
  if (targetSpeed < 0.05f || error < -0.25f) {
    const float amount = targetSpeed < 0.05f ? 0.35f + 0.4f * std::min(1.0f, speed / 3.0f)
                                             : std::clamp(0.08f - error * 0.3f, 0.08f, 1.0f);
    if (!braking_) {
      ui.setSlider(canvas_ + "/Gaz", 0.0f);
      ui.press(canvas_ + "/Fren");
      braking_ = true;
    }
    ui.setSlider(canvas_ + "/Fren", amount * brakeMax_);
    return;
  }
  if (braking_) {
    // Letting go of a pedal empties both.
    ui.release(canvas_ + "/Fren");
    braking_ = false;
  }
  const float throttle = error > 0.0f ? std::clamp(0.25f + error * 0.5f, 0.0f, 1.0f) : 0.0f;
  ui.setSlider(canvas_ + "/Gaz", throttle);
}

void Autopilot::holdBrake() {
  engine::UiSystem& ui = engine_->scene()->system<engine::UiSystem>();
  if (!braking_) {
    ui.setSlider(canvas_ + "/Gaz", 0.0f);
    ui.press(canvas_ + "/Fren");
    braking_ = true;
  }
  ui.setSlider(canvas_ + "/Fren", brakeMax_);
}

// Somebody is still on the way to the door (or could be: near the bus and not seated).
bool Autopilot::passengersWalking() const {
  const Vec3 at = SimpleCarController::player->transform().position();
  for (const YolcuHareket* y : passengers_) {
    if (!y->object().activeInHierarchy() || y->binmis) continue;
    // Boarding only starts within 5 m of the bus, and a full bus takes nobody.
    const bool seat = bus_->KoltukIndex < static_cast<int>(bus_->Koltuk.size());
    if (seat && (y->hedefIndex > 0 || groundLength(y->object().transform().position() - at) < 4.9f))
      return true;
  }
  return false;
}

// Adds the frame to what the bus is doing now: standing held up (by what holds it) counts
// apart from driving; a frame after a pause (the menu, the loading screen) counts nowhere.
void Autopilot::account(Phase phase, float speed, float toTarget) {
  if (dt_ <= 0.0f || dt_ > 0.25f) return;
  Spent k = kDriving;
  switch (phase) {
    case Phase::Drive:
      if (speed < 0.3f && obstacle_ < 0.5f && toTarget > kStopTolerance) {
        switch (hold_) {
          case Hold::Light: k = kLight; break;
          case Hold::Car: k = kCar; break;
          case Hold::Crossing: k = kCrossing; break;
          case Hold::Box: k = kBox; break;
          case Hold::None: break;
        }
      }
      break;
    case Phase::Reverse: k = kReversing; break;
    case Phase::Open:
    case Phase::Board:
    case Phase::Close: k = kDoors; break;
    default: return;
  }
  leg_.s[k] += dt_;
  run_.s[k] += dt_;
}

Autopilot::State Autopilot::step() {
  if (state_ != State::Running) return state_;
  engine::Scene* scene = engine_->scene();
  if (!scene) {
    fail("no scene is loaded");
    return state_;
  }
  if (phase_ == Phase::Menu) {
    menu();
    return state_;
  }
  if (phase_ == Phase::Find) {
    if (!find()) {
      // The line lays itself out in the drive scene's first frames; give it a few.
      if (findSince_ < 0.0f) findSince_ = now();
      if (now() - findSince_ > 5.0f) fail("no bus driving a laid-out line in this scene");
      return state_;
    }
    phase_ = Phase::Drive;
    phaseSince_ = now();
  }
  if (!SimpleCarController::player || !bus_) {
    fail("the bus is gone (the scene changed)");
    return state_;
  }

  const engine::Transform& t = SimpleCarController::player->transform();
  const float speed = groundLength(SimpleCarController::rg->velocity());
  float lateral = 0.0f;
  const size_t from = segment_ > 2 ? segment_ - 2 : 0;
  const float along = project(t.position(), from, std::min(route_.size() - 1, segment_ + 10),
                              &segment_, &lateral);
  if (lateral > kOffRoad) {
    fail("left the road " + fixed(lateral) + " m from the route at " + fixed(along, 0) +
         " m, position " + fixed(t.position().x) + " " + fixed(t.position().z));
    return state_;
  }
  if (along > bestAlong_ + 1.0f) {
    bestAlong_ = along;
    progressAt_ = now();
    queuedSinceProgress_ = 0.0f;
  }

  engine::UiSystem& ui = scene->system<engine::UiSystem>();
  const Target& target = targets_[next_];
  dt_ = static_cast<float>(now() - lastStep_);
  lastStep_ = now();
  refreshWatched();
  obstacle_ = obstacleLimit(along);
  if (!boxes_.empty()) {
    const float box = boxLimit(along);
    if (box < obstacle_) hold_ = Hold::Box;
    obstacle_ = std::min(obstacle_, box);
  }
  if (trace_ && engine_->clock().frameCount % 60 == 0)
    *out_ << "autopilot trace t=" << fixed(now()) << " phase " << static_cast<int>(phase_)
          << " along " << fixed(along) << " lateral " << fixed(lateral) << " speed "
          << fixed(speed) << " at " << fixed(t.position().x) << "," << fixed(t.position().z) << " target " << target.point << " at " << fixed(target.along)
          << " limit " << fixed(speedLimit(along, speed)) << " obstacle "
          << fixed(std::min(99.0f, obstacle_)) << " steer " << fixed(bus_->steering)
          << " blocker " << blocker_ << nearTrace() << "\n";
  const float toTarget = target.along - along;
  account(phase_, speed, toTarget);
  auto nextPhase = [&](Phase p) {
    phase_ = p;
    phaseSince_ = now();
  };

  switch (phase_) {
    case Phase::Drive: {
      if (now() - progressAt_ > kStuckAfter) {
        fail("stuck for " + fixed(kStuckAfter, 0) + " s at " + fixed(along, 0) + " of " +
             fixed(routeAlong_.back(), 0) + " m of the route, before " +
             kindName(static_cast<int>(target.kind)) + " point " + std::to_string(target.point));
        return state_;
      }
      steer(along, speed);
      // Two drivers each waving the other on: after 8 s of yielding to crossing traffic, go.
      if (speed < 0.3f && blocker_.find("(crossing)") != std::string::npos) {
        if (yieldSince_ < 0.0f) yieldSince_ = now();
        if (now() - yieldSince_ > 8.0f) {
          boldUntil_ = now() + 5.0f;
          yieldSince_ = -1.0f;
        }
      } else if (speed >= 0.3f) {
        yieldSince_ = -1.0f;
      }
      // A car standing across the way for 12 s is waiting for the bus: back off a little. One
      // waiting at a light or in a queue is not: the bus waits its turn with it, and the time
      // spent so counts towards being stuck only past kQueuePatience.
      const engine::SceneObject* held =
          speed < 0.3f && obstacle_ < 0.5f && hold_ == Hold::Car ? scene->find(blocker_) : nullptr;
      const bool inQueue = held && queued(*held);
      if (inQueue && queuedSinceProgress_ < kQueuePatience) {
        queuedSinceProgress_ += dt_;
        progressAt_ += dt_;
      }
      // Pressed against a car it does not see ahead (one cutting across the corner it turns
      // round): the bus stands with the road ahead looking free. After 6 s, back off from it.
      const engine::SceneObject* touching = nullptr;
      if (speed < 0.3f && obstacle_ >= 0.5f && toTarget > kStopTolerance) {
        if (pushingSince_ < 0.0f) pushingSince_ = now();
        if (now() - pushingSince_ > 6.0f) touching = nearestToNose(4.0f);
      } else {
        pushingSince_ = -1.0f;
      }
      if ((held && !inQueue) || touching) {
        if (blockedSince_ < 0.0f) blockedSince_ = now();
        if (touching || now() - blockedSince_ > 12.0f) {
          blockedSince_ = -1.0f;
          pushingSince_ = -1.0f;
          blockerPath_ = touching ? touching->path() : blocker_;
          ui.setSlider(canvas_ + "/Vites", -1.0f);
          if (braking_) {
            ui.release(canvas_ + "/Fren");
            braking_ = false;
          }
          nextPhase(Phase::Reverse);
          break;
        }
      } else {
        blockedSince_ = -1.0f;
      }
      float v = std::min(speedLimit(along, speed), obstacle_);
      // Brake to stand at the bay: a gentle profile, then creep the last metres.
      const float d = toTarget - kStopTolerance * 0.5f;
      v = std::min(v, d <= 0.0f ? 0.0f : std::max(0.6f, std::sqrt(2.0f * kStopDecel * d)) *
                                             (d < 1.0f ? d : 1.0f));
      if (toTarget <= kStopTolerance) {
        holdBrake();
        if (speed < kStandStill) {
          ridersAtHalt_ = bus_->KoltukIndex;
          faresAtHalt_ = SimpleCarController::yolcugelir;
          nextPhase(target.kind == Kind::Finish ? Phase::Finish : Phase::Open);
        }
        break;
      }
      drive(v, speed);
      break;
    }
    case Phase::Reverse:
      steer(along, 0.0f);
      // Back off until the car that waits for the bus is well clear of its nose (or 8 s, or
      // until the tail comes close to a car behind). A queue that ends at a car waiting for the
      // bus to leave its way is backed off from until that car goes, for up to 14 s.
      if (roomBehind() > 3.0f &&
          ((now() - phaseSince_ < 8.0f && blockerGap() < 9.0f) ||
           (now() - phaseSince_ < 14.0f && blockerWaitsForBus()))) {
        if (braking_) {
          ui.release(canvas_ + "/Fren");
          braking_ = false;
        }
        ui.setSlider(canvas_ + "/Gaz", speed < 1.0f ? 0.4f : 0.0f);
      } else {
        holdBrake();
        if (speed < kStandStill) {
          ui.setSlider(canvas_ + "/Vites", 1.0f);
          progressAt_ = now();
          nextPhase(Phase::Drive);
        }
      }
      break;
    case Phase::Open:
      holdBrake();
      if (bus_->kapiB) {
        nextPhase(Phase::Board);
        quietSince_ = -1.0f;
      } else if (bus_->KapiButton && bus_->KapiButton->shown() &&
                 bus_->KapiButton->interactable()) {
        ui.tap(canvas_ + "/Kapi");
      }
      break;
    case Phase::Board: {
      holdBrake();
      const float open = now() - phaseSince_;
      const bool walking = passengersWalking();
      if (walking) quietSince_ = -1.0f;
      else if (quietSince_ < 0.0f) quietSince_ = now();
      // A drop-off runs a second after the bus stood with open doors: it is done once riders
      // have paid their fares (or with nobody aboard to set down); nobody waits past 2.5 s.
      const bool dropping = target.kind != Kind::PickUp;
      const bool dropDone = !dropping || ridersAtHalt_ == 0 ||
                            SimpleCarController::yolcugelir > faresAtHalt_ || open > 2.5f;
      const bool boardDone = quietSince_ >= 0.0f && now() - quietSince_ >= kQuietBoarding;
      // Nobody waits for ever: a passenger who cannot find the door stays behind.
      const bool giveUp = open > 30.0f;
      if (giveUp && walking && !warned_) {
        *out_ << "autopilot: leaving point " << target.point
              << " with passengers still on their way after 30 s\n";
        warned_ = true;
      }
      if (dropDone && (boardDone || giveUp) && bus_->KapiButton &&
          bus_->KapiButton->interactable()) {
        warned_ = false;
        boarding_ = open;
        ui.tap(canvas_ + "/Kapi");
        nextPhase(Phase::Close);
      }
      break;
    }
    case Phase::Close:
      holdBrake();
      if (!bus_->kapiB) {
        ++served_;
        hashState();
        *out_ << "autopilot: served " << kindName(static_cast<int>(target.kind)) << " point "
              << target.point << " at " << fixed(now() - startedAt_) << " s, riders "
              << ridersAtHalt_ << " -> " << bus_->KoltukIndex << ", fares "
              << fixed(SimpleCarController::yolcugelir, 0) << ", doors open "
              << fixed(boarding_) << " s, held " << fixed(leg_.held()) << " s\n";
        if (trace_)
          *out_ << "autopilot: leg to point " << target.point << ": driving "
                << fixed(leg_.s[kDriving]) << " s, red light " << fixed(leg_.s[kLight])
                << " s, car " << fixed(leg_.s[kCar]) << " s, crossing " << fixed(leg_.s[kCrossing])
                << " s, junction " << fixed(leg_.s[kBox]) << " s, backing off "
                << fixed(leg_.s[kReversing]) << " s, doors " << fixed(leg_.s[kDoors]) << " s\n";
        leg_ = {};
        ++next_;
        progressAt_ = now();
        nextPhase(Phase::Drive);
      }
      break;
    case Phase::Finish: {
      holdBrake();
      engine::Button* finish = panel_ ? panel_->bitirButon : nullptr;
      if (finish && finish->shown() && finish->interactable() && panel_->BitisEkrani &&
          panel_->BitisEkrani->activeInHierarchy()) {
        earnings_ = panel_->kazanc;
        hashState();
        *out_ << "autopilot: finished point " << target.point << " in "
              << fixed(now() - startedAt_) << " s, " << served_ << " stops served, fares "
              << fixed(panel_->yolcugelir, 0) << ", penalty " << fixed(panel_->ceza, 0)
              << ", damage " << fixed(panel_->hasar, 0) << ", earnings "
              << fixed(panel_->kazanc, 0) << ", held " << fixed(run_.held())
              << " s, doors open " << fixed(run_.s[kDoors]) << " s\n";
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash_));
        *out_ << "autopilot: run hash " << hex << "\n";
        ui.tap(finish->object().path());
        state_ = State::Finished;
        phase_ = Phase::Done;
      } else if (now() - phaseSince_ > 15.0f) {
        fail("the result panel did not open within 15 s of stopping at the finish");
      }
      break;
    }
    case Phase::Menu:
    case Phase::Find:
    case Phase::Done:
      break;
  }
  return state_;
}

}  // namespace app
