#pragma once
// The bus lines of the drive scene (`Hatlar`): one inactive line object per line with its stop
// controller, passenger pool, stop markers, drop-off and last-stop trigger templates, route
// line, distance meters and the finish object with its trigger, result panel and exit panel.
//
// Object paths (i = line index; all under the inactive line object until the setup picks it):
//   Hat<i>                          DurakController
//   Hat<i>/Noktalar/Nokta<k>        the line's points (HedefNoktalar) in driving order: start,
//                                   stops, drop-only stop, last stop, finish
//   Hat<i>/Yol                      route line (SetLineRendererPositions); its children
//                                   Yol/N<k> are the path along the right-hand lane
//   Hat<i>/Yolcular/Yolcu<k>        passenger pool
//   Hat<i>/Isaretler/Isaret<k>      bobbing markers over the stops
//   Hat<i>/Cepler/Cep<k>            the bay where the bus halts for point k, with a distance
//                                   meter that lights it while the bus stands there
//   Hat<i>/Duraklar/Durak<k>        shelters (built-in town only; a level's city has its own)
//   Hat<i>/Sablonlar/Indirici, SonIndirici   trigger templates (copied at lay-out)
//   Hat<i>/Bitis                    finobj: finish trigger, BitirPanel, hovering marker
//   Hat<i>/Bitis/Panel/BitisEkrani  result panel: Baslik, Satir<r>/Yazi, Satir<r>/Deger,
//                                   Elmas/Deger, Nakit/Deger, ElmasButon, OdulButon, BitirButon
//   Hat<i>/Bitis/Panel/CikisPanel   exit panel: Uyari, AnaMenu, Kapat
//   Hat<i>/Bitis/Panel/Uyari/Text   the stop request

#include <string>
#include <vector>

#include "content/level.h"
#include "platform/core/math.h"
#include "platform/core/scene.h"

class SimpleCarController;

namespace content {

// A pose on the ground: position in metres and heading in degrees (0 faces +z, 90 faces +x).
struct LinePose {
  engine::Vec3 position{0.0f};
  float heading = 0.0f;
};

// One line as the level describes it.
struct LinePlan {
  std::string number;             // hatNumarasi, "12"
  std::string name;               // hatIsmi, shown on the bus
  int yolcuAl = 0;                // pick-up-only stops at the start
  std::vector<LinePose> points;   // start, stops..., drop-only, last stop, finish; >= yolcuAl + 4
  std::vector<engine::Vec3> path; // along the right-hand lane, start to finish
  // Where the bus should stand at each stop point (index-aligned with points; missing ones are
  // derived 3.6 m to the point's left): the distance meters light a bay there.
  std::vector<LinePose> bays;
  bool shelters = true;  // build a shelter behind each stop (a city may build its own)
};

// The lines of a level: each stop's point is where its passengers wait, on the pavement between
// the shelter and the kerb, facing the road; the bays are the level's stop points in the lane.
// The level's city builds the shelters.
std::vector<LinePlan> linesOf(const Level& level);

// Metres from the kerb to where passengers wait on the pavement.
inline constexpr float kWaitFromKerb = 0.6f;

// Passengers the lay-out may draw at most for a line: 6 per pick-up-only stop and 3 per
// pick-up-and-drop stop.
int passengerPoolSize(const LinePlan& line);

// Empty when the line can be laid out, else a message naming the line, the field and the value.
std::string validate(const LinePlan& line);

// The lines of the small built-in town (the main road and its cross street).
std::vector<LinePlan> builtInLines();

// Builds one inactive line object per line (skipping and logging lines that fail validate) and
// returns them in order: the setup's `Hatlar`.
std::vector<engine::SceneObject*> buildLines(engine::Scene& scene,
                                             const std::vector<LinePlan>& lines);

// Sizes of the stop triggers: square, so an unrotated copy holds an 18 m bus whichever way the
// street runs, and tall enough for the roof.
inline constexpr float kStopZoneSize = 22.0f;
inline constexpr float kFinishZoneSize = 24.0f;
inline constexpr float kZoneHeight = 6.0f;

}  // namespace content
