/*
 * Turns bus line plans into scene objects that a DurakController can work with. Plans can be
 * derived from a level by linesOf or taken from the two fixed ones in builtInLines. buildLines
 * makes one set of shared materials and meshes, runs each plan through validate, and hands the
 * good ones to buildLine. That builds a switched-off tree per line and stores pointers to its
 * points, bays, markers, passengers, zones, route and finish in the controller on the root. The
 * first and last points of a plan are its ends, and those between are stops.
 */
#include "content/lines.h"

#include <cmath>

#include "content/finish_panel.h"
#include "content/passengers.h"
#include "game/MesafeOlcer.h"
#include "game/Script/BitirPanel.h"
#include "game/Script/DurakController.h"
#include "game/Script/SetLineRendererPositions.h"
#include "game/rotationscp.h"
#include "platform/ads/settings.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/render/render.h"

namespace content {

using engine::Color;
using engine::Mesh;
using engine::SceneObject;
using engine::Vec3;
using MaterialRef = std::shared_ptr<engine::Material>;

// Sizes the pool from yolcuAl and the number of points. With 8 points and yolcuAl 2, pickDrop is 8
// - 4 - 2 = 2, so the pool holds 6 * 2 + 3 * 2 = 18. The clamps keep a plan that validate would
// reject from giving a negative size.
int passengerPoolSize(const LinePlan& line) {
  const int L = static_cast<int>(line.points.size());
  const int pickDrop = L - 4 - line.yolcuAl;
  return 6 * std::max(0, line.yolcuAl) + 3 * std::max(0, pickDrop);
}

// Returns an empty string for a usable plan, otherwise the reason it is refused. buildLine relies
// on this having passed: at least four points means points.back() exists and there are at least
// two stops.
std::string validate(const LinePlan& line) {
  const std::string who = "line " + line.number;
  const int L = static_cast<int>(line.points.size());
  // Checked before the length, because a negative yolcuAl would lower the minimum of yolcuAl + 4
  // points.
  if (line.yolcuAl < 0) return who + ": yolcuAl " + std::to_string(line.yolcuAl) + " is negative";
  if (L < line.yolcuAl + 4)
    return who + ": " + std::to_string(L) + " points, but yolcuAl " +
           std::to_string(line.yolcuAl) + " needs at least " + std::to_string(line.yolcuAl + 4);
  // One NaN or infinity in a pose would carry over into everything placed relative to that point.
  for (size_t i = 0; i < line.points.size(); ++i) {
    const LinePose& p = line.points[i];
    if (!std::isfinite(p.position.x) || !std::isfinite(p.position.y) ||
        !std::isfinite(p.position.z) || !std::isfinite(p.heading))
      return who + ": point " + std::to_string(i) + " is not a finite pose";
  }
  return {};
}

namespace {

// The lane beside a stop: a point's right-hand side is the kerb, the road is to its left.
constexpr float kBayOffset = 3.6f;

// Unit vector in the ground plane. Heading 0 looks along +z and gives (1, 0, 0); heading 90 looks
// along +x and gives (0, 0, -1).
engine::Vec3 rightOf(float heading) {
  const float r = glm::radians(heading);
  return {std::cos(r), 0.0f, -std::sin(r)};
}

// A plan's own bays win and are indexed like its points, so bays[i] belongs to points[i].
// Otherwise the bay lies to the left of the point: a stop at x = 5.6 with heading 0 gets its bay
// at x = 5.6 - 3.6 = 2.0. Painted bays and the fallback route both use this, which keeps them in
// line with each other.
LinePose bayOf(const LinePlan& line, size_t i) {
  if (i < line.bays.size()) return line.bays[i];
  const LinePose& p = line.points[i];
  return {p.position - rightOf(p.heading) * kBayOffset, p.heading};
}

SceneObject& place(engine::Scene& s, SceneObject* parent, std::string name, Vec3 at,
                   float heading = 0.0f) {
  SceneObject& o = s.createObject(std::move(name), parent);
  o.transform().setPositionAndRotation(at, engine::fromEuler(0, heading, 0));
  return o;
}

// Shared by all lines of one buildLines call, so changing a material here changes it on every
// line.
struct Look {
  MaterialRef frame, glass, roof, bench, sign, bay, route, marker, finish, finishDark;
  std::shared_ptr<Mesh> box;
  PassengerKit people;
};

// k.box has size 1, so the local scale is the part's size in metres. Anything parented to a part
// would be stretched with it, which is why callers attach parts to an unscaled object.
engine::MeshRenderer& boxPart(engine::Scene& s, SceneObject& parent, const char* name, Vec3 at,
                              Vec3 size, const Look& k, const MaterialRef& m) {
  SceneObject& o = s.createObject(name, &parent);
  o.transform().setLocalPosition(at);
  o.transform().setLocalScale(size);
  return o.addComponent<engine::MeshRenderer>(k.box, m);
}

// A shelter behind the stop point, facing the road, with the line's number on its post.
void shelter(engine::Scene& s, SceneObject& parent, const std::string& name, const LinePose& p,
             const LinePlan& line, const Look& k) {
  // The shelter's local +z faces the road (the point's left), its back to the kerb side.
  SceneObject& o = place(s, &parent, name, p.position + rightOf(p.heading) * 1.3f,
                         p.heading - 90.0f);
  boxPart(s, o, "Cati", {0, 2.55f, 0}, {3.6f, 0.1f, 1.6f}, k, k.roof);
  boxPart(s, o, "Arka", {0, 1.35f, -0.7f}, {3.4f, 2.2f, 0.04f}, k, k.glass);
  for (float x : {-1.7f, 1.7f}) {
    boxPart(s, o, x < 0 ? "DirekSol" : "DirekSag", {x, 1.25f, -0.7f}, {0.08f, 2.5f, 0.08f}, k,
            k.frame);
    boxPart(s, o, x < 0 ? "YanSol" : "YanSag", {x, 1.4f, -0.25f}, {0.04f, 1.8f, 0.8f}, k, k.glass);
  }
  boxPart(s, o, "Bank", {0, 0.45f, -0.45f}, {2.4f, 0.08f, 0.4f}, k, k.bench);
  // The stop sign: a post at the front corner with a board reading the line number.
  boxPart(s, o, "TabelaDirek", {2.1f, 1.4f, 0.4f}, {0.07f, 2.8f, 0.07f}, k, k.frame);
  // An unscaled holder for the panel and its text, so the panel's size does not distort the
  // lettering.
  SceneObject& board = s.createObject("Tabela", &o);
  board.transform().setLocalPosition({2.1f, 2.6f, 0.4f});
  // Undoes the shelter's -90 degree turn: the board's flat sides look along the point's heading,
  // towards and away from oncoming traffic, not across the road.
  board.transform().setLocalEulerAngles({0, 90, 0});
  boxPart(s, board, "Pano", {0, 0, 0}, {0.6f, 0.45f, 0.04f}, k, k.sign);
  auto& text = s.createObject("Yazi", &board).addComponent<engine::WorldText>();
  text.text = "DURAK\n" + line.number;
  text.size = 0.14f;
  text.color = {1, 1, 1, 1};
  text.faceCamera = true;
  // The panel is 0.04 thick, so its face is at 0.02; the text sits 0.01 in front of it.
  text.transform().setLocalPosition({0, 0, 0.03f});
}

SceneObject& zoneTemplate(engine::Scene& s, SceneObject& parent, const char* name,
                          const char* tag) {
  SceneObject& o = s.createObject(name, &parent);
  o.setTag(tag);
  engine::BoxColliderSettings b;
  b.size = {kStopZoneSize, kZoneHeight, kStopZoneSize};
  // Raised by half its height so that the zone starts at the object's own level.
  b.center = {0, kZoneHeight * 0.5f, 0};
  b.options.isTrigger = true;
  o.addComponent<engine::BoxCollider>(b);
  return o;
}

// The bay where the bus should stand, lit while the bus is there: a distance meter at the bay
// switches the painted box on within 4 m.
SceneObject& bay(engine::Scene& s, SceneObject& parent, const std::string& name,
                 const LinePose& b, const Look& k) {
  SceneObject& meter = place(s, &parent, name, b.position, b.heading);
  SceneObject& paint = s.createObject("Alan", &meter);
  paint.transform().setLocalPosition({0, 0.03f, 0});
  paint.addComponent<engine::MeshRenderer>(Mesh::plane(3.0f, 12.0f), k.bay);
  // Only the painted child is switched off. The meter that turns it on sits on the parent, which
  // stays active.
  paint.setActive(false);
  meter.addComponent<MesafeOlcer>().scriptObj = &paint;
  return meter;
}

// Expects a plan that validate accepted. The index goes into the root's name and shifts the
// passenger looks.
SceneObject& buildLine(engine::Scene& s, int index, const LinePlan& line, const Look& k) {
  SceneObject& root = s.createObject("Hat" + std::to_string(index));
  auto& dc = root.addComponent<DurakController>();
  dc.yolcuAl = line.yolcuAl;
  dc.hatIsmi = line.name;
  dc.hatNumarasi = line.number;
  const size_t L = line.points.size();

  SceneObject& points = s.createObject("Noktalar", &root);
  for (size_t i = 0; i < L; ++i) {
    const LinePose& p = line.points[i];
    dc.HedefNoktalar.push_back(
        &place(s, &points, "Nokta" + std::to_string(i), p.position, p.heading).transform());
  }

  // Stops are points 1 .. L-2; markers bob over each and shelters stand behind them.
  SceneObject* shelters = line.shelters ? &s.createObject("Duraklar", &root) : nullptr;
  SceneObject& bays = s.createObject("Cepler", &root);
  SceneObject& markers = s.createObject("Isaretler", &root);
  auto markerMesh = Mesh::sphere(0.35f, 12, 6);
  // Cepler is indexed by point, with null at both ends, while locobjs is filled by push_back and
  // starts at the first stop. The stop at point i therefore has Cepler[i] but locobjs[i - 1].
  dc.Cepler.assign(L, nullptr);
  for (size_t i = 1; i + 1 < L; ++i) {
    const LinePose& p = line.points[i];
    const std::string n = std::to_string(i);
    if (shelters) shelter(s, *shelters, "Durak" + n, p, line, k);
    dc.Cepler[i] = &bay(s, bays, "Cep" + n, bayOf(line, i), k).transform();
    SceneObject& m = place(s, &markers, "Isaret" + n, p.position + Vec3(0, 3.4f, 0));
    m.transform().setLocalScale({1.0f, 1.4f, 1.0f});
    m.addComponent<engine::MeshRenderer>(markerMesh, k.marker);
    dc.locobjs.push_back(&m);
  }

  // Pool: neighbours never alike; the look index runs on across lines so lines differ too.
  SceneObject& pool = s.createObject("Yolcular", &root);
  const int poolSize = passengerPoolSize(line);
  for (int i = 0; i < poolSize; ++i)
    dc.PassengerPool.push_back(&buildPassenger(s, pool, "Yolcu" + std::to_string(i),
                                               passengerLook(i + index * 11), k.people));

  SceneObject& templates = s.createObject("Sablonlar", &root);
  dc.indirici = &zoneTemplate(s, templates, "Indirici", "DurakIndir");
  dc.sonindirici = &zoneTemplate(s, templates, "SonIndirici", "DurakSon");
  // Switching off the parent covers both templates with one call.
  templates.setActive(false);

  // The route line, switched on with the lay-out.
  SceneObject& route = s.createObject("Yol", &root);
  auto& lr = route.addComponent<engine::LineRenderer>();
  lr.width = 0.7f;
  lr.color = {0.2f, 0.75f, 1.0f, 0.55f};
  route.addComponent<SetLineRendererPositions>();
  std::vector<Vec3> path = line.path;
  // Fewer than two points make no line, so the route is rebuilt from the plan: the end points
  // themselves, and the bay in place of each stop so that the line stays on the road.
  if (path.size() < 2) {
    path.clear();
    for (size_t i = 0; i < L; ++i)
      path.push_back(i == 0 || i + 1 == L ? line.points[i].position : bayOf(line, i).position);
  }
  // The children are created in path order, lifted slightly so that the line does not sink into
  // the road surface.
  for (size_t i = 0; i < path.size(); ++i)
    place(s, &route, "N" + std::to_string(i), path[i] + Vec3(0, 0.06f, 0));
  route.setActive(false);
  dc.Rotalar.push_back(&route);

  // The finish: its zone, the panels and a chequered sign hovering over it.
  SceneObject& fin = place(s, &root, "Bitis", line.points.back().position);
  engine::BoxColliderSettings zone;
  zone.size = {kFinishZoneSize, kZoneHeight, kFinishZoneSize};
  zone.center = {0, kZoneHeight * 0.5f, 0};
  zone.options.isTrigger = true;
  fin.addComponent<engine::BoxCollider>(zone);
  // The ad units of the settings file the game was started with.
  auto& panel = fin.addComponent<BitirPanel>(engine::adUnits(s.engine()));
  buildFinishPanel(s, fin, panel);
  SceneObject& flag = s.createObject("Bayrak", &fin);
  flag.transform().setLocalPosition({0, 5.0f, 0});
  flag.transform().setLocalEulerAngles({0, line.points.back().heading, 0});
  // Twelve half-metre tiles form a 3 by 1 metre board: columns run from -1.25 to 1.25 and rows sit
  // at 0.25 and -0.25. The parity of r + c alternates the two colours.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 6; ++c)
      boxPart(s, flag, "Kare", {-1.25f + 0.5f * static_cast<float>(c), 0.25f - 0.5f * r, 0},
              {0.5f, 0.5f, 0.06f}, k, (r + c) % 2 ? k.finishDark : k.finish);
  flag.addComponent<rotationscp>();
  dc.finobj = &fin;

  root.setActive(false);
  return root;
}

}  // namespace

// Fills a bay for every point, so bayOf never falls back to its offset for these plans. The
// level's stop, street and junction indices are used directly and must be in range.
std::vector<LinePlan> linesOf(const Level& level) {
  std::vector<LinePlan> out;
  for (const Line& line : level.lines) {
    LinePlan plan;
    plan.number = line.number;
    plan.name = line.name;
    plan.yolcuAl = line.yolcuAl;
    plan.path = line.path;
    plan.shelters = false;
    const size_t L = line.points.size();
    for (size_t i = 0; i < L; ++i) {
      const Pose& p = line.points[i];
      plan.bays.push_back({p.position, p.yaw});
      // Point i takes stop i - 1, as the first point is an end. With 8 points and only 4 stops
      // listed, points 5 and 6 keep their own pose, like the ends.
      const bool stop = i > 0 && i + 1 < L && i - 1 < line.stops.size();
      if (!stop) {
        plan.points.push_back({p.position, p.yaw});
        continue;
      }
      const Stop& st = level.stops[static_cast<size_t>(line.stops[i - 1])];
      const Street& street = level.streets[static_cast<size_t>(st.street)];
      // Across from the bay, just beyond the kerb: measured from the street's centre line.
      const Vec3 r = st.bay.right();
      const Vec3 from = level.junctions[static_cast<size_t>(st.from)].centre;
      // Removes the bay's sideways distance from the junction, which leaves the spot on the centre
      // line level with the bay. With the junction at x = 0, r = (1, 0, 0) and the bay at (2, 0,
      // 40), the dot product is 2 and centre is (0, 0, 40). This needs r to be of unit length and
      // the junction centre to lie on the street's centre line.
      const Vec3 centre = st.bay.position - r * glm::dot(st.bay.position - from, r);
      Vec3 at = centre + r * (street.halfWidth() + kWaitFromKerb);
      // The sum above carries the bay's height, which is the road's, so the height is taken from
      // the shelter instead.
      at.y = st.shelter.position.y;
      plan.points.push_back({at, st.shelter.yaw});
    }
    out.push_back(std::move(plan));
  }
  return out;
}

// Neither plan sets bays or a path, so both get bays offset from their stops and a route drawn
// through them.
std::vector<LinePlan> builtInLines() {
  // The built-in town's main road runs north (+z); its northbound lane is at x = 2 and the
  // east pavement, kerb at x = 5, carries the stops.
  auto stop = [](float z) { return LinePose{{5.6f, 0.15f, z}, 0.0f}; };
  auto lane = [](float z) { return LinePose{{2.0f, 0.05f, z}, 0.0f}; };
  LinePlan a;
  a.number = "1";
  a.name = "İSKELE - ÇARŞI";
  a.yolcuAl = 2;
  // Eight points with yolcuAl 2 clear the minimum of six.
  a.points = {lane(-150), stop(-115), stop(-85), stop(-55), stop(-25),
              stop(5),    stop(95),   lane(150)};
  LinePlan b;
  b.number = "2";
  b.name = "GAR - STADYUM";
  b.yolcuAl = 0;
  b.points = {lane(-150), stop(-85), stop(-25), stop(95), stop(125), lane(165)};
  return {a, b};
}

// The result runs parallel to lines: a refused plan leaves a null in its slot, so result[i] still
// belongs to lines[i] and callers must check for null. The roots come back inactive.
std::vector<SceneObject*> buildLines(engine::Scene& s, const std::vector<LinePlan>& lines) {
  Look k;
  k.frame = engine::makeMaterial("DurakDirek", {0.25f, 0.28f, 0.32f, 1});
  k.glass = engine::makeMaterial("DurakCam", {0.6f, 0.75f, 0.85f, 0.35f});
  k.roof = engine::makeMaterial("DurakCati", {0.12f, 0.35f, 0.6f, 1});
  k.bench = engine::makeMaterial("DurakBank", {0.5f, 0.35f, 0.2f, 1});
  k.sign = engine::makeMaterial("DurakTabela", {0.1f, 0.3f, 0.65f, 1});
  k.bay = engine::makeMaterial("DurakCebi", {0.25f, 0.95f, 0.35f, 0.4f});
  k.bay->lit = false;
  k.marker = engine::makeMaterial("DurakIsareti", {1.0f, 0.75f, 0.1f, 1});
  k.marker->emission = {0.5f, 0.35f, 0.0f, 1};
  k.finish = engine::makeMaterial("BitisBeyaz", {0.95f, 0.95f, 0.95f, 1});
  k.finishDark = engine::makeMaterial("BitisSiyah", {0.05f, 0.05f, 0.05f, 1});
  k.box = Mesh::box(Vec3(1.0f));
  k.people = PassengerKit::make();

  std::vector<SceneObject*> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (const std::string why = validate(lines[i]); !why.empty()) {
      engine::log("lines: " + why + "; the line is left out");
      out.push_back(nullptr);
      continue;
    }
    out.push_back(&buildLine(s, static_cast<int>(i), lines[i], k));
  }
  return out;
}

}  // namespace content
