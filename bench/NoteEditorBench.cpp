// The note editor with long notes: entering it (the note loaded, laid out and shown with the
// cursor at its end) and one typed key, for a one-line note of 1 MB (letters without a blank, the
// worst case for wrapping) and a note of 10 MB in short lines. Target: a key under 100 ms whatever
// the note holds, and entering a 1 MB line under 1 s. Each is also a ratio to the same step with a
// note of one short line, measured in the same run.
#include "ui/detail/NoteEditor.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <functional>

namespace {

QString oneLine()
{
    return QString(1 << 20, QLatin1Char('x'));
}

QString shortLines()
{
    QString text;
    const QString line = QStringLiteral("A short line of a long note\n");
    text.reserve(10 << 20);
    while (text.size() < (10 << 20))
        text += line;
    return text;
}

QString shortNote()
{
    return QStringLiteral("Beat it on hard");
}

double secondsOf(const std::function<void()>& step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e9;
}

struct Editor {
    NoteEditor editor;
    Editor()
    {
        editor.resize(320, 90);
        editor.show();
        QApplication::processEvents();
    }
    void enter(const QString& note)
    {
        editor.setNote(note);
        editor.setFocus();
        editor.moveCursor(QTextCursor::End);
        QApplication::processEvents();
    }
    void type()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&editor, &press);
        QApplication::sendEvent(&editor, &release);
        QApplication::processEvents();
    }
};

double enterSeconds(const QString& note)
{
    Editor e;
    return secondsOf([&] { e.enter(note); });
}

double keySeconds(const QString& note)
{
    Editor e;
    e.enter(note);
    constexpr int keys = 5;
    return secondsOf([&] {
               for (int i = 0; i < keys; ++i)
                   e.type();
           }) /
           keys;
}

void report(benchmark::State& state, double seconds, double reference, double target)
{
    state.counters["ms"] = seconds * 1000;
    state.counters["target_ms"] = target * 1000;
    state.counters["ratio_to_short_note"] = seconds / reference;
    state.counters["within_target"] = seconds < target ? 1 : 0;
}

void run(benchmark::State& state, const std::function<double()>& step,
         const std::function<double()>& reference, double target)
{
    double worst = 0;
    for (auto _ : state) {
        const double seconds = step();
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    report(state, worst, reference(), target);
}

void BM_EnterOneLineOf1MB(benchmark::State& state)
{
    const QString note = oneLine();
    run(
        state, [&] { return enterSeconds(note); }, [] { return enterSeconds(shortNote()); }, 1.0);
}

void BM_EnterShortLinesOf10MB(benchmark::State& state)
{
    const QString note = shortLines();
    run(
        state, [&] { return enterSeconds(note); }, [] { return enterSeconds(shortNote()); }, 5.0);
}

void BM_KeyInOneLineOf1MB(benchmark::State& state)
{
    const QString note = oneLine();
    run(
        state, [&] { return keySeconds(note); }, [] { return keySeconds(shortNote()); }, 0.1);
}

void BM_KeyInShortLinesOf10MB(benchmark::State& state)
{
    const QString note = shortLines();
    run(
        state, [&] { return keySeconds(note); }, [] { return keySeconds(shortNote()); }, 0.1);
}

} // namespace

BENCHMARK(BM_EnterOneLineOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EnterShortLinesOf10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_KeyInOneLineOf1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeyInShortLinesOf10MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
