#pragma once
// Traffic spawner: at a fixed period, puts the longest-waiting pooled vehicle on every spawn
// point that lies inside the spawn window around the bus.

#include <string>
#include <vector>

#include "platform/core/behaviour.h"

class AracHareket;
class TrafikAyar;

class AracOlusturucu : public engine::Behaviour {
 public:
  engine::SceneObject* TrafikAyarlari = nullptr;         // carries the TrafikAyar
  std::vector<engine::SceneObject*> AracOlusturucular;   // spawn points: waypoints of routes

 private:
  engine::SceneObject* OtobusKonum = nullptr;
  TrafikAyar* trafikAyarScp = nullptr;

 public:
  float uzaklik = 0;  // metres from the spawn point examined last to the bus

 private:
  float MaximumUzaklik = 0;
  float MinimumUzaklik = 0;

 public:
  bool DogruUzaklik = false;  // whether the spawn point examined last lay inside the window
  int OlusturmaSuresi = 0;    // seconds between checks, copied at start

 private:
  AracHareket* aracHareketScp = nullptr;

 public:
  std::string bölge;  // a designer's zone label; nothing reads it

  // Metres of free lane beyond a vehicle's bumpers that a spawn point needs to receive one.
  static constexpr float kBosluk = 4.0f;

  const engine::OperationTable& operations() const override;
  void onStart() override;
  // The periodic distance check.
  void MesafeOlc();
  // Places the vehicle at the front of the pool on `aracOlusturucu` (a spawn point).
  void AracKoy(engine::SceneObject* aracOlusturucu);
};
