// The commands plug-ins register, by name, with the plug-in that registered each.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/MPxCommand.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/maya_export.h"

class MCommandResult;

namespace kinolyt::maya {

class PluginEntity;

struct RegisteredCommand {
  std::string name;
  MCreatorFunction creator = nullptr;
  std::weak_ptr<PluginEntity> owner;
};

class KINOLYT_MAYA_EXPORT CommandRegistry {
 public:
  static CommandRegistry& instance();

  MStatus add(std::string_view name, MCreatorFunction creator, const std::shared_ptr<PluginEntity>& owner);
  MStatus remove(std::string_view name, const PluginEntity* owner);
  std::optional<RegisteredCommand> find(std::string_view name) const;
  std::vector<std::string> names() const;  // ascending

 private:
  CommandRegistry();
  ~CommandRegistry();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs a registered command: creates the command object, calls doIt and deletes the object. The
// command's result (MPxCommand::setResult) goes to `result`.
KINOLYT_MAYA_EXPORT MStatus runRegisteredCommand(const RegisteredCommand& command, const std::vector<MString>& args,
                                                 ::MCommandResult& result);

}  // namespace kinolyt::maya
