#pragma once

#include "platform/LocalFileOperations.h"

#include <functional>

// Real file operations with a hook that makes chosen calls fail (tests run as root, so
// permissions cannot be used to provoke failures).
class FaultyFileOperations : public LocalFileOperations {
  public:
    enum class Op { createFolder, copy, move, remove, list, modificationDate };
    // Returns the failure text for a call that should fail, or nullopt to run it for real.
    // `to` is empty for operations on one path.
    using Fault = std::function<std::optional<QString>(Op, const QString& from, const QString& to)>;

    explicit FaultyFileOperations(Fault fault = {}) : m_fault(std::move(fault)) {}
    void setFault(Fault fault) { m_fault = std::move(fault); }

    FileResult createFolder(const QString& path) override
    {
        if (auto error = check(Op::createFolder, path))
            return FileResult::failure(*error);
        return LocalFileOperations::createFolder(path);
    }
    FileResult copyItem(const QString& from, const QString& to) override
    {
        // The copy runs first, so a failure leaves a partial copy behind as a real one would.
        const FileResult result = LocalFileOperations::copyItem(from, to);
        if (auto error = check(Op::copy, from, to))
            return FileResult::failure(*error);
        return result;
    }
    FileResult moveItem(const QString& from, const QString& to) override
    {
        if (auto error = check(Op::move, from, to))
            return FileResult::failure(*error);
        return LocalFileOperations::moveItem(from, to);
    }
    FileResult removeItem(const QString& path) override
    {
        if (auto error = check(Op::remove, path))
            return FileResult::failure(*error);
        return LocalFileOperations::removeItem(path);
    }
    std::optional<QStringList> listNames(const QString& folder) override
    {
        if (check(Op::list, folder))
            return std::nullopt;
        return LocalFileOperations::listNames(folder);
    }
    std::optional<QDateTime> modificationDate(const QString& path) override
    {
        if (check(Op::modificationDate, path))
            return std::nullopt;
        return LocalFileOperations::modificationDate(path);
    }

  private:
    std::optional<QString> check(Op op, const QString& from, const QString& to = {})
    {
        return m_fault ? m_fault(op, from, to) : std::nullopt;
    }

    Fault m_fault;
};
