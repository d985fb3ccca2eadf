#include "game/keys.h"

namespace keys {

std::string Otobus(int number) { return "Otobus" + std::to_string(number); }

}  // namespace keys
