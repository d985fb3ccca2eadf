#pragma once
// Every stored-preference key of the game, in one place. No other key is read or written.
//
// | key          | type   | values                                   | missing    |
// | "nakit"      | float  | cash balance                             | 0          |
// | "elmas"      | float  | diamond balance                          | 0          |
// | "dilsecimi"  | string | "tr" "en" "de" "es" "it" "fr"            | English    |
// | "Otobus<N>"  | int    | bus N (0..5) owned when exactly 1        | not owned  |
// | "OtobusSec"  | int    | bus for the next drive; 99 = not owned   | no bus     |
// | "HatSec"     | int    | line index for the next drive            | no line    |
// | "ZamanSec"   | int    | 0 day, 1 night                           | day        |
// | "HavaSec"    | int    | 0 clear, 1 rain                          | clear      |
// | "RenkSec"    | int    | paint: 0 red, 1 blue, 2 yellow, 3 green  | red        |
// | "Oklar"      | int    | 1 arrow buttons, else steering wheel     | wheel      |
// | "DugmeBoyutu"| float  | drive controls' size of earlier versions;| 1          |
// |              |        | only read once, into the player settings |            |

#include <climits>
#include <string>
#include <string_view>

namespace engine {
class Prefs;
}

namespace keys {

inline constexpr const char* nakit = "nakit";
inline constexpr const char* elmas = "elmas";
inline constexpr const char* dilsecimi = "dilsecimi";
inline constexpr const char* OtobusSec = "OtobusSec";
inline constexpr const char* HatSec = "HatSec";
inline constexpr const char* ZamanSec = "ZamanSec";
inline constexpr const char* HavaSec = "HavaSec";
inline constexpr const char* RenkSec = "RenkSec";
inline constexpr const char* Oklar = "Oklar";
inline constexpr const char* DugmeBoyutu = "DugmeBoyutu";

// Number of buses the game knows, numbered 0 to 5.
inline constexpr int kBusCount = 6;
// "OtobusSec" value meaning: the bus on show is not owned.
inline constexpr int kNotOwned = 99;

// Ownership key of bus `number`: "Otobus" followed by the number in decimal ("Otobus0").
std::string Otobus(int number);

// Reads the whole number under `key` as every reader of a choice does: another type reads 0, as
// the store gives it, and each reader applies its own rule to the number. When the file holds
// what the game never writes there (another type, or a number outside `lo`..`hi`), one log line
// names the key and what it held, and for a number outside the range `readAs`, what the reader
// makes of it ("night", "the paint as authored").
int secimOku(const engine::Prefs& prefs, const char* key, int lo = INT_MIN, int hi = INT_MAX,
             std::string_view readAs = {});

// Reads a balance ("nakit", "elmas") as a float; another type reads 0 with a log line. The store
// never returns an infinite or NaN value.
float bakiyeOku(const engine::Prefs& prefs, const char* key);

}  // namespace keys
