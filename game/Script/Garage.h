#pragma once
// The garage (scene 2): browse the six buses with model, capacity and price, buy one with cash.
// A purchase is stored at once: the cash after the price, and the bus's ownership key.

#include <array>
#include <string>
#include <vector>

#include "game/Dil.h"
#include "platform/core/behaviour.h"
#include "platform/ui/ui.h"

class Garage : public engine::Behaviour {
 public:
  // One display object per bus number; only the browsed one is active.
  std::vector<engine::SceneObject*> otobusler;
  int otobusSecimNo = 0;  // bus being browsed
  float nakit = 0.0f;     // cash, read at start-up, lowered by purchases
  float elmas = 0.0f;     // diamonds, read at start-up, only shown
  // Positional labels of the language table; label 5 is the status line.
  std::vector<engine::Label*> text;
  // Value labels: 0 diamonds, 1 cash, 2 model name, 3 capacity, 4 price.
  std::vector<engine::Label*> txt;
  engine::SceneObject* satinAlbuton = nullptr;  // the buy button, active only when buyable

  // Per bus number: model name, capacity and price as shown, price as paid.
  const std::array<std::string, 6> model{"Ataksan",    "Nam City",
                                         "Nam Lion",   "Nam City E",
                                         "Nam Lion Articulated", "Meredes Conect"};
  const std::array<std::string, 6> kapasite{"23", "27", "27", "27", "32", "27"};
  const std::array<std::string, 6> fiyat{"5200", "6400", "7200", "8400", "8200", "7600"};
  const std::array<float, 6> odeme{5200, 6400, 7200, 8400, 8200, 7600};

  // Status-line tints.
  static constexpr engine::Color kSahip{0.43137255f, 0.88235295f, 1, 1};
  static constexpr engine::Color kAlinabilir{1, 1, 0.43137255f, 1};
  static constexpr engine::Color kPahali{1, 0.47058824f, 0.47058824f, 1};
  static constexpr engine::Color kAlindi{0.7058824f, 1, 0.47058824f, 1};

  const engine::OperationTable& operations() const override;
  // The start-up sequence; runs when the scene goes live.
  void onActivate() override;
  void Next();
  void Back();
  void SatinAl();
  void GeriDon();

  const dil::Tablo& aktifDil() const { return *dil; }
  static const dil::Tablo& tablo(std::string_view kod);

 private:
  void dilAyar();
  void AyarlaMetinleri();
  // Refreshes the bus card for the browsed bus.
  void kartYenile();
  void durum(size_t entry, engine::Color tint);

  const dil::Tablo* dil = &dil::bos();
  static const dil::Tablo tr, en, de, es, it, fr;
};
