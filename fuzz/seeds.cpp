// SPDX-License-Identifier: MIT
#include "seeds.h"

#include "inputforms.h"
#include "sessionbytes.h"

#include <brixlib/compression/slz4.h>
#include <brixlib/compression/snullcompressor.h>
#include <brixlib/compression/spackbits.h>
#include <brixlib/compression/stifflzw.h>
#include <brixlib/compression/szip.h>

#include <shared/basecommandforms.h>
#include <shared/filecommandforms.h>
#include <shared/goldenbytes.h>
#include <shared/rawbytes.h>

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QtEndian>

#include <algorithm>
#include <iterator>

using namespace RawBytes;
using namespace Talverine::Compression;
using Talverine::Compression::Interfaces::ICompressor;
using namespace TestShared;
using namespace Qt::StringLiterals;

namespace Fuzz {

namespace {

template<class... Numbers>
QByteArray bytesOf(Numbers... numbers)
{
    QByteArray bytes;
    (bytes.append(static_cast<char>(numbers)), ...);
    return bytes;
}

QByteArray fileName(const QByteArray &title)
{
    static const QRegularExpression others(u"[^a-z0-9.]+"_s);
    return QString::fromUtf8(title).toLower().replace(others, u"-"_s).toLatin1();
}

// The place of a value in a table; -1 when it has none.
template<class Table, class Value>
int placeIn(const Table &table, const Value &value)
{
    const auto found = std::find(std::begin(table), std::end(table), value);
    return found == std::end(table) ? -1 : static_cast<int>(found - std::begin(table));
}

// ---- commands

// The first form of each command and version, at either stream version in turn.
void addCommands(QList<Seed> *seeds, const CommandForms &forms)
{
    QSet<QByteArray> headers;
    for (const auto &[title, form] : forms.rows()) {
        const QByteArray header = form.bytes.first(kHeaderBytes);
        const auto version = qFromBigEndian<qint32>(header.constData() + VersionAt);
        const int versionNumber = placeIn(kVersionsOfInputs, version);
        if (headers.contains(header) || versionNumber < 0)
            continue;
        headers.insert(header);
        const Talverine::SCommandId id(qFromBigEndian<quint32>(header.constData() + IdAt));
        const QByteArray start =
            bytesOf(placeIn(kCommandsOfInputs, id), 2 * versionNumber + headers.size() % 2);
        seeds->append({"commands", fileName(title), start + form.bytes.mid(kHeaderBytes)});
    }
}

void addCommands(QList<Seed> *seeds)
{
    addCommands(seeds, BaseCommandForms());
    addCommands(seeds, FixedFileCommandForms());
    addCommands(seeds, TransferCommandForms());
}

// ---- serversession

QByteArray commandOn(const char *id, QStringView path)
{
    return command(id, text(path));
}

QByteArray commandOn(const char *id, QStringView first, QStringView second,
                     quint32 version = 0x00010000)
{
    return command(id, text(first) + text(second), version);
}

QByteArray deviceRequest(quint32 number, const QByteArray &argument = {})
{
    return u32(number) + argument;
}

void addServerSessions(QList<Seed> *seeds)
{
    const auto add = [seeds](const char *name, ServerStage stage, int pieceBytes,
                             const QByteArray &bytes) {
        seeds->append({"serversession", name, bytesOf(stage, pieceBytes) + bytes});
    };
    using enum ServerStage;
    add("login", Connected, 0, SessionBytes::login());
    add("base-commands", LoggedIn, 0,
        command("cmdl", {}, 0x00020000) + command("cmdl") + command("srvn") + command("wami") +
            command("strv", u32(20)) + command("plgl"));
    add("pluggables", LoggedIn, 7,
        command("plgb", text(u"echo") + array("params")) +
            command("plgb", text(u"list") + array({})));
    add("link-test", LoggedIn, 0, command("lnkt", u32(0) + u32(0)) + u64(5) + "block" + u64(0));
    add("facts", LoggedIn, 1,
        command("pwd_") + commandOn("exst", u"a.txt") + command("stoi", {}, 0x00020000) +
            command("stoi") + command("fsse"));
    add("lists", LoggedIn, 0,
        commandOn("lstd", u"/folder") +
            command("gfls", text(u"/") + text(u"*.txt; b*") + text(u"local") + u32(1), 0x00010100) +
            command("getd", text(u"folder") + text(u"local") + '\0', 0x00020000));
    add("get", LoggedIn, 0,
        command("getf", text(u"a.txt") + text(u"x") + '\1', 0x00020000) +
            command("getf", i64(0) + text(u"folder/b.bin"), 0x00010000) +
            commandOn("gfio", u"empty.txt"));
    add("send", LoggedIn, 9,
        command("sndf", text(u"x") + text(u"new/x") + '\0', 0x00020000) + u64(3) + "abc" +
            command("sndf", i64(3) + text(u"x") + text(u"y") + '\0', 0x00010200) + "def" +
            commandOn("siof", u"z") + u64(0));
    add("folders", LoggedIn, 0,
        commandOn("mkd_", u"new/deep") + commandOn("cd__", u"new") +
            commandOn("rnd_", u"deep", u"d") + commandOn("cpyd", u"/folder", u"/copy", 0x00010100) +
            commandOn("rmd_", u"/folder"));
    add("files", LoggedIn, 0,
        commandOn("cpyf", u"a.txt", u"b.txt", 0x00010100) + commandOn("rnf_", u"b.txt", u"c.txt") +
            command("aflp", u32(0x66440000) + text(u"c.txt")) + commandOn("rmf_", u"c.txt"));
    add("outside", LoggedIn, 0,
        commandOn("exst", u"/../x") + commandOn("mkd_", u"../../x") + commandOn("lstd", u"/.."));
    add("device", InDevice, 3,
        deviceRequest(1, u32(3)) + deviceRequest(4) + deviceRequest(3, i64(2)) +
            deviceRequest(5, i64(10)) + deviceRequest(6, i64(3) + "xyz") + deviceRequest(7) +
            deviceRequest(2) + command("pwd_"));
    add("device-text-mode", InDevice, 0,
        deviceRequest(1, u32(0x13)) + deviceRequest(6, i64(2) + "\r\n") + deviceRequest(3, i64(0)) +
            deviceRequest(5, i64(4)) + deviceRequest(99) + deviceRequest(2));
}

// ---- clientreplies

QByteArray answer(const QByteArray &reply)
{
    return ack() + reply + ack();
}

QByteArray yes()
{
    return answer("\1"_ba);
}

QByteArray texts(const QList<QString> &list)
{
    QByteArray bytes = u32(static_cast<quint32>(list.size()));
    for (const QString &entry : list)
        bytes += text(entry);
    return bytes;
}

QByteArray keepAlive()
{
    return u32(Talverine::Wire::kKeepAliveWord);
}

void addClientReplies(QList<Seed> *seeds)
{
    using Operations = std::initializer_list<ClientOperation>;
    const auto add = [seeds](const char *name, ClientStage stage, int pieceBytes,
                             Operations operations, const QByteArray &bytes) {
        QByteArray start = bytesOf(stage, pieceBytes, operations.size());
        for (const ClientOperation operation : operations)
            start += static_cast<char>(operation);
        seeds->append({"clientreplies", name, start + bytes});
    };
    using enum ClientStage;
    using enum ClientOperation;
    const QByteArray storage = u64(1) + u64(2);
    add("login", LoggingIn, 0, {}, SessionBytes::welcome());
    add("login-refused", LoggingIn, 1, {WhoAmI}, answer(u32(0)));
    add("login-at-an-old-server", LoggingIn, 0, {},
        answer(u32(1)) + answer(frame(GoldenBytes::commandIds())));
    add("login-again", LoggedIn, 0, {Authenticate}, answer(u32(1)));
    add("base-commands", LoggedIn, 3,
        {CommandList, ServerName, WhoAmI, Pluggable, PluggableList, LinkTest},
        answer(frame(GoldenBytes::commandIds() + GoldenBytes::commandVersions())) +
            answer(frame(text(u"press"))) + answer(frame(text(u"alice"))) +
            answer(frame(array("output") + '\1')) + answer(frame(GoldenBytes::texts())) + ack() +
            u64(5) + "block" + u64(0) + ack());
    add("folders", LoggedIn, 0, {ChangeDir, Pwd, ListDir, MakeDir, RemoveDir, RenameDir, CopyDir},
        yes() + answer(frame(text(u"/"))) + answer(frame(GoldenBytes::entries())) + yes() + yes() +
            yes() + answer(keepAlive() + '\1'));
    add("files", LoggedIn, 5, {RemoveFile, Exists, RenameFile, CopyFile, SetFilePermissions},
        yes() + yes() + yes() + answer(keepAlive() + keepAlive() + '\1') + yes());
    add("facts", LoggedIn, 0, {StorageInfo, FileSystemSensitivity},
        answer(storage + u64(3) + array("ext4")) + answer(u32(1)));
    add("facts-of-an-unknown-server", Connected, 0, {StorageInfo, CopyFile},
        answer(storage) + yes());
    add("get", LoggedIn, 4, {GetFile, GetDevice},
        answer(u64(5) + "bytes") + answer(u64(3) + "abc"));
    add("get-files", LoggedIn, 0, {GetFiles},
        answer(keepAlive() + frame(text(u"/remote") + texts({u"/remote/a"_s, u"/remote/b/c"_s}))) +
            answer(u64(1) + "a") + answer(u64(0)));
    add("get-dir", LoggedIn, 0, {GetDir},
        answer(frame(text(u"/remote") + texts({u"/remote/a"_s}))) + answer(u64(1) + "a") + yes());
    add("send", LoggedIn, 0, {SendFile, SendDir, SendDevice},
        answer({}) + answer({}) + answer({}) + answer({}));
}

// ---- clientdevice

void addClientDevices(QList<Seed> *seeds)
{
    using Calls = std::initializer_list<DeviceCall>;
    const auto add = [seeds](const char *name, DeviceStage stage, Calls calls,
                             const QByteArray &bytes) {
        QByteArray start = bytesOf(stage, calls.size());
        for (const DeviceCall call : calls)
            start += static_cast<char>(call);
        seeds->append({"clientdevice", name, start + bytes});
    };
    using enum DeviceStage;
    using enum DeviceCall;
    const QByteArray opened("\1");
    add("whole", Connected, {ReadFew, Close},
        SessionBytes::greeting() + SessionBytes::deviceWelcome() + opened + i64(5) + "bytes" +
            ack());
    add("calls", Opening, {Size, ReadMany, Write, Seek, ReadFew, BytesAvailable, Close},
        opened + i64(9) + i64(4) + "some" + '\1' + i64(0) + i64(9) + ack());
    add("copy", Opening, {Copy, Close}, opened + i64(4) + i64(4) + "some" + i64(0) + ack());
}

// ---- The others

void addRecords(QList<Seed> *seeds)
{
    const QByteArray commands = bytesOf(ReplyList::Commands);
    seeds->append({"replies", "command-ids", commands + GoldenBytes::commandIds()});
    seeds->append({"replies", "command-versions",
                   commands + GoldenBytes::commandIds() + GoldenBytes::commandVersions()});
    seeds->append({"replies", "texts", bytesOf(ReplyList::Texts) + GoldenBytes::texts()});

    seeds->append({"entrylist", "entries", GoldenBytes::entries()});
    // Without the date, as older servers write it.
    seeds->append({"entrylist", "old-entry",
                   u32(1) + u32(0x00010000) + text(u"a") + i64(258) + u32(0x66440006)});

    seeds->append({"pluggables", "text", GoldenBytes::pluggableText()});
    seeds->append({"pluggables", "texts", GoldenBytes::pluggableTexts()});
    seeds->append({"pluggables", "document", GoldenBytes::pluggableDocument()});

    seeds->append({"userfile", "users", GoldenBytes::userFile()});

    seeds->append({"iobuffer", "ring", bytesOf(8, 0) + GoldenBytes::ring()});
    seeds->append(
        {"iobuffer", "ring-in-use",
         bytesOf(0, 5, 4 * 7, 4 * 3 + 1, 4 * 2 + 2, 4 * 9 + 3, 4 * 40) + GoldenBytes::ring()});

    seeds->append({"credentials", "plain", "brix://ann:p%2520%3A(a,b)%40@press.example:7000/a/b"});
    seeds->append({"credentials", "plain-form", "brix://ann:(Plain,secret)@press.example:0/a"});
    seeds->append({"credentials", "no-password", "brix://ann@press.example"});
}

// ---- Databases

void addDatabaseFiles(QList<Seed> *seeds)
{
    const auto add = [seeds](const char *name, std::initializer_list<DatabasePart> parts,
                             int keyName, const QByteArray &database, const QByteArray &copy,
                             const QByteArray &index) {
        int bits = 0;
        for (const DatabasePart part : parts)
            bits |= int(part);
        const auto size = [](const QByteArray &file) {
            return bytesOf(file.size() / 256, file.size() % 256);
        };
        seeds->append(
            {"databasefiles", name,
             bytesOf(bits, keyName) + size(database) + size(copy) + database + copy + index});
    };
    using enum DatabasePart;
    const QByteArray records("\r\n\r\nname = b\r\nlevel = 1\r\n"
                             "\r\n\r\nname = a\r\nlevel.0 = 1\r\nlevel.1 = 2\r\n"
                             "name = b\nlevel = 3");
    add("whole", {}, 0, GoldenBytes::database(), {}, {});
    add("index", {IndexHead}, 0, GoldenBytes::database(), {}, GoldenBytes::databaseIndexItems());
    add("index-of-another-database", {Head, Index}, 0, records, {},
        "IDX4" + array("abcdef01") + GoldenBytes::databaseIndexItems());
    add("copy-of-the-head", {Copy}, 0, records, GoldenBytes::databaseHead(), {});
    add("good-copy", {GoodCopy}, 0, records, {}, {});
    add("records", {Head}, 0, records, {}, {});
    add("head-is-data", {Head}, placeIn(kKeyNamesOfInputs, u"dbkey"), records, {}, {});
    add("unique-keys", {Head}, placeIn(kKeyNamesOfInputs, u"_uniqueinckey"),
        "_uniqueinckey = 0000000000000007\r\ntext = a\r\n", {}, {});
    add("beyond-ascii", {Head}, placeIn(kKeyNamesOfInputs, u"\u017C\u00F3"),
        " \xC5\xBC\xC3\xB3=\xC3\xA9\r\nx=\xFF\r\n\xC5\xBC\xC3\xB3.0 = \xFF\xFF\r\n", {}, {});
}

void addDatabases(QList<Seed> *seeds)
{
    const QByteArray head = GoldenBytes::databaseHead();
    seeds->append({"databasehead", "head", head});
    seeds->append({"databasehead", "database", GoldenBytes::database()});
    seeds->append({"databasehead", "bare-lines",
                   head.sliced(head.indexOf("dbkey")).replace("\r\n", "\n").replace(" = ", "=")});

    seeds->append({"databaserecords", "database", bytesOf(0, 39, 0) + GoldenBytes::database()});
    seeds->append({"databaserecords", "head-with-a-limit",
                   bytesOf(placeIn(kKeyNamesOfInputs, u"dbkey"), 6, 100) + head});
    seeds->append({"databaserecords", "damaged-names",
                   bytesOf(placeIn(kKeyNamesOfInputs, u"\uFFFD"), 0, 0) +
                       "\xFF.1=a\nb=1\n#\xFF=2\n c = \xFF\nb.2=\xE2\x82\xAC\n\xFE=$\nb=2"});

    const auto addField = [seeds](const char *name, int form, const QByteArray &text) {
        seeds->append({"fieldtext", name, bytesOf(form) + text});
    };
    addField("one-value", 0, "level = 12");
    addField("array", 0, "tags.0 = water\r\ntags.1 = matt\r\n");
    addField("beyond-ascii", 2, "\xC5\xBC.x=\xC2\xA0\xC3\xB3 = \n=\nno field\n\xC5\xBC=");
    addField("utf-16", 1, QByteArray("a\0=\0b\0\0\xD8", 8));

    seeds->append(
        {"indexfile", "index", "IDX4" + array("abcdef01") + GoldenBytes::databaseIndexItems()});
    seeds->append({"indexfile", "negative-counts", "IDX4" + array("0") + i32(-1) + i32(-1)});

    addDatabaseFiles(seeds);
}

// ---- Compression

void addDecoders(QList<Seed> *seeds)
{
    const QByteArray plain("aaaaaaaaaaaaaaaaaaaaaaaa, abcabcabcabc: 0123456789");
    const auto add = [&](const char *target, int mode, ICompressor &&compressor) {
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        compressor.compress(plain.constData(), plain.size(), &stream);
        compressor.finalize();
        const QByteArray name = "mode-" + QByteArray::number(mode);
        seeds->append({target, name, bytesOf(mode, plain.size()) + stream.data()});
        seeds->append(
            {target, name + "-size-told", bytesOf(0x80 + mode, plain.size()) + stream.data()});
    };
    add("lz4", 0, SLz4());
    add("lz4", 1, SLz4(Lz4Mode::Lz4Raw));
    add("lzw", 0, STiffLZW());
    add("packbits", 0, SPackBits(PackBitsMode::PackBitsFramed));
    add("packbits", 1, SPackBits(PackBitsMode::PackBitsRaw));
    add("zip", 0, SZip());
    add("zip", 1, SZip(ZipMode::ZipQtBlock));
    add("zip", 2, SZip(ZipMode::ZipRawStream));
}

void addCompressedFiles(QList<Seed> *seeds)
{
    QBuffer plain;
    plain.setData("aaaaaaaaaaaaaaaaaaaaaaaa, abcabcabcabc: 0123456789");
    const auto add = [&](int number, ICompressor *compressor) {
        const QByteArray name = compressor->name().toLatin1();
        QBuffer file;
        if (SCompressorDevice::compress(&plain, &file, compressor))
            seeds->append({"compressedfile", name, bytesOf(number) + file.data()});
    };
    add(0, new SNullCompressor);
    add(1, new SLz4);
    add(2, new SPackBits);
    add(3, new STiffLZW);
}

} // namespace

QList<Seed> seeds()
{
    QList<Seed> list;
    addClientDevices(&list);
    addClientReplies(&list);
    addCommands(&list);
    addCompressedFiles(&list);
    addDatabases(&list);
    addDecoders(&list);
    addRecords(&list);
    addServerSessions(&list);
    return list;
}

} // namespace Fuzz
