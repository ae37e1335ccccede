#pragma once

#include <exception>

// Why an update check produced no feed.
class UpdateError : public std::exception {
  public:
    enum class Kind {
        network,     // no answer arrived: transport failure, closed connection, deadline
        invalidFeed, // an answer arrived but is not a usable feed
    };

    explicit UpdateError(Kind kind) : m_kind(kind) {}

    Kind kind() const { return m_kind; }
    // "network" or "invalidFeed", for the log.
    const char* what() const noexcept override;

  private:
    Kind m_kind;
};
