#include "Command.hpp"

#include <algorithm>
#include <cstddef>

#include "Quoting.hpp"

namespace qv::tool {

namespace {

bool isOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

const OptionRule* findOption(std::span<const OptionRule> options, std::string_view name) {
    for (const OptionRule& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

std::size_t wordsIn(std::string_view form) {
    return static_cast<std::size_t>(std::count(form.begin(), form.end(), ' ')) + 1;
}

bool fitsAForm(const Command& command, std::size_t given) {
    return std::any_of(command.forms.begin(), command.forms.end(),
                       [&](std::string_view form) { return !form.empty() && wordsIn(form) == given; });
}

}  // namespace

std::string usageLines(const Command& command, bool first) {
    std::string options;
    // Appended piece by piece: g++ 12's -Wrestrict takes " " + a temporary string for an overlap.
    for (const OptionRule& o : command.options) {
        options.append(" [").append(o.name);
        if (o.takesValue()) options.append(" ").append(o.valueName);
        options.append("]");
    }
    std::string text;
    for (const std::string_view form : command.forms) {
        if (form.empty()) continue;
        text += std::string(first && text.empty() ? "usage: " : "       ") + "qvtool " + std::string(command.name) +
                " " + std::string(form) + options + "\n";
    }
    return text;
}

Arguments splitArguments(const std::vector<std::string>& args, const Command& command) {
    Arguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || !isOption(a) || (command.negativeNumbers && a[1] != '-' && a != "-h")) {
            out.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        if (a == "--help" || a == "-h") throw HelpAsked{};
        const std::size_t equals = a.find('=');
        const std::string name = a.substr(0, equals);
        const OptionRule* rule = a.rfind("--", 0) == 0 ? findOption(command.options, name) : nullptr;
        if (rule == nullptr) throw UsageError("unknown option " + quotedName(name));
        if (!rule->takesValue()) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
            out.options[name] = "";
        } else if (equals != std::string::npos) {
            out.options[name] = a.substr(equals + 1);
        } else {
            if (i + 1 >= args.size()) throw UsageError(name + " needs a text");
            out.options[name] = args[++i];
        }
    }
    // Help asked for after the names still wins: a missing name is no reason to refuse it.
    if (!fitsAForm(command, out.positional.size())) throw UsageError(std::string(command.expected));
    return out;
}

}  // namespace qv::tool
