#pragma once
// Every dialog the main window opens goes through this interface, so the window's
// tests answer them without a screen. Texts are given exactly as the window builds
// them; "\r\n" marks a line break.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace app {

class IOstrelDialogos {
 public:
  virtual ~IOstrelDialogos() = default;
  // A confirmation box with Yes and No; true only for Yes.
  virtual bool Confirmar(const std::string& texto) = 0;
  // A warning box with Yes and No; true only for Yes.
  virtual bool ConfirmarAviso(const std::string& texto) = 0;
  // A plain message box with OK.
  virtual void Informar(const std::string& texto) = 0;
  // The error box of a failed task.
  virtual void Erro(const std::string& texto) = 0;
  // The folder picker, opened on `inicial`; nothing when cancelled.
  virtual std::optional<std::filesystem::path> EscolherPasta(const std::filesystem::path& inicial) = 0;
  // The certificate file picker (.pfx, .p12); nothing when cancelled.
  virtual std::optional<std::filesystem::path> EscolherCertificado() = 0;
};

// The Qt dialogs, opened over `parent`.
std::shared_ptr<IOstrelDialogos> NewOstrelDialogosQt(QWidget* parent);

// The dialogs of `dialogos`, opened on the thread of `janela` whichever thread asks
// for them: a task running on its own thread asks through these and waits for the
// answer.
std::shared_ptr<IOstrelDialogos> NewOstrelDialogosNaJanela(QObject* janela, std::shared_ptr<IOstrelDialogos> dialogos);

// The file filter of the certificate picker.
inline constexpr const char* kFiltroCertificado = "Certificado digital (*.pfx *.p12)";

}  // namespace app
