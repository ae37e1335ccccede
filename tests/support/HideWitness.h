#pragma once

#include <gtest/gtest.h>

#include <QEvent>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <execinfo.h>
#include <memory>

// Keeps the call stack of every hide of a widget and prints them when the test has failed, so that
// a run that fails now and then tells what closed a window the test still needed.
class HideWitness : public QObject {
  public:
    explicit HideWitness(QWidget& watched) { watched.installEventFilter(this); }
    ~HideWitness() override
    {
        if (!::testing::Test::HasFailure())
            return;
        std::fprintf(stderr, "The watched window was hidden %lld time(s):\n", qlonglong(m_hides.size()));
        for (const QString& hide : m_hides)
            std::fprintf(stderr, "%s\n", qPrintable(hide));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_hides << callStack();
        return QObject::eventFilter(watched, event);
    }

  private:
    static QString callStack()
    {
        // Qt's own frames tell the cause; the test's are not named.
        void* frames[24];
        const int count = backtrace(frames, 24);
        const std::unique_ptr<char*, decltype(&std::free)> names(backtrace_symbols(frames, count),
                                                                 &std::free);
        QStringList lines;
        for (int i = 1; names && i < count; ++i)
            lines << QStringLiteral("  ") + demangled(QString::fromLocal8Bit(names.get()[i]));
        return lines.join(QLatin1Char('\n'));
    }
    // "lib.so(_ZN...+0x1c) [0x...]" with its name made readable.
    static QString demangled(const QString& frame)
    {
        const qsizetype open = frame.indexOf(QLatin1Char('('));
        const qsizetype plus = frame.indexOf(QLatin1Char('+'), open);
        if (open < 0 || plus <= open + 1)
            return frame;
        int status = 0;
        char* name = abi::__cxa_demangle(frame.mid(open + 1, plus - open - 1).toLatin1().constData(), nullptr,
                                         nullptr, &status);
        const QString readable =
            status == 0 ? QString::fromLatin1(name) : frame.mid(open + 1, plus - open - 1);
        std::free(name);
        return frame.left(open) + QStringLiteral(": ") + readable;
    }

    QStringList m_hides;
};
