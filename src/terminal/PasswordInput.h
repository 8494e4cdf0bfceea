#pragma once

#include <QString>

#include <optional>

// Where tessaro-cli and tessaro-acme take the CA key password from: the first line of a file, the first line of
// standard input, or the terminal, asked without echo. Never an argument or the environment.
namespace PasswordInput {

struct Reading {
    std::optional<QString> password; // the first line as read, untrimmed; nullopt: none
    QString problem; // why nothing could be read, as a sentence; "" when the password was read
};

// The first line of `path`, without its line end (LF or CR LF). A file that cannot be opened or read gives the problem
// "Cannot read FILE: reason"; an empty file gives no password and no problem.
Reading fromFile(const QString& path);

// The first line of standard input (nothing after it is read).
Reading fromStandardInput();

// Whether standard input is a terminal, so that the password can be asked on it.
bool canAsk();

// Asks on the terminal: the prompt on standard error, the answer read from standard input with echo
// off. Echo comes back on every path, also when the program is interrupted meanwhile. nullopt when
// the terminal gave nothing (end of input) or cannot be set up.
std::optional<QString> ask(const QString& prompt);

} // namespace PasswordInput
