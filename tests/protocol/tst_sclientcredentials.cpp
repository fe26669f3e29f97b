// SPDX-License-Identifier: MIT
// User names and passwords in URLs.
#include <shared/rawbytes.h>

#include <brixlib/protocol/client/sclientbase.h>
#include <brixsec/saesstring.h>
#include <brixsec/ssecurecredential.h>
#include <brixsec/ssecurestring.h>

#include <QtCore/QUrl>

using namespace Talverine;
using namespace Qt::StringLiterals;

namespace {

const QString kUser = u"ann:@/%41 ü"_s;
const QString kPassword = u"p%20:(a,b)@/ü "_s;

Security::SSecureCredential credential(const QString &user, const QString &password)
{
    return {user, Security::SSecureString(password)};
}

QUrl urlWith(const QString &user, const QString &password)
{
    QUrl url(u"brix://press.example:7000/a/b"_s);
    url.setUserName(user, QUrl::DecodedMode);
    url.setPassword(password, QUrl::DecodedMode);
    return url;
}

QString passwordOf(const QUrl &url)
{
    return url.password(QUrl::FullyDecoded);
}

QByteArray hashOf(const QString &password)
{
    return RawBytes::sha512Hex(password.toUtf8());
}

} // namespace

class tst_SClientCredentials : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noneAndNullLeaveTheUrlAlone_data();
    void noneAndNullLeaveTheUrlAlone();
    void plainStandsAsItIs();
    void hashStandsInItsForm();
    void aesStandsInItsForm();
    void roundTripGivesTheCredentialBack_data();
    void roundTripGivesTheCredentialBack();
    void everyFormHashesTheSame_data();
    void everyFormHashesTheSame();
    void textOfTheUrlKeepsThePassword();
    void noUserNameGivesNoCredential();
    void hashGivesNoCredential();
    void noPasswordGivesAnEmptyOne();
    void readsForms_data();
    void readsForms();
};

void tst_SClientCredentials::noneAndNullLeaveTheUrlAlone_data()
{
    QTest::addColumn<PasswordType>("type");
    QTest::addColumn<bool>("null");
    QTest::newRow("none") << PasswordType::None << false;
    QTest::newRow("a type that does not exist") << PasswordType(99) << false;
    QTest::newRow("null, plain") << PasswordType::Plain << true;
    QTest::newRow("null, hash") << PasswordType::Hash << true;
    QTest::newRow("null, aes") << PasswordType::Aes << true;
}

void tst_SClientCredentials::noneAndNullLeaveTheUrlAlone()
{
    QFETCH(PasswordType, type);
    QFETCH(bool, null);
    const QUrl before = urlWith(u"old"_s, u"secret"_s);
    QUrl url = before;
    SClientBase::addCredential(
        url, null ? Security::SSecureCredential() : credential(kUser, kPassword), type);
    QCOMPARE(url, before);
}

void tst_SClientCredentials::plainStandsAsItIs()
{
    QUrl url(u"brix://press.example"_s);
    SClientBase::addCredential(url, credential(kUser, kPassword), PasswordType::Plain);
    QCOMPARE(url.userName(QUrl::FullyDecoded), kUser);
    QCOMPARE(passwordOf(url), kPassword);
}

void tst_SClientCredentials::hashStandsInItsForm()
{
    QUrl url(u"brix://press.example"_s);
    SClientBase::addCredential(url, credential(kUser, u"grün 7"_s), PasswordType::Hash);
    QCOMPARE(passwordOf(url),
             u"(Hash,49e317af97932d93e8e7f97653d630b2cd40affb13cf8951dbdd7bb9c45c8451"
             "d281ddbb0f5b3cf70e61be87c64776dfe2d742ec41c83e907609d406b70c49fb)"_s);
}

void tst_SClientCredentials::aesStandsInItsForm()
{
    QUrl url(u"brix://press.example"_s);
    SClientBase::addCredential(url, credential(kUser, kPassword), PasswordType::Aes);
    const QString field = passwordOf(url);
    QVERIFY(field.startsWith(u"(Aes,"_s));
    QVERIFY(field.endsWith(u')'));
    const auto text = Security::SAesString::fromString(field.sliced(5).chopped(1));
    QCOMPARE(text.toSecureString().toInsecureString(), kPassword);
}

void tst_SClientCredentials::roundTripGivesTheCredentialBack_data()
{
    QTest::addColumn<PasswordType>("type");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << PasswordType::Plain << kPassword;
    QTest::newRow("plain that is empty") << PasswordType::Plain << QString();
    QTest::newRow("aes") << PasswordType::Aes << kPassword;
    QTest::newRow("aes of what looks like a form") << PasswordType::Aes << u"(Hash,abc)"_s;
}

void tst_SClientCredentials::roundTripGivesTheCredentialBack()
{
    QFETCH(PasswordType, type);
    QFETCH(QString, password);
    QUrl url(u"brix://press.example"_s);
    SClientBase::addCredential(url, credential(kUser, password), type);
    const auto read = SClientBase::createSecureCredential(QUrl(url.toString(QUrl::FullyEncoded)));
    QCOMPARE(read.username(), kUser);
    QCOMPARE(read.password().toInsecureString(), password);
}

void tst_SClientCredentials::everyFormHashesTheSame_data()
{
    QTest::addColumn<PasswordType>("type");
    QTest::addColumn<QString>("password");
    const auto rows = [](const char *form, PasswordType type) {
        QTest::addRow("%s", form) << type << kPassword;
        QTest::addRow("%s, empty", form) << type << u""_s;
        QTest::addRow("%s, none", form) << type << QString();
    };
    rows("plain", PasswordType::Plain);
    rows("hash", PasswordType::Hash);
    rows("aes", PasswordType::Aes);
}

void tst_SClientCredentials::everyFormHashesTheSame()
{
    QFETCH(PasswordType, type);
    QFETCH(QString, password);
    QUrl url(u"brix://press.example"_s);
    SClientBase::addCredential(url, credential(kUser, password), type);
    QCOMPARE(SClientBase::decodeAndHashPassword(QUrl(url.toString(QUrl::FullyEncoded))),
             hashOf(password));
}

void tst_SClientCredentials::textOfTheUrlKeepsThePassword()
{
    const QUrl url(u"brix://ann:100%2525%20off@press.example/"_s);
    const auto read = SClientBase::createSecureCredential(url);
    QCOMPARE(read.username(), u"ann"_s);
    QCOMPARE(read.password().toInsecureString(), u"100%25 off"_s);
}

void tst_SClientCredentials::noUserNameGivesNoCredential()
{
    QVERIFY(SClientBase::createSecureCredential(urlWith({}, u"secret"_s)).isNull());
    QVERIFY(SClientBase::createSecureCredential(QUrl()).isNull());
}

void tst_SClientCredentials::hashGivesNoCredential()
{
    QVERIFY(SClientBase::createSecureCredential(urlWith(kUser, u"(Hash,abcd)"_s)).isNull());
}

void tst_SClientCredentials::noPasswordGivesAnEmptyOne()
{
    const auto read = SClientBase::createSecureCredential(QUrl(u"brix://ann@press.example"_s));
    QCOMPARE(read.username(), u"ann"_s);
    QVERIFY(read.password().isEmpty());
}

void tst_SClientCredentials::readsForms_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("password"); // null when none comes out
    QTest::addColumn<QByteArray>("hash");
    const QString null;
    QTest::newRow("no form") << u"secret"_s << u"secret"_s << hashOf(u"secret"_s);
    QTest::newRow("plain") << u"(Plain,secret)"_s << u"secret"_s << hashOf(u"secret"_s);
    QTest::newRow("plain with blanks") << u"(Plain,  a b )"_s << u"a b"_s << hashOf(u"a b"_s);
    QTest::newRow("plain with brackets") << u"(Plain,a)b,c)"_s << u"a)b,c"_s << hashOf(u"a)b,c"_s);
    QTest::newRow("plain without end") << u"(Plain,secret"_s << u"secret"_s << hashOf(u"secret"_s);
    QTest::newRow("plain of nothing") << u"(Plain,)"_s << u""_s << hashOf(u""_s);
    QTest::newRow("hash") << u"(Hash, 0aBc )"_s << null << "0aBc"_ba;
    QTest::newRow("hash of nothing") << u"(Hash,)"_s << null << hashOf(u"(Hash,)"_s);
    QTest::newRow("none") << u"(None,secret)"_s << u"(None,secret)"_s << hashOf(u"(None,secret)"_s);
    QTest::newRow("another word") << u"(Base64,c2Vj)"_s << u"(Base64,c2Vj)"_s
                                  << hashOf(u"(Base64,c2Vj)"_s);
    QTest::newRow("form behind the start")
        << u"x(Plain,a)"_s << u"x(Plain,a)"_s << hashOf(u"x(Plain,a)"_s);
    QTest::newRow("damaged aes") << u"(Aes,AAAA)"_s << null << hashOf(u"(Aes,AAAA)"_s);
}

void tst_SClientCredentials::readsForms()
{
    QFETCH(QString, field);
    QFETCH(QString, password);
    QFETCH(QByteArray, hash);
    const QUrl url = urlWith(u"ann"_s, field);
    QCOMPARE(SClientBase::decodeAndHashPassword(url), hash);
    const auto read = SClientBase::createSecureCredential(url);
    QCOMPARE(read.password().toInsecureString(), password);
    QCOMPARE(read.password().isNull(), password.isNull());
}

QTEST_APPLESS_MAIN(tst_SClientCredentials)
#include "tst_sclientcredentials.moc"
