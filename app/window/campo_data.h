#pragma once
// The date field of the task tabs: dd/mm/yyyy typed over a fixed mask, stepped with
// the arrow keys or chosen in a calendar. It holds exactly the text it shows: no
// part is bent to fit the others while they are typed (a day 31 typed before its
// month stays 31 whatever month is shown), so a task never runs on a date nobody
// typed. A text that is no date stays on screen, drawn in red, and the task that
// reads it refuses to start, naming the field.
#include <QDate>
#include <QLineEdit>
#include <string>

#include "base/datetime.h"

class QCalendarWidget;

namespace app {

class TOstrelCampoData : public QLineEdit {
 public:
  // `rotulo` is the caption shown over the field, the name a refusal gives it.
  explicit TOstrelCampoData(std::string rotulo, QWidget* parent = nullptr);

  const std::string& Rotulo() const { return FRotulo; }
  void setDate(const QDate& data);
  // The date shown; an invalid QDate when the text is not a whole, existing date.
  QDate date() const;
  // The date shown; a text that is no date raises "Data inválida em "<rotulo>": <text>.".
  base::TDateTime Data() const;

  // The calendar, opened on the date shown (on today's when the text is no date);
  // a date chosen in it is shown in the field. Also opened by Alt+Down and F4.
  void AbrirCalendario();
  QCalendarWidget* Calendario() const { return FCalendario; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Up and Down step the part under the cursor (day, month or year) of a date
  // shown; a text that is no date is left for the user to mend.
  void Passo(int passos);
  // A separator typed after the first digit of the day or the month: that digit
  // alone was meant, as "3/10" for the 3rd of October.
  bool CompletarParte();
  void Marcar();

  std::string FRotulo;
  QCalendarWidget* FCalendario = nullptr;  // made on first opening
};

}  // namespace app
