#include "core/alarm_form.h"

AlarmFormValues AlarmFormShow(const Settings& settings) {
  AlarmFormValues v;
  v.temphis = settings.AlarmTempHigh;
  v.templos = settings.AlarmTempLow;
  v.humihis = settings.AlarmHumiHigh;
  v.humilos = settings.AlarmHumiLow;
  v.tempalcb = settings.AlarmTempEnabled;
  v.humialcb = settings.AlarmHumiEnabled;
  return v;
}

void AlarmFormOk(const AlarmFormValues& values, Settings& settings) {
  settings.AlarmTempEnabled = values.tempalcb;
  settings.AlarmHumiEnabled = values.humialcb;
  settings.AlarmTempHigh = static_cast<float>(values.temphis);
  settings.AlarmTempLow = static_cast<float>(values.templos);
  settings.AlarmHumiHigh = static_cast<float>(values.humihis);
  settings.AlarmHumiLow = static_cast<float>(values.humilos);
}
