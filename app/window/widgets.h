#pragma once
// Small builders for the main window's controls, so each tab reads as a list of
// its fields, and the conversions between the controls and the task inputs.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <initializer_list>

#include "app/core/modelo.h"
#include "app/window/campo_data.h"
#include "base/datetime.h"
#include "base/text.h"

namespace app {

// Wide enough for a 44-digit access key.
inline constexpr int kLarguraChave = 480;

template <typename W>
W* Nomeado(W* widget, const char* nome) {
  widget->setObjectName(QString::fromUtf8(nome));
  return widget;
}

// A date field under the caption `rotulo`, which names it when its text is refused.
inline TOstrelCampoData* NovaData(const char* nome, const char* rotulo) {
  auto* e = Nomeado(new TOstrelCampoData(rotulo), nome);
  e->setFixedWidth(160);
  return e;
}

inline QPushButton* NovoBotao(const char* nome, const char* texto, const char* dica) {
  auto* b = Nomeado(new QPushButton(QString::fromUtf8(texto)), nome);
  b->setToolTip(QString::fromUtf8(dica));
  return b;
}

inline QPlainTextEdit* NovoMemo(const char* nome) {
  auto* m = Nomeado(new QPlainTextEdit, nome);
  m->setLineWrapMode(QPlainTextEdit::NoWrap);
  m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return m;
}

// A text edit; `maximo` 0 leaves the length free.
inline QLineEdit* NovoTexto(const char* nome, const char* texto, int maximo, int largura = 200) {
  auto* e = Nomeado(new QLineEdit(QString::fromUtf8(texto)), nome);
  if (maximo > 0) e->setMaxLength(maximo);
  e->setFixedWidth(maximo == 44 ? kLarguraChave : largura);
  return e;
}

// An edit that takes digits only.
inline QLineEdit* NovoNumero(const char* nome, const char* texto, int maximo = 0) {
  auto* e = NovoTexto(nome, texto, maximo, maximo == 4 ? 80 : 130);
  e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  return e;
}

inline QCheckBox* NovaCaixa(const char* nome, const char* texto) {
  auto* c = Nomeado(new QCheckBox(QString::fromUtf8(texto)), nome);
  c->setChecked(true);
  return c;
}

// The environment box: "Homologação" (selected) and "Produção".
inline QComboBox* NovoAmbiente(const char* nome) {
  auto* c = Nomeado(new QComboBox, nome);
  c->addItems({QStringLiteral("Homologação"), QStringLiteral("Produção")});
  c->setCurrentIndex(0);
  c->setFixedWidth(170);
  return c;
}

// A caption over its input.
inline QWidget* Campo(const char* rotulo, QWidget* entrada, int largura = 0) {
  auto* campo = new QWidget;
  auto* coluna = new QVBoxLayout(campo);
  coluna->setContentsMargins(0, 0, 0, 0);
  coluna->setSpacing(2);
  auto* label = new QLabel(QString::fromUtf8(rotulo));
  label->setBuddy(entrada);
  coluna->addWidget(label);
  coluna->addWidget(entrada);
  if (largura > 0) entrada->setFixedWidth(largura);
  return campo;
}

// A date field under its own caption.
inline QWidget* Campo(TOstrelCampoData* data) { return Campo(data->Rotulo().c_str(), data); }

// One row of fields, then, on the right, the row's buttons and check boxes lined
// up with the inputs.
inline QHBoxLayout* Linha(std::initializer_list<QWidget*> campos, std::initializer_list<QWidget*> acoes) {
  auto* linha = new QHBoxLayout;
  linha->setSpacing(12);
  for (QWidget* c : campos) linha->addWidget(c, 0, Qt::AlignBottom);
  linha->addStretch(1);
  for (QWidget* a : acoes) linha->addWidget(a, 0, Qt::AlignBottom);
  return linha;
}

inline QVBoxLayout* NovaColuna(QWidget* aba) {
  auto* coluna = new QVBoxLayout(aba);
  coluna->setContentsMargins(8, 8, 8, 8);
  coluna->setSpacing(6);
  return coluna;
}

// The date shown in the field; a text that is no date is refused, naming the field.
inline base::TDateTime LerData(const TOstrelCampoData* e) { return e->Data(); }

inline void DefinirData(TOstrelCampoData* e, base::TDateTime valor) {
  const auto p = base::DecodeDateTime(valor);
  e->setDate(QDate(p.year, p.month, p.day));
}

// Item 1 ("Produção") is production; anything else homologation.
inline TNFCeAmbiente AmbienteDe(const QComboBox* c) {
  return c->currentIndex() == 1 ? TNFCeAmbiente::taProducao : TNFCeAmbiente::taHomologacao;
}

inline std::string Texto(const QLineEdit* e) { return e->text().toStdString(); }
inline std::string Texto(const QComboBox* c) { return c->currentText().toStdString(); }
// A text that is not an integer gives 0.
inline int Inteiro(const QLineEdit* e) { return base::StrToIntDef(Texto(e), 0); }

}  // namespace app
