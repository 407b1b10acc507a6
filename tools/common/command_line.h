// The command-line reader the tools share. Each tool keeps its own table of
// options, its messages and what it makes of each value; this reads the
// words against the table.
#ifndef ORVEX_TOOLS_COMMAND_LINE_H
#define ORVEX_TOOLS_COMMAND_LINE_H

#include <cstddef>
#include <string>
#include <vector>

namespace orvex_tools {

struct OptionSpec {
    const char *shortName;  // "" when the option has none
    const char *longName;
    bool takesValue;
};

// One word as read: an option with its value, or an operand.
struct CommandWord {
    const OptionSpec *spec = nullptr;  // null for an operand
    size_t index = 0;                  // the option's place in the table
    std::string text;                  // the word as given
    std::string name;                  // the option as named, without "=value"
    std::string value;                 // the option's value, or the operand
};

enum class CommandFault { kNone, kUnknownOption, kNeedsValue, kTakesNoValue };

// How a tool words each fault: in each text "%w" stands for the word as
// given and "%n" for the option as named.
struct FaultWording {
    const char *unknownOption;
    const char *needsValue;
    const char *takesNoValue;
};

// Reads the words after the program's name, one at a time. A word that
// starts with '-' names an option by either spelling; a long one may carry
// its value after '=', otherwise the value is the next word, whatever it
// looks like. Other words are operands where the tool takes them, unknown
// options where it does not.
class CommandLine {
public:
    CommandLine(int argc, const char *const *argv, std::vector<OptionSpec> options, bool takesOperands);

    // The next word. False at the end, or at a word that cannot be taken:
    // Fault() then says why, and *word holds that word as far as it was read.
    bool Next(CommandWord *word);
    CommandFault Fault() const { return fault; }
    // The message of the fault, about the word Next stopped at; empty when
    // there is none.
    std::string FaultText(const CommandWord &word, const FaultWording &wording) const;

private:
    const OptionSpec *Find(const std::string &name, size_t *index) const;

    int argc;
    const char *const *argv;
    std::vector<OptionSpec> options;
    bool takesOperands;
    int next = 1;
    CommandFault fault = CommandFault::kNone;
};

}  // namespace orvex_tools

#endif
