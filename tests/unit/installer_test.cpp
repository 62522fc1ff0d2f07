// The Linux install of an update: unpacking, replacing the program's files,
// waiting for the program, the whole apply step, and when it is allowed.
#include "apply_update.h"
#include "archive_unpack.h"
#include "process_wait.h"
#include "program_replace.h"
#include "self_update_rule.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumbrel::installer;
using namespace std::chrono_literals;

namespace {

// An archive entry to write: its path, its kind and, for a file, its content and permission bits.
struct Entry {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo };
    QByteArray name;
    Kind kind = File;
    // A file's content, or a link's target.
    QByteArray data;
    // The permission bits given to the entry; 0644 unless a row sets another value.
    int mode = 0644;
};
using Entries = QList<Entry>;

// A tar.gz archive of the entries, written as any archiver would.
void writeArchive(const QString& path, const Entries& entries)
{
    // Writes a restricted pax tar through gzip. Entries go in exactly as given, so climbing or
    // absolute names reach the archive unchanged and are left for the unpacker to judge.
    archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    QVERIFY(archive_write_open_filename(writer, QFile::encodeName(path).constData()) == ARCHIVE_OK);
    for (const Entry& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.constData());
        archive_entry_set_perm(entry, e.mode);
        const bool file = e.kind == Entry::File;
        // A hard link keeps the regular-file type and is marked as a link only by the hardlink
        // target set below.
        archive_entry_set_filetype(entry, e.kind == Entry::Folder ? AE_IFDIR
                                          : e.kind == Entry::Symlink ? AE_IFLNK
                                          : e.kind == Entry::Fifo    ? AE_IFIFO
                                                                     : AE_IFREG);
        if (e.kind == Entry::Symlink)
            archive_entry_set_symlink(entry, e.data.constData());
        if (e.kind == Entry::Hardlink)
            archive_entry_set_hardlink(entry, e.data.constData());
        // Only files carry content. Links, folders and pipes are written with size zero and no
        // data.
        archive_entry_set_size(entry, file ? e.data.size() : 0);
        QVERIFY(archive_write_header(writer, entry) == ARCHIVE_OK);
        if (file)
            archive_write_data(writer, e.data.constData(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
}

QByteArray read(const QString& path)
{
    QFile file(path);
    // A missing file reads as "(none)", which no expected content equals, so a comparison fails
    // instead of matching empty content.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

void write(const QString& path, const QByteArray& data, int mode = 0644)
{
    // Parent folders are made first, and the chmod afterwards sets the exact mode whatever the
    // umask.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

int modeOf(const QString& path)
{
    struct stat info {};
    // lstat reports a link's own mode rather than its target's; -1 means the path does not exist.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Every path under `root`, relative to it, links included.
QStringList everything(const QString& root)
{
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    // The list is sorted so it can be compared with QCOMPARE, whatever order the iterator walks
    // in.
    paths.sort();
    return paths;
}

// The release the good rows unpack: a program, its data and a library link.
Entries goodRelease()
{
    // One top-level folder holding an executable script, a file in a subfolder, a library, a
    // relative symlink to it, and a hard link whose target is named from the archive's root.
    return {{"lumbrel/", Entry::Folder, {}, 0755},
            {"lumbrel/run.sh", Entry::File, "#!/bin/sh\necho new\n", 0755},
            {"lumbrel/data/app.so", Entry::File, "new app", 0644},
            {"lumbrel/libx.so.1", Entry::File, "lib", 0644},
            {"lumbrel/libx.so", Entry::Symlink, "libx.so.1"},
            {"lumbrel/libx-copy.so", Entry::Hardlink, "lumbrel/libx.so.1"}};
}

} // namespace

class InstallerTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Archives and the work folder, two levels below the temporary folder,
    // so that a climbing entry lands where the test can see it.
    QString m_updates;
    // The installed program's folder, which sits beside tmp inside the temporary folder.
    QString m_program;

private Q_SLOTS:
    void init()
    {
        // Removing the whole temporary folder wipes whatever the previous row unpacked or
        // installed; mkpath then rebuilds both folders.
        QDir(m_dir.path()).removeRecursively();
        m_updates = m_dir.path() + "/tmp/vonu_updates";
        m_program = m_dir.path() + "/program";
        QVERIFY(QDir().mkpath(m_updates) && QDir().mkpath(m_program));
    }

    void unpackKeepsEveryEntryInside_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("refused"); // empty when the archive unpacks
        // An absolute path inside the temporary folder, so an entry that escaped would show up in
        // the listing the test checks.
        const QByteArray outside = m_dir.path().toUtf8() + "/escaped";

        QTest::newRow("a release") << goodRelease() << QString();
        QTest::newRow("climbing name") << Entries{{"../x", Entry::File, "x"}} << "refused entry outside the folder: ../x";
        QTest::newRow("climbing inside a folder")
            << Entries{{"lumbrel/", Entry::Folder}, {"lumbrel/../../x", Entry::File, "x"}}
            << "refused entry outside the folder: lumbrel/../../x";
        QTest::newRow("absolute name") << Entries{{outside, Entry::File, "x"}}
                                       << "refused entry outside the folder: " + QString::fromUtf8(outside);
        QTest::newRow("link climbing out")
            << Entries{{"lumbrel/", Entry::Folder}, {"lumbrel/up", Entry::Symlink, "../../.."}}
            << "refused link out of the folder: lumbrel/up";
        QTest::newRow("absolute link, then a file through it")
            << Entries{{"lumbrel/out", Entry::Symlink, m_dir.path().toUtf8()}, {"lumbrel/out/escaped", Entry::File, "x"}}
            << "refused link out of the folder: lumbrel/out";
        // The target leads back inside the work folder, yet it is still refused: climbing out of
        // the folder is enough.
        QTest::newRow("link climbing and coming back")
            << Entries{{"lumbrel/", Entry::Folder}, {"lumbrel/back", Entry::Symlink, "../lumbrel/run.sh"}}
            << "refused link out of the folder: lumbrel/back";
        // Resolved from the work folder, this target is the program's secret file. That is why the
        // test writes one.
        QTest::newRow("hard link climbing out")
            << Entries{{"lumbrel/", Entry::Folder}, {"lumbrel/h", Entry::Hardlink, "../../../program/secret"}}
            << "refused hard link out of the folder: lumbrel/h";
        QTest::newRow("hard link to an absolute path")
            << Entries{{"lumbrel/", Entry::Folder}, {"lumbrel/h", Entry::Hardlink, outside}}
            << "refused hard link out of the folder: lumbrel/h";
        QTest::newRow("special file") << Entries{{"lumbrel/pipe", Entry::Fifo}} << "refused special file: lumbrel/pipe";
    }

    void unpackKeepsEveryEntryInside()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, refused);
        // A file outside the work folder that an escaping hard link could reach. Its content is
        // checked afterwards.
        write(m_program + "/secret", "secret");
        const QString archive = m_updates + "/lumbrel-2-linux.tar.gz";
        writeArchive(archive, entries);
        const QString work = workFolderFor(archive);
        // The work folder is made beside the archive, in the same updates folder.
        QCOMPARE(work, m_updates + "/unpacked_lumbrel");
        const QString before = QDir::currentPath();

        QString error;
        QCOMPARE(unpackArchive(archive, work, &error), refused.isEmpty());
        QCOMPARE(error, refused);
        // Unpacking must not leave the process in a different current folder.
        QCOMPARE(QDir::currentPath(), before);
        // Nothing anywhere but the archive, the work folder and the program's file.
        QStringList expected{"program", "program/secret", "tmp", "tmp/vonu_updates", "tmp/vonu_updates/lumbrel-2-linux.tar.gz",
                             "tmp/vonu_updates/unpacked_lumbrel"};
        // The negative lookahead drops whatever lies inside the work folder, so the listing shows
        // only what landed outside it.
        QStringList found = everything(m_dir.path()).filter(QRegularExpression("^(?!tmp/vonu_updates/unpacked_lumbrel/)"));
        QCOMPARE(found, expected);
        QCOMPARE(read(m_program + "/secret"), QByteArray("secret"));
        if (refused.isEmpty()) {
            QCOMPARE(everything(work), (QStringList{"lumbrel", "lumbrel/data", "lumbrel/data/app.so", "lumbrel/libx-copy.so",
                                                    "lumbrel/libx.so", "lumbrel/libx.so.1", "lumbrel/run.sh"}));
            // The owner execute bit of run.sh must survive unpacking.
            QCOMPARE(modeOf(work + "/lumbrel/run.sh") & 0100, 0100);
            // symLinkTarget gives the absolute resolved target, so the relative link must point at
            // the library beside it.
            QCOMPARE(QFile::symLinkTarget(work + "/lumbrel/libx.so"), work + "/lumbrel/libx.so.1");
            // The hard link must read the content of the file it names.
            QCOMPARE(read(work + "/lumbrel/libx-copy.so"), QByteArray("lib"));
        }
    }

    void unpackRefusesWhatIsNoArchive()
    {
        write(m_updates + "/lumbrel-2-linux.tar.gz", "not an archive at all");
        QString error;
        QVERIFY(!unpackArchive(m_updates + "/lumbrel-2-linux.tar.gz", m_updates + "/unpacked_lumbrel", &error));
        // Either message prefix counts as a refusal of bytes that are no archive.
        QVERIFY2(error.startsWith("broken archive") || error.startsWith("cannot read the archive"), qPrintable(error));
    }

    void replaceKeepsModesAndLeavesOtherFiles()
    {
        const QString release = m_dir.path() + "/release";
        write(release + "/run.sh", "new run", 0755);
        write(release + "/data/app.so", "new app", 0644);
        write(release + "/tools/helper", "new helper", 0750);
        // A relative symlink in the release must be placed as a link that resolves inside the
        // program folder.
        QVERIFY(QFile::link("app.so", release + "/data/app-link.so"));
        write(m_program + "/run.sh", "old run", 0755);
        // The old file is 0755; after the replacement it takes the release's 0644.
        write(m_program + "/data/app.so", "old app", 0755);
        // A file the release lacks must be left untouched.
        write(m_program + "/settings.json", "kept", 0600);

        QString error;
        QVERIFY2(replaceProgramFiles(release, m_program, &error), qPrintable(error));
        QCOMPARE(everything(m_program), (QStringList{"data", "data/app-link.so", "data/app.so", "run.sh", "settings.json",
                                                     "tools", "tools/helper"}));
        QCOMPARE(read(m_program + "/run.sh"), QByteArray("new run"));
        QCOMPARE(read(m_program + "/data/app.so"), QByteArray("new app"));
        QCOMPARE(read(m_program + "/settings.json"), QByteArray("kept"));
        QCOMPARE(modeOf(m_program + "/run.sh"), 0755);
        QCOMPARE(modeOf(m_program + "/data/app.so"), 0644);
        QCOMPARE(modeOf(m_program + "/tools/helper"), 0750);
        QCOMPARE(QFileInfo(m_program + "/data/app-link.so").symLinkTarget(), m_program + "/data/app.so");
    }

    void replaceThatFailsLeavesTheOldProgram()
    {
        const QString release = m_dir.path() + "/release";
        write(release + "/a.txt", "new a");
        write(release + "/sub/b.txt", "new b");
        write(release + "/z.txt", "new z");
        write(m_program + "/a.txt", "old a");
        // A file named sub, where the release has a folder, makes the replacement fail partway
        // through the names.
        write(m_program + "/sub", "a file where the release has a folder");
        write(m_program + "/z.txt", "old z");

        QString error;
        QVERIFY(!replaceProgramFiles(release, m_program, &error));
        QCOMPARE(error, "cannot make " + m_program + "/sub");
        // a.txt sorts before sub, yet it still holds its old content. No new file or staging
        // leftover was added either, so a failure leaves the old program whole.
        QCOMPARE(everything(m_program), (QStringList{"a.txt", "sub", "z.txt"}));
        QCOMPARE(read(m_program + "/a.txt"), QByteArray("old a"));
        QCOMPARE(read(m_program + "/z.txt"), QByteArray("old z"));
    }

    void applyInstallsOrLogsWhy_data()
    {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("logged"); // empty when it installs

        QTest::newRow("a release") << goodRelease() << QString();
        QTest::newRow("an escaping entry") << Entries{{"lumbrel/", Entry::Folder}, {"lumbrel/../../x", Entry::File, "x"}}
                                           << "refused entry outside the folder: lumbrel/../../x";
        QTest::newRow("files without a folder")
            << Entries{{"run.sh", Entry::File, "x"}, {"data/app.so", Entry::File, "y"}}
            << "the update holds more than its one top-level folder";
        QTest::newRow("nothing in it") << Entries{} << "empty update";
        QTest::newRow("a folder where the program has a file")
            << Entries{{"lumbrel/data/app.so", Entry::File, "new app"}, {"lumbrel/run.sh/x", Entry::File, "x"}}
            << "cannot make %program%/run.sh";
        QTest::newRow("a file where the program has a folder")
            << Entries{{"lumbrel/run.sh", Entry::File, "new", 0755}, {"lumbrel/data", Entry::File, "not a folder"}}
            << "cannot put a file in place of the folder %program%/data";
    }

    void applyInstallsOrLogsWhy()
    {
        QFETCH(Entries, entries);
        QFETCH(QString, logged);
        const QString archive = m_updates + "/lumbrel-2-linux.tar.gz";
        writeArchive(archive, entries);
        // The program folder starts with the old release, so a failed install can be checked to
        // leave it exactly as it was.
        write(m_program + "/run.sh", "#!/bin/sh\necho old\n", 0755);
        write(m_program + "/data/app.so", "old app");

        // The request holds the archive, the program folder, process id 0 and no program to start,
        // with no wait. The wait test below shows that id 0 counts as not running.
        const bool installed = applyUpdate({archive, m_program, 0, {}}, 0ms);
        QCOMPARE(installed, logged.isEmpty());
        // The work folder is removed whether the install succeeded or not.
        QVERIFY(!QFileInfo::exists(workFolderFor(archive)));
        // The archive is deleted only after a successful install, so a failed one stays, with its
        // log beside it.
        QCOMPARE(QFileInfo::exists(archive), !installed);
        if (installed) {
            QVERIFY(!QFileInfo::exists(archive + ".log"));
            QCOMPARE(read(m_program + "/run.sh"), QByteArray("#!/bin/sh\necho new\n"));
            QCOMPARE(read(m_program + "/data/app.so"), QByteArray("new app"));
            return;
        }
        QCOMPARE(read(m_program + "/run.sh"), QByteArray("#!/bin/sh\necho old\n"));
        QCOMPARE(read(m_program + "/data/app.so"), QByteArray("old app"));
        const QString line = QString::fromUtf8(read(archive + ".log"));
        // Each log line is a date and time, a space, the reason and a newline.
        const QRegularExpression shape(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d (.+)\n$)");
        const auto match = shape.match(line);
        QVERIFY2(match.hasMatch(), qPrintable(line));
        // The test replaces %program% with the program folder before comparing.
        QCOMPARE(match.captured(1), QString(logged).replace("%program%", m_program));

        // A second failure adds its own line.
        QVERIFY(!applyUpdate({archive, m_program + "/missing", 0, {}}, 0ms));
        QCOMPARE(QString::fromUtf8(read(archive + ".log")).count('\n'), 2);
    }

    void waitEndsWithTheProcess()
    {
        QProcess running;
        running.start("sleep", {"600"});
        QVERIFY(running.waitForStarted());
        QVERIFY(processRuns(running.processId()));
        // The process still runs after 300 ms, so the wait reports false.
        QVERIFY(!waitForProcessEnd(running.processId(), 300ms));
        // The id is read before the kill, because QProcess reports 0 once the process has
        // finished.
        const qint64 ended = running.processId();
        running.kill();
        QVERIFY(running.waitForFinished());
        // Once the process has ended and been reaped, the wait returns true well within its limit.
        QVERIFY(waitForProcessEnd(ended, 10s));

        // Ended but not reaped: a process its parent has not waited for yet.
        const pid_t zombie = ::fork();
        if (zombie == 0)
            ::_exit(0);
        siginfo_t info {};
        // WNOWAIT observes the exit without reaping it, so the child stays a zombie for the checks
        // below.
        QCOMPARE(::waitid(P_PID, zombie, &info, WEXITED | WNOWAIT), 0);
        // A zombie counts as ended: it is not running, and the wait returns at once even with no
        // time allowed.
        QVERIFY(!processRuns(zombie));
        QVERIFY(waitForProcessEnd(zombie, 0ms));
        ::waitpid(zombie, nullptr, 0);

        // Id 0 never counts as a running process.
        QVERIFY(!processRuns(0));
    }

    void argumentsMakeTheRequestAgain_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("understood");

        // Options follow a fixed order starting with --apply-update, and --then-start may be left
        // out. A missing option, an unknown option, a missing or empty value, or any other order
        // fails the parse.
        QTest::newRow("with a start") << QStringList{"--apply-update", "/t/a.tar.gz", "--into", "/p", "--wait-pid", "42", "--then-start", "/p/x"} << true;
        QTest::newRow("without") << QStringList{"--apply-update", "/t/a.tar.gz", "--into", "/p", "--wait-pid", "42"} << true;
        QTest::newRow("no folder") << QStringList{"--apply-update", "/t/a.tar.gz", "--wait-pid", "42"} << false;
        QTest::newRow("no pid") << QStringList{"--apply-update", "/t/a.tar.gz", "--into", "/p"} << false;
        QTest::newRow("pid not a number") << QStringList{"--apply-update", "a", "--into", "/p", "--wait-pid", "x"} << false;
        QTest::newRow("unknown option") << QStringList{"--apply-update", "a", "--into", "/p", "--wait-pid", "1", "--x", "y"} << false;
        QTest::newRow("value missing") << QStringList{"--apply-update", "a", "--into", "/p", "--wait-pid"} << false;
        QTest::newRow("empty value") << QStringList{"--apply-update", "", "--into", "/p", "--wait-pid", "1"} << false;
        QTest::newRow("not the apply option first") << QStringList{"--into", "/p", "--apply-update", "a", "--wait-pid", "1"} << false;
    }

    void argumentsMakeTheRequestAgain()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, understood);
        const auto request = parseApplyUpdateArguments(arguments);
        QCOMPARE(request.has_value(), understood);
        // A parsed request must turn back into exactly the same argument list.
        if (understood)
            QCOMPARE(applyUpdateArguments(*request), arguments);
        // A request with an apostrophe and spaces must survive the trip to arguments and back
        // unchanged.
        const ApplyUpdateRequest quoted{"/t/it's here.tar.gz", "/p q", 7, "/p q/run"};
        QCOMPARE(parseApplyUpdateArguments(applyUpdateArguments(quoted)), quoted);
    }

    void selfUpdateOnlyInAFolderOfItsOwn_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("a folder install") << "program" << true;
        // The marked folder holds the file named by packageMarkerName, which marks it as a system
        // package's install.
        QTest::newRow("marked as the system package's") << "marked" << false;
        QTest::newRow("a package's place under /usr") << "/usr/lib" << false;
        QTest::newRow("no such folder") << "missing" << false;
        // No file can be made in /proc/self, so a folder there is refused.
        QTest::newRow("no file can be made there") << "/proc/self" << false;
        QTest::newRow("data cannot be written") << "read-only data" << false;
    }

    void selfUpdateOnlyInAFolderOfItsOwn()
    {
        QFETCH(QString, folder);
        QFETCH(bool, allowed);
        write(m_dir.path() + "/marked/" + packageMarkerName, "package");
        write(m_dir.path() + "/read-only data/data/app.so", "app");
        if (folder == "read-only data") {
            // Mode bits do not stop root, so this row can only run as another user.
            if (::geteuid() == 0)
                QSKIP("root writes into any folder whatever its mode");
            // 0555 leaves the data folder readable but not writable.
            QCOMPARE(::chmod(QFile::encodeName(m_dir.path() + "/read-only data/data").constData(), 0555), 0);
        }
        // Relative names are folders under the temporary folder; absolute ones are used as given.
        const QString path = folder.startsWith('/') ? folder : m_dir.path() + '/' + folder;
        QCOMPARE(selfUpdateAllowedIn(path), allowed);
        // The check leaves nothing behind.
        if (allowed)
            QCOMPARE(everything(path), QStringList{});
    }
};

QTEST_GUILESS_MAIN(InstallerTest)
#include "installer_test.moc"
