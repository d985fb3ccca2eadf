/*
 * Holds the built-in bus tunings and turns JSON into the same structure, checking it on the way.
 * loadBusTunings starts from a file and parseBusTunings from text; both hand the parsed tree to
 * readBusTunings, which runs readBus on each entry. The small readers throw Problem at the first
 * bad value, and readBusTunings turns that into one error line, so a half-read set never gets out.
 * Only loadBusTunings falls back to the defaults; the other two return nothing and leave the
 * choice to their caller.
 */
#include "content/tuning.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>

#include "content/assets.h"
#include "content/json_load.h"
#include "platform/core/log.h"

namespace content {

// Floats are compared exactly, with no tolerance. The fields are listed by hand, so one added to
// BusTuning or WheelSettings has to be added here too, or two tunings that differ only in it
// compare equal.
bool BusTuning::operator==(const BusTuning& o) const {
  const engine::WheelSettings& a = wheel;
  const engine::WheelSettings& b = o.wheel;
  const bool sameWheel = a.radius == b.radius && a.suspensionRestLength == b.suspensionRestLength &&
                         a.suspensionStiffness == b.suspensionStiffness &&
                         a.suspensionDamping == b.suspensionDamping &&
                         a.maxSuspensionForce == b.maxSuspensionForce && a.friction == b.friction &&
                         a.rollingResistance == b.rollingResistance &&
                         a.rollInfluence == b.rollInfluence;
  return sameWheel && model == o.model && capacity == o.capacity && mass == o.mass &&
         maxTorque == o.maxTorque && brakeMin == o.brakeMin && brakeMax == o.brakeMax &&
         airDrag == o.airDrag && size == o.size && centerOfMass == o.centerOfMass &&
         cameraDistance == o.cameraDistance && track == o.track && axles == o.axles;
}

namespace {

// Radius, stiffness and the force limit are what differs between the built-in buses; the values
// fixed here are shared, so changing one shifts every default.
engine::WheelSettings wheel(float radius, float stiffness, float maxForce) {
  engine::WheelSettings w;
  w.radius = radius;
  w.suspensionRestLength = 0.3f;
  w.suspensionStiffness = stiffness;
  w.suspensionDamping = 2.5e4f;
  w.maxSuspensionForce = maxForce;
  w.friction = 1.0f;
  w.rollingResistance = 0.012f;
  w.rollInfluence = 0.1f;
  return w;
}

BusTunings makeDefaults() {
  // Two-axle buses steer at the front and drive at the rear; the articulated one drives its
  // middle axle (a pusher would need a real joint, which the body does not have) and lets the
  // rear axle trail. Torques give 36 km/h in about 15 s; brakes stop from there in about 12 m;
  // air drag and rolling loss hold the top speed to 75-85 km/h.
  BusTunings t;
  // Entries are filled by position, in the order BusTuning declares its fields, so two
  // neighbouring floats swapped by mistake would still compile. The braking distance above can be
  // worked out from them: 4000 N·m on each of four wheels of 0.45 m radius is about 35600 N, which
  // slows 8500 kg at about 4.2 m/s², and from 10 m/s that takes about 12 m.
  t[0] = {"Ataksan",
          23,
          8500.0f,
          1700.0f,
          0.0f,
          4000.0f,
          10.0f,
          {2.4f, 3.0f, 8.5f},
          {0.0f, 0.7f, 0.1f},
          9.0f,
          2.15f,
          {{2.45f, true, false, true}, {-1.9f, false, true, true}},
          wheel(0.45f, 2.2e5f, 1.5e5f)};
  t[1] = {"Nam City",
          27,
          11000.0f,
          2300.0f,
          0.0f,
          5500.0f,
          13.5f,
          {2.5f, 3.1f, 10.7f},
          {0.0f, 0.7f, 0.0f},
          10.0f,
          2.25f,
          {{3.3f, true, false, true}, {-2.3f, false, true, true}},
          wheel(0.5f, 2.8e5f, 2.0e5f)};
  t[2] = {"Nam Lion",
          27,
          12000.0f,
          2500.0f,
          0.0f,
          6000.0f,
          15.0f,
          {2.55f, 3.1f, 12.0f},
          {0.0f, 0.7f, 0.0f},
          11.0f,
          2.3f,
          {{3.6f, true, false, true}, {-2.4f, false, true, true}},
          wheel(0.5f, 3.0e5f, 2.0e5f)};
  t[3] = {"Nam City E",
          27,
          13500.0f,
          3000.0f,
          0.0f,
          6800.0f,
          19.0f,
          {2.55f, 3.3f, 12.0f},
          {0.0f, 0.8f, 0.0f},
          11.0f,
          2.3f,
          {{3.6f, true, false, true}, {-2.4f, false, true, true}},
          wheel(0.5f, 3.4e5f, 2.2e5f)};
  // Three braked axles make six braked wheels, so 6000 N·m each gives 72000 N at 0.5 m radius, or
  // about 4.1 m/s² for 17500 kg, in line with the lighter buses.
  t[4] = {"Nam Lion Articulated",
          32,
          17500.0f,
          3700.0f,
          0.0f,
          6000.0f,
          27.0f,
          {2.55f, 3.1f, 18.0f},
          {0.0f, 0.7f, 0.0f},
          15.0f,
          2.3f,
          {{6.4f, true, false, true}, {0.4f, false, true, true}, {-6.2f, false, false, true}},
          wheel(0.5f, 3.0e5f, 2.0e5f)};
  t[5] = {"Meredes Conect",
          27,
          12500.0f,
          2600.0f,
          0.0f,
          6200.0f,
          15.5f,
          {2.55f, 3.1f, 12.1f},
          {0.0f, 0.7f, 0.0f},
          11.0f,
          2.3f,
          {{3.5f, true, false, true}, {-2.5f, false, true, true}},
          wheel(0.5f, 3.0e5f, 2.0e5f)};
  return t;
}

// Reads one bus entry, throwing Problem with the JSON path of the first thing that is wrong.
struct Problem {
  // A JSON path such as "/buses/2/axles/0/z"; empty means the document itself, which the error
  // line shows as "/".
  std::string path;
  std::string what;
};

using json = nlohmann::json;
using jsonfile::clipped;
using jsonfile::place;
using jsonfile::shown;

// Bounds are written as the documents give them and compared in float, the type the game keeps,
// so a value equal to a bound is inside it and the message prints the bound as compared.
std::string bound(float v) {
  char buf[32];
  // With no precision given, to_chars writes the shortest digits that read back as the same float,
  // so 2.2f prints as 2.2, and the fixed format keeps 1.0e7f as 10000000. It adds no terminator,
  // so the string is built up to r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// Runs before the lookups, so a misspelt key is reported under the name the file uses rather than
// as the correct key being missing.
void onlyKeys(const json& obj, const std::string& path, std::initializer_list<const char*> keys) {
  const std::set<std::string> allowed(keys.begin(), keys.end());
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!allowed.count(it.key())) throw Problem{place(path, it.key()), "is not a known setting"};
}

// The result refers into obj, so it can be used only while the document is alive.
const json& member(const json& obj, const std::string& path, const char* key) {
  if (!obj.contains(key)) throw Problem{path + "/" + key, "is missing"};
  return obj.at(key);
}

// A JSON number as the float the game will hold; nothing when it does not fit one.
std::optional<float> asFloat(const json& j) {
  if (!j.is_number()) return std::nullopt;
  const float f = j.get<float>();
  // Tested after the conversion, because a number such as 1e39 fits a double but not a float.
  if (!std::isfinite(f)) return std::nullopt;
  return f;
}

// Both bounds are allowed values unless loOpen is set, which shuts out lo itself: a mass of 500
// passes, a maxTorque of 0 does not.
float number(const json& obj, const std::string& path, const char* key, float lo, float hi,
             bool loOpen = false) {
  const json& j = member(obj, path, key);
  const std::string p = path + "/" + key;
  if (!j.is_number()) throw Problem{p, "must be a number, got " + shown(j)};
  const std::optional<float> v = asFloat(j);
  // An empty v makes this false, and the test below then stops before it reads *v, so a number too
  // large for a float gets the ordinary range message.
  const bool aboveLo = v && (loOpen ? *v > lo : *v >= lo);
  if (!aboveLo || *v > hi)
    throw Problem{p, "must be " + std::string(loOpen ? "above " : "from ") + bound(lo) + " to " +
                         bound(hi) + ", got " + shown(j)};
  return *v;
}

// Only JSON true and false pass; 0, 1 and "true" are refused.
bool flag(const json& obj, const std::string& path, const char* key) {
  const json& j = member(obj, path, key);
  if (!j.is_boolean()) throw Problem{path + "/" + key, "must be true or false, got " + shown(j)};
  return j.get<bool>();
}

engine::Vec3 vec3(const json& obj, const std::string& path, const char* key) {
  const json& j = member(obj, path, key);
  const std::string p = path + "/" + key;
  if (!j.is_array() || j.size() != 3) throw Problem{p, "must be [x, y, z], got " + shown(j)};
  engine::Vec3 v;
  for (int i = 0; i < 3; ++i) {
    const json& e = j[static_cast<size_t>(i)];
    const std::optional<float> f = asFloat(e);
    if (!f) throw Problem{p + "/" + std::to_string(i), "must be a number, got " + shown(e)};
    v[i] = *f;
  }
  return v;
}

// The order of reading matters: size comes before the centre of mass, the track and the axles,
// because their limits are worked out from it. Failures leave as Problem, so calls belong inside
// the try block of readBusTunings.
BusTuning readBus(const json& j, const std::string& path) {
  if (!j.is_object()) throw Problem{path, "must be an object, got " + shown(j)};
  onlyKeys(j, path,
           {"model", "capacity", "mass", "maxTorque", "brakeRange", "airDrag", "size",
            "centerOfMass", "cameraDistance", "track", "axles", "wheel"});
  BusTuning b;
  const json& model = member(j, path, "model");
  // The type is tested first because get would throw the library's own exception on anything but a
  // string, and the message would lose the JSON path.
  if (!model.is_string() || model.get<std::string>().empty())
    throw Problem{path + "/model", "must be a non-empty text, got " + shown(model)};
  b.model = model.get<std::string>();

  const json& cap = member(j, path, "capacity");
  // Compared as 64 bits before narrowing: 4294967319 cut to 32 bits would turn into 23 and pass. A
  // number written as 23.0 is refused, since the library stores it as floating point.
  if (!cap.is_number_integer() || cap.get<int64_t>() < 1 || cap.get<int64_t>() > 80)
    throw Problem{path + "/capacity", "must be a whole number from 1 to 80, got " + shown(cap)};
  b.capacity = cap.get<int>();

  b.mass = number(j, path, "mass", 500.0f, 60000.0f);
  b.maxTorque = number(j, path, "maxTorque", 0.0f, 1.0e5f, true);
  const json& brake = member(j, path, "brakeRange");
  // Guards the two index lookups below, so a wrong type or length ends in the same message as an
  // element that is not a number.
  const bool pair = brake.is_array() && brake.size() == 2;
  const std::optional<float> brakeLo = pair ? asFloat(brake[0]) : std::nullopt;
  const std::optional<float> brakeHi = pair ? asFloat(brake[1]) : std::nullopt;
  if (!brakeLo || !brakeHi)
    throw Problem{path + "/brakeRange", "must be [min, max], got " + shown(brake)};
  b.brakeMin = *brakeLo;
  b.brakeMax = *brakeHi;
  // min may be 0 but must stay below max; an equal pair is refused.
  if (!(b.brakeMin >= 0.0f && b.brakeMax > b.brakeMin && b.brakeMax <= 1.0e6f))
    throw Problem{path + "/brakeRange", "must have 0 <= min < max <= 1000000, got " + shown(brake)};
  b.airDrag = number(j, path, "airDrag", 0.0f, 100.0f);

  b.size = vec3(j, path, "size");
  if (!(b.size.x >= kBusSizeMin.x && b.size.y >= kBusSizeMin.y && b.size.z >= kBusSizeMin.z &&
        b.size.x <= kBusSizeMax.x && b.size.y <= kBusSizeMax.y && b.size.z <= kBusSizeMax.z))
    throw Problem{path + "/size", "must be a width " + bound(kBusSizeMin.x) + " to " +
                                      bound(kBusSizeMax.x) + ", height " + bound(kBusSizeMin.y) +
                                      " to " + bound(kBusSizeMax.y) + " and length " +
                                      bound(kBusSizeMin.z) + " to " + bound(kBusSizeMax.z) +
                                      " m, got " + shown(j["size"])};
  b.centerOfMass = vec3(j, path, "centerOfMass");
  const engine::Vec3 half = b.size * 0.5f;
  // Height is measured up from the road, while x and z are measured from the middle. For a body of
  // 2.4 by 3.0 by 8.5 m that allows x within 1.2 either way, y from 0 to 3.0 and z within 4.25
  // either way.
  if (std::fabs(b.centerOfMass.x) > half.x || b.centerOfMass.y < 0.0f ||
      b.centerOfMass.y > b.size.y || std::fabs(b.centerOfMass.z) > half.z)
    throw Problem{path + "/centerOfMass",
                  "must lie inside the body, got " + shown(j["centerOfMass"])};
  b.cameraDistance = number(j, path, "cameraDistance", 1.0f, 60.0f);
  // The upper limit is this bus's own width, so the wheel centres cannot lie outside the body.
  b.track = number(j, path, "track", 0.5f, b.size.x);

  const json& axles = member(j, path, "axles");
  const std::string ap = path + "/axles";
  if (!axles.is_array() || axles.size() < 2 || axles.size() > 4)
    throw Problem{ap, "must list 2 to 4 axles, front first, got " + shown(axles)};
  bool steers = false, drives = false;
  for (size_t i = 0; i < axles.size(); ++i) {
    const json& a = axles[i];
    const std::string p = ap + "/" + std::to_string(i);
    if (!a.is_object()) throw Problem{p, "must be an object, got " + shown(a)};
    onlyKeys(a, p, {"z", "steering", "motor", "brake"});
    AxleTuning axle;
    axle.z = number(a, p, "z", -half.z, half.z);
    axle.steering = flag(a, p, "steering");
    axle.motor = flag(a, p, "motor");
    axle.brake = flag(a, p, "brake");
    // Each z must be strictly smaller than the last, as in 6.4, 0.4, -6.2, which keeps the list
    // front first and rules out two axles at one place. The empty test must come first, as back()
    // needs an element.
    if (!b.axles.empty() && axle.z >= b.axles.back().z)
      throw Problem{p + "/z", "must be behind the axle before it, got " + shown(a["z"])};
    steers |= axle.steering;
    drives |= axle.motor;
    b.axles.push_back(axle);
  }
  // Checked once the whole list is read, since any axle may be the one that steers or drives, and
  // one axle may do both.
  if (!steers) throw Problem{ap, "need an axle that steers"};
  if (!drives) throw Problem{ap, "need an axle that drives"};

  const json& w = member(j, path, "wheel");
  const std::string wp = path + "/wheel";
  if (!w.is_object()) throw Problem{wp, "must be an object, got " + shown(w)};
  onlyKeys(w, wp,
           {"radius", "suspensionRestLength", "suspensionStiffness", "suspensionDamping",
            "maxSuspensionForce", "friction", "rollingResistance", "rollInfluence"});
  b.wheel.radius = number(w, wp, "radius", 0.2f, 1.0f);
  b.wheel.suspensionRestLength = number(w, wp, "suspensionRestLength", 0.05f, 1.0f);
  b.wheel.suspensionStiffness = number(w, wp, "suspensionStiffness", 0.0f, 1.0e7f, true);
  b.wheel.suspensionDamping = number(w, wp, "suspensionDamping", 0.0f, 1.0e7f);
  b.wheel.maxSuspensionForce = number(w, wp, "maxSuspensionForce", 0.0f, 1.0e7f, true);
  b.wheel.friction = number(w, wp, "friction", 0.0f, 10.0f, true);
  b.wheel.rollingResistance = number(w, wp, "rollingResistance", 0.0f, 0.5f);
  b.wheel.rollInfluence = number(w, wp, "rollInfluence", 0.0f, 1.0f);
  // An empty answer means the settings are accepted; otherwise its text is reported against the
  // wheel object as a whole, not a single key.
  const std::string bad = engine::validate(b.wheel);
  if (!bad.empty()) throw Problem{wp, bad};
  return b;
}

}  // namespace

const BusTunings& defaultBusTunings() {
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const BusTunings defaults = makeDefaults();
  return defaults;
}

std::string defaultBusTuningPath() {
  return assetPath("buses.json");
}

std::optional<BusTunings> parseBusTunings(std::string_view text, std::string_view fileName,
                                          std::string& error) {
  const std::optional<json> parsed = jsonfile::parseJson(text, fileName, error);
  if (!parsed) return std::nullopt;
  return readBusTunings(*parsed, fileName, error);
}

std::optional<BusTunings> readBusTunings(const nlohmann::json& root, std::string_view fileName,
                                         std::string& error) {
  const std::string file(fileName);
  // Covers every throwing reader, so both kinds of failure come back as an empty result with error
  // set.
  try {
    if (!root.is_object()) throw Problem{"", "the file must hold an object with \"buses\""};
    onlyKeys(root, "", {"buses"});
    const json& buses = member(root, "", "buses");
    if (!buses.is_array() || buses.size() != kBusCount)
      throw Problem{"/buses", "must list exactly " + std::to_string(kBusCount) +
                                  " buses (bus number = position), got " +
                                  (buses.is_array() ? std::to_string(buses.size()) + " entries"
                                                    : shown(buses))};
    BusTunings out;
    // The first bad bus abandons the whole set, including the buses already read.
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = readBus(buses[i], "/buses/" + std::to_string(i));
    return out;
  } catch (const Problem& p) {
    // Gives lines such as "buses.json: /buses/2/mass: is missing".
    error = file + ": " + (p.path.empty() ? "/" : p.path) + ": " + p.what;
    return std::nullopt;
  } catch (const json::exception& e) {
    // A value the checks above let through but the library cannot convert.
    error = file + ": " + clipped(e.what(), 200);
    return std::nullopt;
  }
}

BusTunings loadBusTunings(const std::string& path) {
  std::string error;
  // Either step may fail, and both report through the same error string, so the log line below
  // serves for an unreadable file and a refused value alike.
  if (const std::optional<json> root = jsonfile::loadJsonFile(path, error))
    if (auto tunings = readBusTunings(*root, path, error)) return *tunings;
  engine::log(error + "; using the built-in bus tuning");
  return defaultBusTunings();
}

}  // namespace content
