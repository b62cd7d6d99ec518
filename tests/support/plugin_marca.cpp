// A library that Qt takes for a platform plugin under every name it looks one up by,
// and that marks its loading beside itself (marca.cpp): what another account's
// plugin, in a folder Qt takes plugins from, would run with the rights of whoever
// started the program. It makes no platform, so a program that loads it ends there.
#include <QObject>
#include <QtPlugin>

class PluginMarca : public QObject {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface.5.3" FILE "plugin_marca.json")
};

#include "plugin_marca.moc"
