#pragma once

#include <QString>
#include <optional>

// A line the user types on the terminal, echoed as typed (a name, never a secret: PasswordInput asks
// those without echo).
namespace LineInput
{

// The prompt on standard error, then the first line of standard input, without its line end; nothing
// is read past it. nullopt when the input ended before a line or cannot be read.
std::optional<QString> ask(const QString& prompt);

} // namespace LineInput
