// The volume tool's window, driven headless without the program's event loop.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "catalogue_translator.h"
#include "config/messages.h"
#include "config_window.h"

namespace {

// Exercises ConfigWindow headless through QtTest, with each case run inside a fresh temporary
// directory that init makes current, so the relative path setting.ini always refers to that
// directory. The file helpers read and write raw bytes, so assertions compare exact content, line
// endings included. Each case shows a window through Shown, drives the sliders, boxes and buttons
// through the handles in State(), then checks box text, thumb positions, stored volumes, the Ended
// signal and the bytes on disk. Rendering cases grab the window and locate the label text's dark
// pixels with DarkBox. kDefaultFile is exactly what OK writes for the defaults 10 and 50.
const QByteArray kDefaultFile = "[Settings]\r\nBGMVolume=10\r\nSEVolume=50\r\n";

// A marker string stands for an absent file, so a case can assert that nothing was created without
// confusing that with an empty file.
QByteArray FileBytes() {
  QFile file("setting.ini");
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll();
}

// QVERIFY and QCOMPARE return from this void helper on failure and record it, and the calling case
// carries on from there.
void PutFile(const QByteArray& bytes) {
  QFile file("setting.ini");
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Builds the CRLF-terminated content OK is expected to write; for example, Written(77, 51) gives
// the Settings header, then BGMVolume=77 and SEVolume=51, each line ending in \r\n.
QByteArray Written(int bgm, int se) {
  return "[Settings]\r\nBGMVolume=" + QByteArray::number(bgm) + "\r\nSEVolume=" + QByteArray::number(se) + "\r\n";
}

// Dark pixels of the window inside a rectangle, and their bounding box.
QRect DarkBox(const QImage& image, const QRect& area, int* count) {
  // The box starts null, and uniting it with each one-pixel rectangle grows it, so an area without
  // dark pixels yields a null QRect and a count of 0.
  QRect box;
  *count = 0;
  // QRect bounds are inclusive, so QRect(0, 0, 195, 45) scans x from 0 to 194 and y from 0 to 44.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      QColor c = image.pixelColor(x, y);
      // A pixel counts as dark only when all three channels are below 96, which excludes the grey
      // button background.
      if (c.red() < 96 && c.green() < 96 && c.blue() < 96) {
        ++*count;
        box |= QRect(x, y, 1, 1);
      }
    }
  }
  return box;
}

}  // namespace

// Every private slot is a test case; init and cleanup run around each one, and a slot ending in
// _data supplies rows that the same-named case fetches by column.
class ConfigToolTest : public QObject {
  Q_OBJECT

 private:
  // Deleted in cleanup only after the directory has been left, taking with it any setting.ini a
  // case wrote.
  std::unique_ptr<QTemporaryDir> dir_;
  // The working directory from before init, restored first thing in cleanup.
  QString previous_;

  // Returns null when the window is not exposed in time, so every caller checks QVERIFY(window)
  // before touching State(); the window is destroyed when the caller's pointer goes out of scope.
  static std::unique_ptr<ConfigWindow> Shown() {
    auto window = std::make_unique<ConfigWindow>();
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
    return window;
  }

 private slots:
  void init() {
    previous_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // From here on, the relative path setting.ini points inside the empty directory, so each case
    // starts without a file.
    QVERIFY(QDir::setCurrent(dir_->path()));
  }

  void cleanup() {
    QDir::setCurrent(previous_);
    dir_.reset();
    // Resets the language after cases that switch it, such as EnglishWordsFitTheLayout.
    SetLanguage("ja");
  }

  // Without a file, the window shows 10 and 50 and writes nothing until OK is clicked, which emits
  // Ended once and writes kDefaultFile.
  void FirstStartShowsDefaultsAndOkCreatesTheFile() {
    auto window = Shown();
    QVERIFY(window);
    const ConfigToolState& s = window->State();
    QCOMPARE(QString::fromStdString(s.settingsPath), QDir::currentPath() + "/setting.ini");
    QCOMPARE(s.bgmSlider->value(), 10);
    QCOMPARE(s.seSlider->value(), 50);
    QCOMPARE(s.bgmNumber->text(), QString("10"));
    QCOMPARE(s.seNumber->text(), QString("50"));
    QCOMPARE(FileBytes(), QByteArray("<missing>"));

    QSignalSpy ended(window.get(), &ConfigWindow::Ended);
    QTest::mouseClick(s.okButton, Qt::LeftButton);
    QCOMPARE(ended.count(), 1);
    QCOMPARE(FileBytes(), kDefaultFile);
  }

  // The sliders span 0 to 255, so the thumbs clamp (300 to 255, -7 to 0) while the boxes and the
  // written file keep the number as read, unless the slider is moved.
  void OutOfRangeValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("key");  // 0: no key, else pressed on the music slider
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("thumb");
    QTest::addColumn<QString>("effectShown");
    QTest::addColumn<int>("effectThumb");
    QTest::addColumn<QByteArray>("written");
    const QByteArray high = "[Settings]\r\nBGMVolume=300\r\nSEVolume=-7\r\n";
    QTest::newRow("300 untouched") << high << 0 << "300" << 255 << "-7" << 0 << Written(300, -7);
    // Key_Left from the clamped 255 puts the thumb at 254, and 254 then replaces 300 in both the
    // box and the file; the untouched -7 is written as read.
    QTest::newRow("300 moved left") << high << int(Qt::Key_Left) << "254" << 254 << "-7" << 0 << Written(254, -7);
    // A key at the end moves nothing, yet its notification takes the position.
    QTest::newRow("300 pushed right") << high << int(Qt::Key_Right) << "255" << 255 << "-7" << 0
                                      << Written(255, -7);
    // An LF-only file without an SEVolume key: the effect falls back to 50, and OK writes CRLF
    // lines with both keys.
    QTest::newRow("256 untouched") << QByteArray("[Settings]\nBGMVolume=256\n") << 0 << "256" << 255 << "50" << 50
                                   << Written(256, 50);
    // Beyond 32 bits a value reads as the nearer limit; left alone, it goes
    // back as the file had it, not as that limit.
    const QByteArray huge = "[Settings]\r\nBGMVolume=99999999999\r\nSEVolume=-5000000000\r\n";
    QTest::newRow("beyond 32 bits untouched") << huge << 0 << "99999999999" << 255 << "-5000000000" << 0
                                              << huge;
    // Only the moved value is replaced; SEVolume keeps its text -5000000000 in the rewritten file.
    QTest::newRow("beyond 32 bits moved left")
        << huge << int(Qt::Key_Left) << "254" << 254 << "-5000000000" << 0
        << QByteArray("[Settings]\r\nBGMVolume=254\r\nSEVolume=-5000000000\r\n");
    // The int limits themselves show and write unchanged, while the thumbs sit at 255 and 0.
    QTest::newRow("limit itself untouched")
        << QByteArray("[Settings]\r\nBGMVolume=2147483647\r\nSEVolume=-2147483648\r\n") << 0 << "2147483647"
        << 255 << "-2147483648" << 0 << Written(2147483647, -2147483648);
  }

  void OutOfRangeValues() {
    QFETCH(QByteArray, file);
    QFETCH(int, key);
    QFETCH(QString, shown);
    QFETCH(int, thumb);
    QFETCH(QString, effectShown);
    QFETCH(int, effectThumb);
    QFETCH(QByteArray, written);
    PutFile(file);
    auto window = Shown();
    QVERIFY(window);
    const ConfigToolState& s = window->State();
    // The effect values are checked before any key press, so they reflect the file alone.
    QCOMPARE(s.seNumber->text(), effectShown);
    QCOMPARE(s.seSlider->value(), effectThumb);
    // A key of 0 means no press; otherwise the int is cast back to Qt::Key and sent straight to
    // the music slider.
    if (key) QTest::keyClick(s.bgmSlider, Qt::Key(key));
    QCOMPARE(s.bgmNumber->text(), shown);
    QCOMPARE(s.bgmSlider->value(), thumb);
    QTest::mouseClick(s.okButton, Qt::LeftButton);
    QCOMPARE(FileBytes(), written);
  }

  // A value too long for its box shows its sign and leading digits, where a
  // short value starting the same way shows them too.
  void LongValueShowsItsStart() {
    // -98765432109 is wider than the 30-pixel box, which the width check proves before the pixels
    // are compared; the tooltip carries the full value.
    PutFile("[Settings]\r\nBGMVolume=-98765432109\r\nSEVolume=-98\r\n");
    auto window = Shown();
    QVERIFY(window);
    const ConfigToolState& s = window->State();
    QCOMPARE(s.bgmNumber->text(), QString("-98765432109"));
    QCOMPARE(s.bgmNumber->toolTip(), QString("-98765432109"));
    QVERIFY(QFontMetrics(s.bgmNumber->font()).horizontalAdvance(s.bgmNumber->text()) >
            s.bgmNumber->width());
    QImage longBox = s.bgmNumber->grab().toImage();
    QImage shortBox = s.seNumber->grab().toImage();
    QCOMPARE(longBox.size(), shortBox.size());
    const int prefix = QFontMetrics(s.bgmNumber->font()).horizontalAdvance("-9");
    // The leftmost 3 pixels plus the width of "-9" must match pixel for pixel between the two
    // same-sized boxes; since both values begin with -9, this holds only when the long text is
    // drawn from its start rather than scrolled to its end.
    QCOMPARE(longBox.copy(0, 0, 3 + prefix, longBox.height()),
             shortBox.copy(0, 0, 3 + prefix, shortBox.height()));
  }

  // 300 puts the thumb at 255, and a press and release without movement is still expected to store
  // 255 in both the box and bgmVolume, replacing 300.
  void EndOfTrackingTakesThePosition() {
    PutFile("[Settings]\r\nBGMVolume=300\r\nSEVolume=50\r\n");
    auto window = Shown();
    QVERIFY(window);
    const ConfigToolState& s = window->State();
    QSlider* slider = s.bgmSlider;
    // Press and release on the thumb, which stands at the right end.
    QPoint thumb(slider->width() - 6, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QVERIFY(slider->isSliderDown());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb);
    QCOMPARE(s.bgmNumber->text(), QString("255"));
    QCOMPARE(s.bgmVolume, 255);
  }

  void DraggingUpdatesBoxAndValue() {
    auto window = Shown();
    QVERIFY(window);
    const ConfigToolState& s = window->State();
    QSlider* slider = s.seSlider;
    // Estimates the thumb centre for the default 50 by mapping across the width less 6 pixels on
    // each side; a width of 255 gives 6 + 243 * 50 / 255 = 6 + 47 = 53.
    QPoint thumb = QPoint(6 + (slider->width() - 12) * 50 / 255, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, {}, thumb);
    QVERIFY(slider->isSliderDown());
    // A 100-pixel move while the button is held changes sliderPosition; the box and seVolume must
    // follow during the drag, not only on release, and during > 120 confirms that the thumb really
    // travelled.
    QTest::mouseMove(slider, thumb + QPoint(100, 0));
    int during = slider->sliderPosition();
    QVERIFY(during > 120);
    QCOMPARE(s.seNumber->text(), QString::number(during));
    QCOMPARE(s.seVolume, during);
    // After release, the stored volume and the box must both agree with the slider's settled
    // value.
    QTest::mouseRelease(slider, Qt::LeftButton, {}, thumb + QPoint(100, 0));
    QCOMPARE(s.seVolume, slider->value());
    QCOMPARE(s.seNumber->text(), QString::number(slider->value()));
  }

  // Moving only the effect slider must write the music value as read (77), not a default.
  void MovingOnlyTheEffectSliderKeepsTheMusicValue() {
    PutFile("[Settings]\r\nBGMVolume=77\r\nSEVolume=50\r\n");
    auto window = Shown();
    QVERIFY(window);
    QTest::keyClick(window->State().seSlider, Qt::Key_Right);
    QCOMPARE(window->State().seNumber->text(), QString("51"));
    QTest::mouseClick(window->State().okButton, Qt::LeftButton);
    QCOMPARE(FileBytes(), Written(77, 51));
  }

  void CancelAndCloseLeaveTheFile_data() {
    QTest::addColumn<bool>("closeBox");
    QTest::addColumn<QByteArray>("file");
    // A comment line, a lower-case key, an extra key, a second section and no final newline, so
    // any rewrite would change these bytes.
    const QByteArray odd = "; mine\n[Settings]\nbgmvolume=3\nExtra=1\n[Keys]\nZ=1";
    QTest::newRow("cancel") << false << odd;
    QTest::newRow("close box") << true << odd;
    QTest::newRow("cancel without a file") << false << QByteArray();
    QTest::newRow("close box without a file") << true << QByteArray();
  }

  void CancelAndCloseLeaveTheFile() {
    QFETCH(bool, closeBox);
    QFETCH(QByteArray, file);
    // An empty column means no file at all, so before holds the missing marker.
    if (!file.isEmpty()) PutFile(file);
    const QByteArray before = FileBytes();
    auto window = Shown();
    QVERIFY(window);
    QSignalSpy ended(window.get(), &ConfigWindow::Ended);
    // Both sliders are moved first, so an unwanted save would show up in the bytes.
    QTest::keyClick(window->State().bgmSlider, Qt::Key_Right);
    QTest::keyClick(window->State().seSlider, Qt::Key_Left);
    if (closeBox) {
      // close() returns true only when the close is accepted, so the close box has to end the
      // window the same way Cancel does.
      QVERIFY(window->close());
    } else {
      QTest::mouseClick(window->State().cancelButton, Qt::LeftButton);
    }
    QCOMPARE(ended.count(), 1);
    QVERIFY(window->HasEnded());
    // A later OK (the window is still up until the program ends) writes nothing.
    QTest::mouseClick(window->State().okButton, Qt::LeftButton);
    QCOMPARE(FileBytes(), before);
    // The listing includes hidden files and must hold setting.ini or nothing at all, so no other
    // file may be left behind.
    QCOMPARE(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             file.isEmpty() ? QStringList() : QStringList{"setting.ini"});
  }

  // Every key moves exactly one step from 128, page keys included, which matches the pageStep of 1
  // asserted in ControlsInCreationOrderAtTheirPlaces.
  void OneStepPerKeyPress_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << int(Qt::Key_Right) << 129;
    QTest::newRow("left") << int(Qt::Key_Left) << 127;
    QTest::newRow("up") << int(Qt::Key_Up) << 129;
    QTest::newRow("down") << int(Qt::Key_Down) << 127;
    QTest::newRow("page up") << int(Qt::Key_PageUp) << 129;
    QTest::newRow("page down") << int(Qt::Key_PageDown) << 127;
  }

  void OneStepPerKeyPress() {
    QFETCH(int, key);
    QFETCH(int, expected);
    PutFile("[Settings]\r\nBGMVolume=128\r\nSEVolume=128\r\n");
    auto window = Shown();
    QVERIFY(window);
    // Both sliders get the same key, and each is checked on its own before the stored volumes and
    // the music box.
    for (QSlider* slider : {window->State().bgmSlider, window->State().seSlider}) {
      QTest::keyClick(slider, Qt::Key(key));
      QCOMPARE(slider->value(), expected);
    }
    QCOMPARE(window->State().bgmVolume, expected);
    QCOMPARE(window->State().seVolume, expected);
    QCOMPARE(window->State().bgmNumber->text(), QString::number(expected));
  }

  // Left-clicks in the channel step by one toward the click instead of jumping there; x is in
  // slider coordinates.
  void OneStepPerChannelClick_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("x");  // in the slider, away from the thumb
    QTest::addColumn<int>("expected");
    QTest::newRow("right of the thumb") << 10 << 240 << 11;
    QTest::newRow("left of the thumb") << 200 << 8 << 199;
    // With the mapping from DraggingUpdatesBoxAndValue, a value of 100 puts the thumb near x 101,
    // so x 150 lies just to its right.
    QTest::newRow("just right of the thumb") << 100 << 150 << 101;
  }

  void OneStepPerChannelClick() {
    QFETCH(int, start);
    QFETCH(int, x);
    QFETCH(int, expected);
    PutFile("[Settings]\r\nBGMVolume=" + QByteArray::number(start) + "\r\nSEVolume=" + QByteArray::number(start) + "\r\n");
    auto window = Shown();
    QVERIFY(window);
    for (QSlider* slider : {window->State().bgmSlider, window->State().seSlider}) {
      QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(x, slider->height() / 2));
      QCOMPARE(slider->value(), expected);
      // Other buttons neither jump to the pointer nor step.
      QTest::mouseClick(slider, Qt::MiddleButton, {}, QPoint(x, slider->height() / 2));
      QCOMPARE(slider->value(), expected);
    }
    QCOMPARE(window->State().bgmNumber->text(), QString::number(expected));
    QCOMPARE(window->State().seNumber->text(), QString::number(expected));
  }

  // Typed digits, Backspace and Delete must leave the read-only boxes unchanged, and OK afterwards
  // still writes the defaults.
  void NumberBoxesRefuseTyping() {
    auto window = Shown();
    QVERIFY(window);
    for (QLineEdit* box : {window->State().bgmNumber, window->State().seNumber}) {
      QVERIFY(box->isReadOnly());
      const QString before = box->text();
      box->setFocus();
      box->selectAll();
      QTest::keyClicks(box, "99");
      QTest::keyClick(box, Qt::Key_Backspace);
      QTest::keyClick(box, Qt::Key_Delete);
      QCOMPARE(box->text(), before);
    }
    QTest::mouseClick(window->State().okButton, Qt::LeftButton);
    QCOMPARE(FileBytes(), kDefaultFile);
  }

  void WindowHasFixedSizeTitleAndCloseBoxOnly() {
    auto window = Shown();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Varnock 設定プログラム"));
    // Fixed at 500 by 161, with the minimum and maximum sizes equal to it.
    QCOMPARE(window->size(), QSize(500, 161));
    QCOMPARE(window->minimumSize(), window->size());
    QCOMPARE(window->maximumSize(), window->size());
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags & Qt::CustomizeWindowHint);
    QVERIFY(flags & Qt::WindowTitleHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
    QCOMPARE(window->backgroundRole(), QPalette::Button);
    QVERIFY(window->autoFillBackground());
    const QImage image = window->grab().toImage();
    // (300, 100) lies between the effect row, which ends at y 80, and the buttons, which start at
    // y 120, so the sample is pure background.
    QCOMPARE(image.pixelColor(300, 100), window->palette().color(QPalette::Button));
  }

  void ControlsInCreationOrderAtTheirPlaces() {
    auto window = Shown();
    QVERIFY(window);
    const ConfigToolState& s = window->State();
    QList<QWidget*> controls;
    // children() keeps creation order, so the widget children compared with expected check the
    // order in which the controls were created.
    for (QObject* child : window->children()) {
      if (auto* widget = qobject_cast<QWidget*>(child)) controls << widget;
    }
    const QList<QWidget*> expected{s.bgmSlider, s.bgmNumber, s.seSlider, s.seNumber, s.okButton, s.cancelButton};
    QCOMPARE(controls, expected);
    QCOMPARE(s.bgmSlider->geometry(), QRect(200, 10, 255, 30));
    QCOMPARE(s.bgmNumber->geometry(), QRect(460, 10, 30, 25));
    QCOMPARE(s.seSlider->geometry(), QRect(200, 50, 255, 30));
    QCOMPARE(s.seNumber->geometry(), QRect(460, 50, 30, 25));
    QCOMPARE(s.okButton->geometry(), QRect(100, 120, 100, 30));
    QCOMPARE(s.cancelButton->geometry(), QRect(300, 120, 100, 30));
    QCOMPARE(s.okButton->text(), QString("OK"));
    QCOMPARE(s.cancelButton->text(), QString("キャンセル"));
    for (QSlider* slider : {s.bgmSlider, s.seSlider}) {
      QCOMPARE(slider->orientation(), Qt::Horizontal);
      QCOMPARE(slider->minimum(), 0);
      QCOMPARE(slider->maximum(), 255);
      QCOMPARE(slider->tickPosition(), QSlider::NoTicks);
      QCOMPARE(slider->singleStep(), 1);
      QCOMPARE(slider->pageStep(), 1);
    }
    // Every control must lie wholly inside the window's client rectangle.
    for (QWidget* control : controls) QVERIFY(window->rect().contains(control->geometry()));
  }

  void MusicSliderHasTheFocusAndKeysStayThere() {
    auto window = Shown();
    QVERIFY(window);
    // Activation is awaited so that focusWidget reports the real focus; Right then raises the
    // default 10 to 11.
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QSlider* slider = window->State().bgmSlider;
    QCOMPARE(QApplication::focusWidget(), slider);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QCOMPARE(slider->value(), 11);
    // No dialog keyboard handling: Tab keeps the focus where it is.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), slider);
  }

  void EnterAndEscapeDoNothing_data() {
    QTest::addColumn<bool>("onOkButton");
    QTest::newRow("focus on the slider") << false;
    QTest::newRow("focus on OK") << true;
  }

  // Return, Enter and Escape, sent to whichever widget has focus, including a focused OK button,
  // must neither emit Ended, hide the window nor create the file.
  void EnterAndEscapeDoNothing() {
    QFETCH(bool, onOkButton);
    auto window = Shown();
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    if (onOkButton) window->State().okButton->setFocus();
    QSignalSpy ended(window.get(), &ConfigWindow::Ended);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
      QTest::keyClick(QApplication::focusWidget(), key);
    }
    QCOMPARE(ended.count(), 0);
    QVERIFY(window->isVisible());
    QCOMPARE(FileBytes(), QByteArray("<missing>"));
  }

  void LabelsInAJapaneseGothicFontOf15Pixels() {
    // The font must resolve to the requested family, have a line height of 13 to 15 pixels and
    // contain every glyph of both labels.
    const QFont font = LabelFont(15);
    const QFontInfo info(font);
    QCOMPARE(info.family(), font.family());  // the face fontconfig named is there
    const QFontMetrics metrics(font);
    QVERIFY(metrics.height() <= 15);
    QVERIFY(metrics.height() >= 13);
    for (const QString& text : {QString("BGM音量"), QString("SE音量")}) {
      for (char32_t c : text.toUcs4()) QVERIFY2(metrics.inFontUcs4(c), "glyph missing from the label font");
    }

    auto window = Shown();
    QVERIFY(window);
    const QImage image = window->grab().toImage();
    int count = 0;
    // Labels are looked for left of the sliders (x below 195); the music label must start at x 10
    // to 12 and sit within rows 20 to 34.
    QRect music = DarkBox(image, QRect(0, 0, 195, 45), &count);
    QVERIFY(count > 40);
    QVERIFY(music.left() >= 10 && music.left() <= 12);
    QVERIFY(music.top() >= 20 && music.bottom() < 20 + 15);
    QVERIFY(music.width() > 40 && music.right() < 195);
    // The effect label is searched in rows 45 to 94 and must fit within rows 60 to 74.
    QRect effect = DarkBox(image, QRect(0, 45, 195, 50), &count);
    QVERIFY(count > 30);
    QVERIFY(effect.left() >= 10 && effect.left() <= 12);
    QVERIFY(effect.top() >= 60 && effect.bottom() < 60 + 15);
    QVERIFY(effect.width() < music.width());  // one letter fewer
    // Pure black where the strokes are full, not grey text.
    bool black = false;
    // At least one pixel inside the music label's box must be exact black.
    for (int y = music.top(); y <= music.bottom(); ++y)
      for (int x = music.left(); x <= music.right(); ++x) black = black || image.pixel(x, y) == qRgb(0, 0, 0);
    QVERIFY(black);
  }

  // In English through Qt's tr, the layout as it is: the labels stay in their
  // column left of the sliders.
  void EnglishWordsFitTheLayout() {
    // The language is switched and the translator installed before the window is built, so its
    // texts come out in English; the window, declared later, is destroyed before the translator.
    SetLanguage("en");
    CatalogueTranslator translator;
    QCoreApplication::installTranslator(&translator);
    auto window = Shown();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Varnock Settings"));
    QCOMPARE(window->State().cancelButton->text(), QString("Cancel"));
    QCOMPARE(window->State().okButton->text(), QString("OK"));
    const QImage image = window->grab().toImage();
    int count = 0;
    QRect music = DarkBox(image, QRect(0, 0, 195, 45), &count);
    QVERIFY(count > 40);
    QVERIFY(music.top() >= 20 && music.bottom() < 20 + 15);
    QVERIFY(music.right() < 190);   // "Music volume" on one line, clear of the slider at 200
    QRect effect = DarkBox(image, QRect(0, 45, 195, 50), &count);
    // The effect label must also be at least 40 dark pixels here, as in the music row.
    QVERIFY(count > 40);
    QVERIFY(effect.top() >= 60 && effect.bottom() < 60 + 15);
    QVERIFY(effect.right() < 190);
  }
};

// QTEST_MAIN creates the QApplication and runs each private slot, and the moc include provides the
// meta-object code for this class defined in a .cpp file.
QTEST_MAIN(ConfigToolTest)
#include "config_tool_test.moc"
