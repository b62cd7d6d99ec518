#pragma once
// Qt's own texts (the buttons of message boxes, the folder and file pickers) in
// Portuguese, as the rest of the window speaks.
class QCoreApplication;

namespace app {

// Installs Qt's Brazilian Portuguese translations (Debian's qt6-translations-l10n),
// from Qt's translations folder, into the application, which keeps them for its life. Returns false, changing
// nothing, when they are not installed: Qt's texts then stay in English.
bool InstalarTraducoesQt(QCoreApplication& aplicacao);

}  // namespace app
