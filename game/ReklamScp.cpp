/*
 * Binds the shared ad flow to a component: the constructors choose units and log lines, the table
 * publishes the inherited operations by name, and start sends the requests.
 */
#include "game/ReklamScp.h"

#include "platform/ads/local.h"

ReklamScp::ReklamScp() : ReklamScp(engine::LocalAdService::testUnits()) {}

ReklamScp::ReklamScp(const engine::AdUnits& units)
    : ReklamAkisi(*this, units, ReklamSatirlari::reklamScp()) {}

const engine::OperationTable& ReklamScp::operations() const {
  static const engine::OperationTable table =
      engine::OperationTable::of<ReklamScp>({}).with<ReklamScp, ReklamAkisi>({
          {"GecisReklamOynat", &ReklamAkisi::GecisReklamOynat},
          {"OdulluReklamOynat", &ReklamAkisi::OdulluReklamOynat},
          {"BannerReklamYukle", &ReklamAkisi::BannerReklamYukle},
          {"BannerReklamOynat", &ReklamAkisi::BannerReklamOynat},
          {"BannerReklamSil", &ReklamAkisi::BannerReklamSil},
      });
  return table;
}

void ReklamScp::onStart() {
  GecisReklamYukle();
  OdulluReklamYukle();
  // Needs no BannerReklamYukle beforehand, as it creates the missing view itself.
  BannerReklamOynat();
}
