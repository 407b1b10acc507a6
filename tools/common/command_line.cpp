/*
 * Walks the argument words one by one and matches them against a table of options. Next takes a
 * word, splits off an inline value, looks the name up with Find and fetches a separate value if
 * the option needs one. The first fault is kept and ends the walk, so a caller loops on Next, then
 * asks for the fault to tell the end of the words from a bad one.
 */
#include "command_line.h"

#include <utility>

namespace orvex_tools {

CommandLine::CommandLine(int argc, const char *const *argv, std::vector<OptionSpec> options, bool takesOperands) :
    argc(argc), argv(argv), options(std::move(options)), takesOperands(takesOperands)
{}

const OptionSpec *CommandLine::Find(const std::string &name, size_t *index) const
{
    for (size_t i = 0; i < options.size(); ++i) {
        const OptionSpec &o = options[i];
        // An empty word can get here when the tool takes no operands; without the check it would
        // match an option that has no short spelling.
        if (name == o.longName || (o.shortName[0] != '\0' && name == o.shortName)) {
            *index = i;
            return &o;
        }
    }
    return nullptr;
}

bool CommandLine::Next(CommandWord *word)
{
    if (fault != CommandFault::kNone || next >= argc) {
        return false;
    }
    *word = CommandWord{};
    word->text = argv[next++];
    if (takesOperands && (word->text.empty() || word->text[0] != '-')) {
        word->value = word->text;
        return true;
    }
    word->name = word->text;
    const size_t eq = word->text.find('=');
    // --runs=2 splits into --runs and 2, and --runs= gives an empty value that still counts as
    // given. -r=2 is not split and is looked up whole.
    const bool inlineValue = word->text.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (inlineValue) {
        word->name = word->text.substr(0, eq);
        word->value = word->text.substr(eq + 1);
    }
    word->spec = Find(word->name, &word->index);
    if (word->spec == nullptr) {
        fault = CommandFault::kUnknownOption;
    } else if (word->spec->takesValue && !inlineValue) {
        if (next < argc) {
            word->value = argv[next++];
        } else {
            fault = CommandFault::kNeedsValue;
        }
    } else if (!word->spec->takesValue && inlineValue) {
        fault = CommandFault::kTakesNoValue;
    }
    return fault == CommandFault::kNone;
}

std::string CommandLine::FaultText(const CommandWord &word, const FaultWording &wording) const
{
    const char *text = fault == CommandFault::kUnknownOption  ? wording.unknownOption
                       : fault == CommandFault::kNeedsValue   ? wording.needsValue
                       : fault == CommandFault::kTakesNoValue ? wording.takesNoValue
                                                              : "";
    std::string message;
    for (const char *c = text; *c != '\0'; ++c) {
        if (c[0] == '%' && (c[1] == 'w' || c[1] == 'n')) {
            // ++c steps onto the letter and the loop then steps past it; a % before any other
            // character is copied as it is.
            message += *++c == 'w' ? word.text : word.name;
        } else {
            message += *c;
        }
    }
    return message;
}

}  // namespace orvex_tools
