#include "ui/probe_info_window.h"

#include <QFont>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>

#include "common/diagnostics.h"
#include "core/probe_info_form.h"

namespace {

// Texts of files and of the configuration are in the system's code page (UTF-8 off Windows).
QString FromSystem(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), qsizetype(text.size()));
}
std::string ToSystem(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

QFont FixedFont() {
#ifdef _WIN32
  QFont font("Courier New");
#else
  QFont font("DejaVu Sans Mono");
#endif
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPixelSize(13);
  return font;
}

QLabel* FixedLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setFont(FixedFont());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QLineEdit* LabeledEdit(QWidget* parent, const char* name, const char* caption, int top) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromUtf8(name));
  edit->setGeometry(24, top, 352, 21);
  auto* label = new QLabel(QString::fromUtf8(caption), parent);
  label->setObjectName(QString::fromUtf8(name) + "Label");
  label->adjustSize();
  label->move(24, top - label->height() - 3);
  label->setBuddy(edit);
  return edit;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int left) {
  auto* button = new QPushButton(QString::fromUtf8(text), parent);
  button->setObjectName(QString::fromUtf8(name));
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

  prbl_ = FixedLabel(this, "prbl");
  prbl_->move(22, 27);
  prbcalinfol_ = FixedLabel(this, "prbcalinfol");
  prbcalinfol_->setGeometry(280, 27, 208, 134);

  name_edit_ = LabeledEdit(this, "LabeledEdit1", "Probe name", 168);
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
  prbl_->setText(FromSystem(v.prbl));
  prbl_->adjustSize();
  name_edit_->setText(FromSystem(v.name));
  description_edit_->setText(FromSystem(v.description));
  {
    // Filling the field is no change by the user: a port outside the field's range stays as it is.
    QSignalBlocker blocker(webportu_);
    webportu_->setValue(v.webportu);
  }
  prbcalinfol_->setText(FromSystem(v.prbcalinfol));
}

void ProbeInfoWindow::Button1Click() {
  SaveProbeInfoResult r = SaveProbeInfo(ToSystem(name_edit_->text()), ToSystem(description_edit_->text()), probe_,
                                        settings_, services_.settings_file(), services_.decimal_separator());
  if (r.error) {
    WriteDiagnosticLine(*r.error);
    const QString text = FromSystem(*r.error);
    if (services_.show_message)
      services_.show_message(text);
    else
      QMessageBox(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, this).exec();
    return;
  }
  emit probeLineChanged(FromSystem(*r.probe_line));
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
