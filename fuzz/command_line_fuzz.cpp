// The tools' command-line reader on fuzzed option tables and words. Every
// word and every spelling in the table is an exactly sized heap copy, and so
// is the array of words (with no terminating null after the last), so ASan
// reports a read past any of them. What the reader returns, word by word,
// and the fault it stops at with its message must match a model of the rules
// the reader documents.
//
// Input: a flags byte (bit 0: the tool takes operands; bits 1-3: the number
// of options), then per option a byte (bit 0: takes a value; bit 1: has a
// short spelling, the next byte after '-') and its long spelling after "--"
// up to a NUL; then the fault wording up to a NUL; then the words, each
// ended by a NUL (the last one's may be left out).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_input.h"

namespace {

using orvex_fuzz::HeapArray;
using orvex_fuzz::Input;
using orvex_tools::CommandFault;
using orvex_tools::CommandLine;
using orvex_tools::CommandWord;
using orvex_tools::OptionSpec;

constexpr size_t kMaxWords = 64;

// A NUL-terminated copy with nothing after its terminator.
class HeapText {
public:
    explicit HeapText(const std::string &text) : chars(text.size() + 1)
    {
        std::memcpy(chars.data, text.c_str(), text.size() + 1);
    }
    const char *Get() const { return chars.data; }

private:
    HeapArray<char> chars;
};

struct Table {
    std::vector<std::unique_ptr<HeapText>> spellings;
    std::vector<OptionSpec> options;
};

// The option a spelling names: its place in the table, or -1.
int FindOption(const Table &table, const std::string &name)
{
    for (size_t i = 0; i < table.options.size(); ++i) {
        const OptionSpec &o = table.options[i];
        if (name == o.longName || (o.shortName[0] != '\0' && name == o.shortName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

const char *Keep(Table &table, const std::string &text)
{
    table.spellings.push_back(std::make_unique<HeapText>(text));
    return table.spellings.back()->Get();
}

// Each spelling names one option at most: a tool's table has each option
// once, and which of two alike the reader picks is not its contract.
Table ReadTable(Input &in, size_t count)
{
    Table table;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t shape = in.Byte();
        const std::string shortName = (shape & 2) != 0 ? std::string("-") + static_cast<char>(in.Byte()) : "";
        const std::string longName = "--" + in.Until(0);
        // A NUL would end the short spelling at its dash.
        if (shortName.find('\0') != std::string::npos || FindOption(table, longName) >= 0 ||
            (!shortName.empty() && (shortName == longName || FindOption(table, shortName) >= 0))) {
            continue;
        }
        table.options.push_back({Keep(table, shortName), Keep(table, longName), (shape & 1) != 0});
    }
    return table;
}

struct ModelWord {
    int option;  // its place in the table; -1 for an operand
    std::string text;
    std::string name;
    std::string value;
};

struct Model {
    std::vector<ModelWord> words;  // the ones read, then the one of the fault
    CommandFault fault = CommandFault::kNone;
};

// An operand is a word not starting with '-' where the tool takes them. Any
// other word names an option by either spelling; a word starting with "--"
// and holding '=' names it by what comes before the first '=' and gives its
// value after it; otherwise an option that takes a value takes the next word
// whole.
Model ModelRead(const Table &table, bool operands, const std::vector<std::string> &words)
{
    Model model;
    for (size_t next = 0; next < words.size();) {
        ModelWord w{-1, words[next++], "", ""};
        if (operands && (w.text.empty() || w.text[0] != '-')) {
            w.value = w.text;
            model.words.push_back(w);
            continue;
        }
        const size_t eq = w.text.find('=');
        const bool inlineValue = w.text.rfind("--", 0) == 0 && eq != std::string::npos;
        w.name = inlineValue ? w.text.substr(0, eq) : w.text;
        w.value = inlineValue ? w.text.substr(eq + 1) : "";
        w.option = FindOption(table, w.name);
        const bool takesValue = w.option >= 0 && table.options[static_cast<size_t>(w.option)].takesValue;
        if (w.option < 0) {
            model.fault = CommandFault::kUnknownOption;
        } else if (takesValue && !inlineValue && next == words.size()) {
            model.fault = CommandFault::kNeedsValue;
        } else if (takesValue && !inlineValue) {
            w.value = words[next++];
        } else if (!takesValue && inlineValue) {
            model.fault = CommandFault::kTakesNoValue;
        }
        model.words.push_back(w);
        if (model.fault != CommandFault::kNone) {
            break;
        }
    }
    return model;
}

// "%w" gives the word as given, "%n" the option as named; all else is kept.
std::string ModelWording(const std::string &wording, const ModelWord &w)
{
    std::string out;
    for (size_t i = 0; i < wording.size(); ++i) {
        const bool field =
            wording[i] == '%' && i + 1 < wording.size() && (wording[i + 1] == 'w' || wording[i + 1] == 'n');
        if (field) {
            out += wording[++i] == 'w' ? w.text : w.name;
        } else {
            out += wording[i];
        }
    }
    return out;
}

void CheckWord(const Table &table, const CommandWord &got, const ModelWord &want)
{
    ORVEX_FUZZ_CHECK(got.text == want.text);
    ORVEX_FUZZ_CHECK(got.name == want.name);
    if (want.option < 0) {
        ORVEX_FUZZ_CHECK(got.spec == nullptr);
    } else {
        ORVEX_FUZZ_CHECK(got.index == static_cast<size_t>(want.option));
        ORVEX_FUZZ_CHECK(got.spec != nullptr && got.spec->longName == table.options[got.index].longName &&
                         got.spec->shortName == table.options[got.index].shortName);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input in(data, size);
    const uint8_t flags = in.Byte();
    const bool operands = (flags & 1) != 0;
    const Table table = ReadTable(in, (flags >> 1) & 7);
    const std::string wording = in.Until(0);
    std::vector<std::string> words;
    std::vector<std::unique_ptr<HeapText>> copies;
    copies.push_back(std::make_unique<HeapText>("tool"));
    while (!in.Empty() && words.size() < kMaxWords) {
        words.push_back(in.Until(0));
        copies.push_back(std::make_unique<HeapText>(words.back()));
    }
    HeapArray<const char *> argv(copies.size());
    for (size_t i = 0; i < copies.size(); ++i) {
        argv.data[i] = copies[i]->Get();
    }

    const Model model = ModelRead(table, operands, words);
    CommandLine line(static_cast<int>(copies.size()), argv.data, table.options, operands);
    CommandWord word;
    size_t read = 0;
    while (line.Next(&word)) {
        ORVEX_FUZZ_CHECK(read < model.words.size());
        CheckWord(table, word, model.words[read]);
        ORVEX_FUZZ_CHECK(word.value == model.words[read].value);
        ++read;
    }
    ORVEX_FUZZ_CHECK(line.Fault() == model.fault);
    ORVEX_FUZZ_CHECK(!line.Next(&word));
    const HeapText unknown("U" + wording);
    const HeapText needs("N" + wording);
    const HeapText noValue("T" + wording);
    const std::string message = line.FaultText(word, {unknown.Get(), needs.Get(), noValue.Get()});
    if (model.fault == CommandFault::kNone) {
        ORVEX_FUZZ_CHECK(read == model.words.size());
        ORVEX_FUZZ_CHECK(message.empty());
        return 0;
    }
    // The word the reader stopped at, as far as it was read.
    ORVEX_FUZZ_CHECK(read + 1 == model.words.size());
    const ModelWord &stopped = model.words.back();
    CheckWord(table, word, stopped);
    const char *kind = model.fault == CommandFault::kUnknownOption ? "U"
                       : model.fault == CommandFault::kNeedsValue  ? "N"
                                                                   : "T";
    ORVEX_FUZZ_CHECK(message == ModelWording(kind + wording, stopped));
    return 0;
}
