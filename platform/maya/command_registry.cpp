/*
 * Keeps one process-wide table of plug-in commands, keyed by name, and runs entries from it. Each
 * entry holds its creator and a weak reference to the plug-in that registered it. Every access to
 * the table holds the one mutex. find hands back a copy, so a caller can run a command without the
 * lock while the table changes.
 */
#include "platform/maya/command_registry.h"

#include <map>
#include <mutex>

#include "platform/maya/MCommandResult.h"
#include "platform/maya/command_result_stack.h"
#include "platform/maya/plugin_host.h"

namespace kinolyt::maya {

struct CommandRegistry::Impl {
  mutable std::mutex mutex;
  // std::less<> lets find and count take a string_view without building a std::string.
  std::map<std::string, RegisteredCommand, std::less<>> commands;
};

CommandRegistry& CommandRegistry::instance() {
  static CommandRegistry registry;
  return registry;
}

CommandRegistry::CommandRegistry() : impl_(std::make_unique<Impl>()) {}
CommandRegistry::~CommandRegistry() = default;

MStatus CommandRegistry::add(std::string_view name, MCreatorFunction creator,
                             const std::shared_ptr<PluginEntity>& owner) {
  std::lock_guard lock(impl_->mutex);
  // Names are unique: a second registration under a taken name fails and leaves the first in
  // place.
  if (impl_->commands.count(name) != 0) {
    return MStatus(MStatus::kFailure, "A command named " + std::string(name) + " is already registered");
  }
  impl_->commands.emplace(std::string(name), RegisteredCommand{std::string(name), creator, owner});
  return MStatus::kSuccess;
}

MStatus CommandRegistry::remove(std::string_view name, const PluginEntity* owner) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->commands.find(name);
  // Only the registering plug-in may remove an entry. Once that plug-in is gone, lock() yields
  // null, so only a null owner matches then.
  if (it == impl_->commands.end() || it->second.owner.lock().get() != owner) {
    return MStatus(MStatus::kFailure, "The plug-in registered no command named " + std::string(name));
  }
  impl_->commands.erase(it);
  return MStatus::kSuccess;
}

std::optional<RegisteredCommand> CommandRegistry::find(std::string_view name) const {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->commands.find(name);
  if (it == impl_->commands.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> CommandRegistry::names() const {
  std::lock_guard lock(impl_->mutex);
  std::vector<std::string> result;
  for (const auto& [name, command] : impl_->commands) result.push_back(name);
  return result;
}

MStatus runRegisteredCommand(const RegisteredCommand& command, const std::vector<MString>& args,
                             MCommandResult& result) {
  result.clear();
  void* created = command.creator();
  auto* object = static_cast<MPxCommand*>(created);
  if (object == nullptr) return MStatus(MStatus::kFailure, command.name + ": the command could not be created");
  // Until this function returns, setResult inside doIt writes to result.
  CommandResultScope scope(result);
  MStatus status = object->doIt(MArgList(args));
  delete object;
  // Failures get the command name in front unless the message already has it. For example, "bad
  // flag" from command "foo" becomes "foo: bad flag".
  if (!status && status.errorString().str().find(command.name) == std::string::npos) {
    return MStatus(status.statusCode(), command.name + ": " + status.errorString().str());
  }
  return status;
}

}  // namespace kinolyt::maya
