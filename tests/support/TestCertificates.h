#pragma once

#include <QByteArray>
#include <QString>

// A private certificate authority made for one test run, and a server certificate it signed for
// 127.0.0.1 and localhost (EC P-256, valid from an hour ago for a day). Nothing is read from or
// kept on disk except the authority's PEM file, written where the caller asks.
struct TestCertificates {
    QByteArray authorityPem;
    QByteArray serverCertificatePem;
    QByteArray serverKeyPem;

    static TestCertificates make();
    // Writes the authority's certificate as PEM to `path`; false on failure.
    bool writeAuthority(const QString& path) const;
};
