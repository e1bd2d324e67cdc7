// varnock-config: sets the game's music and sound-effect volumes.
#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "catalogue_translator.h"
#include "config/language.h"
#include "config/messages.h"
#include "config_window.h"

namespace {

// While Qt looks for a display, its platform messages are held back: with
// none to be had, Qt ends the program with a page of advice about plugins;
// the user gets one line saying what is wrong, and a failing exit status.
void StartupMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "varnock-config: %s\n",
                 Translate(Text("ウィンドウを開けません。ディスプレイに接続できませんでした"
                                "（DISPLAY か WAYLAND_DISPLAY は設定されていますか？）")));
    _exit(1);
  }
  if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

int main(int argc, char** argv) {
  // A closed pipe on standard error fails the write instead of ending the tool.
  std::signal(SIGPIPE, SIG_IGN);
  if (!SelectLanguage(argc, argv, "varnock-config")) return 2;
  qInstallMessageHandler(StartupMessages);
  QApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  QGuiApplication::setDesktopFileName(QStringLiteral("varnock-config"));
  CatalogueTranslator translator;
  app.installTranslator(&translator);
  ConfigWindow window;
  QObject::connect(&window, &ConfigWindow::Ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  window.show();
  app.exec();
  return 0;
}
