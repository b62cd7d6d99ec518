// The program: the start-up hooks, then the main window and its message loop.
// With NFCE_SCREENSHOT set to a file name, the window (or the message box that ends
// the start) is drawn into that PNG file once it is up and the program ends (how the
// run command shows the window on a machine without a display).
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/pastas.h"
#include "app/core/settings.h"
#include "app/core/startup.h"
#include "app/window/main_window.h"
#include "app/window/traducao.h"
#include "base/files.h"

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

bool Vazia(const char* variavel) {
  const char* valor = std::getenv(variavel);
  return valor == nullptr || *valor == '\0';
}

// Qt's platforms that draw where nobody sees (a box on them waits for ever); a
// platform's name may carry its options after a colon.
bool SemTela(std::string_view plataforma) {
  plataforma = plataforma.substr(0, plataforma.find(':'));
  return plataforma == "offscreen" || plataforma == "minimal" || plataforma == "minimalegl";
}

// The connection that found the X display answering, held until Qt has its own: an X
// server whose last client leaves resets itself (one started for the till alone,
// xvfb-run), and refuses a connection made while it does, which Qt's would be.
std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> gSondaX(nullptr, xcb_disconnect);

// Whether the X display named by DISPLAY takes this account's connection, as Qt's
// connection would (its cookie included): one that does not ends Qt with its own
// words, after which nothing of the program's is shown.
bool XResponde() {
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> conexao(xcb_connect(nullptr, nullptr),
                                                                          xcb_disconnect);
  if (xcb_connection_has_error(conexao.get()) != 0) return false;
  gSondaX = std::move(conexao);
  return true;
}

// Whether a Wayland compositor takes a connection where a client looks for it.
bool WaylandResponde() {
  if (!Vazia("WAYLAND_SOCKET")) return true;
  std::string caminho = Vazia("WAYLAND_DISPLAY") ? "wayland-0" : std::getenv("WAYLAND_DISPLAY");
  if (caminho.front() != '/') {
    if (Vazia("XDG_RUNTIME_DIR")) return false;
    caminho = std::getenv("XDG_RUNTIME_DIR") + ('/' + caminho);
  }
  sockaddr_un endereco{};
  endereco.sun_family = AF_UNIX;
  if (caminho.size() >= sizeof endereco.sun_path) return false;
  std::memcpy(endereco.sun_path, caminho.c_str(), caminho.size() + 1);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool responde = ::connect(s, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) == 0;
  ::close(s);
  return responde;
}

// Whether Qt's platform of that name (its options after a colon) would start. One
// that cannot be looked at before it starts (a frame buffer and the like) is named
// on purpose, and taken as answering.
bool Responde(const std::string& plataforma) {
  const std::string nome = plataforma.substr(0, plataforma.find(':'));
  if (nome == "xcb") return XResponde();
  if (nome.starts_with("wayland")) return WaylandResponde();
  return !nome.empty();
}

// The platform Qt is to show the start's refusal on: the first of those it is told
// to take (-platform, else QT_QPA_PLATFORM) that answers, else the session's X
// display, else its Wayland one; nothing when none answers.
std::optional<std::string> PlataformaQueResponde(int argc, char** argv) {
  std::string pedidas;
  if (const char* variavel = std::getenv("QT_QPA_PLATFORM")) pedidas = variavel;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) pedidas = argv[++i];
  if (pedidas.empty()) {
    if (XResponde()) return "xcb";
    if (!Vazia("WAYLAND_DISPLAY") && WaylandResponde()) return "wayland";
    return std::nullopt;
  }
  for (std::size_t inicio = 0; inicio <= pedidas.size();) {
    const std::size_t fim = std::min(pedidas.find(';', inicio), pedidas.size());
    const std::string pedida = pedidas.substr(inicio, fim - inicio);
    inicio = fim + 1;
    if (Responde(pedida)) return pedida;
  }
  return std::nullopt;
}

// What ends the start, on standard error: read from a terminal, by a service's log,
// or by whoever started the program where no box can be shown.
void Relatar(const std::string& mensagem) { std::fprintf(stderr, "%s\n", mensagem.c_str()); }

// Why no window can be shown, for a start that was not refused: which display was
// asked for and did not answer.
std::string SemOndeMostrar() {
  std::string causa;
  if (!Vazia("QT_QPA_PLATFORM"))
    causa = "nenhuma das plataformas pedidas em QT_QPA_PLATFORM (\"" + std::string(std::getenv("QT_QPA_PLATFORM")) +
            "\") responde";
  else if (!Vazia("DISPLAY"))
    causa = "a tela \"" + std::string(std::getenv("DISPLAY")) +
            "\" (DISPLAY) não responde, ou não aceita esta conta sem a sua autorização (XAUTHORITY)";
  else if (!Vazia("WAYLAND_DISPLAY"))
    causa = "a tela \"" + std::string(std::getenv("WAYLAND_DISPLAY")) + "\" (WAYLAND_DISPLAY) não responde";
  else
    causa = "esta sessão não tem tela (DISPLAY e WAYLAND_DISPLAY vazias)";
  return "O programa não tem onde mostrar a janela: " + causa +
         ". O que a abertura faz sem janela foi feito: as pastas do programa foram acertadas e os esquemas, "
         "gravados. Para usar o programa, abra-o numa sessão com tela.";
}

// A widget drawn into the PNG file, once it is laid out. Drawing and writing a
// window-sized image spread its conversions over Qt's pool of worker threads; the
// pool's threads are ended here, while the program still has its own end before it,
// rather than as the process exits.
bool Desenhar(QWidget& widget, const QString& arquivo) {
  QApplication::processEvents();
  const bool gravou = widget.grab().save(arquivo, "PNG");
  QThreadPool::globalInstance()->waitForDone();
  if (!gravou) std::fprintf(stderr, "cannot write %s\n", qPrintable(arquivo));
  return gravou;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path pasta = app::TOstrelResources::AppPath();
  const QString screenshot = qEnvironmentVariable("NFCE_SCREENSHOT");
  // Qt, built only once the start is past what it does before Qt (app::OstrelRun):
  // for the window, or for the box that shows what ended the start.
  int argumentos_do_qt = argc;
  std::optional<QApplication> aplicacao;
  const auto iniciar_qt = [&] {
    const QString pasta_do_programa = QDir(QFile::decodeName(pasta.c_str())).canonicalPath();
    FixarPluginsForaDaPasta(pasta_do_programa);
    aplicacao.emplace(argumentos_do_qt, argv);
    gSondaX.reset();
    QCoreApplication::setLibraryPaths(ForaDaPasta(QCoreApplication::libraryPaths(), pasta_do_programa));
    app::InstalarTraducoesQt(*aplicacao);
  };
  // What ends the start reaches standard error first, so that it is read wherever Qt
  // cannot start; then it is shown where one who opened the program from a menu sees
  // it, on a platform that answers (one that draws where nobody sees only for the
  // screenshot); closing the box ends the program.
  const auto relatar = [&](const std::string& mensagem) {
    Relatar(mensagem);
    if (!aplicacao) {
      const std::optional<std::string> plataforma = PlataformaQueResponde(argc, argv);
      if (!plataforma || (SemTela(*plataforma) && screenshot.isEmpty())) return;
      qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(*plataforma));
      argumentos_do_qt = 1;
      iniciar_qt();
    }
    QMessageBox caixa(QMessageBox::Critical, QString(), QString::fromStdString(mensagem), QMessageBox::Ok);
    if (!screenshot.isEmpty()) {
      caixa.show();
      Desenhar(caixa, screenshot);
    } else if (!SemTela(QGuiApplication::platformName().toStdString())) {
      caixa.exec();
    }
  };
  return app::OstrelRun(
      [&] {
        // Where no display answers at all, Qt would end the process with words of its
        // own: what the start had to do is done by then, and this says why no window
        // follows.
        if (!PlataformaQueResponde(argc, argv)) {
          Relatar(SemOndeMostrar());
          return 1;
        }
        iniciar_qt();
        app::TOstrelViewMain janela;
        // On screen first: the company list may wait on the database, and the window
        // says so meanwhile. A failure of the list ends the program with its message.
        janela.show();
        janela.Iniciar();
        // Closed while the list was awaited: the close was carried out at its end.
        if (!janela.isVisible()) return 0;
        if (screenshot.isEmpty()) return aplicacao->exec();
        int codigo = 1;
        QTimer::singleShot(1000, &janela, [&] {
          codigo = Desenhar(janela, screenshot) ? 0 : 1;
          aplicacao->quit();
        });
        aplicacao->exec();
        return codigo;
      },
      relatar);
}
