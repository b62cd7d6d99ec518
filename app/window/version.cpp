/*
 * Maps the two named entries to build-time macros. Each macro defaults to empty text when the
 * build does not define it.
 */
#include "app/window/version.h"

#ifndef NFCE_PRODUCT_NAME
#define NFCE_PRODUCT_NAME ""
#endif
#ifndef NFCE_FILE_VERSION
#define NFCE_FILE_VERSION ""
#endif

namespace app {

std::string LerInformacaoVersao(const std::string& nome) {
  if (nome == "ProductName") return NFCE_PRODUCT_NAME;
  if (nome == "FileVersion") return NFCE_FILE_VERSION;
  return "";
}

}  // namespace app
