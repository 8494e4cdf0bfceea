#!/usr/bin/env python3
"""The options of the help, of the manual pages and of the README's command table are the same.

For tessaro-cli: the options `tessaro-cli --help` lists against the OPTIONS section of tessaro-cli.1,
and for each command those `tessaro-cli COMMAND --help` lists against its own usage line, against the
command's entries in the COMMANDS section (the lines that start an entry: `init ...`, `init
--subordinate ...`, and the options a nested list under it names) and against the README table's rows
for the command. For tessaro-acme:
`tessaro-acme --help` against the OPTIONS section of tessaro-acme.1. Long options only: a one-letter
alias (-h) goes with its long option. A command's --help is the program's, said once in OPTIONS.

Usage: tests/cli/option-lists.py TESSARO_CLI TESSARO_ACME TESSARO_CLI_MANPAGE TESSARO_ACME_MANPAGE README
"""
import os
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--[a-z0-9][a-z0-9-]*")


def help_text(*command):
    environment = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", LC_ALL="C.UTF-8")
    result = subprocess.run(command, capture_output=True, text=True, env=environment, check=False)
    if result.returncode != 0:
        sys.exit(f"option-lists: {' '.join(command)} ended with {result.returncode}:\n{result.stderr}")
    return result.stdout


def help_options(text):
    """The options of the help's option list: the lines that start with a dash after two blanks."""
    options = set()
    for line in text.splitlines():
        found = re.match(r"^  (?:-\w, )?(--[a-z0-9][a-z0-9-]*)", line)
        if found:
            options.add(found.group(1))
    return options


def roff_plain(line):
    """A roff line as it reads: no font changes, \\- as -, the macro name gone."""
    line = re.sub(r"\\f[BIRP]", "", line).replace("\\-", "-").replace("\\e", "\\")
    return re.sub(r"^\.[A-Z]+\s*", "", line)


def man_sections(path):
    sections = {}
    current = None
    with open(path, encoding="utf-8") as page:
        for line in page.read().splitlines():
            if line.startswith(".SH "):
                current = line[4:].strip().strip('"')
                sections[current] = []
            elif current is not None:
                sections[current].append(line)
    return sections


def entry_heads(lines):
    """The line after each .TP: the head of a tagged paragraph."""
    return [roff_plain(lines[i + 1]) for i, line in enumerate(lines[:-1]) if line.startswith(".TP")]


def man_command_options(lines, names):
    """Each command's options as the COMMANDS section's entry heads name them. A head that starts with
    a command's name opens its entry; a head that starts with an option (a list nested in an entry)
    belongs to the entry it stands in."""
    options = {}
    current = None
    for head in entry_heads(lines):
        words = head.replace('"', " ").split()
        if words and words[0] in names:
            current = words[0]
            options.setdefault(current, set())
        elif current is None or not words or not words[0].startswith("--"):
            continue
        options[current].update(OPTION.findall(head))
    return options


def readme_command_options(path, names):
    """Each command's options as the README's command table names them in its first column."""
    options = {}
    with open(path, encoding="utf-8") as readme:
        for line in readme:
            row = re.match(r"^\| `([^`]+)` \|", line)
            if not row:
                continue
            words = row.group(1).split()
            if words[0] in names:
                options.setdefault(words[0], set()).update(OPTION.findall(row.group(1)))
    return options


def compare(problems, what, in_help, elsewhere, where):
    for option in sorted(in_help - elsewhere):
        problems.append(f"{what}: {option} is in the help, not in {where}")
    for option in sorted(elsewhere - in_help):
        problems.append(f"{what}: {option} is in {where}, not in the help")


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    cli, acme, cli_page, acme_page, readme = sys.argv[1:]
    problems = []

    overview = help_text(cli, "--help")
    commands = re.findall(r"^  ([a-z][a-z-]*)  ", overview.split("\nCommands:\n", 1)[1], re.M)
    if len(commands) < 10:
        sys.exit(f"option-lists: only {len(commands)} commands in tessaro-cli --help")
    cli_sections = man_sections(cli_page)
    man_global = set()
    for head in entry_heads(cli_sections["OPTIONS"]):
        man_global.update(OPTION.findall(head))
    compare(problems, "tessaro-cli", help_options(overview), man_global, "tessaro-cli.1's OPTIONS")

    man_commands = man_command_options(cli_sections["COMMANDS"], set(commands))
    readme_commands = readme_command_options(readme, set(commands))
    for command in commands:
        text = help_text(cli, command, "--help")
        in_help = help_options(text) - {"--help"}
        what = f"tessaro-cli {command}"
        # The usage line is written apart from the option list: after the program's own options, the
        # command and what may follow it.
        usage = text.splitlines()[0].split(f"] {command}", 1)[-1]
        compare(problems, what, in_help, set(OPTION.findall(usage)), "its usage line")
        if command not in man_commands:
            problems.append(f"{what}: no entry in tessaro-cli.1's COMMANDS")
        else:
            compare(problems, what, in_help, man_commands[command], "tessaro-cli.1")
        if command not in readme_commands:
            problems.append(f"{what}: no row in the README's command table")
        else:
            compare(problems, what, in_help, readme_commands[command], "the README's command table")

    acme_sections = man_sections(acme_page)
    man_acme = set()
    for head in entry_heads(acme_sections["OPTIONS"]):
        man_acme.update(OPTION.findall(head))
    # --help-all comes with Qt's help option (QCommandLineParser::addHelpOption) and names Qt's own
    # options, none of tessaro-acme's: the manual page leaves it out.
    acme_help = help_options(help_text(acme, "--help")) - {"--help-all"}
    compare(problems, "tessaro-acme", acme_help, man_acme, "tessaro-acme.1's OPTIONS")

    if problems:
        print("\n".join(problems))
        print(f"option-lists: {len(problems)} disagreements")
        return 1
    print(f"option-lists: tessaro-cli and its {len(commands)} commands, tessaro-acme: the same options everywhere")
    return 0


if __name__ == "__main__":
    sys.exit(main())
