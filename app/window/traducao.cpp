#include "app/window/traducao.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

bool InstalarTraducoesQt(QCoreApplication& aplicacao) {
  auto* traducao = new QTranslator(&aplicacao);
  // qtbase_pt_BR, else qtbase_pt: the locale's own fallbacks. The folder is the
  // system Qt's: the program's qt.conf is compiled in, so no file beside the program
  // (another account's qt.conf) names another one.
  if (!traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(traducao)) {
    delete traducao;
    return false;
  }
  return true;
}

}  // namespace app
