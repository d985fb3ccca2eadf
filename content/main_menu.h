#pragma once
// The main menu (build index 0): one `Giris` object and its interface, laid out for a phone in
// landscape. The bus and line pictures are drawn from the buses' own models and from the lines
// on a map of the city when the menu is first drawn, so a new bus or line needs no painting.
//
// Paths a script can rely on:
//   Canvas/Bakiye/Elmas/Deger, Canvas/Bakiye/Nakit/Deger       diamond and cash balances
//   Canvas/Menu/OyunuBaslat, Garaj, Oduller, Ayarlar, Degerlendir   the main buttons
//   Canvas/Icerik/Hosgeldin/Yazi                                   the welcome message
//   Canvas/Icerik/OtobusPanel: Resim, Kilit, Geri, Ileri, Sec       bus panel (Paneller 0)
//   Canvas/Icerik/HatPanel: Resim, Geri, Ileri, Sec                 line panel (1)
//   Canvas/Icerik/SecenekPanel: Gunduz, Gece, Temiz, Yagmur, Kirmizi, Mavi, Sari, Yesil,
//     Direksiyon, Oklar, Basla; the option images Gunduz/Resim ... Oklar/Resim, Renk    (2)
//   Canvas/Icerik/OdulPanel: Mesaj, Izle                            rewards panel (3)
//   Canvas/Icerik/AyarPanel: Kalite, Mesafe, Titresim, Ses, Tr, En, De, Es, It, Fr   (4)
// Each button's caption is its child "Yazi".

#include <string>
#include <vector>

namespace engine {
class Scene;
}

namespace content {

struct Level;

// Picture names the menu's cameras draw: "#otobus<N>" per bus, "#hat<N>" per line.
std::string busPictureName(int bus);
std::string linePictureName(int line);

// Builds the menu into `scene`, with a picture of each line of `level` (none without a level).
// Needs engine::Prefs provided by the time the scene goes live.
void buildMainMenu(engine::Scene& scene, const Level* level);

}  // namespace content
