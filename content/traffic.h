#pragma once
// The drive scene's traffic, assembled from the level's road data: the routes (one
// RotaOlusturucu per loop, its waypoints as children), the settings with the vehicle pool, the
// spawners and the traffic lights with their poles, lamps and radars.
//
// Scene paths: "Trafik" (settings and pool: TrafikAyar), "Trafik/Rotalar/Rota<i>/Nokta<j>",
// "Trafik/Olusturucu" (spawner), "Arac<k>" (vehicles, at the root, in the pool at start),
// "Trafik/Isiklar/Isik<i>" (one TrafficLight per pole, radars "RadarA" and "RadarB").

#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace engine {
class Scene;
class SceneObject;
}  // namespace engine
class AracOlusturucu;
class RotaOlusturucu;
class TrafficLight;
class TrafikAyar;

namespace content {

// What traffic needs from a level, in world metres.
struct TrafficLayout {
  struct Route {
    std::vector<engine::Vec3> points;  // a closed loop in driving order (last joins first)
    std::vector<int> spawns;           // indexes of points that are spawn points
  };
  std::vector<Route> routes;
  struct Radar {
    engine::Vec3 centre{0.0f};  // middle of the box, metres
    float yaw = 0;              // degrees; the box's forward (+z) is the lane's direction
    engine::Vec3 size{3.0f, 1.4f, 1.0f};  // across the lane, height, along it
  };
  // One pole with two heads: head 1 governs the radars of group A, head 2 those of group B.
  struct Light {
    engine::Vec3 pole{0.0f};  // foot of the pole
    float head1Yaw = 0;       // degrees: the way head 1 faces (towards its drivers)
    float head2Yaw = 0;
    std::vector<Radar> radarA, radarB;
  };
  std::vector<Light> lights;
  // Junction boxes (up to the stop lines) that crossing streams take turns through.
  struct Junction {
    engine::Vec3 centre{0.0f};
    engine::Vec2 half{8.0f};  // half extents along x and z, metres
  };
  std::vector<Junction> junctions;
};

// A road network reduced to what traffic derives its layout from: junction centres and the
// two-way streets between them. Routes go round every block keeping to the right-hand lane
// (so every turn inside the city is a right turn and no two routes cross), plus one loop round
// the outside.
struct RoadGraph {
  std::vector<engine::Vec3> junctions;
  std::vector<std::pair<int, int>> streets;  // junction indexes, two-way
  std::vector<int> signalled;                // junctions with traffic lights
  float laneOffset = 1.75f;     // right-hand lane's centre from the street's centre line
  float roadHalfWidth = 5.0f;   // kerb to centre line
  float mouth = 8.0f;           // junction centre to where its streets begin
  float spacing = 8.0f;         // largest gap between waypoints on a street
};
TrafficLayout deriveTrafficLayout(const RoadGraph& roads);

struct Level;
// The level's traffic: its loops (each directed lane driven by one loop only, shortest loops
// first, so no two loops merge, split or cross), spawn points, lights (one pole per approach,
// its own head towards its traffic) and junction boxes up to the stop lines.
TrafficLayout trafficLayoutOf(const Level& level);

struct TrafficOptions {
  int vehicles = 32;            // pool size; kinds and colours cycle
  float minimumDistance = 45;   // spawn window, metres from the bus (both exclusive)
  float maximumDistance = 140;
  int spawnPeriod = 2;          // whole seconds between spawn checks
};

struct Traffic {
  TrafikAyar* ayar = nullptr;
  std::vector<RotaOlusturucu*> routes;
  AracOlusturucu* spawner = nullptr;
  std::vector<engine::SceneObject*> vehicles;  // every traffic vehicle, in the pool or driving
  std::vector<TrafficLight*> lights;
};

// Builds the traffic into `scene` and runs the routes' guide pass. Vehicles start in the pool,
// inactive; the spawner places them once the scene runs.
// `modelDir` is the folder of the vehicles' and the signal pole's models; "" for the game's
// assets/models.
Traffic buildTraffic(engine::Scene& scene, const TrafficLayout& layout,
                     const TrafficOptions& options = {}, const std::string& modelDir = "");

// The drive scene's traffic from its level (content/level.h).
void addTraffic(engine::Scene& scene, const Level& level, const TrafficOptions& options = {});

// The vehicle kinds (index = kind), each built from its model (vehicleModelFile) or, when that
// is missing or lacks a node the game drives, from boxes after one log line.
inline constexpr int kVehicleKinds = 4;  // small car, taxi, van, minibus
const char* vehicleKindName(int kind);
// The model file of `kind` ("" for none), looked for in buildTraffic's model folder.
const char* vehicleModelFile(int kind);

// Read-outs for automation: vehicles driving and waiting in the pool, for the scene's traffic.
struct TrafficCounts {
  int driving = 0;
  int pooled = 0;
};
TrafficCounts countTraffic(engine::Scene& scene);
// Speed over the ground of the traffic vehicle at `object`, m/s; negative when it is none.
float trafficVehicleSpeed(const engine::SceneObject& object);
// What the forward ray of the traffic vehicle at `object` met on its last drive step: that
// object's path, or "nothing"; "" when `object` is no traffic vehicle.
std::string trafficVehicleSees(const engine::SceneObject& object);
// Whether the traffic vehicle at `object` shows its hazard lights; empty when it is none.
std::optional<bool> trafficVehicleHazards(const engine::SceneObject& object);
// The phase shown by the traffic light at `object` ("A", "yellow after A", "B",
// "yellow after B", "off"), or "" when there is none.
std::string trafficLightPhase(const engine::SceneObject& object);

}  // namespace content
