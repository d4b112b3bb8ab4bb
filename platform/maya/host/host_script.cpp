/*
 * Runs the host program's scripts line by line, sending MEL to MGlobal::executeCommand and ':'
 * lines to directive. directive splits each line into a name and at most two arguments, then
 * dispatches on the name. Directives act on the current Scene, the plug-in loader, menu and event
 * helpers, animation time, and Qt widgets found through MQtUtil::findControl. Every failure goes
 * through fail, which writes an error line to the error stream and returns false, so callers only
 * pass the bool along. Ordinary output such as :echo, :ls, :get and :show goes to the output
 * stream.
 */
#include "platform/maya/host/host_script.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/plugin_host.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/head_rig.h"

namespace kinolyt::maya {
namespace {

// Splits on spaces and tabs into at most maxWords words. The last allowed word takes the rest of
// the line, trimmed of trailing spaces, tabs and carriage returns but with inner spacing kept.
// Example: "set-text a  b c" with maxWords 3 gives [set-text, a, b c].
std::vector<std::string> words(std::string_view text, std::size_t maxWords) {
  std::vector<std::string> result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    if (pos >= text.size()) break;
    if (result.size() + 1 == maxWords) {
      std::string rest(text.substr(pos));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
      result.push_back(rest);
      break;
    }
    std::size_t end = pos;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    result.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return result;
}

// Uses MString's own number parsing; value is written only when the text parses.
bool parseNumber(const std::string& text, double& value) {
  MString number(text);
  if (!number.isDouble()) return false;
  value = number.asDouble();
  return true;
}

// Strips spaces, tabs, carriage returns and newlines from both ends; an all-blank line becomes
// empty.
std::string trimmed(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return std::string();
  std::size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// Builds a one-line state summary such as "QPushButton ok shown enabled text [OK]". The class name
// comes from the meta-object, so it is the most derived class. The casts are tried in order and
// only the first match adds detail.
std::string describe(QWidget* widget) {
  std::ostringstream text;
  text << widget->metaObject()->className() << " " << widget->objectName().toStdString()
       << (widget->isVisible() ? " shown" : " hidden") << (widget->isEnabled() ? " enabled" : " disabled");
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    text << " index " << combo->currentIndex() << " items";
    for (int i = 0; i < combo->count(); ++i) text << " [" << combo->itemText(i).toStdString() << "]";
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    text << (group->isChecked() ? " checked" : " unchecked") << " title [" << group->title().toStdString() << "]";
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (button->isCheckable()) text << (button->isChecked() ? " checked" : " unchecked");
    text << " text [" << button->text().toStdString() << "]";
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    text << " text [" << label->text().toStdString() << "]";
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    text << " text [" << edit->text().toStdString() << "]";
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
    text << " text [" << spin->text().toStdString() << "]";
  }
  if (widget->isWindow() && widget->isMinimized()) text << " minimized";
  return text.str();
}

}  // namespace

// Flushes so the error line appears at once, and returns false so callers can write return
// fail(...) or chain it after ||.
bool HostScript::fail(const std::string& reason) {
  err_ << "// Error: " << reason << "\n";
  err_.flush();
  return false;
}

bool HostScript::runLine(std::string_view rawLine) {
  const std::string line = trimmed(rawLine);
  // rfind at position 0 tests for a "//" prefix; blank lines and comment lines count as success.
  if (line.empty() || line.rfind("//", 0) == 0) return true;
  if (line[0] == ':') return directive(line);
  // MEL runs with display on, so the command and its result are echoed, and with undo off.
  return static_cast<bool>(MGlobal::executeCommand(MString(line), true, false));
}

bool HostScript::runFile(const std::string& path, bool keepGoing) {
  // Opened in binary mode, so a Windows line ending leaves a trailing carriage return, which
  // trimmed removes in runLine.
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("Cannot read the script " + path);
  bool ok = true;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    if (!runLine(line)) {
      ok = false;
      // number counts from 1, so it matches an editor's line numbers.
      err_ << "// " << path << ":" << number << ": the line failed\n";
      if (!keepGoing) break;
    }
  }
  return ok;
}

bool HostScript::buildScene(std::string_view name, const std::string& prefix) {
  using namespace testing;
  // Each scene uses the prefix differently. The character rig takes it as a joint prefix. The head
  // rigs prepend it to the head joint, the neck joint and every mesh name. The controller rigs
  // take it as their first option. Plain "head" keeps the default deformer chain.
  if (name == "character") {
    CharacterRigOptions options;
    options.jointPrefix = prefix;
    buildCharacterRig(options);
  } else if (name == "head" || name == "head-direct" || name == "head-intermediate") {
    HeadRigOptions options;
    if (name == "head-direct") options.chain = DeformerChain::Direct;
    if (name == "head-intermediate") options.chain = DeformerChain::ThroughIntermediate;
    if (!prefix.empty()) {
      options.headJointName = prefix + options.headJointName;
      options.neckJointName = prefix + options.neckJointName;
      for (FaceMeshOptions& mesh : options.meshes) mesh.name = prefix + mesh.name;
    }
    buildHeadRig(options);
  } else if (name == "metahuman") {
    buildMetaHumanControllerRig(ControllerRigOptions{prefix, true, {}});
  } else if (name == "panel") {
    buildPanelControllerRig(ControllerRigOptions{prefix, true, {}});
  } else {
    return fail("No scene named " + std::string(name) +
                "; the scenes are character, head, head-direct, head-intermediate, metahuman and panel");
  }
  return true;
}

bool HostScript::directive(std::string_view line) {
  // At most three parts, so the last argument keeps its spaces: ":set-text name hello world" gives
  // [set-text, name, hello world].
  std::vector<std::string> parts = words(line.substr(1), 3);
  if (parts.empty()) return fail("An empty directive");
  const std::string& name = parts[0];
  // needs(count) checks for count arguments after the name and reports the failure itself, so
  // callers just return false.
  auto needs = [&](std::size_t count) {
    if (parts.size() < count + 1) {
      fail(":" + name + " needs " + std::to_string(count) + " argument" + (count == 1 ? "" : "s"));
      return false;
    }
    return true;
  };
  Scene& scene = Scene::current();
  // Reports a missing control itself; callers still return false on null.
  auto control = [&](const std::string& controlName) -> QWidget* {
    QWidget* widget = MQtUtil::findControl(MString(controlName));
    if (widget == nullptr) fail("No control named " + controlName);
    return widget;
  };

  if (name == "echo") {
    // Takes the text after the name from the line itself, so inner spacing survives.
    out_ << trimmed(line.substr(1 + name.size())) << "\n";
    return true;
  }
  if (name == "load") return needs(1) && static_cast<bool>(loadPlugin(parts[1]));
  if (name == "unload") return needs(1) && static_cast<bool>(unloadPlugin(parts[1]));
  // triggerMenuItem reports failure only through its result, so fail is chained to give a reason.
  if (name == "menu") return needs(1) && (triggerMenuItem(parts[1]) || fail("No menu item named " + parts[1]));
  if (name == "events") {
    double ms = 0;
    if (!needs(1) || !parseNumber(parts[1], ms) || ms < 0) return fail(":events needs a number of milliseconds");
    // A fractional count is truncated, so 2.9 runs the loop for 2 milliseconds.
    processHostEvents(static_cast<int>(ms));
    return true;
  }
  if (name == "scene") return needs(1) && buildScene(parts[1], parts.size() > 2 ? parts[2] : std::string());
  if (name == "up-axis") {
    if (!needs(1) || (parts[1] != "y" && parts[1] != "z")) return fail(":up-axis takes y or z");
    scene.setUpAxis(parts[1][0]);
    return true;
  }
  if (name == "time" || name == "max-time") {
    double frame = 0;
    if (!needs(1) || !parseNumber(parts[1], frame)) return fail(":" + name + " needs a frame number");
    // Both directives read the frame in the current UI time unit.
    MTime time(frame, MTime::uiUnit());
    return static_cast<bool>(name == "time" ? MAnimControl::setCurrentTime(time) : MAnimControl::setMaxTime(time));
  }
  if (name == "rename") {
    if (!needs(2)) return false;
    MStatus status;
    MObject node = scene.findNode(parts[1], &status);
    if (!status) return fail(status.errorString().str());
    out_ << scene.rename(node, parts[2]).str() << "\n";
    return true;
  }
  if (name == "delete") {
    if (!needs(1)) return false;
    MStatus status;
    MObject node = scene.findNode(parts[1], &status);
    if (!status) return fail(status.errorString().str());
    return static_cast<bool>(scene.deleteNode(node));
  }
  if (name == "ls") {
    for (const MObject& object : scene.nodes()) {
      Node* node = nodeOf(object);
      // The optional filter uses isA, so nodes of derived types are listed too. Without a filter
      // every node is printed, in the scene's order.
      if (parts.size() > 1 && !node->type->isA(parts[1])) continue;
      out_ << scene.partialPathName(*node) << "\n";
    }
    return true;
  }
  if (name == "get" || name == "keys") {
    if (!needs(1)) return false;
    MStatus status;
    MPlug plug = scene.findPlug(parts[1], &status);
    if (!status) return fail(status.errorString().str());
    if (name == "get") {
      double value = plug.asDouble(&status);
      if (!status) return fail(status.errorString().str());
      out_ << value << "\n";
      return true;
    }
    MFnAnimCurve curve;
    // A connected plug is read through its source's node, the curve feeding it. An unconnected
    // plug names its own node, which lets NODE.output of a curve list that curve's keys. setObject
    // fails for any node that is not an animation curve.
    MObject curveNode = plug.source().isNull() ? plug.node() : plug.source().node();
    if (!curve.setObject(curveNode)) return fail(parts[1] + " is fed by no animation curve");
    // Each key prints as its time value, then the key's value.
    for (unsigned int i = 0; i < curve.numKeys(); ++i) out_ << curve.time(i).value() << " " << curve.value(i) << "\n";
    return true;
  }
  if (name == "click" || name == "set-index" || name == "set-checked" || name == "set-text" || name == "close" ||
      name == "show" || name == "minimize" || name == "restore") {
    // click, close, show, minimize and restore take only a control; set-index, set-checked and
    // set-text also need a value.
    const bool oneArgument =
        name == "click" || name == "close" || name == "show" || name == "minimize" || name == "restore";
    if (!needs(oneArgument ? 1 : 2)) return false;
    QWidget* widget = control(parts[1]);
    if (widget == nullptr) return false;
    if (name == "click") {
      auto* button = qobject_cast<QAbstractButton*>(widget);
      if (button == nullptr) return fail(parts[1] + " is not a button");
      button->click();
    } else if (name == "set-index") {
      auto* combo = qobject_cast<QComboBox*>(widget);
      double index = 0;
      // Accepts -1, which Qt treats as no current item, up to count - 1: for a combo box with 3
      // items, 3 fails. A fractional index is truncated.
      if (combo == nullptr || !parseNumber(parts[2], index) || index < -1 || index >= combo->count()) {
        return fail(parts[1] + " is not a combo box with an item " + parts[2]);
      }
      combo->setCurrentIndex(static_cast<int>(index));
    } else if (name == "set-checked") {
      // Any value other than "1" unchecks.
      const bool checked = parts[2] == "1";
      if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        if (!group->isCheckable()) return fail(parts[1] + " is not checkable");
        group->setChecked(checked);
        // setChecked emits toggled but not clicked, so clicked is raised by hand to reach handlers
        // that listen only for a user click.
        QMetaObject::invokeMethod(group, "clicked", Q_ARG(bool, checked));
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (!button->isCheckable()) return fail(parts[1] + " is not checkable");
        // Clicks only when the state differs, because click toggles a checkable button and emits
        // the same signals as a user click.
        if (button->isChecked() != checked) button->click();
      } else {
        return fail(parts[1] + " is neither a button nor a group box");
      }
    } else if (name == "set-text") {
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(QString::fromStdString(parts[2]));
      } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        double value = 0;
        if (!parseNumber(parts[2], value)) return fail(parts[2] + " is not a number");
        // Only QSpinBox, not double spin boxes. The value is truncated to an int, and QSpinBox
        // clamps it to its range.
        spin->setValue(static_cast<int>(value));
      } else {
        return fail(parts[1] + " is neither a line edit nor a spin box");
      }
    } else if (name == "close") {
      widget->close();
    } else if (name == "minimize" || name == "restore") {
      if (!widget->isWindow()) return fail(parts[1] + " is not a window");
      if (name == "minimize") {
        widget->showMinimized();
      } else {
        widget->showNormal();
      }
    } else {
      // The only directive left here is show, which prints the description.
      out_ << describe(widget) << "\n";
    }
    return true;
  }
  return fail("Unknown directive :" + name);
}

}  // namespace kinolyt::maya
