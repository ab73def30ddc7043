#include "ui/probe_info_window.h"

#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStringList>
#include <algorithm>

#include "common/diagnostics.h"
#include "core/probe_info_form.h"
#include "platform/pictograms.h"
#include "qt/text.h"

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

// A line longer than the label is wide is cut with an ellipsis, lines below its bottom are left
// out, and then the tooltip shows the whole text: the two columns and the edits below never run
// into each other, whatever the driver reports or the font measures.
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
    const QString fitted = metrics.elidedText(line, Qt::ElideRight, width);
    cut = cut || fitted != line;
    line = fitted;
  }
  label->setText(lines.join(u'\n'));
  label->setToolTip(cut ? text : QString());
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
  setGeometry(475, 230, 513, 305);
  setFixedSize(513, 305);

  prbcalinfol_ = FixedLabel(this, "prbcalinfol");
  prbcalinfol_->setGeometry(280, 27, 208, 134);

  name_edit_ = LabeledEdit(this, "LabeledEdit1", "Probe name", 168);
  // The identity lines end a gap before the calibration lines and above the name's caption.
  constexpr int kGap = 8;
  const int caption_top = findChild<QLabel*>("LabeledEdit1Label")->y();
  prbl_ = FixedLabel(this, "prbl");
  prbl_->setGeometry(22, 27, prbcalinfol_->x() - kGap - 22, caption_top - 2 - 27);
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

  setTabOrder(button2_, name_edit_);
  setTabOrder(name_edit_, description_edit_);
  setTabOrder(description_edit_, button1_);
  setTabOrder(button1_, webportu_);

  connect(button1_, &QPushButton::clicked, this, &ProbeInfoWindow::Button1Click);
  connect(button2_, &QPushButton::clicked, this, &ProbeInfoWindow::Button2Click);
  connect(webportu_, &QSpinBox::valueChanged, this, &ProbeInfoWindow::webportuChange);
}

void ProbeInfoWindow::FormShow() {
  ProbeInfoFormValues v = ProbeInfoFormShow(probe_, settings_, services_.decimal_separator());
  ShowFitted(prbl_, ToQt(v.prbl));
  name_edit_->setText(ToQt(v.name));
  description_edit_->setText(ToQt(v.description));
  {
    // Filling the field is no change by the user: a port outside the field's range stays as it is.
    QSignalBlocker blocker(webportu_);
    webportu_->setValue(v.webportu);
  }
  ShowFitted(prbcalinfol_, ToQt(v.prbcalinfol));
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
