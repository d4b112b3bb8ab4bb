// Message boxes never block on this platform: a box is written to standard error as
// "<title>: <text>" and a line end. Tests can replace the sink to see which boxes were shown.
#pragma once

#include <string_view>

namespace kinolyt::os {

// Shows a box with an OK button and no owner window. Texts are UTF-8.
void showMessageBox(std::string_view title, std::string_view text);

using MessageBoxSink = void (*)(void* context, std::string_view title, std::string_view text);
void setMessageBoxSink(MessageBoxSink sink, void* context);  // nullptr restores standard error

}  // namespace kinolyt::os
