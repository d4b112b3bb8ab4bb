// The host's Qt side: its main window ("MayaWindow", with a menu bar) and controls by name.
#pragma once

#include <QString>

#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class QAction;
class QWidget;

class KINOLYT_MAYA_EXPORT MQtUtil {
 public:
  // The host's main window; null when no QApplication exists.
  static QWidget* mainWindow();
  // The widget with that object name (or "parent|child" path of object names), searched below
  // `parent` or else in the main window and every top-level window; null when none has it.
  static QWidget* findControl(const MString& controlName, const QWidget* parent = nullptr);
  // The menu item (QAction) with that object name or path; null when none has it.
  static QAction* findMenuItem(const MString& itemName);
  static QString toQString(const MString& text) { return QString::fromUtf8(text.asChar()); }
  static MString toMString(const QString& text) { return MString(text.toUtf8().toStdString()); }
};
