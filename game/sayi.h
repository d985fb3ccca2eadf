#pragma once
// Numbers as the game writes them on screen: the general text form, whole values without
// decimals, a leading minus sign for negative values and no group separators.

#include <string>

namespace sayi {

// 170 -> "170", -30 -> "-30", 2.5 -> "2.5", 0.1f -> "0.1" (the shortest text that reads back as
// the same float).
std::string yaz(float deger);
inline std::string yaz(int deger) { return std::to_string(deger); }

}  // namespace sayi
