/*
 * Parses the masked "dd/MM/yyyy" text by fixed offsets into a QDate, and recolours the field red,
 * with a tooltip, whenever that parse fails. Keys reach QLineEdit only after this class has had
 * its say. F4 and Alt+Down open a popup calendar, built on first use. Up and Down step the part
 * under the cursor. A separator typed after a lone digit pads that digit with a zero. Data() runs
 * the same parse, returning a TDateTime or raising with the field's caption.
 */
#include "app/window/campo_data.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QPalette>
#include <QStyle>

#include "base/exceptions.h"
#include "base/format.h"

namespace app {
namespace {

// Offsets in "dd/MM/yyyy": the day sits at 0–1, the month at 3–4 and the year at 6–9. Passo and
// CompletarParte use these to tell which part the cursor is in.
constexpr int kInicioMes = 3;
constexpr int kInicioAno = 6;

// The digits of `texto` from `inicio`, `tamanho` of them, or -1 when one is missing.
int Parte(const QString& texto, int inicio, int tamanho) {
  int valor = 0;
  for (int i = inicio; i < inicio + tamanho; ++i) {
    // Under the mask a blank part shows as '_', which is not a digit. So "3_/10/2024" read at
    // offset 0 for 2 digits gives -1.
    if (i >= texto.size() || !texto[i].isDigit()) return -1;
    valor = valor * 10 + texto[i].digitValue();
  }
  return valor;
}

}  // namespace

TOstrelCampoData::TOstrelCampoData(std::string rotulo, QWidget* parent) : QLineEdit(parent), FRotulo(std::move(rotulo)) {
  // Every digit required, typed over the one before it: the text keeps its shape,
  // and a part left blank shows as "_".
  setInputMask(QStringLiteral("99/99/9999;_"));
  QAction* calendario = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
  calendario->setToolTip(QStringLiteral("Calendário"));
  QObject::connect(calendario, &QAction::triggered, this, [this] { AbrirCalendario(); });
  // Every text change re-marks the field, those made by setDate included, so the red state always
  // matches the text shown.
  QObject::connect(this, &QLineEdit::textChanged, this, [this] { Marcar(); });
}

// Uses the same layout the mask and the parse offsets expect. An invalid QDate formats as an empty
// string, which leaves the mask blank.
void TOstrelCampoData::setDate(const QDate& data) { setText(data.toString(QStringLiteral("dd/MM/yyyy"))); }

QDate TOstrelCampoData::date() const {
  // displayText keeps the '_' blanks in place, so each part stays at its fixed offset for Parte.
  const QString texto = displayText();
  const int dia = Parte(texto, 0, 2), mes = Parte(texto, kInicioMes, 2), ano = Parte(texto, kInicioAno, 4);
  if (dia < 0 || mes < 0 || ano < 0) return {};
  return QDate(ano, mes, dia);  // invalid when that day does not exist
}

base::TDateTime TOstrelCampoData::Data() const {
  const QDate d = date();
  if (!d.isValid())
    throw base::Exception(base::Format("Data inválida em \"%s\": %s.", {FRotulo, displayText().toStdString()}));
  return base::EncodeDate(d.year(), d.month(), d.day());
}

void TOstrelCampoData::AbrirCalendario() {
  if (!FCalendario) {
    // The calendar is a child of the field, so it is destroyed with it. Qt::Popup makes it a
    // top-level popup that closes on a click outside.
    FCalendario = new QCalendarWidget(this);
    FCalendario->setWindowFlags(Qt::Popup);
    FCalendario->setGridVisible(true);
    QObject::connect(FCalendario, &QCalendarWidget::clicked, this, [this](QDate escolhida) {
      setDate(escolhida);
      FCalendario->hide();
      setFocus(Qt::PopupFocusReason);
    });
    // Enter or a double click in the calendar goes through the same clicked handler, so choosing
    // by keyboard also fills the field.
    QObject::connect(FCalendario, &QCalendarWidget::activated, FCalendario, &QCalendarWidget::clicked);
  }
  const QDate atual = date();
  FCalendario->setSelectedDate(atual.isValid() ? atual : QDate::currentDate());
  FCalendario->adjustSize();
  // A popup is top-level, so the field's bottom-left corner is mapped to global coordinates to
  // place it just below the field.
  FCalendario->move(mapToGlobal(QPoint(0, height())));
  FCalendario->show();
  FCalendario->setFocus(Qt::PopupFocusReason);
}

void TOstrelCampoData::keyPressEvent(QKeyEvent* event) {
  const bool alt = event->modifiers() & Qt::AltModifier;
  // Checked before the plain arrows, so Alt+Down opens the calendar and never steps the date.
  if (event->key() == Qt::Key_F4 || (alt && event->key() == Qt::Key_Down)) {
    AbrirCalendario();
    return;
  }
  if (!alt && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    Passo(event->key() == Qt::Key_Up ? 1 : -1);
    return;
  }
  // The separator is swallowed only when CompletarParte padded a digit; otherwise QLineEdit
  // handles the key as usual.
  if ((event->text() == QStringLiteral("/") || event->text() == QStringLiteral(".") ||
       event->text() == QStringLiteral("-")) &&
      CompletarParte())
    return;
  QLineEdit::keyPressEvent(event);
}

void TOstrelCampoData::Passo(int passos) {
  const QDate atual = date();
  if (!atual.isValid()) return;
  const int posicao = cursorPosition();
  // QDate arithmetic moves the other parts along. A day step +1 on 31/01/2024 gives 01/02/2024,
  // and a month step +1 on the same date gives 29/02/2024, because addMonths clamps to the month's
  // last day.
  if (posicao < kInicioMes)
    setDate(atual.addDays(passos));
  else if (posicao < kInicioAno)
    setDate(atual.addMonths(passos));
  else
    setDate(atual.addYears(passos));
  // setText moves the cursor, so it is put back; repeated presses then keep stepping the same
  // part.
  setCursorPosition(posicao);
}

bool TOstrelCampoData::CompletarParte() {
  const int posicao = cursorPosition();
  // Acts only right after the first digit of the day (cursor 1) or of the month (cursor 4), with
  // nothing selected.
  if (hasSelectedText() || (posicao != 1 && posicao != kInicioMes + 1)) return false;
  QString texto = displayText();
  const int inicio = posicao - 1;
  if (!texto[inicio].isDigit()) return false;
  // Example: "03/1_/2024" with the cursor at 4 becomes "03/01/2024", and the cursor jumps to 6,
  // the start of the year.
  texto[inicio + 1] = texto[inicio];
  texto[inicio] = u'0';
  setText(texto);
  setCursorPosition(inicio + 3);
  return true;
}

void TOstrelCampoData::Marcar() {
  const bool valida = date().isValid();
  QPalette cores = palette();
  // A default-constructed QPalette gives the application's normal text colour, so a mended date
  // loses the red.
  cores.setColor(QPalette::Text, valida ? QPalette().color(QPalette::Text) : QColor(Qt::red));
  setPalette(cores);
  setToolTip(valida ? QString() : QStringLiteral("Data inválida"));
}

}  // namespace app
