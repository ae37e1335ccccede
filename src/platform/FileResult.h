/*
 * Carries either a value or the FileError that took its place, so callers test ok() before reading
 * one side. The void form has no value to hold and keeps an optional error whose absence means
 * success.
 */
#pragma once

#include "platform/FileError.h"

#include <optional>
#include <utility>
#include <variant>

// The outcome of one file operation: its value, or the error that stopped it.
template <typename T = void> class FileResult {
  public:
    FileResult(T value) : m_state(std::move(value)) {}
    FileResult(FileError error) : m_state(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_state); }
    const FileError& error() const { return std::get<FileError>(m_state); }

    const T& value() const& { return std::get<T>(m_state); }
    // Returns by value, since a reference would point into the expiring result.
    T value() && { return std::get<T>(std::move(m_state)); }
    const T& operator*() const& { return value(); }
    const T* operator->() const { return &value(); }
    T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  private:
    std::variant<T, FileError> m_state;
};

template <> class FileResult<void> {
  public:
    FileResult() = default;
    FileResult(FileError error) : m_error(std::move(error)) {}

    bool ok() const { return !m_error; }
    // Call it only when ok() is false: dereferencing an empty optional is undefined, whereas the
    // general form throws.
    const FileError& error() const { return *m_error; }

  private:
    std::optional<FileError> m_error;
};
