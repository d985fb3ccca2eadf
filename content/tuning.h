#pragma once
// Per-bus tuning: what differs between the six buses (size, mass, torque, brakes, wheels, axles,
// camera distance, seats). Shipped as assets/buses.json and also kept here as built-in defaults,
// equal to the shipped file, so a broken or missing file never stops the game from driving.

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"
#include "platform/physics/wheel.h"

namespace content {

inline constexpr int kBusCount = 6;

// The body sizes a tuning may give (width, height, length, metres), both ends included. The bus
// builder lays its windows, windscreen sweep, cab, doors and seats out within these: a body
// lower than 2.2 m has no room for the windscreen between the belt line and the roof, and one
// narrower or shorter has no room for the cab and a row of seats.
inline constexpr engine::Vec3 kBusSizeMin{1.8f, 2.2f, 6.0f};
inline constexpr engine::Vec3 kBusSizeMax{4.0f, 6.0f, 30.0f};

// One axle, at `z` metres along the bus from its centre (+z is the front).
struct AxleTuning {
  float z = 0.0f;
  bool steering = false;
  bool motor = false;
  bool brake = true;

  bool operator==(const AxleTuning&) const = default;
};

struct BusTuning {
  std::string model;          // the name the garage shows
  int capacity = 0;           // seats, 1..80
  float mass = 12000.0f;      // kg
  float maxTorque = 2500.0f;  // N·m at full throttle from standstill (per driven wheel)
  float brakeMin = 0.0f;      // brake pedal range, N·m per braked wheel
  float brakeMax = 6000.0f;
  float airDrag = 3.5f;                         // N per (m/s)²
  engine::Vec3 size{2.5f, 3.1f, 12.0f};         // width, height, length of the body, metres
  engine::Vec3 centerOfMass{0.0f, 0.7f, 0.0f};  // bus-local, metres (origin: road level, centre)
  float cameraDistance = 10.0f;                 // chase distance behind the look-at point, metres
  float track = 2.1f;             // distance between the left and right wheel centres, metres
  std::vector<AxleTuning> axles;  // front first
  engine::WheelSettings wheel;

  bool operator==(const BusTuning& other) const;
};

using BusTunings = std::array<BusTuning, kBusCount>;

// The tuning the game ships, bus number = index. Equal to assets/buses.json.
const BusTunings& defaultBusTunings();

// Where the shipped file lives.
std::string defaultBusTuningPath();

// Parses a tuning file's text. On a problem returns nothing and sets `error` to one line naming
// `fileName`, the place (JSON path, or line and column for a syntax error) and the value.
std::optional<BusTunings> parseBusTunings(std::string_view text, std::string_view fileName,
                                          std::string& error);

// Checks an already parsed tuning document, with messages as parseBusTunings gives them.
std::optional<BusTunings> readBusTunings(const nlohmann::json& root, std::string_view fileName,
                                         std::string& error);

// Reads and parses `path`; on any problem logs one line saying what was wrong and that the
// built-in defaults are used, and returns those. Never throws.
BusTunings loadBusTunings(const std::string& path);

}  // namespace content
