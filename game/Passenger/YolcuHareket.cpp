#include "game/Passenger/YolcuHareket.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include <glm/geometric.hpp>

#include "game/Script/SimpleCarController.h"

namespace {

using engine::Vec3;

// The passengers switched on, for keeping walkers apart; a few dozen at a time, all on the main
// thread.
std::vector<YolcuHareket*>& etkinler() {
  static std::vector<YolcuHareket*> list;
  return list;
}

long& sayac() {
  static long n = 0;
  return n;
}

Vec3 zeminde(Vec3 v) { return {v.x, 0.0f, v.z}; }

// `v` turned about the vertical by `a` radians, either way.
Vec3 dondur(Vec3 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c + v.z * s, 0.0f, -v.x * s + v.z * c};
}

// A little more than a walking step at the slowest frame rate the game runs at, in metres: the
// look-ahead of the distance keeping.
constexpr float kAdimPayi = 0.06f;
// Walkers pass somebody standing this far off (metres).
constexpr float kPayAralik = YolcuHareket::kAralik + 0.05f;

}  // namespace

YolcuHareket::~YolcuHareket() { std::erase(etkinler(), this); }

void YolcuHareket::onActivate() {
  etkinler().push_back(this);
  kayit_ = ++sayac();
}

void YolcuHareket::onDeactivate() {
  std::erase(etkinler(), this);
  yuruyor_ = false;
}

engine::Animator* YolcuHareket::animator() const {
  return object().getComponent<engine::Animator>();
}

engine::Transform* YolcuHareket::bosKoltuk(const SimpleCarController& bus) {
  for (engine::Transform* k : bus.Koltuk) {
    if (!k) continue;
    bool tutulu = false;
    for (const engine::SceneObject* r : bus.binmisyolcu) {
      const auto* y = r ? r->getComponent<YolcuHareket>() : nullptr;
      if (y && y->koltuk_ == k) {
        tutulu = true;
        break;
      }
    }
    if (!tutulu) return k;
  }
  return nullptr;
}

Vec3 YolcuHareket::inisYeri(const SimpleCarController& bus, const engine::SceneObject& rider,
                            Vec3 durak, float dx, float dz) {
  const engine::Transform& t = bus.object().transform();
  Vec3 ileri = zeminde(t.forward());
  ileri = glm::length(ileri) < 1e-4f ? Vec3(0, 0, 1) : glm::normalize(ileri);
  const Vec3 sag(ileri.z, 0.0f, -ileri.x);
  const Vec3 merkez = zeminde(t.position());
  const Vec3 d = zeminde(durak) - merkez;
  // The stop's side of the bus; its kerb line runs at the trigger's distance from the bus.
  const float yan = glm::dot(d, sag) >= 0.0f ? 1.0f : -1.0f;
  const float kaldirim = std::fabs(glm::dot(d, sag));
  const float kapi = !bus.YolcuHedef.empty() && bus.YolcuHedef[0]
                         ? glm::dot(zeminde(bus.YolcuHedef[0]->position()) - merkez, ileri)
                         : glm::dot(d, ileri);
  // The row gathers across from the door, up to six 0.69 m apart: its end is 1.7 m off; the
  // first spot keeps a body's width and a step more beyond that.
  constexpr float kIlk = 2.6f, kAra = 0.8f;
  const auto bos = [&](Vec3 p) {
    for (const YolcuHareket* o : etkinler()) {
      if (&o->object() == &rider || &o->scene() != &rider.scene() || !o->ayakta()) continue;
      if (glm::length(zeminde(o->transform().position()) - p) < kAra - 0.05f) return false;
    }
    return true;
  };
  Vec3 yer(0.0f);
  for (int i = 0; i < 200; ++i) {
    // Two lines on the pavement, filled back along the bus from the door.
    const float boyunca = kapi - kIlk - kAra * static_cast<float>(i / 2);
    const float disari = kaldirim + 0.3f + kAra * static_cast<float>(i % 2);
    yer = merkez + ileri * boyunca + sag * (yan * disari);
    if (bos(yer)) break;
  }
  yer += ileri * (0.1f * dz) + sag * (yan * 0.1f * std::fabs(dx));
  return {yer.x, durak.y, yer.z};
}

bool YolcuHareket::koltukVar() const { return PlayerScp && bosKoltuk(*PlayerScp); }

bool YolcuHareket::oturuyor() const {
  return binmis && koltuk_ && icSira_ >= icYol_.size() && transform().parent() == koltuk_;
}

bool YolcuHareket::ayakta() const { return !oturuyor(); }

bool YolcuHareket::indirildi() const {
  return binmis && koltuk_ && icSira_ >= icYol_.size() && transform().parent() != koltuk_;
}

bool YolcuHareket::oncelikli(const YolcuHareket& o) const {
  if (!o.yuruyor_) return false;
  // Inside beats the last leg, the last leg beats the first; aboard, who boarded first; on the
  // same leg outside, who is nearer its waypoint.
  const int benim = binmis ? 2 : hedefIndex, onun = o.binmis ? 2 : o.hedefIndex;
  if (benim != onun) return onun > benim;
  if (binmis) return o.binisSirasi_ < binisSirasi_;
  const size_t i = static_cast<size_t>(std::clamp(hedefIndex, 0, 1));
  if (hedef.size() > i && o.hedef.size() > i && hedef[i] && o.hedef[i]) {
    const float ben = glm::length(zeminde(hedef[i]->position() - transform().position()));
    const float o_ = glm::length(zeminde(o.hedef[i]->position() - o.transform().position()));
    if (ben != o_) return o_ < ben;
  }
  return o.kayit_ < kayit_;
}

bool YolcuHareket::yonBul(Vec3 hedefKonum, Vec3& yon) {
  const Vec3 ben = zeminde(transform().position());
  Vec3 d = zeminde(hedefKonum) - ben;
  const float kalan = glm::length(d);
  yon = Vec3(0.0f);
  if (kalan < 1e-4f) return true;
  d /= kalan;

  // Step around the nearest one standing (or walking without the right of way) in the way.
  // Aboard there is no room to: the way between the seats is kept free for whoever has the
  // right of way, and the others wait.
  const YolcuHareket* engel = nullptr;
  float engelOnde = std::numeric_limits<float>::max();
  for (const YolcuHareket* o : etkinler()) {
    if (binmis) break;
    if (o == this || &o->scene() != &scene() || !o->ayakta() || oncelikli(*o)) continue;
    const Vec3 rel = zeminde(o->transform().position()) - ben;
    const float onde = glm::dot(rel, d);
    if (onde <= 0.0f || onde > kalan + kPayAralik) continue;
    if (glm::length(rel - d * onde) >= kPayAralik) continue;
    if (onde < engelOnde) {
      engelOnde = onde;
      engel = o;
    }
  }
  yon = d;
  if (engel) {
    const Vec3 rel = zeminde(engel->transform().position()) - ben;
    // Somebody standing on the very spot: nothing to step around, wait for them to move.
    if (!engel->yuruyor_ && !engel->indirildi() &&
        glm::length(zeminde(hedefKonum - engel->transform().position())) < kAralik)
      return false;
    const float ara = glm::length(rel);
    const Vec3 r = rel / std::max(ara, 1e-4f);
    // Past them along the tangent of the circle they keep clear, on the side nearer the way.
    const float a = ara > kPayAralik ? std::asin(kPayAralik / ara) : 0.5f * 3.14159265f;
    const Vec3 sol = dondur(r, a), sag = dondur(r, -a);
    // Keeping to the side first chosen: between two close together the nearer one changes
    // from frame to frame, and the walker would sway on the spot.
    if (yan_ == 0) yan_ = glm::dot(sol, d) >= glm::dot(sag, d) ? 1 : -1;
    yon = yan_ > 0 ? sol : sag;
  } else {
    yan_ = 0;
  }

  // Never close in on anybody standing or walking nearer than the gap (walkers with the right
  // of way: a little more, as they move as well).
  const Vec3 sonra = ben + yon * kAdimPayi;
  for (const YolcuHareket* o : etkinler()) {
    // Riders set down where the bus puts them, maybe on top of somebody: they are stepped
    // around, but never hold anybody up.
    if (o == this || &o->scene() != &scene() || !o->ayakta() || o->indirildi()) continue;
    const Vec3 oK = zeminde(o->transform().position());
    const float simdi = glm::length(oK - ben), birazdan = glm::length(oK - sonra);
    const float sinir = oncelikli(*o) ? kAralik + kAdimPayi : kAralik;
    if (birazdan < sinir && birazdan < simdi) return false;
    // Aboard, the way a walker with the right of way still has to go is kept free for it: the
    // aisle is too narrow to pass somebody turning into their row.
    if (!o->binmis || !oncelikli(*o) || !o->yolCercevesi_) continue;
    for (size_t k = o->icSira_; k < o->icYol_.size(); ++k) {
      const Vec3 p = zeminde(o->yolCercevesi_->transformPoint(o->icYol_[k]));
      if (glm::length(p - sonra) < kAralik && glm::length(p - sonra) < glm::length(p - ben))
        return false;
    }
  }
  return true;
}

void YolcuHareket::adim(Vec3 hedefKonum) {
  engine::Animator* a = animator();
  Vec3 yon;
  const bool yuru = yonBul(hedefKonum, yon);
  yuruyor_ = true;
  if (a && a->controller()) {
    a->setBool("YurumeB", yuru);
    a->setApplyRootMotion(yuru);
  }
  const Vec3 ben = transform().position();
  const float kalan = glm::length(zeminde(hedefKonum - ben));
  // Facing the waypoint, pitch included (the step up into the bus); when stepping around
  // somebody, the same rise the other way round.
  Vec3 bak = hedefKonum;
  if (yuru && glm::length(yon) > 0.5f) bak = ben + yon * kalan + Vec3(0, hedefKonum.y - ben.y, 0);
  if (glm::length(bak - ben) > 1e-4f) transform().lookAt(bak);
}

void YolcuHareket::onStart() {
  OtobusKonum = SimpleCarController::player;
  PlayerScp = OtobusKonum ? OtobusKonum->getComponent<SimpleCarController>() : nullptr;
  if (PlayerScp) hedef = PlayerScp->YolcuHedef;
  Dur();
}

void YolcuHareket::afterFrame() {
  if (binmis) {
    if (koltuk_ && icSira_ < icYol_.size()) iceriYuru();
    return;
  }
  if (!OtobusKonum || !PlayerScp) return;
  uzaklik = glm::length(transform().position() - OtobusKonum->transform().position());
  // A full bus takes nobody: with no seat left the passenger waits where it is.
  if (uzaklik < kBinmeMesafesi && hedefIndex <= 1 && PlayerScp->kapiB && koltukVar() &&
      hedef.size() >= 2)
    Bin();
  else
    Dur();
}

void YolcuHareket::Dur() {
  yuruyor_ = false;
  if (engine::Animator* a = animator(); a && a->controller()) {
    a->setBool("YurumeB", false);
    a->setApplyRootMotion(false);
  }
}

void YolcuHareket::Bin() {
  const Vec3 hedefKonum = hedef[static_cast<size_t>(hedefIndex)]->position();
  adim(hedefKonum);
  if (glm::length(transform().position() - hedefKonum) < kVarildi) hedefIndex += 1;
  if (hedefIndex != 2) return;

  // Aboard: the seat is its own from this step on, and it rides with the bus while it walks
  // there.
  engine::Transform& s = *bosKoltuk(*PlayerScp);
  koltuk_ = &s;
  binisSirasi_ = ++sayac();
  transform().setParent(&s, true);
  PlayerScp->binmisyolcu.push_back(&object());
  PlayerScp->KoltukIndex += 1;
  binmis = true;
  koridorYolu(s);
  PlayerScp->CheckInSound();
  if (icYol_.empty()) otur();
}

void YolcuHareket::koridorYolu(const engine::Transform& s) {
  icYol_.clear();
  icSira_ = 0;
  yolCercevesi_ = s.parent() ? s.parent() : &s;
  if (!OtobusKonum || !PlayerScp) return;
  const engine::Transform& bus = OtobusKonum->transform();
  // The aisle runs between the seat columns of either side, in the bus's own frame.
  float enSol = std::numeric_limits<float>::max(), enSag = -enSol;
  const Vec3 k = bus.inverseTransformPoint(s.position());
  float onundeki = std::numeric_limits<float>::max();
  for (const engine::Transform* t : PlayerScp->Koltuk) {
    if (!t) continue;
    const Vec3 p = bus.inverseTransformPoint(t->position());
    enSol = std::min(enSol, p.x);
    enSag = std::max(enSag, p.x);
    if (std::fabs(p.x - k.x) < 0.1f && p.z > k.z + 0.05f) onundeki = std::min(onundeki, p.z - k.z);
  }
  const float koridor = 0.5f * (enSol + enSag);
  // Halfway between this seat's cushion and the back of the row in front: the legroom.
  const float diz = std::min(kDizBoslugu, 0.5f * (onundeki - 0.02f));
  const Vec3 kapi = bus.inverseTransformPoint(transform().position());
  const Vec3 yerel[] = {{koridor, k.y, kapi.z},
                        {koridor, k.y, k.z + diz},
                        {k.x, k.y, k.z + diz},
                        k};
  for (const Vec3& p : yerel)
    icYol_.push_back(yolCercevesi_->inverseTransformPoint(bus.transformPoint(p)));
}

void YolcuHareket::iceriYuru() {
  if (transform().parent() != koltuk_) {
    // Set down before it reached its seat: it stands up where it was put, like every rider.
    icSira_ = icYol_.size();
    yuruyor_ = false;
    if (engine::Animator* a = animator()) {
      a->setApplyRootMotion(false);
      a->setController(animasyon);
      if (a->controller() && a->controller()->findParameter("KalkB") >= 0) a->setBool("KalkB", true);
    }
    return;
  }
  // Aboard it walks on the floor: its feet are kept at the floor's height in the bus's frame
  // (the bus sways on its springs), so the tight turns are met on the level.
  Vec3 yerel = yolCercevesi_->inverseTransformPoint(transform().position());
  yerel.y = icYol_[icSira_].y;
  transform().setPosition(yolCercevesi_->transformPoint(yerel));
  const Vec3 hedefKonum = yolCercevesi_->transformPoint(icYol_[icSira_]);
  if (glm::length(transform().position() - hedefKonum) < kIcVarildi) {
    ++icSira_;
    if (icSira_ >= icYol_.size()) {
      otur();
      return;
    }
  }
  adim(yolCercevesi_->transformPoint(icYol_[icSira_]));
}

void YolcuHareket::otur() {
  icSira_ = icYol_.size();
  yuruyor_ = false;
  transform().setPositionAndRotation(koltuk_->position(), koltuk_->rotation());
  if (engine::Animator* a = animator()) {
    a->setApplyRootMotion(false);
    a->setController(animasyon);
  }
}
