#!/usr/bin/env python3
import pathlib
import tempfile
import unittest

import check_network_access


class CheckNetworkAccessTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ("a client's manager", "src/services/A.cpp", "QNetworkAccessManager manager;\n", 1),
            ("a lower-case header", "tests/x/ATest.cpp", "#include <qnetworkreply.h>\n", 1),
            ("the module's every header", "bench/A.cpp", "#include <QtNetwork>\n", 1),
            ("a cookie jar", "src/platform/Jar.h", "class Jar : public QNetworkCookieJar {};\n", 1),
            ("the transfer itself", "src/platform/HttpTransfer.cpp", "QNetworkReply* reply;\n", 0),
            ("the curl session", "src/platform/CurlSession.h", "#include <QNetworkRequest>\n", 0),
            ("a TLS server of the tests", "tests/support/S.cpp", "#include <QSslServer>\n", 0),
            ("the transfer's own types", "src/services/B.cpp", "HttpTransferRequest request;\n", 0),
            ("a file that is not code", "src/services/notes.txt", "QNetworkReply\n", 0),
        ]
        for name, relative, text, count in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                path = pathlib.Path(root) / relative
                path.parent.mkdir(parents=True)
                path.write_text(text, encoding="utf-8")
                found = list(check_network_access.violations(pathlib.Path(root), ["src", "tests", "bench"]))
                self.assertEqual(len(found), count, found)


if __name__ == "__main__":
    unittest.main()
