// The program: the start-up hooks, then the main window and its message loop.
// With NFCE_SCREENSHOT set to a file name, the window is drawn into that PNG file
// once it is up and the program ends (how the run command shows the window on a
// machine without a display).
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

#include "app/core/startup.h"
#include "app/window/main_window.h"
#include "app/window/traducao.h"

int main(int argc, char** argv) {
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
