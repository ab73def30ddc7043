#pragma once

#include <QLocale>

#include "common/locale_facts.h"

/// The locale facts the logic needs, read from a Qt locale.
LocaleFacts LocaleFactsFrom(const QLocale& locale);
