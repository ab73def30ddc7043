#include "ui/probe_info_window.h"

#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>

#include "common/diagnostics.h"
#include "core/probe_info_form.h"
#include "platform/pictograms.h"
#include "ui/adapters/text.h"

namespace {

QFont FixedFont() {
  QFont font(platform::kNativeTypefaces.table);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  return font;
}

QLabel* FixedLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(ToQt(name));
  label->setFont(FixedFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLineEdit* LabeledEdit(QWidget* parent, const char* name, const char* caption, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(ToQt(name));
  edit->setGeometry(24, top, 352, 21);
  auto* label = new QLabel(ToQt(caption), parent);
  label->setObjectName(ToQt(name) + "Label");
  label->adjustSize();
  label->move(24, top - label->height() - 3);
  label->setBuddy(edit);
  return edit;
}

// What does not fit even so (a line wider than the screen allows, lines below the label's bottom)
// is cut with an ellipsis, and the tooltip then shows the whole text: the two columns and the
// edits below never run into each other, whatever the driver reports or the font measures.
void ShowFitted(QLabel* label, const QString& text) {
  const QFontMetrics metrics(label->font());
  const int width = label->contentsRect().width();
  const int max_lines = std::max(1, label->contentsRect().height() / metrics.lineSpacing());
  QStringList lines = text.split(u'\n');
  bool cut = false;
  if (lines.size() > max_lines) {
    lines.resize(max_lines);
    lines.back() += QChar(0x2026);
    cut = true;
  }
  for (QString& line : lines) {
    // The same measure as TextSize's: a line the label was made wide enough for stays whole.
    if (metrics.horizontalAdvance(line) <= width) continue;
    line = metrics.elidedText(line, Qt::ElideRight, width);
    cut = true;
  }
  label->setText(lines.join(u'\n'));
  label->setToolTip(cut ? text : QString());
}

// The room `text` takes in `label`'s font: as the label draws it, and by the measure ShowFitted cuts
// by (the widest line's advance, a line's spacing for every line, the last one's leading too). The
// two differ by a pixel or a leading in some faces.
QSize TextSize(const QLabel* label, const QString& text) {
  const QFontMetrics metrics(label->font());
  const QStringList lines = text.split(u'\n');
  int width = 0;
  for (const QString& line : lines)
    width = std::max(width, metrics.horizontalAdvance(line));
  const QSize drawn = metrics.boundingRect(QRect(), Qt::AlignLeft | Qt::AlignTop, text).size();
  return {std::max(width, drawn.width()),
          std::max(static_cast<int>(lines.size()) * metrics.lineSpacing(), drawn.height())};
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int left) {
  auto* button = new QPushButton(ToQt(text), parent);
  button->setObjectName(ToQt(name));
  button->setGeometry(left, 256, 120, 25);
  return button;
}

}  // namespace

ProbeInfoWindow::ProbeInfoWindow(const ProbeIdentity& probe, Settings& settings, Services services, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      probe_(probe),
      settings_(settings),
      services_(std::move(services)) {
  setObjectName("ProbeInfof");
  setWindowTitle("Probe information");
  setModal(false);
  setGeometry(475, 230, kDesignedWidth, kDesignedHeight);
  setFixedSize(kDesignedWidth, kDesignedHeight);

  prbcalinfol_ = FixedLabel(this, "prbcalinfol");
  prbcalinfol_->setGeometry(kCalibrationLeft, kTextTop, kCalibrationWidth, kCalibrationHeight);

  name_edit_ = LabeledEdit(this, "LabeledEdit1", "Probe name", 168);
  prbl_ = FixedLabel(this, "prbl");
  prbl_->move(22, kTextTop);
  description_edit_ = LabeledEdit(this, "LabeledEdit2", "Probe description", 216);
  button1_ = Button(this, "Button1", "&Save probe info", 80);
  button2_ = Button(this, "Button2", "&Close", 304);
  button2_->setDefault(true);

  auto* group = new QGroupBox(" HTTP port ", this);
  group->setObjectName("GroupBox1");
  group->setGeometry(392, 160, 96, 80);
  webportu_ = new QSpinBox(group);
  webportu_->setObjectName("webportu");
  webportu_->setGeometry(14, 24, 64, 21);
  webportu_->setRange(1, 65534);
  webportu_->setSingleStep(1);
  webportu_->setToolTip("set listen port for internal web server ");
  webportu_->setStatusTip(webportu_->toolTip());
  // Wide and high enough for the longest port in this desktop's font; the group box grows to
  // the left with it, keeping its right edge and its margins.
  const QSize hint = webportu_->sizeHint();
  webportu_->resize(std::max(64, hint.width()), std::max(21, hint.height()));
  const int group_width = std::max(96, 2 * webportu_->x() + webportu_->width());
  group->setGeometry(392 + 96 - group_width, 160, group_width, 80);

  // Everything below the two columns, at its designed place; the texts may push it down.
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (w != prbl_ && w != prbcalinfol_) below_texts_.push_back({w, w->y()});
  }

  setTabOrder(button2_, name_edit_);
  setTabOrder(name_edit_, description_edit_);
  setTabOrder(description_edit_, button1_);
  setTabOrder(button1_, webportu_);

  connect(button1_, &QPushButton::clicked, this, &ProbeInfoWindow::Button1Click);
  connect(button2_, &QPushButton::clicked, this, &ProbeInfoWindow::Button2Click);
  connect(webportu_, &QSpinBox::valueChanged, this, &ProbeInfoWindow::webportuChange);
}

void ProbeInfoWindow::FitToTexts(const QString& identity, const QString& calibration) {
  // Both columns as wide and as high as their texts in the font the system gave (a fallback face
  // may be far wider than the designed one): the calibration column moves right of the identity
  // lines, the controls below move down, and the window grows to hold them, as far as the screen
  // allows.
  constexpr int kGap = 8;
  constexpr int kRightMargin = kDesignedWidth - kCalibrationLeft - kCalibrationWidth;
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  // Leaves room for the window's frame, which is not known before the first showing.
  const int max_width = std::max(kDesignedWidth, room.width() - 16);
  const int max_height = std::max(kDesignedHeight, room.height() - 40);

  const QSize identity_size = TextSize(prbl_, identity);
  const QSize calibration_size = TextSize(prbcalinfol_, calibration);
  const int calibration_width = std::max(kCalibrationWidth, calibration_size.width());
  const int identity_width =
      std::min(identity_size.width(), max_width - prbl_->x() - kGap - calibration_width - kRightMargin);
  const int calibration_left = std::max(kCalibrationLeft, prbl_->x() + identity_width + kGap);
  const int width = std::min(max_width, std::max(kDesignedWidth, calibration_left + calibration_width + kRightMargin));

  int below_top = kDesignedHeight;
  for (const auto& [widget, designed_y] : below_texts_)
    below_top = std::min(below_top, designed_y);
  const int texts_bottom = kTextTop + std::max(identity_size.height(), calibration_size.height());
  const int shift = std::clamp(texts_bottom + kGap - below_top, 0, max_height - kDesignedHeight);
  for (const auto& [widget, designed_y] : below_texts_)
    widget->move(widget->x(), designed_y + shift);

  const int text_room = below_top + shift - kGap - kTextTop;
  prbl_->resize(std::max(0, identity_width), std::min(identity_size.height(), text_room));
  prbcalinfol_->setGeometry(calibration_left, kTextTop, std::max(0, width - kRightMargin - calibration_left),
                            std::min(std::max(kCalibrationHeight, calibration_size.height()), text_room));
  setFixedSize(width, kDesignedHeight + shift);
  // A window grown past the screen's edge comes back onto it.
  const QRect frame = frameGeometry();
  const int overflow_x = frame.right() - room.right(), overflow_y = frame.bottom() - room.bottom();
  if (overflow_x > 0 || overflow_y > 0)
    move(std::max(room.left(), x() - std::max(0, overflow_x)), std::max(room.top(), y() - std::max(0, overflow_y)));
  ShowFitted(prbl_, identity);
  ShowFitted(prbcalinfol_, calibration);
}

void ProbeInfoWindow::FormShow() {
  ProbeInfoFormValues v = ProbeInfoFormShow(probe_, settings_, services_.decimal_separator());
  FitToTexts(ToQt(v.prbl), ToQt(v.prbcalinfol));
  name_edit_->setText(ToQt(v.name));
  description_edit_->setText(ToQt(v.description));
  {
    // Filling the field is no change by the user: a port outside the field's range stays as it is.
    QSignalBlocker blocker(webportu_);
    webportu_->setValue(v.webportu);
  }
}

void ProbeInfoWindow::Button1Click() {
  SaveProbeInfoResult r = SaveProbeInfo(FromQt(name_edit_->text()), FromQt(description_edit_->text()), probe_,
                                        settings_, services_.settings_file(), services_.decimal_separator());
  if (r.error) {
    WriteDiagnosticLine(*r.error);
    const QString text = ToQt(*r.error);
    if (services_.show_message)
      services_.show_message(text);
    else
      QMessageBox(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this).exec();
    return;
  }
  emit probeLineChanged(ToQt(*r.probe_line));
}

void ProbeInfoWindow::Button2Click() {
  close();
}

void ProbeInfoWindow::webportuChange(int value) {
  WebPortChange(value, settings_);
}

void ProbeInfoWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  FormShow();
  button2_->setFocus(Qt::OtherFocusReason);
}
