#pragma once

#include <QString>
#include <functional>

namespace rankora {

// What a command of the window did. A command that changed nothing (a
// dialog cancelled, a question answered "Cancel") says so, and the window
// leaves its tables as they are, their current cell and scroll position
// included.
enum class CommandOutcome { Changed, Unchanged };

using Command = std::function<CommandOutcome()>;

// Runs a command as the window runs every command (an open cell edit
// committed first, an error shown in the error box and the status bar);
// `name` says which command failed. False when the command failed.
using CommandRunner = std::function<bool(const QString& name, const Command& command)>;

}  // namespace rankora
