/*
 * Picks one of a class's six language tables from the stored preference and writes its entries
 * into labels. The result refers to the caller's own table, which must outlive every use of it.
 */
#include "game/Dil.h"

#include "game/keys.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs.h"
#include "platform/ui/ui.h"

namespace dil {

const Tablo& bos() {
  static const Tablo empty;
  return empty;
}

const Tablo& dilSec(const engine::Prefs& prefs, bool logla, const Tablo& tr, const Tablo& en,
                    const Tablo& de, const Tablo& es, const Tablo& it, const Tablo& fr) {
  if (!prefs.hasKey(keys::dilsecimi)) return en;
  if (logla) engine::log("dilsecimiyaptm");
  // Tested before the string is read, so a number stored under the key gives English and a log
  // line, even when logla is false.
  if (prefs.typeOf(keys::dilsecimi) != engine::PrefsType::String) {
    engine::log(std::string("prefs: \"") + keys::dilsecimi + "\" holds " +
                prefs.describe(keys::dilsecimi) + ", not a language code; read as English");
    return en;
  }
  const std::string kod = prefs.getString(keys::dilsecimi);
  if (kod == "tr") return tr;
  if (kod == "en") return en;
  if (kod == "de") return de;
  if (kod == "es") return es;
  if (kod == "it") return it;
  if (kod == "fr") return fr;
  return en;
}

void AyarlaMetinleri(const Tablo& dil, std::span<engine::Label* const> text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (i < dil.size() && text[i]) text[i]->setText(dil[i]);
}

}  // namespace dil
