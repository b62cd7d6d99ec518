#include "nfe/classes/nfe.h"

TNFe::TNFe() {
  // Both addresses of the parties are Brazilian until a document says otherwise; the
  // pick-up and delivery places get no such default.
  Emit.EnderEmit.cPais = 1058;
  Emit.EnderEmit.xPais = "BRASIL";
  Dest.EnderDest.cPais = 1058;
  Dest.EnderDest.xPais = "BRASIL";
}
