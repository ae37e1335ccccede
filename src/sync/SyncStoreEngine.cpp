/*
 * Keeps a stored state up to date by recording operations as pending, replaying them over a fresh
 * read of the store and writing the result after a debounce delay. A change enters through mutate,
 * goes into the journal, then waits in m_pending until writeNow or takeWrite accounts for it as
 * written. Work on the store and journal runs under a nestable Hold, and a journal left from
 * earlier is taken over before new changes are recorded. m_generation rises when the store is
 * written or moved aside, which lets reads and passes started earlier be recognised as out of
 * date.
 */
#include "sync/SyncStoreEngine.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace {

QString lastComponent(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

SyncStoreEngine::SyncStoreEngine(std::chrono::milliseconds debounce, SyncScheduler& scheduler)
    : m_debounce(debounce), m_writeDebouncer(scheduler)
{
}

SyncStoreEngine::Hold::Hold(SyncStoreEngine& engine) : m_engine(engine)
{
    // Only the outermost Hold acquires the lock; nested ones, such as persistJournal called from
    // mutate, just raise the depth. A failed acquisition still counts as a level, so code that
    // must have the lock has to check the error itself.
    if (m_engine.m_lockDepth++ == 0) {
        m_engine.m_held = m_engine.hold();
        m_engine.m_lockError = m_engine.m_held.error;
    }
}

SyncStoreEngine::Hold::~Hold()
{
    // Releases the lock when the outermost level ends. m_lockError is left as it was, so pass()
    // can still see how the last acquisition went.
    if (--m_engine.m_lockDepth == 0)
        m_engine.m_held = {};
}

void SyncStoreEngine::send(const QString& text) const
{
    if (onEvent)
        onEvent(text);
}

// Replays the pending operations in list order and leaves the list alone. The given state must not
// contain them yet, or they would be applied twice.
std::any SyncStoreEngine::applyPending(std::any state) const
{
    for (const std::any& op : m_pending)
        state = applyOperation(state, op);
    return state;
}

// A base from a read that found no damage.
SyncStoreEngine::Loaded SyncStoreEngine::plainBase(SyncFileState<std::any> read)
{
    switch (read.kind) {
    case SyncFileStateKind::valid:
        return {true, std::move(*read.value), SyncFileStateKind::valid};
    case SyncFileStateKind::missing:
    case SyncFileStateKind::empty:
        // A missing or empty store is a usable base with an empty state; the kind is passed on so
        // the caller can still tell it from a valid file.
        return {true, makeEmpty(), read.kind};
    case SyncFileStateKind::unreadable:
    case SyncFileStateKind::corrupted:
        break;
    }
    send(fileName() + QStringLiteral(" cannot be read (") + read.error +
         QStringLiteral("); leaving it untouched"));
    // Not ready means that no caller may write over the file, since its contents were never seen.
    return {false, {}, SyncFileStateKind::unreadable};
}

SyncStoreEngine::Loaded SyncStoreEngine::freshBase()
{
    SyncFileState<std::any> read = readState();
    if (read.kind != SyncFileStateKind::corrupted)
        return plainBase(std::move(read));
    const QString file = fileName();
    if (const auto movedTo = quarantine()) {
        // The store has changed on disk, so a read made ahead under the old generation must no
        // longer be accepted.
        ++m_generation;
        send(file + QStringLiteral(" is corrupted (") + read.error + QStringLiteral("); moved aside to ") +
             lastComponent(*movedTo));
        return {true, makeEmpty(), SyncFileStateKind::corrupted};
    }
    send(file + QStringLiteral(" is corrupted (") + read.error +
         QStringLiteral(") and could not be moved aside; leaving it untouched"));
    // The damaged file is still in place, so the base is refused; an empty one would let the next
    // write replace it.
    return {false, {}, SyncFileStateKind::corrupted};
}

SyncStoreEngine::Loaded SyncStoreEngine::load()
{
    const Hold hold(*this);
    restoreJournalIfNeeded();
    return settle(freshBase());
}

SyncStoreEngine::Ticket SyncStoreEngine::ticket() const
{
    // The journal is asked for only until it has been taken over; after that m_pending already
    // holds its operations.
    return {m_generation, hasJournal && !m_journalRestored};
}

// Does the slow reading for load(Ahead) and changes no member. It takes the lock through hold()
// instead of Hold, so m_lockDepth and m_lockError stay as they are, and the local variable keeps
// it until both reads are done.
SyncStoreEngine::Ahead SyncStoreEngine::readAhead(const Ticket& ticket) const
{
    Ahead ahead;
    ahead.generation = ticket.generation;
    const Held held = hold();
    if (held.error) {
        ahead.lockError = held.error;
        return ahead;
    }
    if (ticket.readJournal)
        ahead.journal = journalRead();
    if (readStoreAhead)
        ahead.store = readStoreAhead();
    return ahead;
}

SyncStoreEngine::Loaded SyncStoreEngine::load(Ahead ahead)
{
    using Result = SyncJournalRead<std::any>::Result;
    // Written or moved aside since: the read no longer shows the store this engine left.
    if (!readStoreAhead || ahead.generation != m_generation || ahead.lockError)
        return load();
    if (hasJournal && !m_journalRestored) {
        // Only an absent or intact journal can be taken over from the earlier read. The other
        // results may require moving the file aside, which the full load does under the lock.
        if (!ahead.journal ||
            (ahead.journal->result != Result::none && ahead.journal->result != Result::valid))
            return load();
        restoreJournal(*ahead.journal);
    }
    SyncFileState<std::any> read = takeStore(ahead.store);
    // A corrupted store has to be read again and moved aside under the lock, which freshBase does;
    // plainBase would only report it as unreadable.
    if (read.kind == SyncFileStateKind::corrupted)
        return load();
    return settle(plainBase(std::move(read)));
}

// The end of a load: the store as this run's pending operations leave it, written soon when
// anything is pending.
SyncStoreEngine::Loaded SyncStoreEngine::settle(Loaded base)
{
    if (!base.ready) {
        // With the store unreadable, the last known state is served as long as unsaved changes
        // exist, so they do not vanish from view.
        if (!m_pending.isEmpty() && m_memory)
            return {true, *m_memory, SyncFileStateKind::valid};
        return base;
    }
    std::any state = applyPending(std::move(base.state));
    m_memory = state;
    if (!m_pending.isEmpty() || wantsWrite())
        scheduleWrite(m_debounce);
    return {true, std::move(state), base.kind};
}

// Records the operation and returns the resulting state. It is journaled and scheduled before the
// store is read, so even when nullopt comes back, because neither the store nor a remembered state
// is available, the change remains pending.
std::optional<std::any> SyncStoreEngine::mutate(const std::any& operation)
{
    const Hold hold(*this);
    restoreJournalIfNeeded();
    m_pending.append(operation);
    persistJournal();
    m_retries = 0;
    scheduleWrite(m_debounce);

    const Loaded base = freshBase();
    std::any result;
    if (!base.ready) {
        if (!m_memory)
            return std::nullopt;
        // m_memory already includes the earlier pending operations, so only the new one is added.
        // A fresh base has none of them and needs the full replay below.
        result = applyOperation(*m_memory, operation);
    } else {
        result = applyPending(base.state);
    }
    m_memory = result;
    return result;
}

void SyncStoreEngine::flush()
{
    // Nothing to do: not even the lock is taken.
    if ((!hasJournal || m_journalRestored) && m_pending.isEmpty() && !wantsWrite()) {
        m_writeDebouncer.cancel();
        return;
    }
    const Hold hold(*this);
    restoreJournalIfNeeded();
    // Cancelling comes after the journal restore, because taking over operations schedules a write
    // of its own that the direct write below makes needless.
    m_writeDebouncer.cancel();
    writeNow(true);
}

SyncStoreEngine::Pass SyncStoreEngine::pass() const
{
    // A pass is usable only if the journal, where there is one, was taken over and can be written,
    // and the last lock attempt succeeded.
    const bool usable = (!hasJournal || (m_journalRestored && m_journalWritable)) && !m_lockError;
    return {usable, m_generation, m_pending, m_lastWritten};
}

// Takes in a store write done outside writeNow. The pass's operations and those in added leave
// m_pending, and whatever was recorded meanwhile is replayed over the written state. The previous
// memory and last-written list are handed back to the caller.
SyncStoreEngine::Replaced SyncStoreEngine::takeWrite(const Pass& pass, const QList<std::any>& added,
                                                     std::any state)
{
    const auto writtenAmong = [this](const QList<std::any>& written) {
        return [this, &written](const std::any& operation) {
            return std::any_of(written.cbegin(), written.cend(),
                               [&](const std::any& w) { return sameOperation(operation, w); });
        };
    };
    if (m_generation == pass.generation) {
        // Only appended to since: the first ones are the pass's.
        m_pending.remove(0, std::min(pass.pending.size(), m_pending.size()));
    } else {
        // The store was written or moved aside since the pass, so positions prove nothing and
        // operations are matched by identity: a pass of [a, b] against a pending list of [b, c]
        // leaves [c].
        m_pending.removeIf(writtenAmong(pass.pending));
    }
    // Journaled changes the step wrote after its own (the first added is the step's).
    if (added.size() > 1) {
        const QList<std::any> others = added.mid(1);
        m_pending.removeIf(writtenAmong(others));
    }
    ++m_generation;
    // m_pending must be trimmed before this, as applyPending runs over it. m_lastWritten must be
    // set before persistJournal, which uses it to drop written operations from the journal.
    Replaced replaced{std::exchange(m_memory, applyPending(std::move(state))),
                      std::exchange(m_lastWritten, pass.pending + added)};
    m_retries = 0;
    if (m_pending.isEmpty() && !wantsWrite()) {
        m_writeDebouncer.cancel();
        return replaced;
    }
    // What was recorded meanwhile goes back into the journal the write left.
    persistJournal();
    return replaced;
}

SyncStoreEngine::Replaced SyncStoreEngine::adopt(const std::any& operation)
{
    // An operation already pending or just written is ignored, so adopting it twice does no harm.
    if (isKnown(operation))
        return {};
    m_pending.append(operation);
    m_retries = 0;
    scheduleWrite(m_debounce);
    // The remembered state lacks the adopted operation, so it is given up to the caller; the next
    // successful load or mutate rebuilds it.
    return {std::exchange(m_memory, std::nullopt), {}};
}

void SyncStoreEngine::mutateAfter(const Pass& pass, const std::any& operation)
{
    const Hold hold(*this);
    restoreJournalIfNeeded();
    // After the last of the pass's operations still pending.
    qsizetype at = 0;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const std::any& pending = m_pending.at(i);
        if (std::any_of(pass.pending.cbegin(), pass.pending.cend(),
                        [&](const std::any& p) { return sameOperation(pending, p); }))
            at = i + 1;
    }
    // With [a, b, c] pending and a pass of [a, b], the new operation goes in at index 2, giving
    // [a, b, new, c]. The pass's operations stay at the front, where takeWrite removes them by
    // count. If none of them is left, it goes first.
    m_pending.insert(at, operation);
    if (m_memory)
        m_memory = applyOperation(*m_memory, operation);
    persistJournal();
    m_retries = 0;
    scheduleWrite(m_debounce);
}

std::optional<std::any> SyncStoreEngine::stateAsOf(const Pass& pass)
{
    const Hold hold(*this);
    restoreJournalIfNeeded();
    Loaded base = freshBase();
    if (!base.ready)
        return std::nullopt;
    std::any state = std::move(base.state);
    // Replays the pass's own list rather than m_pending, so changes recorded after the pass are
    // left out. m_memory is not touched.
    for (const std::any& operation : pass.pending)
        state = applyOperation(state, operation);
    return state;
}

// writeNow returns without rescheduling while writes are held, so what is still waiting needs a
// new schedule once the hold ends.
void SyncStoreEngine::resumeWrites()
{
    if (!m_pending.isEmpty() || wantsWrite())
        scheduleWrite(m_debounce);
}

void SyncStoreEngine::scheduleWrite(std::chrono::milliseconds delay)
{
    // The debouncer belongs to this engine and drops its action when the engine goes.
    m_writeDebouncer.schedule(delay, [this] { writeNow(true); });
}

void SyncStoreEngine::scheduleRetry(bool retrying)
{
    // m_retries returns to zero with a new change or a successful write. If maxRetries were 3, a
    // failing write would be tried again three times and then rest until one of those happens; the
    // changes stay pending.
    if (!retrying || m_retries >= maxRetries)
        return;
    ++m_retries;
    scheduleWrite(retryDelay);
}

void SyncStoreEngine::writeNow(bool retrying)
{
    if ((m_pending.isEmpty() && !wantsWrite()) || writesHeld())
        return;
    const QString file = fileName();
    const Hold hold(*this);
    if (hold.error()) {
        send(QStringLiteral("Failed to write ") + file + QStringLiteral(": ") + *hold.error());
        scheduleRetry(retrying);
        return;
    }
    const Loaded base = freshBase();
    if (!base.ready) {
        send(QStringLiteral("Not writing ") + file +
             QStringLiteral(": the file is not readable right now; ") + QString::number(m_pending.size()) +
             QStringLiteral(" change(s) kept"));
        scheduleRetry(retrying);
        return;
    }
    // The store is read again under the same lock as the write, so the operations are applied to
    // what is there now and not to the remembered state.
    std::any state = applyPending(base.state);
    if (const auto error = write(state)) {
        send(QStringLiteral("Failed to write ") + file + QStringLiteral(": ") + *error);
        scheduleRetry(retrying);
        return;
    }
    ++m_generation;
    // Must be set before persistJournal, which would otherwise take the written operations still
    // in the journal for another instance's and keep them.
    m_lastWritten = m_pending;
    m_pending.clear();
    m_memory = std::move(state);
    m_retries = 0;
    persistJournal();
}

bool SyncStoreEngine::isKnown(const std::any& operation) const
{
    const auto same = [&](const std::any& other) { return sameOperation(operation, other); };
    return std::any_of(m_pending.cbegin(), m_pending.cend(), same) ||
           std::any_of(m_lastWritten.cbegin(), m_lastWritten.cend(), same);
}

void SyncStoreEngine::persistJournal()
{
    if (!hasJournal || !m_journalWritable)
        return;
    const Hold hold(*this);
    const QString failure = fileName() + QStringLiteral(": could not update the pending-changes journal: ");
    if (hold.error()) {
        send(failure + *hold.error());
        return;
    }
    // Another instance of the program on this machine keeps its changes in the same journal, and
    // so do steps away from the GUI thread that journal theirs before this engine takes them in.
    QList<std::any> operations;
    if (m_journalRestored) {
        const SyncJournalRead<std::any> current = journalRead();
        if (current.result == SyncJournalRead<std::any>::Result::valid) {
            for (const std::any& operation : current.operations) {
                // With [a, x] in the journal, a just written and b pending, a is known and
                // dropped, x is kept as foreign, and the new journal is [x, b]. If nothing
                // remains, the journal is removed instead.
                if (!isKnown(operation))
                    operations.append(operation);
            }
        }
    }
    operations += m_pending;
    const auto error = operations.isEmpty() ? journalRemove() : journalWrite(operations);
    if (error)
        send(failure + *error);
}

void SyncStoreEngine::takeOverJournal(const QList<std::any>& operations)
{
    m_journalRestored = true;
    m_journalWritable = true;
    // Journaled operations are older than those recorded in this run, so they go first and are
    // replayed first. Both flags are set before this because persistJournal does nothing while the
    // journal is not writable.
    m_pending = operations + m_pending;
    // Also when nothing came from the journal: changes kept while it could not be written
    // belong in it from now on.
    if (!m_pending.isEmpty())
        persistJournal();
    if (!operations.isEmpty())
        scheduleWrite(m_debounce);
}

void SyncStoreEngine::restoreJournalIfNeeded()
{
    // Without the lock the journal is not read, and m_journalRestored stays false, so a later call
    // tries again.
    if (!hasJournal || m_journalRestored || m_lockError)
        return;
    restoreJournal(journalRead());
}

void SyncStoreEngine::restoreJournal(const SyncJournalRead<std::any>& read)
{
    using Result = SyncJournalRead<std::any>::Result;
    const QString file = fileName();
    const QString journal = file + QStringLiteral(" pending-changes journal");
    switch (read.result) {
    case Result::none:
    case Result::valid:
        takeOverJournal(read.operations);
        if (!read.operations.isEmpty()) {
            send(file + QStringLiteral(": restored ") + QString::number(read.operations.size()) +
                 QStringLiteral(" pending change(s) from the local journal"));
        }
        return;
    case Result::salvaged: {
        const QString lost = journal + QStringLiteral(" had ") + QString::number(read.dropped) +
                             QStringLiteral(" unreadable change(s)");
        // The original must be set aside before the takeover, because that rewrites the journal
        // and the unreadable entries would be lost.
        if (const auto keptAs = journalQuarantine()) {
            takeOverJournal(read.operations);
            reportJournal(lost + QStringLiteral("; the other ") + QString::number(read.operations.size()) +
                          QStringLiteral(" were restored, the original is kept as ") +
                          lastComponent(*keptAs));
        } else {
            // m_journalRestored stays false here and in the other failing cases, so each later
            // restore attempt reads the journal again, while the cleared flag keeps persistJournal
            // from overwriting it.
            m_journalWritable = false;
            reportJournal(lost +
                          QStringLiteral(" and the file could not be set aside; leaving it untouched"));
        }
        return;
    }
    case Result::corrupted: {
        const QString damaged = journal + QStringLiteral(" is damaged (") + read.error + QStringLiteral(")");
        if (const auto keptAs = journalQuarantine()) {
            takeOverJournal({});
            reportJournal(damaged + QStringLiteral("; kept for diagnosis as ") + lastComponent(*keptAs));
        } else {
            m_journalWritable = false;
            reportJournal(damaged + QStringLiteral(" and could not be set aside; leaving it untouched, new "
                                                   "changes stay in memory only"));
        }
        return;
    }
    case Result::unsupportedVersion:
        m_journalWritable = false;
        reportJournal(journal + QStringLiteral(" has unsupported version ") + QString::number(read.version) +
                      QStringLiteral("; leaving it untouched, new changes stay in memory only"));
        return;
    case Result::unreadable:
        m_journalWritable = false;
        reportJournal(journal + QStringLiteral(" cannot be read (") + read.error +
                      QStringLiteral("); leaving it untouched, new changes stay in memory only"));
        return;
    }
}

void SyncStoreEngine::reportJournal(const QString& text)
{
    m_journalIssue = text;
    // A failed restore is repeated by later calls, so the same text is not sent twice in a row;
    // m_journalIssue is set either way.
    if (m_lastJournalMessage == text)
        return;
    m_lastJournalMessage = text;
    send(text);
}
