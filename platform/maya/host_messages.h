// The host's message display (its script editor): errors, warnings, information and the echo of
// commands run with display on. Messages are printed (errors and warnings to standard error,
// the others to standard output), kept for tests to read, and shown in the main window's status
// bar. Safe to use from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

enum class MessageKind { Info, Warning, Error, Echo };

struct HostMessage {
  MessageKind kind;
  std::string text;
};

KINOLYT_MAYA_EXPORT void postMessage(MessageKind kind, std::string_view text);
// The messages posted so far (at most the last 10,000); take also forgets them.
KINOLYT_MAYA_EXPORT std::vector<HostMessage> hostMessages();
KINOLYT_MAYA_EXPORT std::vector<HostMessage> takeHostMessages();
// Printing to standard output and error (on by default).
KINOLYT_MAYA_EXPORT void setMessagePrinting(bool enabled);
// One observer sees every message as it is posted (the main window's status bar).
KINOLYT_MAYA_EXPORT void setMessageObserver(std::function<void(const HostMessage&)> observer);

}  // namespace kinolyt::maya
