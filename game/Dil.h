#pragma once
// The six-language text scheme shared by every class that shows texts. Each such class owns six
// constant tables of equal length (tr, en, de, es, it, fr) and an active table `dil` that points
// at one of them; entry i means the same in every language.

#include <span>
#include <string>
#include <vector>

namespace engine {
class Prefs;
class Label;
}  // namespace engine

namespace dil {

using Tablo = std::vector<std::string>;

// What `dil` points at before the class has chosen a language.
const Tablo& bos();

// The table for the stored "dilsecimi" code: a missing key gives `en` without a word; otherwise
// the classes that log (`logla`) write "dilsecimiyaptm", and the code is compared with "tr",
// "en", "de", "es", "it", "fr" exactly, case included; no match gives `en`. The result is one of
// the six tables passed in, never a copy.
const Tablo& dilSec(const engine::Prefs& prefs, bool logla, const Tablo& tr, const Tablo& en,
                    const Tablo& de, const Tablo& es, const Tablo& it, const Tablo& fr);

// Writes entry i of `dil` into label i, for every label that has an entry; labels past the end
// of the table keep their text, entries past the last label are left for event texts.
// Null labels are skipped.
void AyarlaMetinleri(const Tablo& dil, std::span<engine::Label* const> text);

}  // namespace dil
