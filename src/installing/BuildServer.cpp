#include "installing/BuildServer.h"

#include "core/AppPrefs.h"
#include "platform/HttpPolicy.h"

namespace BuildServer {

std::optional<QUrl> url(const QString& path)
{
    QString base = AppPrefs::string(baseUrlKey).value_or(QString()).trimmed();
    if (base.isEmpty())
        base = defaultBaseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl result(base + path, QUrl::StrictMode);
    if (!HttpPolicy::isAllowedUrl(result) || !result.query().isEmpty() || !result.fragment().isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> linuxArchitecture(const QString& cpuArchitecture)
{
    if (cpuArchitecture == QLatin1String("x86_64"))
        return cpuArchitecture;
    return std::nullopt;
}

} // namespace BuildServer
