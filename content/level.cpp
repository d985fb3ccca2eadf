// Reading and checking a level file. Every value is checked before it is used, so nothing a
// level designer writes can reach an assertion; the geometry is derived in level_geometry.cpp.

#include "content/level.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "content/assets.h"
#include "content/json_load.h"
#include "content/level_derive.h"
#include "platform/core/file.h"
#include "platform/core/log.h"

namespace content {

using level_detail::BlockSpec;
using level_detail::LineSpec;
using level_detail::LoopSpec;
using level_detail::Problem;

namespace {

using json = nlohmann::json;

// Text of a value for error messages, cut to 60 bytes: 57 of its own and three dots. Invalid UTF-8
// is replaced, because the library's default is to throw, and that would hide the message being
// built.
std::string shown(const json& j) {
  std::string s = j.dump(-1, ' ', false, json::error_handler_t::replace);
  if (s.size() > 60) s = s.substr(0, 57) + "...";
  return s;
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

// Paths grow one step at a time as the reader goes down, so at(at("/streets", 2), "lanes") gives
// "/streets/2/lanes", the place an error message shows.
std::string at(const std::string& path, const std::string& key) { return path + "/" + key; }
std::string at(const std::string& path, size_t i) { return path + "/" + std::to_string(i); }

// Refuses unknown keys. Most settings are optional, so without this a misspelt "lane" would be
// passed over and the default used with no word to the designer.
void onlyKeys(const json& obj, const std::string& path, std::initializer_list<const char*> keys) {
  const std::set<std::string> allowed(keys.begin(), keys.end());
  for (auto it = obj.begin(); it != obj.end(); ++it)
    if (!allowed.count(it.key())) throw Problem{at(path, it.key()), "is not a known setting"};
}

// Hands back the reference it was given, so a check can wrap the expression it guards. The
// reference points into the parsed document and is good only as long as that is.
const json& object(const json& j, const std::string& path) {
  if (!j.is_object()) throw Problem{path, "must be an object, got " + shown(j)};
  return j;
}

// Both bounds are included. The message gives the number of entries for a list of the wrong
// length, and the value itself for anything that is not a list.
const json& array(const json& j, const std::string& path, size_t lo, size_t hi,
                  const char* what) {
  if (!j.is_array() || j.size() < lo || j.size() > hi) {
    std::ostringstream s;
    s << "must be a list of " << lo << " to " << hi << " " << what << ", got "
      << (j.is_array() ? std::to_string(j.size()) + " entries" : shown(j));
    throw Problem{path, s.str()};
  }
  return j;
}

// Tests for the key first, so a missing one is reported with its path rather than by the library's
// own exception.
const json& member(const json& obj, const std::string& path, const char* key) {
  if (!obj.contains(key)) throw Problem{at(path, key), "is missing"};
  return obj.at(key);
}

float numberValue(const json& j, const std::string& path, float lo, float hi) {
  if (!j.is_number()) throw Problem{path, "must be a number, got " + shown(j)};
  // Compared as the float the game keeps, so a value written as a bound is inside it.
  const float v = j.get<float>();
  // The finite test is needed beside the bounds, because a NaN compares false both ways and would
  // pass them.
  if (!std::isfinite(v) || v < lo || v > hi) {
    std::ostringstream s;
    s << "must be from " << lo << " to " << hi << ", got " << shown(j);
    throw Problem{path, s.str()};
  }
  return v;
}

float number(const json& obj, const std::string& path, const char* key, float lo, float hi) {
  return numberValue(member(obj, path, key), at(path, key), lo, hi);
}

// The value of an optional key, or `fallback` when the key is absent.
float numberOr(const json& obj, const std::string& path, const char* key, float lo, float hi,
               float fallback) {
  // The fallback is not checked against the bounds; it is taken as the caller gives it.
  return obj.contains(key) ? number(obj, path, key, lo, hi) : fallback;
}

int whole(const json& obj, const std::string& path, const char* key, int lo, int hi) {
  const json& j = member(obj, path, key);
  const std::string p = at(path, key);
  // Compared as 64-bit values before narrowing to int, so a large number cannot wrap into the
  // range. 2.0 is refused too, as the library stores it as a floating-point number.
  if (!j.is_number_integer() || j.get<int64_t>() < lo || j.get<int64_t>() > hi)
    throw Problem{p, "must be a whole number from " + std::to_string(lo) + " to " +
                         std::to_string(hi) + ", got " + shown(j)};
  return static_cast<int>(j.get<int64_t>());
}

// The limit counts bytes, not letters: a letter outside ASCII takes two or more in UTF-8. Empty
// text is refused, so callers may look at the first character.
std::string textValue(const json& j, const std::string& path, size_t maxBytes) {
  if (!j.is_string() || j.get<std::string>().empty() || j.get<std::string>().size() > maxBytes)
    throw Problem{path, "must be a text of 1 to " + std::to_string(maxBytes) + " bytes, got " +
                            shown(j)};
  return j.get<std::string>();
}

std::string text(const json& obj, const std::string& path, const char* key, size_t maxBytes) {
  return textValue(member(obj, path, key), at(path, key), maxBytes);
}

// [lo, hi] with lo <= hi inside the given range.
void range(const json& obj, const std::string& path, const char* key, float lo, float hi,
           float& outLo, float& outHi) {
  // An absent key leaves both outputs alone, so the caller's defaults stay in force.
  if (!obj.contains(key)) return;
  const json& j = obj.at(key);
  const std::string p = at(path, key);
  if (!j.is_array() || j.size() != 2) throw Problem{p, "must be [lowest, highest], got " + shown(j)};
  const float a = numberValue(j[0], at(p, 0), lo, hi);
  const float b = numberValue(j[1], at(p, 1), lo, hi);
  if (a > b) throw Problem{p, "must have the lowest value first, got " + shown(j)};
  // Written only once both numbers and their order have passed, so the pair never ends up half
  // changed.
  outLo = a;
  outHi = b;
}

// Turns "#RRGGBB" into parts from 0 to 1, with alpha left at 1. "#FF8000" gives 255 / 255 = 1 for
// red, 128 / 255 = 0.502 for green and 0 for blue.
engine::Color colour(const json& j, const std::string& path) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Anything but a string becomes empty text here and then fails the length test, so both mistakes
  // share one message.
  const std::string s = j.is_string() ? j.get<std::string>() : std::string();
  bool ok = s.size() == 7 && s[0] == '#';
  for (size_t i = 1; ok && i < 7; ++i) ok = hex(s[i]) >= 0;
  if (!ok) throw Problem{path, "must be a colour \"#RRGGBB\", got " + shown(j)};
  engine::Color c(1);
  for (int k = 0; k < 3; ++k)
    c[k] = static_cast<float>(hex(s[static_cast<size_t>(1 + 2 * k)]) * 16 +
                              hex(s[static_cast<size_t>(2 + 2 * k)])) /
           255.0f;
  return c;
}

// Street properties a run may set; the defaults come from "streetDefaults".
void readStreetProperties(const json& j, const std::string& path, Street& s) {
  if (j.contains("lanes")) s.lanes = whole(j, path, "lanes", 1, 3);
  // Each fallback is the value the street already holds. That lets settings be laid on in layers:
  // first the defaults, then every run that covers the street, each changing only the keys it
  // names.
  s.laneWidth = numberOr(j, path, "laneWidth", 2.5f, 5.0f, s.laneWidth);
  s.shoulder = numberOr(j, path, "shoulder", 0.0f, 3.0f, s.shoulder);
  s.kerbHeight = numberOr(j, path, "kerbHeight", 0.05f, 0.4f, s.kerbHeight);
  s.pavement = numberOr(j, path, "pavement", 1.5f, 10.0f, s.pavement);
  s.speed = numberOr(j, path, "speed", 2.0f, 40.0f, s.speed);
}

// Fills the Level it is given, section by section, and throws a Problem at the first bad value.
// After a throw the Level is half filled and must be dropped, as parseLevel does.
class Reader {
 public:
  explicit Reader(Level& level) : l_(level) {}

  // The order matters. The grid comes first because the other sections name its junctions; streets
  // and corners come before deriveRoads, which works on both. Facades go before blocks, which look
  // them up by name, and stops before lines for the same reason.
  void read(const json& root) {
    object(root, "");
    onlyKeys(root, "",
             {"name", "grid", "streetDefaults", "corners", "streets", "blockDefaults", "blocks",
              "rim", "buildingColours", "facades", "stops", "lines", "lights", "traffic"});
    l_.name = text(root, "", "name", 80);
    readGrid(object(member(root, "", "grid"), "/grid"));
    readStreets(root);
    readCorners(root);
    level_detail::deriveRoads(l_);
    readFacades(root);
    readBlocks(root);
    readStops(root);
    readLines(root);
    readLights(root);
    readTraffic(root);
  }

 private:
  int cols() const { return static_cast<int>(l_.columns.size()); }
  int rows() const { return static_cast<int>(l_.rows.size()); }

  void readGrid(const json& g) {
    onlyKeys(g, "/grid", {"columns", "rows"});
    for (const char* key : {"columns", "rows"}) {
      const std::string p = at("/grid", key);
      // The limit of 26 lets a single letter, A to Z, name each column.
      const json& list = array(member(g, "/grid", key), p, 2, 26, "coordinates in metres");
      std::vector<float>& out = std::string(key) == "columns" ? l_.columns : l_.rows;
      for (size_t i = 0; i < list.size(); ++i) {
        const float v = numberValue(list[i], at(p, i), -5000.0f, 5000.0f);
        // A coordinate smaller than the one before gives a negative gap and is refused here too,
        // so the lists always ascend. After 0 and 100, 150 is refused, being only 50 m on.
        if (!out.empty() && v - out.back() < 80.0f)
          throw Problem{at(p, i), "must be at least 80 m past the one before, got " +
                                      shown(list[i])};
        if (!out.empty() && v - out.back() > 1000.0f)
          throw Problem{at(p, i), "must be at most 1000 m past the one before, got " +
                                      shown(list[i])};
        out.push_back(v);
      }
    }
    // Junctions are stored row by row, so the index is row * columns + column. With five columns
    // B3 is at 2 * 5 + 1 = 11. The street, run and block code works out indices by this rule, so
    // the two loops must not be swapped.
    for (int r = 0; r < rows(); ++r)
      for (int c = 0; c < cols(); ++c) {
        Junction j;
        j.name = std::string(1, static_cast<char>('A' + c)) + std::to_string(r + 1);
        j.column = c;
        j.row = r;
        j.centre = {l_.columns[static_cast<size_t>(c)], 0.0f, l_.rows[static_cast<size_t>(r)]};
        l_.junctions.push_back(j);
      }
  }

  // A junction by name, or a Problem at `path`.
  int junctionRef(const json& j, const std::string& path) {
    const std::string name = j.is_string() ? j.get<std::string>() : std::string();
    const Junction* found = j.is_string() ? l_.junction(name) : nullptr;
    if (!found)
      throw Problem{path, "must name a junction of the grid (\"A1\" to \"" +
                              l_.junctions.back().name + "\"), got " + shown(j)};
    // The lookup returns a pointer into the junction list, so its distance from the start of the
    // list is the index.
    return static_cast<int>(found - l_.junctions.data());
  }

  // Junctions from `a` to `b` along one grid line, both included.
  std::vector<int> run(int a, int b, const std::string& path) {
    const Junction& ja = l_.junctions[static_cast<size_t>(a)];
    const Junction& jb = l_.junctions[static_cast<size_t>(b)];
    // Equal ends are refused because a run needs a direction; with none, it would hold one
    // junction and no street.
    if (a == b) throw Problem{path, "must differ from the junction before it, got " + inQuotes(jb.name)};
    if (ja.column != jb.column && ja.row != jb.row)
      throw Problem{path, "must lie on the same grid column or row as " + inQuotes(ja.name) +
                              " (streets run straight between junctions), got " + inQuotes(jb.name)};
    std::vector<int> out;
    // Each step is -1, 0 or 1, and one of the two is 0 because the ends share a column or a row.
    const int dc = (jb.column > ja.column) - (jb.column < ja.column);
    const int dr = (jb.row > ja.row) - (jb.row < ja.row);
    // Stops only on reaching the far end, which the checks above make certain; without them a
    // slanting pair would step past it forever. From A1 to C1 it yields A1, B1, C1.
    for (int c = ja.column, r = ja.row;; c += dc, r += dr) {
      out.push_back(r * cols() + c);
      if (c == jb.column && r == jb.row) break;
    }
    return out;
  }

  void readStreets(const json& root) {
    Street defaults;
    if (root.contains("streetDefaults")) {
      const json& d = object(root["streetDefaults"], "/streetDefaults");
      onlyKeys(d, "/streetDefaults",
               {"lanes", "laneWidth", "shoulder", "kerbHeight", "pavement", "speed"});
      readStreetProperties(d, "/streetDefaults", defaults);
    }
    // Every pair of neighbouring junctions is joined; east-west streets first, then north-south.
    std::map<std::pair<int, int>, int> index;
    // With 3 columns and 2 rows this makes 2 * 2 = 4 east-west streets, and the next pair of loops
    // 3 * 1 = 3 north-south ones.
    for (int r = 0; r < rows(); ++r)
      for (int c = 0; c + 1 < cols(); ++c) {
        Street s = defaults;
        s.from = r * cols() + c;
        s.to = s.from + 1;
        // The key holds the lower junction index first. That is so for both kinds of street, as
        // the neighbour to the east is 1 further on and the one in the next row a whole row
        // further.
        index[{s.from, s.to}] = static_cast<int>(l_.streets.size());
        l_.streets.push_back(s);
      }
    for (int c = 0; c < cols(); ++c)
      for (int r = 0; r + 1 < rows(); ++r) {
        Street s = defaults;
        s.from = r * cols() + c;
        s.to = s.from + cols();
        s.northSouth = true;
        index[{s.from, s.to}] = static_cast<int>(l_.streets.size());
        l_.streets.push_back(s);
      }
    // A street is called after its ends, such as "A1-B1", until a run gives it a name.
    for (Street& s : l_.streets)
      s.name = l_.junctions[static_cast<size_t>(s.from)].name + "-" +
               l_.junctions[static_cast<size_t>(s.to)].name;
    // Runs only change streets that already exist, so a level without any still has its full grid.
    if (!root.contains("streets")) return;
    const json& list = array(root["streets"], "/streets", 0, 200, "street runs");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string p = at("/streets", i);
      const json& e = object(list[i], p);
      onlyKeys(e, p,
               {"name", "from", "to", "lanes", "laneWidth", "shoulder", "kerbHeight", "pavement",
                "speed"});
      const int a = junctionRef(member(e, p, "from"), at(p, "from"));
      const int b = junctionRef(member(e, p, "to"), at(p, "to"));
      // One run may cover several streets: from A1 to C1 it sets both A1-B1 and B1-C1.
      const std::vector<int> js = run(a, b, at(p, "to"));
      const std::string name = e.contains("name") ? text(e, p, "name", 80) : std::string();
      for (size_t k = 0; k + 1 < js.size(); ++k) {
        // Sorted to match the keys of the index, so a run may be written in either direction. The
        // lookup cannot miss, since the junctions of a run are neighbours and each such pair was
        // entered above.
        const int lo = std::min(js[k], js[k + 1]), hi = std::max(js[k], js[k + 1]);
        Street& s = l_.streets[static_cast<size_t>(index.at({lo, hi}))];
        // Where two runs cover the same street, the later one wins for the keys it sets and leaves
        // the rest.
        readStreetProperties(e, p, s);
        if (!name.empty()) s.name = name;
      }
    }
  }

  void readCorners(const json& root) {
    if (!root.contains("corners")) return;
    const json& c = object(root["corners"], "/corners");
    onlyKeys(c, "/corners", {"radius", "crossingWidth", "crossingSetback"});
    // Keys left out keep the values the Level was created with.
    l_.cornerRadius = numberOr(c, "/corners", "radius", 2.0f, 15.0f, l_.cornerRadius);
    l_.crossingWidth = numberOr(c, "/corners", "crossingWidth", 2.0f, 6.0f, l_.crossingWidth);
    l_.crossingSetback =
        numberOr(c, "/corners", "crossingSetback", 0.0f, 10.0f, l_.crossingSetback);
  }

  // Lays the look settings present in `j` over those already in `b`. It serves the defaults,
  // single blocks and the rim alike, so a block inherits whatever it does not name.
  void readBlockLook(const json& j, const std::string& path, BlockSpec& b) {
    range(j, path, "height", 3.0f, 200.0f, b.heightMin, b.heightMax);
    range(j, path, "lotWidth", 6.0f, 80.0f, b.lotMin, b.lotMax);
    range(j, path, "depth", 6.0f, 40.0f, b.depthMin, b.depthMax);
    if (!j.contains("facades")) return;
    const std::string p = at(path, "facades");
    const json& list = array(j["facades"], p, 1, 32, "facade names");
    // A list of facades replaces the inherited one instead of adding to it.
    b.facades.clear();
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string name = textValue(list[i], at(p, i), 40);
      const auto f = std::find_if(l_.facades.begin(), l_.facades.end(),
                                  [&](const Facade& x) { return x.name == name; });
      if (f == l_.facades.end())
        throw Problem{at(p, i), "must name one of \"facades\", got " + shown(list[i])};
      // Facades are kept as positions in l_.facades, so that list must not be reordered or
      // shortened once blocks have been read.
      b.facades.push_back(static_cast<int>(f - l_.facades.begin()));
    }
  }

  // Building fronts; without a list, the level keeps the default one.
  void readFacades(const json& root) {
    if (!root.contains("facades")) return;
    const json& list = array(root["facades"], "/facades", 1, 32, "facades");
    // The default facade is dropped only when the file brings a list, which must hold at least one
    // entry.
    l_.facades.clear();
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string p = at("/facades", i);
      const json& e = object(list[i], p);
      onlyKeys(e, p, {"name", "texture", "bay", "colour"});
      Facade f;
      f.name = text(e, p, "name", 40);
      // Blocks find a facade by name and take the first match, so a second one of the same name
      // could not be reached.
      for (const Facade& o : l_.facades)
        if (o.name == f.name) throw Problem{at(p, "name"), "is used twice, got " + shown(e["name"])};
      // Never empty, as text() refuses that, so front() below has a character to read.
      f.texture = text(e, p, "texture", 120);
      // A picture of the game's own assets: no way out of the folder.
      if (f.texture.front() == '/' || f.texture.find("..") != std::string::npos ||
          f.texture.find('\\') != std::string::npos)
        throw Problem{at(p, "texture"), "must be a path inside assets/, got " + shown(e["texture"])};
      if (e.contains("bay")) {
        const json& bay = e["bay"];
        if (!bay.is_array() || bay.size() != 2)
          throw Problem{at(p, "bay"), "must be [width, floor height], got " + shown(bay)};
        // Width may be 1 to 20 m and floor height 2 to 8 m; an error names the entry at fault,
        // such as "/facades/0/bay/1".
        f.bay = {numberValue(bay[0], at(at(p, "bay"), 0), 1.0f, 20.0f),
                 numberValue(bay[1], at(at(p, "bay"), 1), 2.0f, 8.0f)};
      }
      if (e.contains("colour")) {
        f.tinted = false;
        f.colour = colour(e["colour"], at(p, "colour"));
      }
      l_.facades.push_back(std::move(f));
    }
  }

  void readBlocks(const json& root) {
    BlockSpec defaults;
    if (root.contains("blockDefaults")) {
      const json& d = object(root["blockDefaults"], "/blockDefaults");
      onlyKeys(d, "/blockDefaults", {"height", "lotWidth", "depth", "facades"});
      readBlockLook(d, "/blockDefaults", defaults);
    }
    std::vector<BlockSpec> cells;
    // One cell for each gap between grid lines, named after the junction at its lowest column and
    // row. Each starts as a copy of the defaults.
    for (int r = 0; r + 1 < rows(); ++r)
      for (int c = 0; c + 1 < cols(); ++c) {
        BlockSpec b = defaults;
        b.name = l_.junctions[static_cast<size_t>(r * cols() + c)].name;
        cells.push_back(b);
      }
    if (root.contains("blocks")) {
      const json& list = array(root["blocks"], "/blocks", 0, 2000, "blocks");
      std::set<int> seen;
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string p = at("/blocks", i);
        const json& e = object(list[i], p);
        onlyKeys(e, p, {"at", "kind", "height", "lotWidth", "depth", "facades"});
        const int j = junctionRef(member(e, p, "at"), at(p, "at"));
        const Junction& jn = l_.junctions[static_cast<size_t>(j)];
        // The last column and row have no block beyond them, and the cell index below would be
        // wrong for them.
        if (jn.column + 1 >= cols() || jn.row + 1 >= rows())
          throw Problem{at(p, "at"),
                        "must name a block's south-west junction (not on the last column or "
                        "row), got " + inQuotes(jn.name)};
        // Cells have one column fewer than junctions. With five columns B3 is cell 2 * 4 + 1 = 9,
        // though its junction index is 11.
        const int cell = jn.row * (cols() - 1) + jn.column;
        // insert() reports whether the cell was new, so recording it and spotting a repeat are one
        // step.
        if (!seen.insert(cell).second)
          throw Problem{at(p, "at"), "names a block listed before, got " + inQuotes(jn.name)};
        BlockSpec& b = cells[static_cast<size_t>(cell)];
        if (e.contains("kind")) {
          // A kind that is not a string becomes empty text and falls through to the error below.
          const std::string kind = e["kind"].is_string() ? e["kind"].get<std::string>() : "";
          if (kind == "buildings") b.kind = BlockKind::Buildings;
          else if (kind == "park") b.kind = BlockKind::Park;
          else if (kind == "square") b.kind = BlockKind::Square;
          else
            throw Problem{at(p, "kind"), "must be \"buildings\", \"park\" or \"square\", got " +
                                             shown(e["kind"])};
        }
        readBlockLook(e, p, b);
      }
    }
    // The rim starts from the block defaults too, so a height set there holds for the rim unless
    // "rim" sets its own.
    BlockSpec rim = defaults;
    rim.kind = BlockKind::Rim;
    float rimDepth = 40.0f;
    if (root.contains("rim")) {
      const json& r = object(root["rim"], "/rim");
      onlyKeys(r, "/rim", {"width", "height", "lotWidth", "depth", "facades"});
      // The rim's "width" is how far it reaches, 40 m unless given; its "depth" is read as for any
      // block and means the same there.
      rimDepth = numberOr(r, "/rim", "width", 20.0f, 200.0f, rimDepth);
      readBlockLook(r, "/rim", rim);
    }
    if (root.contains("buildingColours")) {
      // At least one colour is required, and the other branch supplies four, so the list is not
      // empty when the blocks are derived.
      const json& list = array(root["buildingColours"], "/buildingColours", 1, 32, "colours");
      for (size_t i = 0; i < list.size(); ++i)
        l_.buildingColours.push_back(colour(list[i], at("/buildingColours", i)));
    } else {
      l_.buildingColours = {{0.78f, 0.72f, 0.62f, 1}, {0.62f, 0.35f, 0.3f, 1},
                            {0.7f, 0.7f, 0.72f, 1}, {0.85f, 0.8f, 0.55f, 1}};
    }
    level_detail::deriveBlocks(l_, cells, rim, rimDepth);
  }

  // A neighbouring pair `from` -> `to` read from an object with those keys; the street index.
  int streetRef(const json& e, const std::string& p, int& from, int& to) {
    // Both junctions are handed back as well as the street, because the order in which they were
    // written gives the direction and the street alone does not.
    from = junctionRef(member(e, p, "from"), at(p, "from"));
    to = junctionRef(member(e, p, "to"), at(p, "to"));
    const int s = l_.streetBetween(from, to);
    if (s < 0)
      throw Problem{at(p, "to"), "must be a neighbour of " +
                                     inQuotes(l_.junctions[static_cast<size_t>(from)].name) +
                                     " (one street apart), got " +
                                     inQuotes(l_.junctions[static_cast<size_t>(to)].name)};
    return s;
  }

  // Metres along street `s` from junction `from` at which a bus may stand: clear of both
  // crossings by `margin`.
  void along(int s, int from, int to, float margin, float& lo, float& hi) const {
    const Junction& a = l_.junctions[static_cast<size_t>(from)];
    const Junction& b = l_.junctions[static_cast<size_t>(to)];
    const float length = glm::length(b.centre - a.centre);
    lo = l_.stopLineDistance(from, s) + margin;
    hi = length - l_.stopLineDistance(to, s) - margin;
  }

  void readStops(const json& root) {
    if (!root.contains("stops")) return;
    const json& list = array(root["stops"], "/stops", 0, 500, "stops");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string p = at("/stops", i);
      const json& e = object(list[i], p);
      onlyKeys(e, p, {"name", "from", "to", "at"});
      Stop stop;
      stop.name = text(e, p, "name", 80);
      // Lines refer to stops by name, so a name must lead to one stop only.
      if (l_.stopIndex(stop.name) >= 0)
        throw Problem{at(p, "name"), "must differ from every stop before it, got " +
                                         shown(e["name"])};
      stop.street = streetRef(e, p, stop.from, stop.to);
      float lo = 0, hi = 0;
      along(stop.street, stop.from, stop.to, 15.0f, lo, hi);
      // The range comes from the street itself, so the same "at" may pass on one street and fail
      // on another. If the street is too short for its margins, `lo` exceeds `hi` and no value is
      // accepted.
      stop.at = number(e, p, "at", lo, hi);
      // The stop is completed before it is added, since the list takes a copy.
      level_detail::placeStop(l_, stop);
      l_.stops.push_back(stop);
    }
  }

  void readLines(const json& root) {
    if (!root.contains("lines")) return;
    const json& list = array(root["lines"], "/lines", 0, 50, "lines");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string p = at("/lines", i);
      const json& e = object(list[i], p);
      onlyKeys(e, p, {"number", "name", "yolcuAl", "route", "start", "finish", "stops"});
      Line line;
      line.number = text(e, p, "number", 8);
      if (l_.lineIndex(line.number) >= 0)
        throw Problem{at(p, "number"), "must differ from every line before it, got " +
                                           shown(e["number"])};
      line.name = text(e, p, "name", 60);
      line.yolcuAl = whole(e, p, "yolcuAl", 1, 3);

      // `junctions` holds every junction passed, `routeIndex` the entry of the written route each
      // belongs to. Route A1, C1, C2 becomes A1, B1, C1, C2 with indices 0, 1, 1, 2. The two lists
      // must stay the same length.
      LineSpec spec;
      spec.path = p;
      const std::string rp = at(p, "route");
      const json& route = array(member(e, p, "route"), rp, 2, 40, "junction names");
      for (size_t k = 0; k < route.size(); ++k) {
        const int j = junctionRef(route[k], at(rp, k));
        line.route.push_back(l_.junctions[static_cast<size_t>(j)].name);
        if (k == 0) {
          spec.junctions.push_back(j);
          spec.routeIndex.push_back(0);
          continue;
        }
        const std::vector<int> js = run(spec.junctions.back(), j, at(rp, k));
        // Starts at 1 because js[0] is the junction already at the end of the list.
        for (size_t m = 1; m < js.size(); ++m) {
          spec.junctions.push_back(js[m]);
          spec.routeIndex.push_back(static_cast<int>(k));
        }
        noUTurn(spec.junctions, at(rp, k));
      }

      // At least 2: the route has two or more entries, and run() refuses one equal to the entry
      // before it. The [n - 2] below relies on that.
      const int n = static_cast<int>(spec.junctions.size());
      const int first = l_.streetBetween(spec.junctions[0], spec.junctions[1]);
      const int last = l_.streetBetween(spec.junctions[static_cast<size_t>(n - 2)],
                                        spec.junctions[static_cast<size_t>(n - 1)]);
      float lo = 0, hi = 0;
      // No margin here, unlike at stops: a line may start right at the stop line.
      along(first, spec.junctions[0], spec.junctions[1], 0.0f, lo, hi);
      spec.startAt = number(e, p, "start", lo, hi);
      // The finish is measured from the last junction but one, in the direction of travel, and not
      // from the end of the route.
      along(last, spec.junctions[static_cast<size_t>(n - 2)],
            spec.junctions[static_cast<size_t>(n - 1)], 0.0f, lo, hi);
      spec.finishAt = number(e, p, "finish", lo, hi);

      const std::string sp = at(p, "stops");
      const json& stops = member(e, p, "stops");
      // Checked by hand and not with array(), so that the message on length can explain how stops
      // and points relate.
      if (!stops.is_array())
        throw Problem{sp, "must be a list of stop names, got " + shown(stops)};
      // The line's points are its start, its stops and its finish.
      const size_t points = stops.size() + 2;
      // 7 stops make 9 points and 12 make 14, the smallest and largest accepted.
      if (points < 9 || points > 14)
        throw Problem{sp, "must list 7 to 12 stops (a line has 9 to 14 points: start, stops, "
                          "finish), got " + std::to_string(stops.size())};
      if (points < static_cast<size_t>(line.yolcuAl) + 4)
        throw Problem{sp, "must list at least yolcuAl + 2 stops, got " +
                              std::to_string(stops.size())};
      for (size_t k = 0; k < stops.size(); ++k) {
        const std::string name = stops[k].is_string() ? stops[k].get<std::string>() : "";
        const int s = stops[k].is_string() ? l_.stopIndex(name) : -1;
        if (s < 0) throw Problem{at(sp, k), "must name a stop of /stops, got " + shown(stops[k])};
        spec.stops.push_back(s);
      }
      level_detail::deriveLine(l_, spec, line);
      // Tells each stop which lines call there. It has to follow deriveLine, as line.stops is not
      // filled in here. The search keeps a number from being entered twice when a line calls at a
      // stop more than once.
      for (int s : line.stops) {
        std::vector<std::string>& calls = l_.stops[static_cast<size_t>(s)].lines;
        if (std::find(calls.begin(), calls.end(), line.number) == calls.end())
          calls.push_back(line.number);
      }
      l_.lines.push_back(std::move(line));
    }
  }

  // A route may not turn back the way it came.
  void noUTurn(const std::vector<int>& js, const std::string& path) const {
    const size_t n = js.size();
    if (n >= 3 && js[n - 1] == js[n - 3])
      throw Problem{path, "turns back the way the route came at " +
                              inQuotes(l_.junctions[static_cast<size_t>(js[n - 2])].name)};
  }

  void readLights(const json& root) {
    if (!root.contains("lights")) return;
    const json& list = array(root["lights"], "/lights", 0, 200, "junction names");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string p = at("/lights", i);
      const int j = junctionRef(list[i], p);
      Junction& jn = l_.junctions[static_cast<size_t>(j)];
      // A junction without a light has a negative number here, so the field that holds the light's
      // index also shows up repeats.
      if (jn.light >= 0) throw Problem{p, "names a junction listed before, got " + inQuotes(jn.name)};
      // The four corners of the grid join only two streets; those along its edge join three and
      // those inside four.
      if (jn.streets.size() < 3)
        throw Problem{p, "must name a junction where three or four streets meet, got " +
                             inQuotes(jn.name)};
      // The size before the push is the index the new site is about to get, so this line must stay
      // ahead of it.
      jn.light = static_cast<int>(l_.lights.size());
      TrafficLightSite site;
      site.junction = j;
      l_.lights.push_back(site);
    }
    level_detail::deriveLights(l_);
  }

  void readTraffic(const json& root) {
    if (!root.contains("traffic")) return;
    const json& t = object(root["traffic"], "/traffic");
    onlyKeys(t, "/traffic", {"loops", "spawnSpacing"});
    // Spacing is in force even without loops; 80 m stands in when the key is left out.
    const float spacing = numberOr(t, "/traffic", "spawnSpacing", 20.0f, 1000.0f, 80.0f);
    std::vector<LoopSpec> loops;
    if (t.contains("loops")) {
      const json& list = array(t["loops"], "/traffic/loops", 0, 100, "loops");
      for (size_t i = 0; i < list.size(); ++i) {
        const std::string p = at("/traffic/loops", i);
        const json& loop = array(list[i], p, 4, 40, "junction names (corners of the loop)");
        LoopSpec spec;
        spec.path = p;
        // Runs one pass more than there are corners, to add the closing stretch. With four corners
        // the positions are 0, 1, 2, 3, 0.
        for (size_t k = 0; k <= loop.size(); ++k) {
          // The loop closes back onto its first corner.
          const size_t idx = k % loop.size();
          const int j = junctionRef(loop[idx], at(p, idx));
          if (k == 0) {
            spec.junctions.push_back(j);
            continue;
          }
          // A loop written with its first corner repeated at the end fails here, because the
          // closing run would join a junction to itself.
          const std::vector<int> js = run(spec.junctions.back(), j, at(p, idx));
          for (size_t m = 1; m < js.size(); ++m) spec.junctions.push_back(js[m]);
          noUTurn(spec.junctions, at(p, idx));
        }
        spec.junctions.pop_back();  // the first corner again
        const size_t n = spec.junctions.size();
        if (n >= 2 && spec.junctions[1] == spec.junctions[n - 1])
          throw Problem{at(p, 0), "turns back the way the loop came"};
        loops.push_back(spec);
      }
    }
    // Also reached with no loops at all, in which case the list is empty.
    level_detail::deriveTraffic(l_, loops, spacing);
  }

  // A reference to the caller's Level, which must outlive the reader.
  Level& l_;
};

}  // namespace

std::string defaultLevelPath() { return assetPath("levels/city.json"); }

std::optional<Level> parseLevel(std::string_view text, std::string_view fileName,
                                std::string& error) {
  const std::string file(fileName);
  // Every error of the JSON library, and nesting deeper than any level needs, as one line.
  const std::optional<json> parsed = jsonfile::parseJson(text, fileName, error);
  if (!parsed) return std::nullopt;
  // Refers into `parsed`, which stays alive until the function returns, after all reading is done.
  const json& root = *parsed;
  Level level;
  level.file = file;
  try {
    // A Level is returned only if the whole document was read without a throw.
    Reader(level).read(root);
    return level;
  } catch (const Problem& p) {
    // A complete message looks like "city.json: /streets/2/lanes: must be a whole number from 1 to
    // 3, got 5". The root's path is empty and is shown as "/".
    error = file + ": " + (p.path.empty() ? "/" : p.path) + ": " + p.what;
  } catch (const json::exception& e) {
    // The checks test types before converting, so this is a backstop: a type error thrown by the
    // library still ends as a message.
    error = file + ": " + e.what();
  }
  return std::nullopt;
}

std::optional<Level> loadLevel(const std::string& path) {
  // Regular files only: opening a FIFO would wait for a writer forever.
  std::string why;
  const std::optional<std::string> text = engine::readRegularFile(path, why);
  if (!text) {
    // `why` completes the sentence begun here, so it has to read on from "it".
    engine::log(path + ": the level file cannot be read: it " + why);
    return std::nullopt;
  }
  std::string error;
  // parseLevel only hands its message back; logging is done here, and the caller learns of a
  // failure just by the empty result.
  if (auto level = parseLevel(*text, path, error)) return level;
  engine::log(error);
  return std::nullopt;
}

}  // namespace content
