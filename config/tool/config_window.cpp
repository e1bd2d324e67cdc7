#include "config_window.h"

#include <fontconfig/fontconfig.h>

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSlider>

namespace {

// Asked of fontconfig with Japanese, so a system without that face still gets
// its Japanese gothic instead of a Latin font with borrowed glyphs.
QString LabelFamily() {
  QString family;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return family;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("ＭＳ ゴシック"));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* name = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
    family = QString::fromUtf8(reinterpret_cast<const char*>(name));
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return family;
}

// A click in the channel beside the thumb moves it by one page (one step
// here), whichever style is in use; no button jumps straight to the pointer.
class SliderStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Slider_AbsoluteSetButtons) return Qt::NoButton;
    if (hint == SH_Slider_PageSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

// What a number box shows for a value as read: the value, or for a number
// beyond 32 bits (which reads as the nearer limit) its sign and digits as the
// file has them.
QString NumberText(int32_t value, const std::string& text) {
  size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  size_t end = start;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  while (start + 1 < end && text[start] == '0') ++start;
  if (end - start <= 10 && (end - start < 10 || text.compare(start, 10, "2147483647") <= 0)) {
    return QString::number(value);
  }
  QString digits = QString::fromStdString(text.substr(start, end - start));
  return text[0] == '-' ? QStringLiteral("-") + digits : digits;
}

}  // namespace

QFont LabelFont(int height) {
  QFont font(LabelFamily());
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  // The height is the whole cell, ascent plus descent, not the em size.
  for (int size = height; size > 1; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).height() <= height) break;
  }
  return font;
}

ConfigWindow::ConfigWindow()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      labelFont_(LabelFont(15)) {
  setWindowTitle(tr("Varnock 設定プログラム"));
  setFixedSize(kClientWidth, kClientHeight);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  state_.settingsPath = BuildSettingsPath();
  VolumeSettings read = ReadVolumeSettings(state_.settingsPath, state_.keptTexts);
  state_.bgmVolume = read.bgmVolume;
  state_.seVolume = read.seVolume;

  auto* sliderStyle = new SliderStyle;
  sliderStyle->setParent(this);
  state_.bgmSlider = MakeSlider(200, 10, state_.bgmVolume);
  state_.bgmSlider->setStyle(sliderStyle);
  state_.bgmNumber = MakeNumber(460, 10, state_.bgmVolume, state_.keptTexts.bgm);
  state_.seSlider = MakeSlider(200, 50, state_.seVolume);
  state_.seSlider->setStyle(sliderStyle);
  state_.seNumber = MakeNumber(460, 50, state_.seVolume, state_.keptTexts.se);
  state_.okButton = MakeButton(QStringLiteral("OK"), 100, 120);
  state_.cancelButton = MakeButton(tr("キャンセル"), 300, 120);

  // Connected only now: setting the initial positions must not replace a
  // value outside the range with the clamped thumb position.
  for (QSlider* slider : {state_.bgmSlider, state_.seSlider}) {
    connect(slider, &QSlider::actionTriggered, this, [this, slider] { OnSlider(slider); });
    connect(slider, &QSlider::valueChanged, this, [this, slider] { OnSlider(slider); });
    connect(slider, &QSlider::sliderReleased, this, [this, slider] { OnSlider(slider); });
  }
  connect(state_.okButton, &QPushButton::clicked, this, &ConfigWindow::OnOk);
  connect(state_.cancelButton, &QPushButton::clicked, this, &ConfigWindow::End);

  state_.bgmSlider->setFocus();
}

QSlider* ConfigWindow::MakeSlider(int x, int y, int32_t volume) {
  auto* slider = new QSlider(Qt::Horizontal, this);
  slider->setGeometry(x, y, 255, 30);
  slider->setTickPosition(QSlider::NoTicks);
  slider->setRange(0, 255);
  slider->setPageStep(1);
  slider->setSingleStep(1);
  slider->setValue(volume);  // the thumb stops at the nearer end
  return slider;
}

QLineEdit* ConfigWindow::MakeNumber(int x, int y, int32_t volume, const std::string& text) {
  auto* number = new QLineEdit(this);
  number->setGeometry(x, y, 30, 25);
  number->setReadOnly(true);
  state_.textBuffer = NumberText(volume, text);
  number->setText(state_.textBuffer);
  ShowNumber(number);
  return number;
}

void ConfigWindow::ShowNumber(QLineEdit* number) {
  // A line edit scrolls to its cursor, which setText leaves at the end; the
  // sign and the leading digits say most about a value too long for the box.
  number->setCursorPosition(0);
  bool clipped = number->fontMetrics().horizontalAdvance(number->text()) >
                 number->contentsRect().width() - 4;
  number->setToolTip(clipped ? number->text() : QString());
}

QPushButton* ConfigWindow::MakeButton(const QString& text, int x, int y) {
  auto* button = new QPushButton(text, this);
  button->setGeometry(x, y, 100, 30);
  button->setAutoDefault(false);
  return button;
}

void ConfigWindow::OnSlider(QSlider* slider) {
  // The thumb's position, which an action has already moved before the value
  // follows it.
  int position = slider->sliderPosition();
  state_.textBuffer = QString::number(position);
  if (slider == state_.bgmSlider) {
    state_.bgmNumber->setText(state_.textBuffer);
    ShowNumber(state_.bgmNumber);
    state_.bgmVolume = position;
    state_.keptTexts.bgm.clear();
  } else {
    state_.seNumber->setText(state_.textBuffer);
    ShowNumber(state_.seNumber);
    state_.seVolume = position;
    state_.keptTexts.se.clear();
  }
}

void ConfigWindow::OnOk() {
  if (ended_) return;
  // A failed write is not reported: the player sees the tool end either way.
  WriteVolumeSettings(state_.settingsPath, VolumeSettings{state_.bgmVolume, state_.seVolume},
                      state_.keptTexts);
  End();
}

void ConfigWindow::End() {
  if (ended_) return;
  ended_ = true;
  emit Ended();
}

void ConfigWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(Qt::black);
  painter.setFont(labelFont_);
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  painter.drawText(QRect(10, 20, 180, 40), flags, tr("BGM音量"));
  painter.drawText(QRect(10, 60, 180, 40), flags, tr("SE音量"));
}

void ConfigWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  End();
}

bool ConfigWindow::focusNextPrevChild(bool) {
  // Like the original window: no dialog keyboard handling, Tab stays put.
  return false;
}
