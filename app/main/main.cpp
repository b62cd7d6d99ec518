// The program: the start-up hooks, then the main window and its message loop.
// With NFCE_SCREENSHOT set to a file name, the window is drawn into that PNG file
// once it is up and the program ends (how the run command shows the window on a
// machine without a display).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "app/core/confianca.h"
#include "app/core/settings.h"
#include "app/core/startup.h"
#include "app/window/main_window.h"
#include "app/window/traducao.h"

int main(int argc, char** argv) {
  // Qt takes plugins and qt.conf from beside the executable as it starts: a folder
  // another account may write in is refused before that, told on the terminal only,
  // since a message box would load them.
  try {
    app::ConferirPastaDoPrograma(app::TOstrelResources::AppPath());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  QApplication aplicacao(argc, argv);
  app::InstalarTraducoesQt(aplicacao);
  const QString screenshot = qEnvironmentVariable("NFCE_SCREENSHOT");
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
          codigo = janela.grab().save(screenshot, "PNG") ? 0 : 1;
          if (codigo != 0) std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
          aplicacao.quit();
        });
        aplicacao.exec();
        return codigo;
      },
      [&](const std::string& mensagem) {
        std::fprintf(stderr, "%s\n", mensagem.c_str());
        if (screenshot.isEmpty()) QMessageBox::critical(nullptr, QString(), QString::fromStdString(mensagem));
      });
}
