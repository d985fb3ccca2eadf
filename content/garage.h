#pragma once
// The garage (build index 2): one `Garage` object, the six buses' own models on a turntable
// that turns the browsed one, and the bus card with the buy button.
//
// Paths: "Garage" (the behaviour), "Platform/Model0".."Model5" (the buses, only the browsed one
// active), "Canvas/Bakiye/Elmas/Deger", "Canvas/Bakiye/Nakit/Deger" (balances),
// "Canvas/Geri" (back), "Canvas/Onceki", "Canvas/Sonraki" (browse),
// "Canvas/Kart/Model", "Kapasite", "Fiyat" (each with "Baslik" and "Deger"),
// "Canvas/Kart/Durum" (status line), "Canvas/Kart/SatinAl" (buy). Captions are "Yazi".

namespace engine {
class Scene;
}

namespace content {

void buildGarage(engine::Scene& scene);

}  // namespace content
