// SPDX-License-Identifier: MIT
#include <remote/remoteurl.h>

using namespace Brix;
using namespace Qt::StringLiterals;

class tst_RemoteUrl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeIsReadFromAText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        const auto row = [](const char *name, const QString &text, const QString &user,
                            const QString &host, int port, const QString &path) {
            QTest::newRow(name) << text << user << host << port << path;
        };
        row("plain", u"brix://ann@press:7000/jobs/a.pdf"_s, u"ann"_s, u"press"_s, 7000,
            u"jobs/a.pdf"_s);
        row("no path", u"brix://ann@press:7000"_s, u"ann"_s, u"press"_s, 7000, QString());
        row("only a slash", u"brix://ann@press:7000/"_s, u"ann"_s, u"press"_s, 7000, QString());
        row("absolute path", u"brix://ann@press:7000//srv/a"_s, u"ann"_s, u"press"_s, 7000,
            u"/srv/a"_s);
        row("slash at the end", u"brix://ann@press:7000/jobs/"_s, u"ann"_s, u"press"_s, 7000,
            u"jobs/"_s);
        row("dots stay", u"brix://ann@press:7000/a/../b/./c"_s, u"ann"_s, u"press"_s, 7000,
            u"a/../b/./c"_s);
        row("IPv4", u"brix://ann@127.0.0.1:1/a"_s, u"ann"_s, u"127.0.0.1"_s, 1, u"a"_s);
        row("IPv6", u"brix://ann@[::1]:65535/a"_s, u"ann"_s, u"::1"_s, 65535, u"a"_s);
        row("percent-encoded", u"brix://a%40b@press:7000/50%25%20off/%3Fx%23"_s, u"a@b"_s,
            u"press"_s, 7000, u"50% off/?x#"_s);
        row("encoded slash", u"brix://ann@press:7000/a%2Fb"_s, u"ann"_s, u"press"_s, 7000,
            u"a/b"_s);
        row("blanks as they are", u"brix://ann@press:7000/my file"_s, u"ann"_s, u"press"_s, 7000,
            u"my file"_s);
        row("not ASCII", u"brix://änn@press:7000/größe/漢字"_s, u"änn"_s, u"press"_s, 7000,
            u"größe/漢字"_s);
        row("not ASCII, encoded", u"brix://ann@press:7000/gr%C3%B6%C3%9Fe"_s, u"ann"_s, u"press"_s,
            7000, u"größe"_s);
        row("backslash and dollar", u"brix://ann@press:7000/a\\b$(c)"_s, u"ann"_s, u"press"_s, 7000,
            u"a\\b$(c)"_s);
        row("scheme in capitals", u"BRIX://ann@press:7000/a"_s, u"ann"_s, u"press"_s, 7000, u"a"_s);
        row("colon and at sign in the path", u"brix://ann@press:7000/a:b@c"_s, u"ann"_s, u"press"_s,
            7000, u"a:b@c"_s);
    }

    void placeIsReadFromAText()
    {
        QFETCH(QString, text);
        QFETCH(QString, user);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, path);
        QString error;
        const auto url = RemoteUrl::parse(text, &error);
        QVERIFY2(url, qPrintable(error));
        QVERIFY(error.isEmpty());
        QCOMPARE(url->user, user);
        QCOMPARE(url->host, host);
        QCOMPARE(int(url->port), port);
        QCOMPARE(url->path, path);
    }

    void wrongTextIsExplained_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("why");
        const auto row = [](const char *name, const QString &text, const QString &why) {
            QTest::newRow(name) << text << why;
        };
        row("empty", QString(), u"does not begin with brix://"_s);
        row("a local file", u"/srv/a.pdf"_s, u"does not begin with brix://"_s);
        row("another scheme", u"ftp://ann@press:7000/a"_s, u"does not begin with brix://"_s);
        row("no slashes", u"brix:ann@press:7000/a"_s, u"does not begin with brix://"_s);
        row("no user", u"brix://press:7000/a"_s, u"the user is missing"_s);
        row("empty user", u"brix://@press:7000/a"_s, u"the user is missing"_s);
        row("no host", u"brix://ann@:7000/a"_s, QString());
        row("nothing", u"brix://"_s, QString());
        row("no port", u"brix://ann@press/a"_s, u"the port is missing"_s);
        row("port 0", u"brix://ann@press:0/a"_s, u"the port is missing"_s);
        row("port too large", u"brix://ann@press:65536/a"_s, QString());
        row("port not a number", u"brix://ann@press:x/a"_s, QString());
        row("IPv6 without its end", u"brix://ann@[::1:7000/a"_s, QString());
        row("password", u"brix://ann:secret@press:7000/a"_s, u"password does not belong"_s);
        row("query", u"brix://ann@press:7000/a?b"_s, u"%3F"_s);
        row("fragment", u"brix://ann@press:7000/a#b"_s, u"%23"_s);
        row("broken escape", u"brix://ann@press:7000/50%off"_s, u"%25"_s);
        row("escape cut off", u"brix://ann@press:7000/50%2"_s, u"%25"_s);
        row("zero byte", u"brix://ann@press:7000/a%00b"_s, u"%00"_s);
        row("bytes that are not UTF-8", u"brix://ann@press:7000/a%FF"_s, u"not UTF-8"_s);
    }

    void wrongTextIsExplained()
    {
        QFETCH(QString, text);
        QFETCH(QString, why);
        QString error;
        QVERIFY(!RemoteUrl::parse(text, &error));
        QVERIFY2(error.startsWith(u"wrong URL: "_s), qPrintable(error));
        QVERIFY2(error.contains(why), qPrintable(error));
        QVERIFY2(!error.contains(u"secret"_s), "a password is not repeated");
    }

    void authorityCanBeWrittenInAUrl()
    {
        const RemoteUrl name{u"ann"_s, u"press"_s, 7000, u"a"_s};
        QCOMPARE(name.authority(), u"press:7000"_s);
        const RemoteUrl address{u"ann"_s, u"fe80::1"_s, 7, u"a"_s};
        QCOMPARE(address.authority(), u"[fe80::1]:7"_s);
    }
};

QTEST_APPLESS_MAIN(tst_RemoteUrl)
#include "tst_remoteurl.moc"
