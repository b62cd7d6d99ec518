/*
 * Implements IOstrelDialogos in two ways. One opens the Qt message boxes and file pickers over a
 * parent widget. The other forwards every call to a wrapped implementation through NaJanela, with
 * FJanela as the target object. The main window stacks them: the Qt dialogs wrapped by the
 * forwarding one. Texts come in with "\r\n" line breaks and are normalised before they are shown.
 */
#include "app/window/dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QString>

#include "app/window/na_janela.h"

namespace app {
namespace {

QString Texto(const std::string& texto) {
  QString q = QString::fromStdString(texto);
  // Qt message boxes break lines on '\n'; the window's "\r\n" is turned into '\n' so no stray '\r'
  // reaches the box.
  q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

std::optional<std::filesystem::path> Caminho(const QString& escolhido) {
  // QFileDialog returns an empty string when the user cancels, and that is mapped to nullopt.
  if (escolhido.isEmpty()) return std::nullopt;
  return std::filesystem::path(escolhido.toStdString());
}

class TOstrelDialogosQt final : public IOstrelDialogos {
 public:
  explicit TOstrelDialogosQt(QWidget* parent) : FParent(parent) {}

  bool Confirmar(const std::string& texto) override {
    // Yes is the default button, so Enter confirms; any other answer, closing the box included,
    // gives false.
    return QMessageBox::question(FParent, QStringLiteral("Confirmação"), Texto(texto),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
  }
  bool ConfirmarAviso(const std::string& texto) override {
    return QMessageBox::warning(FParent, QStringLiteral("Aviso"), Texto(texto), QMessageBox::Yes | QMessageBox::No,
                                QMessageBox::Yes) == QMessageBox::Yes;
  }
  void Informar(const std::string& texto) override {
    QMessageBox::information(FParent, Titulo(), Texto(texto));
  }
  void Erro(const std::string& texto) override { QMessageBox::critical(FParent, Titulo(), Texto(texto)); }

  std::optional<std::filesystem::path> EscolherPasta(const std::filesystem::path& inicial) override {
    return Caminho(QFileDialog::getExistingDirectory(FParent, QString(), QString::fromStdString(inicial.string())));
  }
  std::optional<std::filesystem::path> EscolherCertificado() override {
    return Caminho(QFileDialog::getOpenFileName(FParent, QString(), QString(), QString::fromUtf8(kFiltroCertificado)));
  }

 private:
  // When the parent is gone the QPointer reads null, and the box gets an empty title.
  QString Titulo() const { return FParent ? FParent->windowTitle() : QString(); }

  // QPointer clears itself when the parent widget is deleted, and the dialogs then open without a
  // parent.
  QPointer<QWidget> FParent;
};

class TOstrelDialogosNaJanela final : public IOstrelDialogos {
 public:
  TOstrelDialogosNaJanela(QObject* janela, std::shared_ptr<IOstrelDialogos> dialogos)
      : FJanela(janela), FDialogos(std::move(dialogos)) {}

  bool Confirmar(const std::string& texto) override {
    return NaJanela(FJanela, [&] { return FDialogos->Confirmar(texto); });
  }
  bool ConfirmarAviso(const std::string& texto) override {
    return NaJanela(FJanela, [&] { return FDialogos->ConfirmarAviso(texto); });
  }
  void Informar(const std::string& texto) override {
    NaJanela(FJanela, [&] { FDialogos->Informar(texto); });
  }
  void Erro(const std::string& texto) override {
    NaJanela(FJanela, [&] { FDialogos->Erro(texto); });
  }
  std::optional<std::filesystem::path> EscolherPasta(const std::filesystem::path& inicial) override {
    return NaJanela(FJanela, [&] { return FDialogos->EscolherPasta(inicial); });
  }
  std::optional<std::filesystem::path> EscolherCertificado() override {
    return NaJanela(FJanela, [&] { return FDialogos->EscolherCertificado(); });
  }

 private:
  // The window object that NaJanela targets; it is not owned here, and must outlive this wrapper's
  // calls.
  QObject* FJanela;
  // Shared with whoever created it; every call is forwarded to it unchanged, on FJanela's thread.
  std::shared_ptr<IOstrelDialogos> FDialogos;
};

}  // namespace

// The returned wrapper holds the wrapped dialogs alive for as long as it lives.
std::shared_ptr<IOstrelDialogos> NewOstrelDialogosNaJanela(QObject* janela, std::shared_ptr<IOstrelDialogos> dialogos) {
  return std::make_shared<TOstrelDialogosNaJanela>(janela, std::move(dialogos));
}

std::shared_ptr<IOstrelDialogos> NewOstrelDialogosQt(QWidget* parent) {
  return std::make_shared<TOstrelDialogosQt>(parent);
}

}  // namespace app
