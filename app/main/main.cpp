// The program: the start-up hooks, then the main window and its message loop.
// With NFCE_SCREENSHOT set to a file name, the window (or the message box that ends
// the start) is drawn into that PNG file once it is up and the program ends (how the
// run command shows the window on a machine without a display).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/confianca.h"
#include "app/core/settings.h"
#include "app/core/startup.h"
#include "app/window/main_window.h"
#include "app/window/traducao.h"

namespace {

bool NaPasta(const QString& caminho, const QString& pasta) {
  return !caminho.isEmpty() && (caminho == pasta || caminho.startsWith(pasta + u'/'));
}

QStringList ForaDaPasta(const QStringList& caminhos, const QString& pasta) {
  QStringList fora;
  for (const QString& caminho : caminhos)
    if (!NaPasta(QDir(caminho).canonicalPath(), pasta)) fora.append(caminho);
  return fora;
}

// Qt takes plugins from the folders of its library paths, to which it adds the
// program's folder as the application object is built (its platforms/,
// imageformats/ ... would be loaded with the rights of whoever starts the program),
// and from folders named in the environment. Its own paths (qt.conf) are compiled
// in. Set before the application object: the paths Qt takes, none of them in the
// program's folder. As it is built, the application object takes out of its paths
// the folders that were in them before and are no longer: the program's folder is
// put in them for that, named through the environment for a moment.
void FixarPluginsForaDaPasta(const QString& pasta) {
  const char* const kVariavel = "QT_PLUGIN_PATH";
  const bool havia = qEnvironmentVariableIsSet(kVariavel);
  const QByteArray antes = qgetenv(kVariavel);
  qputenv(kVariavel, (antes.isEmpty() ? QByteArray() : antes + ':') + QFile::encodeName(pasta));
  const QStringList caminhos = QCoreApplication::libraryPaths();
  if (havia)
    qputenv(kVariavel, antes);
  else
    qunsetenv(kVariavel);
  QCoreApplication::setLibraryPaths(ForaDaPasta(caminhos, pasta));
  const QString plataforma = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
  if (!plataforma.isEmpty() && NaPasta(QDir(plataforma).canonicalPath(), pasta))
    qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
}

// Whether a window can be shown: a display, or a platform named for Qt.
bool HaOndeMostrar() {
  for (const char* variavel : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (!qEnvironmentVariableIsEmpty(variavel)) return true;
  return false;
}

// A widget drawn into the PNG file, once it is laid out.
bool Desenhar(QWidget& widget, const QString& arquivo) {
  QApplication::processEvents();
  const bool gravou = widget.grab().save(arquivo, "PNG");
  if (!gravou) std::fprintf(stderr, "cannot write %s\n", qPrintable(arquivo));
  return gravou;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path pasta = app::TOstrelResources::AppPath();
  // Before anything of Qt: a folder another account may write in is refused first.
  std::optional<std::string> recusa;
  try {
    app::ConferirPastaDoPrograma(pasta);
  } catch (const std::exception& e) {
    recusa = e.what();
  }
  const QString pasta_do_programa = QDir(QFile::decodeName(pasta.c_str())).canonicalPath();
  FixarPluginsForaDaPasta(pasta_do_programa);
  if (recusa && !HaOndeMostrar()) {
    std::fprintf(stderr, "%s\n", recusa->c_str());
    return 1;
  }
  QApplication aplicacao(argc, argv);
  QCoreApplication::setLibraryPaths(ForaDaPasta(QCoreApplication::libraryPaths(), pasta_do_programa));
  app::InstalarTraducoesQt(aplicacao);
  const QString screenshot = qEnvironmentVariable("NFCE_SCREENSHOT");
  // What ends the start, shown where one who opened the program from a menu sees it.
  const auto relatar = [&](const std::string& mensagem) {
    std::fprintf(stderr, "%s\n", mensagem.c_str());
    const QString texto = QString::fromStdString(mensagem);
    if (screenshot.isEmpty()) {
      QMessageBox::critical(nullptr, QString(), texto);
      return;
    }
    QMessageBox caixa(QMessageBox::Critical, QString(), texto, QMessageBox::Ok);
    caixa.show();
    Desenhar(caixa, screenshot);
  };
  if (recusa) {
    relatar(*recusa);
    return 1;
  }
  return app::OstrelRun(
      [&] {
        app::TOstrelViewMain janela;
        // On screen first: the company list may wait on the database, and the window
        // says so meanwhile. A failure of the list ends the program with its message.
        janela.show();
        janela.Iniciar();
        // Closed while the list was awaited: the close was carried out at its end.
        if (!janela.isVisible()) return 0;
        if (screenshot.isEmpty()) return aplicacao.exec();
        int codigo = 1;
        QTimer::singleShot(1000, &janela, [&] {
          codigo = Desenhar(janela, screenshot) ? 0 : 1;
          aplicacao.quit();
        });
        aplicacao.exec();
        return codigo;
      },
      relatar);
}
