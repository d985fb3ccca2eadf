#pragma once
// The line pictures of the main menu: each line's route drawn on a map of the city, seen from
// above by a camera that draws into a picture. Made from the level data, so a new line or a
// moved street shows without anyone painting it.

#include <string>
#include <vector>

#include "platform/core/math.h"

namespace engine {
class Scene;
}

namespace content {

struct Level;

// What a map shows, in world metres on the ground (x east, y here is the world's z, north).
struct CityMap {
  struct Street {
    std::vector<engine::Vec2> points;  // centre line
    float width = 8.0f;                // kerb to kerb, metres
  };
  struct Line {
    std::string name;                  // number and name, as the destination signs show
    std::vector<engine::Vec2> route;  // the path the bus drives, first point first
    std::vector<engine::Vec2> stops;
  };
  std::vector<Street> streets;
  std::vector<Line> lines;
};

// The streets and lines of `level` (content/level.h); without a level, an empty map: no lines.
CityMap menuCityMap(const Level* level);

// Builds the map of `map` with line `line` drawn over it, centred on `origin` (far from
// everything else in the scene), and a camera above it that draws picture `picture`.
void buildLineMap(engine::Scene& scene, const CityMap& map, size_t line, engine::Vec3 origin,
                  const std::string& picture);

}  // namespace content
