/*
 * Scans a format from left to right and gives each '%' to parse(), which measures one placeholder
 * or answers length 0. format() then renders the matching argument, while placeholders() lists the
 * normalised spelling; both step over the same characters, so the list shows what format() would
 * fill. A '%' that starts no placeholder is treated as plain text.
 */
#include "core/StringFormatter.h"

#include <QLocale>

namespace {

struct Spec {
    qsizetype length = 0; // characters consumed, including '%'
    int position = 0;     // 1-based explicit position, 0 when sequential
    int precision = -1;   // for 'f'
    QChar conversion;     // '@', 'd', 'u', 'f', 's', '%'
    QString text;         // normalised form
};

// Parses the placeholder starting at format[i] == '%'; length 0 when it is none.
Spec parse(const QString& format, qsizetype i)
{
    Spec spec;
    qsizetype j = i + 1;
    const qsizetype n = format.size();
    if (j < n && format[j] == QLatin1Char('%')) {
        spec.length = 2;
        spec.conversion = QLatin1Char('%');
        return spec;
    }
    qsizetype digitsStart = j;
    while (j < n && format[j].isDigit())
        ++j;
    if (j > digitsStart && j < n && format[j] == QLatin1Char('$')) {
        // Position 0, as in "%0$@", counts as sequential.
        spec.position = format.mid(digitsStart, j - digitsStart).toInt();
        ++j;
    } else {
        // Digits without '$' are not a position, and widths are not supported: "%5d" goes back to
        // the '5', fails below and stays as written.
        j = digitsStart;
    }
    if (j < n && format[j] == QLatin1Char('.')) {
        qsizetype k = j + 1;
        while (k < n && format[k].isDigit())
            ++k;
        if (k == j + 1)
            return {};
        spec.precision = format.mid(j + 1, k - j - 1).toInt();
        j = k;
    }
    while (j < n && (format[j] == QLatin1Char('l') || format[j] == QLatin1Char('q')))
        ++j;
    if (j >= n)
        return {};
    const QChar c = format[j];
    if (c == QLatin1Char('@') || c == QLatin1Char('s'))
        spec.conversion = QLatin1Char('@');
    else if (c == QLatin1Char('d') || c == QLatin1Char('i'))
        spec.conversion = QLatin1Char('d');
    else if (c == QLatin1Char('u'))
        spec.conversion = QLatin1Char('u');
    else if (c == QLatin1Char('f'))
        spec.conversion = QLatin1Char('f');
    else
        return {};
    // Precision belongs to 'f' alone, so "%.2d" is no placeholder.
    if (spec.precision >= 0 && spec.conversion != QLatin1Char('f'))
        return {};
    spec.length = j - i + 1;
    // Kept as typed, modifiers included, so that "%2$lld" without its argument is printed
    // unchanged.
    spec.text = format.mid(i, spec.length);
    return spec;
}

QString render(const Spec& spec, const QVariant& value)
{
    if (spec.conversion == QLatin1Char('f')) {
        const double d = value.toDouble();
        // Without a precision six decimals are written, as printf does; text that is no number
        // gives 0.000000.
        return QString::number(d, 'f', spec.precision >= 0 ? spec.precision : 6);
    }
    if (spec.conversion == QLatin1Char('d') || spec.conversion == QLatin1Char('u')) {
        bool ok = false;
        const qlonglong v = value.toLongLong(&ok);
        // A value that does not convert is shown as its own text rather than as 0; 'u' shares this
        // signed path.
        return ok ? QString::number(v) : value.toString();
    }
    return value.toString();
}

} // namespace

namespace StringFormatter {

QString format(const QString& format, const QVariantList& arguments)
{
    QString out;
    out.reserve(format.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != QLatin1Char('%')) {
            out += format[i++];
            continue;
        }
        const Spec spec = parse(format, i);
        if (spec.length == 0) {
            out += format[i++];
            continue;
        }
        if (spec.conversion == QLatin1Char('%')) {
            out += QLatin1Char('%');
        } else {
            // Explicit positions leave the counter alone: "%2$@ %@" with a and b gives "b a".
            const int index = spec.position > 0 ? spec.position - 1 : next++;
            if (index >= 0 && index < arguments.size())
                out += render(spec, arguments.at(index));
            else
                out += spec.text;
        }
        i += spec.length;
    }
    return out;
}

QStringList placeholders(const QString& format)
{
    QStringList list;
    for (qsizetype i = 0; i < format.size();) {
        if (format[i] != QLatin1Char('%')) {
            ++i;
            continue;
        }
        const Spec spec = parse(format, i);
        if (spec.length == 0) {
            ++i;
            continue;
        }
        if (spec.conversion != QLatin1Char('%')) {
            // arg() replaces only the "%1" inside "%%1$", so position 2 gives "%2$" and "%2$lld"
            // is listed as "%2$d".
            QString normal =
                spec.position > 0 ? QStringLiteral("%%1$").arg(spec.position) : QStringLiteral("%");
            if (spec.precision >= 0)
                normal += QStringLiteral(".%1").arg(spec.precision);
            normal += spec.conversion;
            list << normal;
        }
        i += spec.length;
    }
    return list;
}

} // namespace StringFormatter
