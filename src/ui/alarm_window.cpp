/*
 * Builds the alarm dialog from fixed pixel positions and carries values between its controls and
 * the settings. A new showing fills the controls through AlarmFormShow; from then on edits live in
 * the controls alone until okbClick passes them to AlarmFormOk. Meanwhile value changes and
 * showing or hiding go out as signals, so a listener can follow limits that are not stored yet.
 * The hints of the controls come back as status tip events and appear in the dialog's own status
 * bar.
 */
#include "ui/alarm_window.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <algorithm>

#include "core/alarm_form.h"
#include "ui/adapters/text.h"

namespace {

const char kStatusText[] = " Remeber to save configuration in File menu...";

void SetHint(QWidget* widget, const char* hint) {
  widget->setToolTip(ToQt(hint));
  widget->setStatusTip(ToQt(hint));
}

QLabel* BoldLabel(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* label = new QLabel(ToQt(text), parent);
  label->setObjectName(ToQt(name));
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  label->move(left, top);
  // Measured after the bold font is set, since bold text needs more room.
  label->adjustSize();
  return label;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text, int left, int top, const char* hint) {
  auto* box = new QCheckBox(ToQt(text), parent);
  box->setObjectName(ToQt(name));
  // The designed 58 pixels are too narrow for the caption in most fonts.
  box->setGeometry(left, top, std::max(58, box->sizeHint().width()), std::max(17, box->sizeHint().height()));
  SetHint(box, hint);
  return box;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int left, int top) {
  auto* button = new QPushButton(ToQt(text), parent);
  button->setObjectName(ToQt(name));
  button->setGeometry(left, top, 75, 25);
  return button;
}

}  // namespace

AlarmWindow::AlarmWindow(Settings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  setObjectName("Alarmf");
  setWindowTitle("Temperature and Humidity alarm");
  setModal(false);
  setGeometry(574, 214, 301, 274);
  setFixedSize(301, 274);

  BoldLabel(this, "Label1", "Temperature", 38, 27);
  BoldLabel(this, "Label2", "Humidity", 174, 27);
  tempalcb_ = CheckBox(this, "tempalcb", "&Enabled", 42, 56, "enable temperature alarm");
  // Alt+D here, as Alt+E already belongs to the box above.
  humialcb_ = CheckBox(this, "humialcb", "Enable&d", 176, 56, "enable humidity alarm");
  temphis_ = MakeField("temphis", 42, 96, 70, "set temperature alarm high");
  templos_ = MakeField("templos", 42, 144, 70, "set temperature alarm low");
  humihis_ = MakeField("humihis", 176, 96, 64, "set humidity alarm high");
  humilos_ = MakeField("humilos", 176, 144, 66, "set humidity alarm low");
  // Lasts only until the first showing, when FormShow overwrites it.
  temphis_->setValue(35.0);

  okb_ = Button(this, "okb", "&OK", 42, 204);
  cancelb_ = Button(this, "cancelb", "&Cancel", 176, 204);
  // Enter anywhere but on the OK button cancels.
  cancelb_->setDefault(true);
  connect(okb_, &QPushButton::clicked, this, &AlarmWindow::okbClick);
  connect(cancelb_, &QPushButton::clicked, this, &AlarmWindow::cancelbClick);

  // QDialog brings no status bar, so this one is a plain child placed by hand: 254 + 20 reaches
  // the window's height of 274.
  status_bar_ = new QStatusBar(this);
  status_bar_->setObjectName("StatusBar1");
  status_bar_->setSizeGripEnabled(false);
  status_bar_->setGeometry(0, 254, 301, 20);
  status_bar_->showMessage(kStatusText);
}

QDoubleSpinBox* AlarmWindow::MakeField(const char* name, int left, int top, int width, const char* hint) {
  auto* field = new QDoubleSpinBox(this);
  field->setObjectName(ToQt(name));
  field->setGeometry(left, top, width, 21);
  field->setDecimals(1);
  field->setSingleStep(1.0);
  // The spin box clamps and rounds whatever is set, also from the settings: 120 becomes 100.0 and
  // 21.46 becomes 21.5. The range must come before the values, as the default one starts at 0 and
  // would refuse negative limits.
  field->setRange(-100.0, 100.0);
  field->setValue(0.0);
  SetHint(field, hint);
  connect(field, &QDoubleSpinBox::valueChanged, this, [this] {
    // valueChanged also fires for values set by code; this keeps the constructor's own values from
    // being reported as edits.
    if (isVisible()) emit thresholdsEdited();
  });
  return field;
}

AlarmWindow::Thresholds AlarmWindow::EnteredThresholds() const {
  // Filled by position: high before low, as Thresholds declares them. All four are doubles, so a
  // swap would compile unnoticed.
  return {temphis_->value(), templos_->value(), humihis_->value(), humilos_->value()};
}

void AlarmWindow::FormShow() {
  AlarmFormValues v = AlarmFormShow(settings_);
  temphis_->setValue(v.temphis);
  templos_->setValue(v.templos);
  humihis_->setValue(v.humihis);
  humilos_->setValue(v.humilos);
  tempalcb_->setChecked(v.tempalcb);
  humialcb_->setChecked(v.humialcb);
}

void AlarmWindow::okbClick() {
  AlarmFormValues v;
  v.tempalcb = tempalcb_->isChecked();
  v.humialcb = humialcb_->isChecked();
  v.temphis = temphis_->value();
  v.templos = templos_->value();
  v.humihis = humihis_->value();
  v.humilos = humilos_->value();
  // Comes before accept(), which hides the dialog: hideEvent then emits visibilityChanged(false),
  // and its listeners run after the settings were handled.
  AlarmFormOk(v, settings_);
  accept();
}

void AlarmWindow::cancelbClick() {
  reject();
}

void AlarmWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A restore from minimized is no new showing: edits in progress stay.
  if (event->spontaneous()) return;
  // The controls are loaded before the signal goes out, so a listener that calls EnteredThresholds
  // gets the stored limits and not leftovers of a cancelled edit.
  FormShow();
  cancelb_->setFocus(Qt::OtherFocusReason);
  emit visibilityChanged(true);
}

void AlarmWindow::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // Minimizing is spontaneous and is not reported, matching showEvent, which ignores the restore.
  if (!event->spontaneous()) emit visibilityChanged(false);
}

bool AlarmWindow::event(QEvent* event) {
  // Tips of the child controls travel up to this window. An empty one arrives when the pointer
  // leaves a control and brings the standing text back.
  if (event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    status_bar_->showMessage(tip.isEmpty() ? ToQt(kStatusText) : tip);
    return true;
  }
  return QDialog::event(event);
}
