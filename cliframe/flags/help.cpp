/*
 * Lays out the help page for a chain of commands as one string, with the descriptions of all
 * sections lined up in a single column. HelpText answers an empty chain itself and hands any other
 * to HelpWriter, whose constructor measures the options of the whole chain first, because the
 * column depends on the widest of them. Writing then appends to one buffer in page order: usage,
 * long description, options from the root down, sub-commands.
 */
#include "cliframe/flags/help.hpp"

#include <algorithm>

#include "cliframe/flags/internal/text.hpp"
#include "cliframe/flags/internal/wrap.hpp"

namespace cliframe::flags {
namespace {

using internal::CharCount;

constexpr int kDefaultWidth = 80;
constexpr size_t kRootIndent = 2;
constexpr size_t kCommandIndent = 6;
constexpr std::string_view kCommandGroupIndent = "    ";
constexpr size_t kMaxListedCommands = 3;

std::string choicesText(const Option& option) {
  if (option.choices.empty()) return {};
  std::string text = "[";
  text += internal::Join(option.choices, "|");
  text += ']';
  return text;
}

// Both lengths are in characters, not bytes. The test also guards the unsigned subtraction: text
// already at or past want gets no padding.
void pad(std::string* out, size_t have, size_t want) {
  if (have < want) out->append(want - have, ' ');
}

class HelpWriter {
 public:
  // Keeps a reference to chain, which must have at least one command and outlive the writer.
  HelpWriter(const std::vector<const Command*>& chain, int width)
      : chain_(chain), width_(width > 0 ? width : kDefaultWidth) {
    measure();
  }

  std::string write() {
    const Command& current = *chain_.back();
    usage();
    if (!current.LongDescription().empty()) {
      out_ += '\n';
      out_ += internal::Wrap(current.LongDescription(), width_, "");
      out_ += '\n';
    }
    for (size_t k = 0; k < chain_.size(); ++k) {
      section_ = {k, false};
      group(*chain_[k], chain_[k]->Options(), true);
    }
    commandList();
    // Moves the buffer out, so a writer is good for one call.
    return std::move(out_);
  }

 private:
  // The description column: two past the widest option, which options of
  // sub-commands widen by their deeper indentation.
  void measure() {
    size_t widest = 0;
    for (size_t k = 0; k < chain_.size(); ++k) {
      chain_[k]->ForEachOption([&](Option& option) {
        // The 4 is kCommandIndent minus kRootIndent; changing either constant means changing it
        // too.
        size_t width = CharCount(option.longName) + CharCount(choicesText(option)) + (k > 0 ? 4 : 0);
        widest = std::max(widest, width);
        anyShort_ = anyShort_ || !option.shortName.empty();
      });
    }
    // The terms are the root indent, the short name or its blank, the widest name with its
    // choices, the ", --" before it, and room for '=' and a space. With only -h, --help that is 2
    // + 2 + 4 + 4 + 2 = 14.
    column_ = 2 + (anyShort_ ? 2 : 0) + widest + (widest > 0 ? 4 : 0) + 2;
  }

  void usage() {
    out_ += "Usage:\n ";
    for (size_t k = 0; k < chain_.size(); ++k) {
      const Command& command = *chain_[k];
      out_ += ' ';
      out_ += command.Name();
      if (k == 0) {
        out_ += " [OPTIONS]";
      } else if (command.HasOwnOptions()) {
        out_ += " [" + command.Name() + "-OPTIONS]";
      }
    }
    std::vector<const Command*> subs = chain_.back()->SortedCommands();
    if (!subs.empty()) {
      if (subs.size() <= kMaxListedCommands) {
        std::vector<std::string> names;
        for (const Command* sub : subs) names.push_back(sub->Name());
        out_ += " <" + internal::Join(names, " | ") + ">";
      } else {
        out_ += " <command>";
      }
    }
    out_ += '\n';
  }

  void group(const Command& command, const Group& g, bool isMain) {
    bool root = section_.index == 0;
    // Help options appear once, under the root, even when a later command of the chain has them
    // too.
    if (g.help && !root) return;
    // The current command's own options go untitled; those of earlier commands are titled with
    // their short description.
    bool titled = isMain && &command == chain_.back();
    std::string_view title = isMain ? std::string_view(command.ShortDescription()) : std::string_view(g.title);
    for (const auto& option : g.options) {
      // The heading and the title wait for a first option, so a command or group without options
      // prints neither. The recursive calls share section_, which gives one heading per command.
      if (!root && !section_.headed) {
        out_ += "\n[" + command.Name() + " command options]\n";
        section_.headed = true;
      }
      if (!titled) {
        if (!title.empty()) {
          out_ += '\n';
          if (!root) out_ += kCommandGroupIndent;
          out_ += title;
          out_ += ":\n";
        }
        titled = true;
      }
      optionLine(*option, root ? kRootIndent : kCommandIndent);
    }
    for (const auto& sub : g.groups) group(command, *sub, false);
  }

  void optionLine(const Option& option, size_t indent) {
    std::string line(indent, ' ');
    if (!option.shortName.empty()) {
      line += '-';
      line += option.shortName;
    } else if (anyShort_) {
      // Blanks stand in for the missing "-x" here and for the ", " below, so that the "--" of all
      // options in a section line up.
      line += "  ";
    }
    if (!option.longName.empty()) {
      if (!option.shortName.empty()) {
        line += ", ";
      } else if (anyShort_) {
        line += "  ";
      }
      line += "--" + option.longName;
    }
    if (option.TakesValue()) {
      line += '=';
      line += choicesText(option);
    }
    // The default and the environment variable are shown only beside a description. They join it
    // before wrapping, so they can move to a continuation line.
    if (!option.description.empty()) {
      pad(&line, CharCount(line), column_);
      std::string text = option.description;
      if (!option.defaultText.empty()) text += " (default: " + option.defaultText + ")";
      if (!option.env.empty()) text += " [$" + option.env + "]";
      // The cast keeps the subtraction signed; otherwise a width smaller than the column would
      // turn into a huge unsigned number.
      line += internal::Wrap(text, width_ - int(column_), std::string(column_, ' '));
    }
    out_ += line;
    out_ += '\n';
  }

  void commandList() {
    std::vector<const Command*> subs = chain_.back()->SortedCommands();
    if (subs.empty()) return;
    size_t longest = 0;
    for (const Command* sub : subs) longest = std::max(longest, CharCount(sub->Name()));
    out_ += "\nAvailable commands:\n";
    for (const Command* sub : subs) {
      out_ += "  " + sub->Name();
      if (!sub->ShortDescription().empty()) {
        // The length passed is the name's alone, since out_ already holds the whole page so far.
        pad(&out_, CharCount(sub->Name()), longest);
        out_ += "  " + sub->ShortDescription();
      }
      out_ += '\n';
    }
  }

  struct Section {
    size_t index = 0;     // position of the command in the chain
    bool headed = false;  // its "[name command options]" heading is written
  };

  const std::vector<const Command*>& chain_;
  int width_;
  bool anyShort_ = false;
  size_t column_ = 0;
  Section section_;
  std::string out_;
};

}  // namespace

std::string HelpText(const std::vector<const Command*>& chain, int width) {
  if (chain.empty()) return {};
  return HelpWriter(chain, width).write();
}

}  // namespace cliframe::flags
