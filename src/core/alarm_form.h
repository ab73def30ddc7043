#pragma once

#include "storage/settings.h"

/// The controls of the alarm settings window.
struct AlarmFormValues {
  bool tempalcb = false;
  bool humialcb = false;
  double temphis = 35.0;
  double templos = 0.0;
  double humihis = 0.0;
  double humilos = 0.0;
  bool operator==(const AlarmFormValues&) const = default;
};

/// FormShow: the controls filled from the settings.
AlarmFormValues AlarmFormShow(const Settings& settings);

/// okbClick: the controls stored into the settings as they are (single precision, no checks).
void AlarmFormOk(const AlarmFormValues& values, Settings& settings);
