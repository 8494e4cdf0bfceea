#pragma once

#include "core/Failure.h"

#include <QString>

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// Why a step of the core did not do what it was asked: the sentence for the user, as a Failure
// carries it, and the detail below it (OpenSSL's words, the check that failed); "" when none.
struct Fault {
    QString message;
    QString details = {};

    static Fault of(const Failure& failure) { return { failure.description() }; }
};

// A value, or why there is none: the core's one way of saying that something failed, in the manner of
// C++23's std::expected. `Error` is a Fault unless the caller needs more, e.g. the Outcome of a
// refusal to show as it is.
template <typename T, typename Error = Fault>
class [[nodiscard]] Result {
    static_assert(!std::is_same_v<T, Error>, "a value and its error must differ");

public:
    Result(T value)
        : m_state(std::in_place_index<0>, std::move(value))
    {
    }
    Result(Error error)
        : m_state(std::in_place_index<1>, std::move(error))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<0>(m_state); }
    T& value() & { return std::get<0>(m_state); }
    T&& value() && { return std::get<0>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Only when not ok().
    const Error& error() const { return std::get<1>(m_state); }

    T valueOr(T fallback) const { return ok() ? value() : std::move(fallback); }

private:
    std::variant<T, Error> m_state;
};

// Done, or why not.
template <typename Error>
class [[nodiscard]] Result<void, Error> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    bool ok() const { return !m_error; }
    explicit operator bool() const { return ok(); }

    // Only when not ok().
    const Error& error() const { return *m_error; }

private:
    std::optional<Error> m_error;
};
