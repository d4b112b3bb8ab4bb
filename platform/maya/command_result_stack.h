// Where MPxCommand::setResult writes: the result of the innermost command running on this thread.
#pragma once

#include "platform/maya/MCommandResult.h"

namespace kinolyt::maya {

class CommandResultScope {
 public:
  explicit CommandResultScope(MCommandResult& result);
  ~CommandResultScope();
  CommandResultScope(const CommandResultScope&) = delete;
  CommandResultScope& operator=(const CommandResultScope&) = delete;

  // The innermost running command's result on this thread, or null.
  static MCommandResult* current();

 private:
  MCommandResult* previous_;
};

}  // namespace kinolyt::maya
