#pragma once

// What the main window's files share.
#include <QColor>
#include <QString>

class QWidget;

/// The same text as tooltip and status-bar tip.
void SetHint(QWidget* w, const QString& hint);

/// The platform's colour of grey text, from the application's palette: a label's own palette
/// keeps the last alarm colour in every colour group.
QColor GreyText(const QWidget* w);
