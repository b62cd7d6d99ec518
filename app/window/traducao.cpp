#include "app/window/traducao.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace app {

bool InstalarTraducoesQt(QCoreApplication& aplicacao) {
  auto* traducao = new QTranslator(&aplicacao);
  // qtbase_pt_BR, else qtbase_pt: the locale's own fallbacks.
  if (!traducao->load(QLocale(QLocale::Portuguese, QLocale::Brazil), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(traducao)) {
    delete traducao;
    return false;
  }
  return true;
}

}  // namespace app
