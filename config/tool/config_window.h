// The volume tool's one window: two sliders with their number boxes, two
// painted labels, OK and Cancel.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>

#include "config/settings.h"

class QLineEdit;
class QPushButton;
class QSlider;

struct ConfigToolState {
  std::string settingsPath;
  int32_t bgmVolume = 10;  // as read until the music slider reports a position
  int32_t seVolume = 50;
  // The values' texts as read, each dropped when its slider reports a
  // position; OK writes a value left alone exactly as the file held it.
  VolumeTexts keptTexts;
  QSlider* bgmSlider = nullptr;
  QLineEdit* bgmNumber = nullptr;
  QSlider* seSlider = nullptr;
  QLineEdit* seNumber = nullptr;
  QPushButton* okButton = nullptr;
  QPushButton* cancelButton = nullptr;
  QString textBuffer;
};

// The Japanese gothic face fontconfig picks for "ＭＳ ゴシック", sized so its
// cell (ascent plus descent) is `height` pixels.
QFont LabelFont(int height);

// Reads the settings when it is made. OK writes them and emits Ended; Cancel
// and the close box emit Ended without writing. The window runs no event loop
// of its own: the program (or a test) drives it.
class ConfigWindow : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 500;  // the number boxes end at 490
  static constexpr int kClientHeight = 161;

  ConfigWindow();

  const ConfigToolState& State() const { return state_; }
  bool HasEnded() const { return ended_; }

 signals:
  void Ended();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  QSlider* MakeSlider(int x, int y, int32_t volume);
  QLineEdit* MakeNumber(int x, int y, int32_t volume, const std::string& text);
  void ShowNumber(QLineEdit* number);
  QPushButton* MakeButton(const QString& text, int x, int y);
  void OnSlider(QSlider* slider);
  void OnOk();
  void End();

  ConfigToolState state_;
  QFont labelFont_;
  bool ended_ = false;
};
