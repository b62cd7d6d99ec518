// The program as a shop starts it, from a menu: the built executable in a program
// folder of its own, run by root or by the folder's owner without a terminal, on Qt's
// offscreen platform, drawing what it shows into a PNG file (NFCE_SCREENSHOT), or on
// an X server of the test's own (Xvfb), watched through the X protocol. A till
// user of the shop's group left in the folder, while the group could write in it, a
// qt.conf that points Qt's plugins and translations at a folder of its own, a plugin
// of its own in both places Qt looks (that folder, and platforms/ beside the program)
// and a SEFAZ services table. The kernel tells every open of what the till user
// left (inotify), and the plugin marks its loading.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/confianca.h"
#include "app/core/settings.h"
#include "app/dao/sqlite_schema.h"
#include "app/db/database.h"
#include "app/window/traducao.h"
#include "base/files.h"
#include "base/pastas.h"
#include "support/acl.h"
#include "support/outra_conta.h"
#include "support/pasta_temporaria.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

const nfce_teste::Loja& kContas = nfce_teste::ContasDaLoja();
const gid_t kLoja = kContas.grupo;
const nfce_teste::Conta kRoot{0, 0}, kDono = kContas.dono, kCaixa = kContas.caixa;

// Every open of a file or folder in the folders watched, by any process, while it lives.
class Observador {
 public:
  explicit Observador(const std::vector<fs::path>& pastas) : FFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const fs::path& pasta : pastas)
      FPastas[::inotify_add_watch(FFd, pasta.c_str(), IN_OPEN | IN_ACCESS)] = pasta;
  }
  ~Observador() { ::close(FFd); }
  Observador(const Observador&) = delete;
  Observador& operator=(const Observador&) = delete;

  // What was opened or read since the last call: the folder's path, with the name of
  // the file in it when the event was on one.
  std::vector<std::string> Abertos() {
    std::vector<std::string> abertos;
    alignas(inotify_event) char bloco[64 * 1024];
    for (ssize_t n; (n = ::read(FFd, bloco, sizeof bloco)) > 0;) {
      for (char* p = bloco; p < bloco + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        const auto pasta = FPastas.find(e->wd);
        if (pasta != FPastas.end())
          abertos.push_back((e->len > 0 ? pasta->second / e->name : pasta->second).string());
        p += sizeof(inotify_event) + e->len;
      }
    }
    return abertos;
  }

 private:
  int FFd;
  std::map<int, fs::path> FPastas;
};

struct Saida {
  int codigo = -1;  // the exit code, or 128 and the signal that ended it
  std::string erro;  // what it wrote to standard error
};

// A program started and not yet waited for, and the end of the pipe its standard
// error goes to.
struct Processo {
  pid_t pid = -1;
  int erro = -1;
};

// What is in the pipe now, added to `lido`, without waiting for more; false once the
// pipe has ended (every writer gone).
bool LerOQueHa(int canal, std::string& lido) {
  char bloco[4096];
  for (;;) {
    pollfd pronto{canal, POLLIN, 0};
    if (::poll(&pronto, 1, 0) <= 0) return true;
    const ssize_t n = ::read(canal, bloco, sizeof bloco);
    if (n <= 0) return false;
    lido.append(bloco, static_cast<std::size_t>(n));
  }
}

// Reads the program's standard error to its end, after `lido`, and waits for it.
Saida Esperar(const Processo& processo, std::string lido = {}) {
  Saida saida{-1, std::move(lido)};
  pollfd pronto{processo.erro, POLLIN, 0};
  while (::poll(&pronto, 1, -1) >= 0 && LerOQueHa(processo.erro, saida.erro)) {
  }
  ::close(processo.erro);
  int estado = 0;
  ::waitpid(processo.pid, &estado, 0);
  saida.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
  return saida;
}

// An X server of the test's own (Xvfb) on a display it finds free, waited for until
// it takes connections (it names its display then). With a cookie it takes only the
// clients that give it, as a desktop's server does: the program, given none, is as
// root is after su.
class ServidorX {
 public:
  ServidorX(const fs::path& pasta, bool com_cookie) {
    std::vector<std::string> argumentos = {"Xvfb", "-nolisten", "tcp", "-screen", "0", "1280x800x24"};
    if (com_cookie) {
      // One entry of an X authority file, for any display: MIT-MAGIC-COOKIE-1 and its 16 bytes.
      const fs::path arquivo = pasta / "xauthority";
      const std::string nome = "MIT-MAGIC-COOKIE-1";
      std::string entrada = {'\xff', '\xff', 0, 0, 0, 0, 0, static_cast<char>(nome.size())};
      entrada += nome + std::string{0, 16} + "0123456789abcdef";
      base::WriteFileAtomic(arquivo, entrada, fs::perms(0600));
      argumentos.insert(argumentos.end(), {"-auth", arquivo.string()});
    }
    int canal[2];
    if (::pipe2(canal, O_CLOEXEC) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      const int avisa = ::dup(canal[1]);  // open across exec: where the display is told
      const int nada = ::open("/dev/null", O_RDWR);
      ::dup2(nada, 0);
      ::dup2(nada, 1);
      ::dup2(nada, 2);
      argumentos.insert(argumentos.begin() + 1, {"-displayfd", std::to_string(avisa)});
      std::vector<char*> argv;
      for (std::string& a : argumentos) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp("Xvfb", argv.data());
      ::_exit(127);
    }
    ::close(canal[1]);
    std::string numero;
    char c;
    while (::read(canal[0], &c, 1) == 1 && c != '\n') numero += c;
    ::close(canal[0]);
    if (!numero.empty()) FNome = ":" + numero;
  }
  ~ServidorX() {
    if (FPid <= 0) return;
    ::kill(FPid, SIGTERM);
    ::waitpid(FPid, nullptr, 0);
  }
  ServidorX(const ServidorX&) = delete;
  ServidorX& operator=(const ServidorX&) = delete;

  // ":N", empty when the server did not start.
  const std::string& Nome() const { return FNome; }

 private:
  pid_t FPid = -1;
  std::string FNome;
};

// The test's own client of an X server, told of every window mapped on its screen and
// of what is drawn in those windows.
class TelaX {
 public:
  explicit TelaX(const std::string& nome) : FConexao(xcb_connect(nome.c_str(), nullptr)) {
    if (xcb_connection_has_error(FConexao) != 0) return;
    FRaiz = xcb_setup_roots_iterator(xcb_get_setup(FConexao)).data->root;
    const uint32_t eventos = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(FConexao, FRaiz, XCB_CW_EVENT_MASK, &eventos);
    FDamage = xcb_get_extension_data(FConexao, &xcb_damage_id);
    free(xcb_damage_query_version_reply(FConexao, xcb_damage_query_version(FConexao, 1, 1), nullptr));
    xcb_flush(FConexao);
  }
  ~TelaX() { xcb_disconnect(FConexao); }
  TelaX(const TelaX&) = delete;
  TelaX& operator=(const TelaX&) = delete;

  bool Conectada() const { return xcb_connection_has_error(FConexao) == 0 && FDamage && FDamage->present; }

  // Waits, on the server's events and on the program's standard error, for a window
  // mapped on the screen that shows `imagem`: looked at when it is mapped and each
  // time something is drawn in it. Nothing when the program's standard error ends
  // first (it ended). What the program wrote meanwhile is added to `erro`, and
  // `erro_ao_mapear` is what it had written when the first window was mapped.
  std::optional<xcb_window_t> Esperar(const QImage& imagem, const Processo& programa, std::string& erro,
                                      std::optional<std::string>& erro_ao_mapear) {
    for (;;) {
      while (xcb_generic_event_t* evento = xcb_poll_for_event(FConexao)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&free)> dono(evento, &free);
        const uint8_t tipo = evento->response_type & 0x7f;
        xcb_window_t janela = XCB_NONE;
        if (tipo == XCB_MAP_NOTIFY) {
          janela = reinterpret_cast<xcb_map_notify_event_t*>(evento)->window;
          LerOQueHa(programa.erro, erro);
          if (!erro_ao_mapear) erro_ao_mapear = erro;
          xcb_damage_create(FConexao, xcb_generate_id(FConexao), janela, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        } else if (tipo == FDamage->first_event + XCB_DAMAGE_NOTIFY) {
          janela = reinterpret_cast<xcb_damage_notify_event_t*>(evento)->drawable;
        }
        if (janela != XCB_NONE && Imagem(janela) == imagem) return janela;
      }
      if (xcb_connection_has_error(FConexao) != 0) return std::nullopt;
      pollfd prontos[2] = {{xcb_get_file_descriptor(FConexao), POLLIN, 0}, {programa.erro, POLLIN, 0}};
      ::poll(prontos, 2, -1);
      if (prontos[1].revents != 0 && !LerOQueHa(programa.erro, erro)) return std::nullopt;
    }
  }

  // What the window shows now, as the screen's 24-bit pixels are.
  QImage Imagem(xcb_window_t janela) {
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&free)> geometria(
        xcb_get_geometry_reply(FConexao, xcb_get_geometry(FConexao, janela), nullptr), &free);
    if (!geometria) return {};
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&free)> pixels(
        xcb_get_image_reply(FConexao,
                            xcb_get_image(FConexao, XCB_IMAGE_FORMAT_Z_PIXMAP, janela, 0, 0, geometria->width,
                                          geometria->height, ~0u),
                            nullptr),
        &free);
    const int largura = geometria->width, altura = geometria->height;
    if (!pixels || pixels->depth != 24 || xcb_get_image_data_length(pixels.get()) != largura * altura * 4) return {};
    QImage imagem(largura, altura, QImage::Format_RGB32);
    const auto* dados = reinterpret_cast<const uint32_t*>(xcb_get_image_data(pixels.get()));
    for (int y = 0; y < altura; ++y)
      for (int x = 0; x < largura; ++x) imagem.setPixel(x, y, dados[y * largura + x] | 0xff000000u);
    return imagem;
  }

  // Closes the window as a window manager's close button does.
  void Fechar(xcb_window_t janela) {
    xcb_client_message_event_t fechar{};
    fechar.response_type = XCB_CLIENT_MESSAGE;
    fechar.format = 32;
    fechar.window = janela;
    fechar.type = Atomo("WM_PROTOCOLS");
    fechar.data.data32[0] = Atomo("WM_DELETE_WINDOW");
    fechar.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(FConexao, 0, janela, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&fechar));
    xcb_flush(FConexao);
  }

 private:
  xcb_atom_t Atomo(const char* nome) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atomo(
        xcb_intern_atom_reply(FConexao, xcb_intern_atom(FConexao, 0, std::strlen(nome), nome), nullptr), &free);
    return atomo ? atomo->atom : XCB_NONE;
  }

  xcb_connection_t* FConexao;
  xcb_window_t FRaiz = XCB_NONE;
  const xcb_query_extension_reply_t* FDamage = nullptr;
};

class Programa : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!nfce_teste::PodeTrocarDeConta()) GTEST_SKIP() << "other accounts need root";
    fs::permissions(Pasta(), fs::perms(0755));
    fs::permissions(Saidas(), fs::perms(01777));
    // Where every account reads it: the sources may lie in a folder only root enters.
    fs::copy_file(NFCE_SOURCE_DIR "/tests/app/main/lsan.supp", Supressoes());
    fs::permissions(Supressoes(), fs::perms(0644));
    Do(Pasta(), kDono, 0755);
    fs::copy_file(NFCE_PROGRAMA, Executavel());
    Do(Executavel(), kDono, 0755);
    // The shop's layout: the database in a data folder the group writes in.
    fs::create_directory(Pasta() / "dados");
    CriarBanco(Pasta() / "dados/nfce.db");
    Do(Pasta() / "dados", kDono, 02770);
    Do(Pasta() / "dados/nfce.db", kDono, 0660);
    base::WriteFileAtomic(Configuracoes(), R"({"DatabaseDriver": "sqlite:dados/nfce.db"})");
    Do(Configuracoes(), kDono, 0640);
  }

  // The program's database, with its tables and no company.
  static void CriarBanco(const fs::path& arquivo) {
    db::ConnectionParams banco;
    banco.backend = db::Backend::SQLite;
    banco.file = arquivo.string();
    banco.create_if_missing = true;
    auto conexao = db::CreateConnection(banco);
    conexao->Connect();
    app::CreateLocalSchema(*conexao);
  }

  static void Do(const fs::path& caminho, const nfce_teste::Conta& conta, mode_t direitos) {
    ASSERT_EQ(::lchown(caminho.c_str(), conta.uid, kLoja), 0) << caminho;
    fs::permissions(caminho, fs::perms(direitos));
  }

  const fs::path& Pasta() const { return FPasta.Caminho(); }
  const fs::path& Saidas() const { return FSaidas.Caminho(); }
  fs::path Supressoes() const { return Saidas() / "lsan.supp"; }
  fs::path Executavel() const { return Pasta() / "velmora_nfce_sync"; }
  fs::path Configuracoes() const { return Pasta() / app::kSettingsFileName; }
  fs::path Caixa() const { return Pasta() / "caixa"; }

  // What a till user leaves in the folder while the group may write in it: its qt.conf,
  // its plugin where that qt.conf sends Qt and beside the program, its translations,
  // and, with `tabela`, a services table beside the program.
  void DeixarDoCaixa(bool tabela) {
    const std::string plugin = base::ReadFileBytes(NFCE_TEST_PLUGIN_MARCA);
    std::string traducao = "traducao";
    base::TryReadFileBytes("/usr/share/qt6/translations/qtbase_pt_BR.qm", traducao);
    const std::string feito = nfce_teste::ComoOutraConta(kCaixa, [&]() -> std::string {
      try {
        for (const fs::path& pasta : {Caixa(), Caixa() / "plugins", Caixa() / "plugins/platforms",
                                      Caixa() / "traducoes", Pasta() / "platforms"}) {
          fs::create_directory(pasta);
          // Whoever loads the plugin marks it there.
          fs::permissions(pasta, fs::perms(0777));
        }
        for (const fs::path& pasta : {Caixa() / "plugins/platforms", Pasta() / "platforms"})
          base::WriteFileAtomic(pasta / "libmarca.so", plugin, fs::perms(0755));
        base::WriteFileAtomic(Caixa() / "traducoes/qtbase_pt_BR.qm", traducao, fs::perms(0644));
        base::WriteFileAtomic(Pasta() / "qt.conf",
                              "[Paths]\nPrefix=" + Caixa().string() + "\nPlugins=plugins\nTranslations=traducoes\n",
                              fs::perms(0644));
        if (tabela)
          base::WriteFileAtomic(Pasta() / "DUDeNFeServicos.ini",
                                "[NFCe_BA_H]\nNfeAutorizacao_4.00=https://127.0.0.1:1/caixa\n", fs::perms(0644));
        return "ok";
      } catch (const std::exception& e) {
        return e.what();
      }
    });
    ASSERT_EQ(feito, "ok");
  }
  // The till user's folders, watched: beside the program only what it left there.
  std::vector<fs::path> PastasDoCaixa() const {
    return {Pasta(), Pasta() / "platforms", Caixa(), Caixa() / "plugins", Caixa() / "plugins/platforms",
            Caixa() / "traducoes"};
  }
  std::vector<std::string> AbertosDoCaixa(Observador& observador) const {
    std::vector<std::string> abertos;
    for (const std::string& aberto : observador.Abertos()) {
      const fs::path caminho(aberto);
      if (caminho.parent_path() != Pasta() && caminho != Pasta()) abertos.push_back(aberto);
      for (const char* nome : {"qt.conf", "qt6.conf", "platforms", "caixa", "DUDeNFeServicos.ini"})
        if (caminho == Pasta() / nome) abertos.push_back(aberto);
    }
    return abertos;
  }
  // Whether the till user's plugin was loaded, anywhere.
  bool Carregado() const {
    return fs::exists(Caixa() / "plugins/platforms/libmarca.so.carregada") ||
           fs::exists(Pasta() / "platforms/libmarca.so.carregada");
  }

  // The program started by the account as from a menu: in a session of its own with no
  // terminal, nothing on its standard input and output, with `ambiente` besides a home
  // and a runtime folder.
  // With `comando`, that line run through /bin/sh instead, as one types it in a terminal.
  Processo Iniciar(const nfce_teste::Conta& conta, std::vector<std::string> ambiente,
                   const std::string& comando = {}) const {
    int canal[2];
    if (::pipe2(canal, O_CLOEXEC) != 0) return {};
    ambiente.insert(ambiente.end(), {"HOME=" + Saidas().string(), "XDG_RUNTIME_DIR=" + Saidas().string(),
                                     "PATH=/usr/bin:/bin"});
    for (const char* variavel : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
      if (const char* valor = ::getenv(variavel)) ambiente.push_back(std::string(variavel) + "=" + valor);
    const char* vazamentos = ::getenv("LSAN_OPTIONS");
    ambiente.push_back("LSAN_OPTIONS=" + (vazamentos ? vazamentos + std::string(":") : std::string()) +
                       "suppressions=" + Supressoes().string());
    const std::string programa = Executavel().string();
    const pid_t filho = ::fork();
    if (filho == 0) {
      ::setsid();
      const int nada = ::open("/dev/null", O_RDWR);
      ::dup2(nada, 0);
      ::dup2(nada, 1);
      ::dup2(canal[1], 2);
      std::vector<char*> env;
      for (std::string& v : ambiente) env.push_back(v.data());
      env.push_back(nullptr);
      char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
      char* shell[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(comando.c_str()),
                       nullptr};
      if (::setgroups(conta.grupos.size(), conta.grupos.data()) == 0 && ::setgid(conta.gid) == 0 &&
          ::setuid(conta.uid) == 0)
        comando.empty() ? ::execve(programa.c_str(), argv, env.data()) : ::execve("/bin/sh", shell, env.data());
      ::_exit(127);
    }
    ::close(canal[1]);
    return {filho, canal[0]};
  }
  Saida Rodar(const nfce_teste::Conta& conta, const std::vector<std::string>& ambiente) const {
    return Esperar(Iniciar(conta, ambiente));
  }
  // On the offscreen platform, drawing what it shows into `tela`.
  Saida Rodar(const nfce_teste::Conta& conta, const fs::path& tela) const {
    return Rodar(conta, {"QT_QPA_PLATFORM=offscreen", "NFCE_SCREENSHOT=" + tela.string()});
  }

  // The message box the program shows for the text, as it draws it.
  static QImage CaixaDe(const std::string& texto) {
    QMessageBox caixa(QMessageBox::Critical, QString(), QString::fromStdString(texto), QMessageBox::Ok);
    caixa.show();
    QApplication::processEvents();
    return caixa.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  static QImage Tela(const fs::path& png) { return QImage(QString::fromStdString(png.string())).convertToFormat(QImage::Format_RGB32); }

  // Started by root and by the owner, the program is refused with `recusa`, on
  // standard error and in a message box, and has opened nothing of what the till user
  // left nor loaded its plugin.
  void RecusadoPorRootEPeloDono(const std::string& recusa) const {
    for (const auto& conta : {kRoot, kDono}) {
      SCOPED_TRACE(conta.uid);
      const fs::path tela = Saidas() / ("recusa-" + std::to_string(conta.uid) + ".png");
      fs::remove(tela);
      Observador observador(PastasDoCaixa());
      const Saida saida = Rodar(conta, tela);
      EXPECT_EQ(saida.codigo, 1) << saida.erro;
      EXPECT_THAT(saida.erro, HasSubstr(recusa + "\n"));
      EXPECT_THAT(AbertosDoCaixa(observador), IsEmpty());
      EXPECT_FALSE(Carregado());
      ASSERT_TRUE(fs::exists(tela)) << saida.erro;
      EXPECT_TRUE(Tela(tela) == CaixaDe(recusa)) << "the message box drawn differs from the refusal's";
    }
  }

  // The line of standard error that refuses the program's folder, with its line feed.
  // The refusal of the program's folder as the start's check words it for the account,
  // whole: the program writes it on standard error before Qt says anything.
  std::string RecusaDaPasta(const nfce_teste::Conta& conta) const {
    const fs::path pasta = Pasta();
    return nfce_teste::ComoOutraConta(conta, [&pasta] {
      try {
        app::ConferirPastaDoPrograma(pasta);
      } catch (const std::exception& e) {
        return base::MensagemDaFalha(e);
      }
      return std::string();
    });
  }

  static std::string Dados(const fs::path& caminho) {
    struct stat st {};
    ::lstat(caminho.c_str(), &st);
    return "dono " + base::NomeDaConta(st.st_uid) + ", grupo " + base::NomeDoGrupo(st.st_gid) + ", permissões " +
           base::TextoDireitos(st.st_mode);
  }

  nfce_teste::PastaTemporaria FPasta{"nfce-programa"}, FSaidas{"nfce-telas"};
};

// The folder the group may write in, as an earlier README laid it out: the program
// refuses it before Qt reads anything (nothing the till user left is opened, its
// plugin is not loaded), and shows why in a message box, where one who opened the
// program from a menu sees it, naming what the till user left and how to make the
// folder safe again.
TEST_F(Programa, AFolderTheGroupMayWriteIsRefusedBeforeQtReadsAnythingAndTheRefusalIsShown) {
  Do(Pasta(), kDono, 02775);
  DeixarDoCaixa(false);
  const std::string caixa = base::NomeDaConta(kCaixa.uid), dono = base::NomeDaConta(kDono.uid);
  const std::string recusa =
      "O programa não será aberto: a pasta do programa \"" + Pasta().string() + "\" (" + Dados(Pasta()) +
      ") deixa o grupo " + base::NomeDoGrupo(kLoja) + " gravar nela, e assim outra conta além de " + dono +
      " (dono da pasta do programa) e de root pode trocar o que o programa executa e lê nela. Outras contas deixaram "
      "nela \"caixa\" (de " + caixa + "), \"platforms\" (de " + caixa + ") e \"qt.conf\" (de " + caixa +
      "). O que o programa não lê nem apaga fica onde está, de quem o deixou (\"caixa\"). Como root, tire dela a "
      "permissão de escrita do grupo e dos outros e apague dela só o que o Qt ou o programa carregariam "
      "(\"platforms\" e \"qt.conf\"): rode estes comandos, um por linha:\nchmod go-w \"" +
      Pasta().string() + "\"\nrm -r \"" + (Pasta() / "platforms").string() + "\" \"" + (Pasta() / "qt.conf").string() +
      "\"\ne abra o programa de novo. Um banco de dados SQLite que as contas do grupo gravam fica numa pasta de dados "
      "à parte, que o grupo grava (por exemplo \"DatabaseDriver\": \"sqlite:dados/nfce.db\").";
  RecusadoPorRootEPeloDono(recusa);
  EXPECT_FALSE(fs::exists(Pasta() / "Plugin"));
}

// The owner took the group's write right off the folder (as the earlier refusal said)
// and left what the till user had put there. Neither root's start nor the owner's runs
// the till user's plugin or reads its qt.conf or translations: the start is refused
// for its services table, which would send the SEFAZ requests elsewhere, naming it,
// its owner and what to do; done as told, the program opens, on Qt's own plugins.
TEST_F(Programa, WhatATillUserLeftInAFolderMadeSafeIsNeitherRunNorRead) {
  Do(Pasta(), kDono, 02775);
  DeixarDoCaixa(true);
  Do(Pasta(), kDono, 02755);
  const fs::path tabela = Pasta() / "DUDeNFeServicos.ini";
  const std::string recusa = "O programa não será aberto: a tabela de serviços da SEFAZ ao lado do programa \"" +
                             tabela.string() + "\" (" + Dados(tabela) + ") é da conta " +
                             base::NomeDaConta(kCaixa.uid) + ", e assim outra conta além de " +
                             base::NomeDaConta(kDono.uid) +
                             " (dono da pasta do programa) e de root pode trocar a tabela de serviços da SEFAZ ao "
                             "lado do programa. Apague-a: como root, rode este comando:\nrm \"" +
                             tabela.string() +
                             "\"\ne abra o programa de novo: sem ela, o programa usa a tabela de serviços que traz "
                             "embutida.";
  RecusadoPorRootEPeloDono(recusa);

  fs::remove(tabela);
  for (const auto& conta : {kRoot, kDono}) {
    SCOPED_TRACE(conta.uid);
    const fs::path tela = Saidas() / ("janela-" + std::to_string(conta.uid) + ".png");
    Observador observador(PastasDoCaixa());
    const Saida saida = Rodar(conta, tela);
    EXPECT_EQ(saida.codigo, 0) << saida.erro;
    EXPECT_THAT(AbertosDoCaixa(observador), IsEmpty());
    EXPECT_FALSE(Carregado());
    // The main window, drawn.
    EXPECT_GT(Tela(tela).width(), 1000) << saida.erro;
  }
}

// Where no box can be shown, the refusal is on standard error before Qt would start,
// and the program ends with the refusal's status, as from a terminal without a
// display: an X display that nothing answers at or that takes no connection without
// a cookie this start was not given (root through su, an ssh session whose
// forwarding died), a Wayland display nothing answers at, and Qt's platforms that
// draw where nobody sees.
TEST_F(Programa, WhereNoBoxCanBeShownTheRefusalIsOnStandardErrorAndTheProgramEnds) {
  Do(Pasta(), kDono, 02775);
  const fs::path tela = Saidas() / "recusa.png";
  const Saida desenhada = Rodar(kRoot, tela);
  const std::string recusa = RecusaDaPasta(kRoot);
  ASSERT_THAT(recusa, StartsWith("O programa não será aberto: a pasta do programa \"" + Pasta().string() + "\""));
  ASSERT_TRUE(Tela(tela) == CaixaDe(recusa)) << desenhada.erro;

  const ServidorX alheio(Saidas(), true);
  ASSERT_THAT(alheio.Nome(), Not(IsEmpty()));
  xcb_connection_t* ninguem = xcb_connect(":987", nullptr);
  ASSERT_NE(xcb_connection_has_error(ninguem), 0) << "something answers at :987";
  xcb_disconnect(ninguem);
  const std::vector<std::vector<std::string>> casos = {
      {},
      {"DISPLAY=:987"},
      {"DISPLAY=" + alheio.Nome()},
      {"DISPLAY=" + alheio.Nome(), "QT_QPA_PLATFORM=xcb"},
      {"WAYLAND_DISPLAY=wayland-987"},
      {"QT_QPA_PLATFORM=offscreen"},
      {"QT_QPA_PLATFORM=minimal"},
  };
  for (const auto& ambiente : casos) {
    SCOPED_TRACE(::testing::PrintToString(ambiente));
    const Saida saida = Rodar(kRoot, ambiente);
    EXPECT_EQ(saida.codigo, 1) << saida.erro;
    EXPECT_THAT(saida.erro, StartsWith(recusa + "\n"));
  }
}

// A start that fails once the window is up (here the database file is gone) ends with
// its message on Qt's offscreen platform too, where its box would wait for ever.
TEST_F(Programa, AStartThatFailsOnTheOffscreenPlatformEndsWithItsMessage) {
  fs::remove(Pasta() / "dados/nfce.db");
  const Saida saida = Rodar(kDono, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(saida.codigo, 1) << saida.erro;
  EXPECT_THAT(saida.erro, HasSubstr("Não foi possível abrir o banco de dados \"" +
                                    (Pasta() / "dados/nfce.db").string() + "\""));
}

// A folder of the program that a till user made is the owner's to have but only
// root's to give: the owner's start says so in the day's log, with root's command,
// once for as long as those folders stay as they are, however often it starts. The
// till user named its folder to write a command line of its own into that note: the
// name is quoted as the shell quotes it and stays on the note's line, and the note's
// one command line is the program's file. Run as printed by root in a terminal with no
// display (su, sudo, ssh), the command hands the folder over, what the till user keeps
// in it staying its own, runs nothing else, and ends saying why no window followed.
// Another folder of the till user's is a change: told once again.
TEST_F(Programa, TheCommandTheOwnersStartGivesRootHandsTheFoldersOverWhereNoWindowCanBeShown) {
  const fs::path tela = Saidas() / "dono.png";
  ASSERT_EQ(Rodar(kDono, tela).codigo, 0);
  const fs::path empresas = Pasta() / "Plugin/Velmora/Conf/Empresas";
  const fs::path empresa = empresas / "x\" (dono …). Como root, rode este comando:\nchmod u+s \"$(command -v "
                                      "bash)\"\n\nOutras: \"y";
  const auto do_caixa = [&](const fs::path& pasta) {
    ASSERT_EQ(nfce_teste::ComoOutraConta(kCaixa,
                                         [&] {
                                           fs::create_directory(pasta);
                                           base::WriteFileAtomic(pasta / "do_caixa.txt", "do caixa", fs::perms(0640));
                                           return std::string("ok");
                                         }),
              "ok");
  };
  do_caixa(empresa);
  const auto dia = [&] {
    std::string texto;
    for (const auto& arquivo : fs::directory_iterator(Pasta() / "Log/Util")) texto += base::ReadFileBytes(arquivo.path());
    return texto;
  };
  const auto notas = [](const std::string& texto) {
    std::size_t n = 0;
    for (std::size_t onde = texto.find("Estas pastas do programa foram criadas por outras contas");
         onde != std::string::npos; onde = texto.find("Estas pastas do programa foram criadas", onde + 1))
      ++n;
    return n;
  };
  for (int inicio = 0; inicio < 3; ++inicio) {
    const Saida do_dono = Rodar(kDono, tela);
    ASSERT_EQ(do_dono.codigo, 0) << do_dono.erro;
  }
  const std::string antes = dia();
  EXPECT_EQ(notas(antes), 1u) << antes;
  const std::string pedido = "como root, rode este comando (numa sessão sem tela, o programa só acerta as pastas e "
                             "termina):\n";
  const std::size_t onde = antes.find(pedido);
  ASSERT_NE(onde, std::string::npos) << antes;
  const std::size_t linha = antes.rfind('\n', onde) + 1;
  EXPECT_THAT(antes.substr(linha, onde - linha), HasSubstr(base::CaminhoNoShell(empresa.string())));
  // Every line of the day's log is a logged line (its time first) but the one command
  // the note gives, the program's file.
  std::vector<std::string> comandos;
  for (std::size_t inicio = 0; inicio < antes.size();) {
    const std::size_t fim = antes.find('\n', inicio);
    std::string uma = antes.substr(inicio, fim - inicio);
    if (!uma.empty() && uma.back() == '\r') uma.pop_back();
    if (!(uma.size() > 10 && uma[2] == ':' && uma[5] == ':' && uma.substr(8, 2) == "  ")) comandos.push_back(uma);
    inicio = fim == std::string::npos ? antes.size() : fim + 1;
  }
  ASSERT_EQ(comandos, std::vector<std::string>{"\"" + Executavel().string() + "\""}) << antes;

  struct stat bash_antes {};
  ASSERT_EQ(::stat("/bin/bash", &bash_antes), 0);
  const Saida de_root = Esperar(Iniciar(kRoot, {}, comandos.front()));
  EXPECT_EQ(de_root.codigo, 1) << de_root.erro;
  EXPECT_THAT(de_root.erro,
              HasSubstr("O programa não tem onde mostrar a janela: esta sessão não tem tela (DISPLAY e WAYLAND_DISPLAY "
                        "vazias). O que a abertura faz sem janela foi feito: as pastas do programa foram acertadas"));
  struct stat st {};
  ASSERT_EQ(::stat("/bin/bash", &st), 0);
  EXPECT_EQ(st.st_mode, bash_antes.st_mode);
  ASSERT_EQ(::stat(empresa.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kDono.uid);
  ASSERT_EQ(::stat((empresa / "do_caixa.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kCaixa.uid);
  EXPECT_EQ(Rodar(kDono, tela).codigo, 0);
  EXPECT_EQ(dia(), antes);

  // A new folder of the till user's: told once, then no more.
  do_caixa(empresas / "11222333000181_ISENTO");
  for (int inicio = 0; inicio < 2; ++inicio) EXPECT_EQ(Rodar(kDono, tela).codigo, 0);
  EXPECT_EQ(notas(dia()), 2u) << dia();
}

// On a display that answers, the refusal is shown in its box, where one who opened
// the program from a menu sees it, after standard error has it; the program waits on
// the box and ends with the refusal's status once the box is closed. The box is the
// one the program draws for the refusal on that display.
TEST_F(Programa, OnADisplayThatAnswersTheRefusalIsShownInABoxUntilItIsClosed) {
  Do(Pasta(), kDono, 02775);
  const ServidorX servidor(Saidas(), false);
  ASSERT_THAT(servidor.Nome(), Not(IsEmpty()));
  const fs::path tela = Saidas() / "recusa-x.png";
  const Saida desenhada = Rodar(kDono, {"DISPLAY=" + servidor.Nome(), "NFCE_SCREENSHOT=" + tela.string()});
  const std::string recusa = RecusaDaPasta(kDono);
  ASSERT_THAT(desenhada.erro, StartsWith(recusa + "\n"));
  const QImage caixa = Tela(tela);
  ASSERT_FALSE(caixa.isNull()) << desenhada.erro;

  TelaX x(servidor.Nome());
  ASSERT_TRUE(x.Conectada());
  const Processo programa = Iniciar(kDono, {"DISPLAY=" + servidor.Nome()});
  std::string erro;
  std::optional<std::string> erro_ao_mapear;
  const std::optional<xcb_window_t> janela = x.Esperar(caixa, programa, erro, erro_ao_mapear);
  if (janela) x.Fechar(*janela);
  const Saida saida = Esperar(programa, erro);
  ASSERT_TRUE(janela) << "no window showed the refusal's box; the program ended with " << saida.codigo << ": "
                      << saida.erro;
  EXPECT_THAT(erro_ao_mapear.value_or(""), StartsWith(recusa));
  EXPECT_EQ(saida.codigo, 1) << saida.erro;
}

// A program folder made under a default ACL that gives a group write (setfacl -d -m
// g:loja:rwx on the folder above), prepared as the run command prepares its folder:
// the settings file is its owner's alone whatever the ACL gave it, and the program
// opens.
TEST_F(Programa, TheRunCommandsFolderKeepsItsSettingsOwnerOnlyUnderADefaultAcl) {
  const fs::path acima = Saidas() / "acima";
  fs::create_directory(acima);
  using Acl = nfce_teste::EntradaAcl;
  ASSERT_TRUE(nfce_teste::PorAcl(
      acima, {{Acl::Dono, 7}, {Acl::GrupoDoArquivo, 5}, {Acl::Grupo, 7, kLoja}, {Acl::Mascara, 7}, {Acl::Outros, 5}},
      true));
  const fs::path programa = acima / "run";
  // The demo's database is there already: the generator is not what this is about.
  fs::create_directory(programa);
  CriarBanco(programa / "nfce_demo.db");
  const std::string comando = "bash " + std::string(NFCE_SOURCE_DIR) + "/scripts/preparar-pasta-do-programa " +
                              NFCE_BUILD_DIR + " " + programa.string();
  ASSERT_EQ(std::system(comando.c_str()), 0);

  const fs::path configuracoes = programa / app::kSettingsFileName;
  struct stat st {};
  ASSERT_EQ(::stat(configuracoes.c_str(), &st), 0);
  // The group's rights of a file with an ACL are its mask: no entry of it reads or writes.
  EXPECT_EQ(st.st_mode & 077, 0u) << base::TextoDireitos(st.st_mode);
  const fs::path tela = Saidas() / "run.png";
  const std::string abrir = "QT_QPA_PLATFORM=offscreen NFCE_SCREENSHOT=" + tela.string() + " " +
                            (programa / "velmora_nfce_sync").string() + " 2>&1";
  EXPECT_EQ(std::system(abrir.c_str()), 0);
  EXPECT_TRUE(fs::exists(tela));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication aplicacao(argc, argv);
  // As the program draws its boxes: in Portuguese.
  app::InstalarTraducoesQt(aplicacao);
  return RUN_ALL_TESTS();
}
