// varnock-config: sets the game's music and sound-effect volumes.
#include <QApplication>

#include "config_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QGuiApplication::setDesktopFileName(QStringLiteral("varnock-config"));
  ConfigWindow window;
  QObject::connect(&window, &ConfigWindow::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  window.show();
  app.exec();
  return 0;
}
